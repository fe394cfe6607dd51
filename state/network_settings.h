// Process-wide state of the network settings: the three values, the network
// settings dialog's client rectangle and the ids of its buttons.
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

// The push buttons of dialog 129, which its template (resources/) holds and its
// procedure (settings/) answers. A valid Connect ends the dialog with
// ConnectButtonId, and so does the service scan (si/) when no PAT comes.
constexpr int ConnectButtonId = 1007;
constexpr int DefaultButtonId = 1008;
constexpr int CancelButtonId = 1009;
