/*
 * Builds a playback graph step by step and gives up at the first connection or interface that
 * fails. Build leaves the decoder's output pin in decoderOutput, and RenderVideo or RenderAudio
 * continues from there, so Build must have succeeded before either is called. The filters created
 * here and the pins fetched here go through Hold, which leaves their release to the destructor,
 * also after a Build that ended halfway.
 */
#include "demux_chain.h"

#include "media_test_support.h"
#include "network_test_support.h"

#include "platform/dshow/media_classes.h"
#include "platform/win32/user.h"

bool DemuxChain::Build(IBaseFilter* source, int decoder, int pinKind, ULONG pid)
{
    UseDecoderModule();
    RegisterModule(QUOVANEL_DEMUX_PATH);
    if (source == nullptr || FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph))))
        return false;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    demux = Create(CLSID_MPEG2Demultiplexer);
    this->decoder = Create(DecoderClassIds[decoder]);
    if (demux == nullptr || this->decoder == nullptr)
        return false;
    graph->AddFilter(source, L"Source");
    graph->AddFilter(demux, L"MPEG-2 Demultiplexer");
    graph->AddFilter(this->decoder, nullptr);
    // Both filters must already be in the graph, since Connect refuses pins of filters outside it.
    if (graph->Connect(Hold(FirstPin(source, PINDIR_OUTPUT)), Hold(FirstPin(demux, PINDIR_INPUT))) != S_OK)
        return false;
    IMpeg2Demultiplexer* demultiplexer = nullptr;
    if (FAILED(demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&demultiplexer))))
        return false;
    AM_MEDIA_TYPE type = PinKindMediaType(pinKind);
    wchar_t name[] = L"Out";
    IPin* out = nullptr;
    HRESULT hr = demultiplexer->CreateOutputPin(&type, name, &out);
    demultiplexer->Release();
    if (FAILED(hr))
        return false;
    Hold(out);
    IMPEG2PIDMap* map = nullptr;
    if (FAILED(out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map))))
        return false;
    // The pin passes on the elementary stream of this one PID. The mapping is made before the
    // decoder is connected.
    hr = map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
    map->Release();
    decoderOutput = Hold(FirstPin(this->decoder, PINDIR_OUTPUT));
    return SUCCEEDED(hr) && graph->Connect(out, Hold(FirstPin(this->decoder, PINDIR_INPUT))) == S_OK;
}

HWND DemuxChain::RenderVideo()
{
    if (graph->Render(decoderOutput) != S_OK)
        return nullptr;
    return FindWindowA(nullptr, "ActiveMovie Window");
}

bool DemuxChain::RenderAudio()
{
    IBaseFilter* renderer = Create(CLSID_DSoundRender);
    return renderer != nullptr && graph->AddFilter(renderer, L"Default DirectSound Device") == S_OK &&
           graph->Connect(decoderOutput, Hold(FirstPin(renderer, PINDIR_INPUT))) == S_OK;
}

IBaseFilter* DemuxChain::Create(REFCLSID clsid)
{
    IBaseFilter* filter = nullptr;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    // When creation fails the pointer stays null; Hold keeps no null and hands it back, so callers
    // test the result.
    return static_cast<IBaseFilter*>(Hold(filter));
}

DemuxChain::~DemuxChain()
{
    // Streaming stops before any filter or pin is released; the graph itself goes last.
    if (control != nullptr) {
        control->Stop();
        control->Release();
    }
    for (IUnknown* object : held)
        object->Release();
    if (graph != nullptr)
        graph->Release();
}
