// Offered by the filter graph manager to its filters (QueryInterface on the
// graph): a filter whose method blocks its caller for long (GetTable waiting
// for a table) calls KeepScreen now and then while it waits. On the
// user-interface thread the screen goes on meanwhile: windows are drawn and
// take their exposes and configure events, and the thread's timers run; input
// stays blocked, as the wait blocks the thread. An interface of this platform.
#pragma once

#include "platform/dshow/dshow.h"

struct IGstScreenKeeper : IUnknown {
    // S_OK after a turn of the screen; S_FALSE on a thread with no screen to
    // keep (any but the user-interface thread, or no display).
    STDMETHOD(KeepScreen)() = 0;

protected:
    ~IGstScreenKeeper() = default;
};

// {5DB0A79C-00D5-4240-B714-F5E42D5CA40D}
inline constexpr IID IID_IGstScreenKeeper = {
    0x5DB0A79C, 0x00D5, 0x4240, {0xB7, 0x14, 0xF5, 0xE4, 0x2D, 0x5C, 0xA4, 0x0D}};
