// The sound of one audio graph, as its DirectSound renderer counts it: the
// audio frames the decoder handed on, how many the sound server took and how
// many were left out, how often the server ran out of them, the stream's
// sample rate and channels, and the decoder element that made them. Asked of the DirectSound renderer with
// QueryInterface.
#pragma once

#include "platform/dshow/dshow.h"

#include <cstdint>

struct SoundCounts {
    std::uint64_t decoded = 0;    // audio frames (the decoder's buffers) that reached the renderer
    std::uint64_t played = 0;     // taken by the sound server
    std::uint64_t dropped = 0;    // left out: the server's buffer was full (the sound keeps up with the stream)
    std::uint64_t underruns = 0;  // times the server ran out of the sound's data while playing it
    int sampleRate = 0;           // 0 before the first frame
    int channels = 0;
    char decoder[32] = {};  // the decoder's element factory ("avdec_mp2float"), "" while unknown
};

struct IGstSoundCounters : IUnknown {
    STDMETHOD(GetSoundCounts)(SoundCounts* counts) = 0;

protected:
    ~IGstSoundCounters() = default;
};

extern const IID IID_IGstSoundCounters;
