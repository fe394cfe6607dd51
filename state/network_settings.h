// Process-wide state of the network settings: the three values and the
// network settings dialog's client rectangle.
#pragma once

#include "platform/win32/types.h"

// The NetworkSettings. All 0 at process start. Owned by the settings
// (settings/): loaded once by the start-up sequence and saved once at
// shutdown; the network settings dialog reads them and writes them on a valid
// Connect; the stream graph assembly only reads them.
// Addresses are IPv4 in network byte order (first octet in the lowest byte),
// as inet_addr returns them; Port is in host byte order.
extern DWORD MulticastAddress;
extern DWORD AdapterAddress;
extern DWORD Port;

// The open dialog's client rectangle: set by each initialisation of the
// network settings dialog, read by its painting, kept (unused) after the
// dialog has gone.
extern RECT DialogRect;
