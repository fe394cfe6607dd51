// The sound of one audio graph, as its DirectSound renderer counts it: the
// audio frames the decoder handed on, how many the sound sink played and how
// many it dropped, the stream's sample rate and channels, and the decoder
// element that made them. Asked of the DirectSound renderer with
// QueryInterface.
#pragma once

#include "platform/dshow/dshow.h"

#include <cstdint>

struct SoundCounts {
    std::uint64_t decoded = 0;  // audio frames (the decoder's buffers) that reached the renderer
    std::uint64_t played = 0;   // rendered by the sound sink
    std::uint64_t dropped = 0;  // dropped by the sound sink
    int sampleRate = 0;         // 0 before the first frame
    int channels = 0;
    char decoder[32] = {};  // the decoder's element factory ("avdec_mp2float"), "" while unknown
};

struct IGstSoundCounters : IUnknown {
    STDMETHOD(GetSoundCounts)(SoundCounts* counts) = 0;

protected:
    ~IGstSoundCounters() = default;
};

extern const IID IID_IGstSoundCounters;
