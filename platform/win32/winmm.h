// Windows Multimedia subset of the layer: the wave output volume of device 0.
//
// On this platform device 0 is the sound server's default output. Its volume
// is the program's own output volume: the volume of each of its sounds in the
// sound server (every DirectSound renderer's stream, those playing now and
// those started later), so the desktop's mixer shows and changes it. A change
// made in the mixer to one of them becomes the output volume, for all of them.
// Values are linear amplitudes per channel.
#pragma once

#include "platform/win32/types.h"

#include <functional>

using MMRESULT = UINT;
using MMVERSION = UINT;
struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;  // 0 stands for device 0, as the program passes it

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_INVALPARAM 11u

#define WAVECAPS_VOLUME 0x0004u
#define WAVECAPS_LRVOLUME 0x0008u

#define WAVE_FORMAT_4M16 0x00000400u
#define WAVE_FORMAT_4S16 0x00000800u
#define WAVE_FORMAT_48M16 0x00004000u
#define WAVE_FORMAT_48S16 0x00008000u

#define MAXPNAMELEN 32

struct WAVEOUTCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};
static_assert(sizeof(WAVEOUTCAPSA) == 52, "WAVEOUTCAPSA is 52 bytes");

// Device 0 exists, with WAVECAPS_VOLUME | WAVECAPS_LRVOLUME, while a sound
// server is reachable; otherwise MMSYSERR_BADDEVICEID. Copies at most size
// bytes of the structure.
MMRESULT waveOutGetDevCapsA(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size);
// Low word left, high word right, 0 silent to 0xFFFF full; 0xFFFFFFFF at start.
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);

// Layer-private: the DirectSound renderers follow the output volume. The
// listener is called at once with the current value, then after each change
// (on the thread that changed it); it must not add or remove listeners.
using OutputVolumeListener = std::function<void(DWORD volume)>;
int AddOutputVolumeListener(OutputVolumeListener listener);
void RemoveOutputVolumeListener(int id);
// A renderer's stream volume as the sound server reports it (linear, 1.0
// full): when the mixer has changed it, the louder channel takes that level,
// the other keeps its ratio to it, and every renderer follows.
void NoteMixerVolume(double level);
