// The network settings: multicast group, adapter and port, kept in memory as
// three process-wide values and on disk as the 12-byte file "quol.ini".
#pragma once

#include "platform/win32/types.h"

// The NetworkSettings. All 0 at process start. Loaded once by the start-up
// sequence and saved once at shutdown; the network settings dialog reads and
// writes them directly; the stream graph assembly reads them.
// Addresses are IPv4 in network byte order (first octet in the lowest byte),
// as inet_addr returns them; Port is in host byte order.
extern DWORD MulticastAddress;
extern DWORD AdapterAddress;
extern DWORD Port;

constexpr DWORD SettingsFileBytes = 12;

// Reads the file, creating it with the defaults (235.10.10.10, 127.0.0.1,
// 33033) when it cannot be opened. S_OK, or E_FAIL with the settings unchanged.
HRESULT LoadSettings(const char* fileName);
// Writes the settings as they are in memory; S_OK whatever happens.
HRESULT SaveSettings(const char* fileName);
