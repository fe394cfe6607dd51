// The demultiplexer's one output pin, "Out", typed for the filter that will
// take it and, for video and audio, mapped to the elementary stream's PID.
#pragma once

#include "platform/dshow/dshow.h"

// PinMediaKind values: 0 Elecard video, 1 InterVideo video, 2 Moonlight
// audio, 3 CyberLink video, 4 InterVideo and CyberLink audio (MPEG-2 video and
// MPEG audio), 10 the sections filter. The further codings have one kind each,
// whichever decoder takes them: video with the video block, audio with the
// audio block.
constexpr SHORT SectionsPinMediaKind = 10;
constexpr SHORT H264PinMediaKind = 11;     // MEDIATYPE_Video, MEDIASUBTYPE_H264, FORMAT_MPEG2Video
constexpr SHORT HevcPinMediaKind = 12;     // MEDIATYPE_Video, MEDIASUBTYPE_HEVC, FORMAT_MPEG2Video
constexpr SHORT AacAdtsPinMediaKind = 13;  // MEDIATYPE_Audio, MEDIASUBTYPE_MPEG_ADTS_AAC, FORMAT_WaveFormatEx
constexpr SHORT AacLatmPinMediaKind = 14;  // MEDIATYPE_Audio, MEDIASUBTYPE_MPEG_LOAS, FORMAT_WaveFormatEx
constexpr SHORT Ac3PinMediaKind = 15;      // MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, FORMAT_WaveFormatEx
constexpr SHORT Eac3PinMediaKind = 16;     // MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_DDPLUS, FORMAT_WaveFormatEx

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
