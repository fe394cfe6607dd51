// The screen while the user-interface thread is blocked in a wait (a filter's
// GetTable during the service scan, Sleep): drawn on, a slice at a time.
#pragma once

#include "platform/win32/types.h"

// How often a wait lets the screen go on: a window uncovered meanwhile is
// drawn again within it.
constexpr DWORD ScreenKeepingSlice = 20;  // ms

// One turn of the screen: GTK draws, windows take their exposes, configure
// and state events, and the thread's timers run. Input (keys, pointer, close
// requests) is dropped; posted messages stay queued. False (and nothing
// done) on another thread than the user-interface thread, or before the
// window system runs.
bool KeepScreen();
