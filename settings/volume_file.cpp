/*
 * Carries the output volume from one run to the next as four little-endian bytes. LoadVolume takes
 * a file only at its exact length, then sets the volume variables and the device together;
 * SaveVolume writes VolumeSetting through ReplaceWholeFile. Both need VolumeCapable to be set
 * beforehand.
 */
#include "settings/volume_file.h"

#include "platform/com/com.h"
#include "platform/win32/kernel.h"
#include "platform/win32/winmm.h"
#include "playback/volume.h"
#include "settings/settings.h"

HRESULT LoadVolume(const char* fileName)
{
    DeleteFileA(TemporaryFileOf(fileName).c_str());
    if (VolumeCapable == 0)
        return E_FAIL;
    HANDLE file =
        CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return E_FAIL;
    // One byte of spare room: a longer file reads 5 bytes and is refused, as a short one is.
    BYTE buffer[VolumeFileBytes + 1] = {};
    DWORD read = 0;
    const bool whole = ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read == VolumeFileBytes;
    CloseHandle(file);
    if (!whole)
        return E_FAIL;
    // Bytes 00 80 FF FF give 0xFFFF8000: left 0x8000, right 0xFFFF.
    VolumeSetting = static_cast<DWORD>(buffer[0]) | static_cast<DWORD>(buffer[1]) << 8 |
                    static_cast<DWORD>(buffer[2]) << 16 | static_cast<DWORD>(buffer[3]) << 24;
    VolumeLeft = LOWORD(VolumeSetting);
    VolumeRight = HIWORD(VolumeSetting);
    waveOutSetVolume(nullptr, VolumeSetting);
    return S_OK;
}

HRESULT SaveVolume(const char* fileName)
{
    if (VolumeCapable == 0)
        return S_OK;
    BYTE buffer[VolumeFileBytes];
    for (DWORD i = 0; i < VolumeFileBytes; ++i)
        buffer[i] = static_cast<BYTE>(VolumeSetting >> (8 * i));
    ReplaceWholeFile(fileName, buffer, VolumeFileBytes);
    return S_OK;
}
