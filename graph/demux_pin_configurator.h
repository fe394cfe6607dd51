// The demultiplexer's one output pin, "Out", typed for the filter that will
// take it and, for video and audio, mapped to the elementary stream's PID.
#pragma once

#include "platform/dshow/dshow.h"

// PinMediaKind values: 0 Elecard video, 1 InterVideo video, 2 Moonlight
// audio, 3 CyberLink video, 4 InterVideo and CyberLink audio, 10 the
// sections filter.
constexpr SHORT SectionsPinMediaKind = 10;

// The format blocks' fixed contents.
constexpr LONG PinVideoWidth = 720;
constexpr LONG PinVideoHeight = 576;
constexpr WORD PinAudioChannels = 2;
constexpr DWORD PinAudioSamplesPerSecond = 48000;
constexpr WORD PinAudioBitsPerSample = 16;

class DemuxPinConfigurator {
public:
    DemuxPinConfigurator() = default;
    virtual ~DemuxPinConfigurator();

    // Creates the pin on a demultiplexer that has no output pin yet; the pin
    // stays on it, also when a later step fails. E_OUTOFMEMORY when the video
    // format block cannot be allocated, E_FAIL for every other failure
    // (an unknown kind included).
    HRESULT CreatePin(IBaseFilter* demultiplexer, SHORT pinMediaKind, ULONG pid);
};
