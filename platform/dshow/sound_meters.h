// The sound meters of the video renderer's window, an addition of this
// platform: the program sends the window the levels of the sounds that go
// with its picture, as WM_COPYDATA with dwData SoundMetersCopyData and a
// SOUND_METERS (the window copies it), as often as it wants them redrawn.
// While `shown`, the stream overlay's box carries a meter per sound and
// channel (peak and RMS, from -60 to 0 dBFS) under its lines; a SOUND_METERS
// with `shown` FALSE takes them away.
#pragma once

#include "platform/win32/user.h"

inline constexpr DWORD_PTR SoundMetersCopyData = 0x51564D31;  // "QVM1"
inline constexpr int SoundMeterChannels = 2;
inline constexpr int MaxSoundMeters = 4;

struct SOUND_METER {
    char name[24];                    // zero-terminated UTF-8: "eng", "fra AC-3"
    double peak[SoundMeterChannels];  // dBFS
    double rms[SoundMeterChannels];   // dBFS
};

struct SOUND_METERS {
    BOOL shown;
    DWORD count;  // of sounds, at most MaxSoundMeters; 0: none plays
    SOUND_METER sounds[MaxSoundMeters];
};
