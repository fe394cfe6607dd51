// The settings file: the three NetworkSettings as raw values, group address
// (offset 0) and adapter address (offset 4) in network byte order, the port
// (offset 8) as a little-endian 32-bit number. No header, no checksum.
#include "settings/settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/com.h"
#include "platform/win32/kernel.h"

namespace {

// 235.10.10.10, 127.0.0.1, 33033.
constexpr BYTE DefaultSettings[SettingsFileBytes] = {0xEB, 0x0A, 0x0A, 0x0A, 0x7F, 0x00,
                                                     0x00, 0x01, 0x09, 0x81, 0x00, 0x00};

void CopyFromBuffer(const BYTE* buffer)
{
    std::memcpy(&MulticastAddress, buffer, 4);
    std::memcpy(&AdapterAddress, buffer + 4, 4);
    Port = static_cast<DWORD>(buffer[8]) | static_cast<DWORD>(buffer[9]) << 8 | static_cast<DWORD>(buffer[10]) << 16 |
           static_cast<DWORD>(buffer[11]) << 24;
}

// Creates the file anew (or empties it) for writing.
HANDLE CreateSettingsFile(const char* fileName)
{
    return CreateFileA(fileName, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool WriteBytes(HANDLE file, const BYTE* bytes, DWORD size)
{
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

// No file can be made beside it (a folder that is not writable): the existing
// file is rewritten in place, the only place it can be written, never
// truncated first: its bytes are written in one call, then what lay beyond
// them is cut. A process killed at any moment leaves the old bytes or the new
// ones (and at most an old tail behind them, which a load of the settings
// ignores).
void RewriteInPlace(const char* fileName, const BYTE* bytes, DWORD size)
{
    HANDLE file =
        CreateFileA(fileName, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (WriteBytes(file, bytes, size))
        SetEndOfFile(file);
    FlushFileBuffers(file);
    CloseHandle(file);
}

void CopyToBuffer(BYTE* buffer)
{
    std::memcpy(buffer, &MulticastAddress, 4);
    std::memcpy(buffer + 4, &AdapterAddress, 4);
    for (int i = 0; i < 4; ++i)
        buffer[8 + i] = static_cast<BYTE>(Port >> (8 * i));
}

}  // namespace

std::string TemporaryFileOf(const char* fileName)
{
    return std::string(fileName) + ".tmp";
}

// The file holds no settings (it is short, or no regular file, or neither
// there nor creatable): the defaults are taken instead of values it does not
// hold, so that the dialog and a later save never see blank settings; said on
// stderr. The file is left as it is.
HRESULT LoadDefaultsInstead(const char* fileName, const char* reason)
{
    std::fprintf(stderr, "%s: %s: the settings are the defaults (235.10.10.10, 127.0.0.1, 33033)\n", fileName, reason);
    CopyFromBuffer(DefaultSettings);
    return E_FAIL;
}

HRESULT LoadSettings(const char* fileName)
{
    // What a save killed before its rename left behind.
    DeleteFileA(TemporaryFileOf(fileName).c_str());
    BYTE buffer[SettingsFileBytes] = {};
    HANDLE file =
        CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool created = false;
    if (file == INVALID_HANDLE_VALUE) {
        file = CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return LoadDefaultsInstead(fileName, "neither a regular file that can be read nor one that can be made");
        std::memcpy(buffer, DefaultSettings, SettingsFileBytes);
        DWORD written = 0;
        if (!WriteFile(file, buffer, SettingsFileBytes, &written, nullptr)) {
            CloseHandle(file);
            return LoadDefaultsInstead(fileName, "the defaults cannot be written");
        }
        created = true;
    }
    // Just created, the read starts at the end of the file and delivers
    // nothing: the buffer keeps the defaults just written.
    DWORD read = 0;
    const bool readAll =
        ReadFile(file, buffer, SettingsFileBytes, &read, nullptr) && (created || read == SettingsFileBytes);
    CloseHandle(file);
    if (!readAll)
        return LoadDefaultsInstead(fileName, ("holds " + std::to_string(read) + " of the 12 bytes").c_str());
    CopyFromBuffer(buffer);
    return S_OK;
}

// The file is replaced whole, never truncated and rewritten: the bytes go to a
// temporary file beside it, onto the disk, and are renamed over it, the rename
// onto the disk too. A process killed at any moment leaves the old file or the
// new one.
void ReplaceWholeFile(const char* fileName, const BYTE* bytes, DWORD size)
{
    const std::string temporary = TemporaryFileOf(fileName);
    HANDLE file = CreateSettingsFile(temporary.c_str());
    if (file == INVALID_HANDLE_VALUE) {
        RewriteInPlace(fileName, bytes, size);
        return;
    }
    const bool written = WriteBytes(file, bytes, size) && FlushFileBuffers(file);
    CloseHandle(file);
    if (!written || !MoveFileExA(temporary.c_str(), fileName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        DeleteFileA(temporary.c_str());
}

HRESULT SaveSettings(const char* fileName)
{
    BYTE buffer[SettingsFileBytes];
    CopyToBuffer(buffer);
    ReplaceWholeFile(fileName, buffer, SettingsFileBytes);
    return S_OK;
}
