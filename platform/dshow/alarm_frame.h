// The alarm frame of the video renderer's window, an addition of this
// platform: the program tells the window the alarms raised on what it shows,
// as WM_COPYDATA with dwData AlarmFrameCopyData and an ALARM_FRAME (the window
// copies it). While `raised`, the window draws a border of `colour` round its
// picture and the label, one line on that colour, in its bottom-left corner;
// a frame with `raised` FALSE takes them away.
#pragma once

#include "platform/win32/user.h"

inline constexpr DWORD_PTR AlarmFrameCopyData = 0x51564131;  // "QVA1"

struct ALARM_FRAME {
    BOOL raised;
    COLORREF colour;  // 0x00BBGGRR
    char label[160];  // zero-terminated UTF-8
};
