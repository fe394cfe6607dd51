// The network settings: multicast group, adapter and port, kept in memory as
// three process-wide values (state/network_settings.h) and on disk as the
// 12-byte file "quol.ini".
#pragma once

#include "platform/win32/types.h"
#include "state/network_settings.h"

#include <string>

constexpr DWORD SettingsFileBytes = 12;

// Reads the file, creating it with the defaults (235.10.10.10, 127.0.0.1,
// 33033) when it cannot be opened. S_OK; E_FAIL when the file holds no
// settings (shorter than 12 bytes, not a regular file, neither there nor
// creatable): the settings are then the defaults, said on stderr, and the
// file is left as it is.
HRESULT LoadSettings(const char* fileName);
// Writes the settings as they are in memory; S_OK whatever happens.
HRESULT SaveSettings(const char* fileName);

// Replaces the file whole (a temporary file beside it renamed over it), as
// SaveSettings writes the settings; failures go unnoticed.
void ReplaceWholeFile(const char* fileName, const BYTE* bytes, DWORD size);
// The temporary file a replacement writes first, beside the file.
std::string TemporaryFileOf(const char* fileName);
