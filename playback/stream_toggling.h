// Starting and stopping a stream from the channel tree's selection.
#pragma once

#include "platform/win32/types.h"

HRESULT ToggleSelectedStream();

// Commands a video window posts to the main window for Page Up and Page Down
// (an extension), with the window in lParam.
constexpr WORD PreviousProgrammeCommand = 176;
constexpr WORD NextProgrammeCommand = 177;

// Switches a video window to the previous (step -1) or next (step 1)
// television programme of the tree whose first video is idle, in the window's
// cell, as selecting the items in the tree would: the window's video and its
// programme's playing sounds stop, that programme's first video and first
// sound start, and its item becomes the selection. A window shown full screen
// is followed by one shown full screen. E_FAIL when the window plays nothing
// or no other programme can be shown.
HRESULT SwitchVideoWindowProgramme(HWND window, int step);
