// The name of a DirectSound renderer's sound in the sound server (media.name,
// which the desktop's mixer shows beside the application's name and icon), an
// addition of this platform: the program gives each audio graph's renderer
// the programme and language it plays. Asked of the renderer with
// QueryInterface; until it is told, its sound is named after the renderer.
#pragma once

#include "platform/dshow/dshow.h"

struct IGstSoundName : IUnknown {
    // UTF-8; the renderer keeps a copy.
    STDMETHOD(SetSoundName)(LPCSTR name) = 0;

protected:
    ~IGstSoundName() = default;
};

extern const IID IID_IGstSoundName;
