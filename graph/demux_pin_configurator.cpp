/*
 * Turns a pin kind number into a media type and has the demultiplexer create its output pin with
 * that type. A table row supplies the three GUIDs and says which format block goes with them;
 * CreatePin allocates that block, lends it to the demultiplexer for the one call and frees it.
 * Video and audio pins are then mapped to the PID, while the sections pin is left unmapped. No
 * state is kept between calls.
 */
#include "graph/demux_pin_configurator.h"

#include "platform/com/com_ptr.h"

#include <cstring>

namespace {

enum class FormatBlock { None, Video, Audio };

// One row of the table below. The GUIDs are held by pointer and copied into the AM_MEDIA_TYPE;
// block selects the allocation separately from formatType, since FORMAT_VideoInfo and
// FORMAT_MPEG2Video rows share the same video block.
struct PinMediaType {
    SHORT kind;
    const GUID* majorType;
    const GUID* subtype;
    const GUID* formatType;
    FormatBlock block;
};

// Each kind must appear once, as the search stops at the first match. Neighbouring rows can differ
// in a single GUID: kinds 0 and 1 only in the major type, kinds 1 and 3 only in the format type.
const PinMediaType PinMediaTypes[] = {
    {0, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_VIDEO, &FORMAT_VideoInfo, FormatBlock::Video},
    {1, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, &FORMAT_VideoInfo, FormatBlock::Video},
    {2, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Audio, &FORMAT_WaveFormatEx, FormatBlock::Audio},
    {3, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, &FORMAT_MPEG2Video, FormatBlock::Video},
    {4, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO, &FORMAT_WaveFormatEx, FormatBlock::Audio},
    {SectionsPinMediaKind, &MEDIATYPE_MPEG2_SECTIONS, &MEDIASUBTYPE_MPEG2DATA, &GUID_NULL, FormatBlock::None},
    {H264PinMediaKind, &MEDIATYPE_Video, &MEDIASUBTYPE_H264, &FORMAT_MPEG2Video, FormatBlock::Video},
    {HevcPinMediaKind, &MEDIATYPE_Video, &MEDIASUBTYPE_HEVC, &FORMAT_MPEG2Video, FormatBlock::Video},
    {AacAdtsPinMediaKind, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG_ADTS_AAC, &FORMAT_WaveFormatEx, FormatBlock::Audio},
    {AacLatmPinMediaKind, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG_LOAS, &FORMAT_WaveFormatEx, FormatBlock::Audio},
    {Ac3PinMediaKind, &MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3, &FORMAT_WaveFormatEx, FormatBlock::Audio},
    {Eac3PinMediaKind, &MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_DDPLUS, &FORMAT_WaveFormatEx, FormatBlock::Audio},
};

// Null for a kind without a row, such as 5 to 9, which CreatePin turns into E_FAIL.
const PinMediaType* FindPinMediaType(SHORT kind)
{
    for (const PinMediaType& type : PinMediaTypes)
        if (type.kind == kind)
            return &type;
    return nullptr;
}

// A VIDEOINFO, all zero but the source and target rectangles. Under
// FORMAT_MPEG2Video the same bytes read as an MPEG2VIDEOINFO with these two
// rectangles and every other field zero.
BYTE* NewVideoBlock()
{
    auto* info = static_cast<VIDEOINFO*>(CoTaskMemAlloc(sizeof(VIDEOINFO)));
    if (info == nullptr)
        return nullptr;
    std::memset(info, 0, sizeof(VIDEOINFO));
    info->rcSource = RECT{0, 0, PinVideoWidth, PinVideoHeight};
    info->rcTarget = RECT{0, 0, PinVideoWidth, PinVideoHeight};
    return reinterpret_cast<BYTE*>(info);
}

// The caller owns the block and frees it with CoTaskMemFree. Fields not set here stay zero, as
// CoTaskMemAlloc does not clear memory and the memset does.
BYTE* NewAudioBlock()
{
    auto* format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    if (format == nullptr)
        return nullptr;
    std::memset(format, 0, sizeof(WAVEFORMATEX));
    format->nChannels = PinAudioChannels;
    format->nSamplesPerSec = PinAudioSamplesPerSecond;
    format->wBitsPerSample = PinAudioBitsPerSample;
    return reinterpret_cast<BYTE*>(format);
}

}  // namespace

DemuxPinConfigurator::~DemuxPinConfigurator() = default;

HRESULT DemuxPinConfigurator::CreatePin(IBaseFilter* demultiplexer, SHORT pinMediaKind, ULONG pid)
{
    const PinMediaType* kind = FindPinMediaType(pinMediaKind);
    if (demultiplexer == nullptr || kind == nullptr)
        return E_FAIL;

    // Declared in the reverse of their order of release: the PID map, the
    // demultiplexer's interface, then the new pin's reference.
    ComPtr<IPin> pin;
    ComPtr<IMpeg2Demultiplexer> demux;
    if (FAILED(demultiplexer->QueryInterface(IID_IMpeg2Demultiplexer, demux.put_void())) || !demux)
        return E_FAIL;

    AM_MEDIA_TYPE type;
    // The zeroing also gives the sections kind its empty format: with FormatBlock::None nothing
    // below sets pbFormat or cbFormat, so they stay null and 0.
    std::memset(&type, 0, sizeof type);
    type.majortype = *kind->majorType;
    type.subtype = *kind->subtype;
    type.bFixedSizeSamples = FALSE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = 0;
    type.formattype = *kind->formatType;
    type.pUnk = nullptr;
    if (kind->block == FormatBlock::Video) {
        type.pbFormat = NewVideoBlock();
        if (type.pbFormat == nullptr)
            return E_OUTOFMEMORY;
        type.cbFormat = sizeof(VIDEOINFO);
    } else if (kind->block == FormatBlock::Audio) {
        type.pbFormat = NewAudioBlock();
        if (type.pbFormat == nullptr)
            return E_FAIL;
        type.cbFormat = sizeof(WAVEFORMATEX);
    }

    // A writable array, because CreateOutputPin takes a non-const LPWSTR.
    wchar_t pinName[] = L"Out";
    const HRESULT created = demux->CreateOutputPin(&type, pinName, pin.put());
    // Freed before the result is tested, so the failure return below does not leak it; for the
    // sections kind the pointer is null, which CoTaskMemFree accepts.
    CoTaskMemFree(type.pbFormat);  // the demultiplexer keeps its own copy
    type.pbFormat = nullptr;
    if (FAILED(created) || !pin)
        return E_FAIL;

    // The pid argument is ignored for this kind: the pin is finished without a mapping.
    if (pinMediaKind == SectionsPinMediaKind)
        return S_OK;
    ComPtr<IMPEG2PIDMap> pidMap;
    if (FAILED(pin.As(IID_IMPEG2PIDMap, &pidMap)) || !pidMap)
        return E_FAIL;
    // MapPID takes an array of PIDs; MEDIA_ELEMENTARY_STREAM asks for the elementary stream's
    // payload rather than whole transport packets.
    ULONG pids[1] = {pid};
    if (FAILED(pidMap->MapPID(1, pids, MEDIA_ELEMENTARY_STREAM)))
        return E_FAIL;
    return S_OK;
}
