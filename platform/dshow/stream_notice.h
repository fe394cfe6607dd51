// The stream notice of the video renderer's window, an addition of this
// platform: the program tells the window why its stream no longer plays
// ("Stream gone from the PMT of News 24"), as WM_COPYDATA with dwData
// StreamNoticeCopyData and a STREAM_NOTICE (the window copies it). The window
// shows the text centred on black in place of its picture, as it shows a
// decoder's notice; an empty text takes it away.
#pragma once

#include "platform/win32/user.h"

inline constexpr DWORD_PTR StreamNoticeCopyData = 0x51564E31;  // "QVN1"

struct STREAM_NOTICE {
    char text[160];  // zero-terminated UTF-8
};
