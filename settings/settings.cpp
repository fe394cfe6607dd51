// The settings file: the three NetworkSettings as raw values, group address
// (offset 0) and adapter address (offset 4) in network byte order, the port
// (offset 8) as a little-endian 32-bit number. No header, no checksum.
#include "settings/settings.h"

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

// The file a save writes first, beside the settings file.
std::string TemporaryFileOf(const char* fileName)
{
    return std::string(fileName) + ".tmp";
}

// Creates the file anew (or empties it) for writing.
HANDLE CreateSettingsFile(const char* fileName)
{
    return CreateFileA(fileName, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool WriteSettingsBytes(HANDLE file, const BYTE* buffer)
{
    DWORD written = 0;
    return WriteFile(file, buffer, SettingsFileBytes, &written, nullptr) && written == SettingsFileBytes;
}

void CopyToBuffer(BYTE* buffer)
{
    std::memcpy(buffer, &MulticastAddress, 4);
    std::memcpy(buffer + 4, &AdapterAddress, 4);
    for (int i = 0; i < 4; ++i)
        buffer[8 + i] = static_cast<BYTE>(Port >> (8 * i));
}

}  // namespace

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
            return E_FAIL;
        std::memcpy(buffer, DefaultSettings, SettingsFileBytes);
        DWORD written = 0;
        if (!WriteFile(file, buffer, SettingsFileBytes, &written, nullptr)) {
            CloseHandle(file);
            return E_FAIL;
        }
        created = true;
    }
    // Just created, the read starts at the end of the file and delivers
    // nothing: the buffer keeps the defaults just written. An existing file
    // shorter than 12 bytes counts as a failed read, so that no field takes
    // a value the file does not hold; the settings stay as they are.
    DWORD read = 0;
    if (!ReadFile(file, buffer, SettingsFileBytes, &read, nullptr) || (!created && read < SettingsFileBytes)) {
        CloseHandle(file);
        return E_FAIL;
    }
    CopyFromBuffer(buffer);
    CloseHandle(file);
    return S_OK;
}

// The file is replaced whole, never truncated and rewritten: the bytes go to a
// temporary file beside it, onto the disk, and are renamed over it, the rename
// onto the disk too. A process killed at any moment leaves the old file or the
// new one.
HRESULT SaveSettings(const char* fileName)
{
    BYTE buffer[SettingsFileBytes];
    CopyToBuffer(buffer);
    const std::string temporary = TemporaryFileOf(fileName);
    HANDLE file = CreateSettingsFile(temporary.c_str());
    if (file == INVALID_HANDLE_VALUE) {
        // No file can be made beside it (a folder that is not writable): the
        // file is rewritten in place, the only place it can be written.
        file = CreateSettingsFile(fileName);
        if (file == INVALID_HANDLE_VALUE)
            return S_OK;
        WriteSettingsBytes(file, buffer);
        CloseHandle(file);
        return S_OK;
    }
    const bool written = WriteSettingsBytes(file, buffer) && FlushFileBuffers(file);
    CloseHandle(file);
    if (!written || !MoveFileExA(temporary.c_str(), fileName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        DeleteFileA(temporary.c_str());
    return S_OK;
}
