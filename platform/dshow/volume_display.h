// The volume display of the video renderer's window, an addition of this
// platform: the program sends the window the wave output volume it has just
// given (a wheel turn, the mute key), as WM_COPYDATA with dwData
// VolumeDisplayCopyData and a VOLUME_DISPLAY (the window copies it); the
// window shows it for a moment in its top-left corner, drawn as the stream
// overlay is ("Volume 70 %", "Volume 70 %, left 35 %", "Muted").
#pragma once

#include "platform/win32/user.h"

inline constexpr DWORD_PTR VolumeDisplayCopyData = 0x51565631;  // "QVV1"

struct VOLUME_DISPLAY {
    DWORD volume;  // as waveOutSetVolume takes it: low word left, high word right
    BOOL muted;    // the sound is off; `volume` is the one it comes back to
};
