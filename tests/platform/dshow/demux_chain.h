// A graph of the media tests: a source of transport stream, the demultiplexer
// module with its "Out" pin typed by a pin kind and mapped to one PID, one of
// the module's decoders, then the renderer. Everything it creates is held and
// released with it.
#pragma once

#include "platform/dshow/base/media_filter.h"

#include <vector>

struct DemuxChain {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    std::vector<IUnknown*> held;
    IBaseFilter* demux = nullptr;
    IBaseFilter* decoder = nullptr;
    IPin* decoderOutput = nullptr;

    // source -> demultiplexer -> decoder (0..2 video, 3..5 audio, DecoderClassIds);
    // the graph is not running. The decoder module and the demultiplexer module
    // are registered first.
    bool Build(IBaseFilter* source, int decoder, int pinKind, ULONG pid);
    // The video renderer after the decoder: its "ActiveMovie Window", or null.
    HWND RenderVideo();
    // The DirectSound renderer after the decoder.
    bool RenderAudio();

    IBaseFilter* Create(REFCLSID clsid);
    template <typename T> T* Hold(T* object)
    {
        if (object != nullptr)
            held.push_back(object);
        return object;
    }
    ~DemuxChain();
};
