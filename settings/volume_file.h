// The output volume kept across runs, an extension: a file of its own beside
// "quol.ini" ("quol.vol"), 4 bytes, the last VolumeSetting given to the
// device (little-endian: low word left, high word right), written whole at
// shutdown. At start-up, after the volume probe, a file
// that holds 4 bytes gives the device its volume and the wheel its starting
// values; without it the volume starts as the probe found it. Muting is not
// kept: the level it would come back to is. Replaced whole, as quol.ini is
// (settings/settings.h).
#pragma once

#include "platform/win32/types.h"

constexpr DWORD VolumeFileBytes = 4;

// S_OK when the file gave the volume; E_FAIL (nothing changed) without volume
// control or without a file of 4 bytes.
HRESULT LoadVolume(const char* fileName);
// Writes VolumeSetting while the device has volume control; S_OK whatever happens.
HRESULT SaveVolume(const char* fileName);
