// Creation functions of the layer's built-in media classes (registered with
// the COM runtime by RegisterBuiltinMediaClasses) and what the renderers share
// with tests of the layer.
#pragma once

#include "platform/dshow/dshow.h"

// CLSID_FilterGraph: IGraphBuilder and IMediaControl over a GstPipeline.
HRESULT CreateFilterGraph(REFIID riid, void** object);
// The interface riid of the filter added last to the graph (one of
// CLSID_FilterGraph) among those that have it, with a reference: for a
// renderer, the nearest filter before it in a graph built from the source on.
// E_NOINTERFACE when none has it. On the user-interface thread, as AddFilter.
HRESULT QueryLatestGraphFilter(IGraphBuilder* graph, REFIID riid, void** object);
// CLSID_VideoRenderer: converter and sink in an "ActiveMovie Window".
HRESULT CreateVideoRenderer(REFIID riid, void** object);
// CLSID_DSoundRender: converter, resampler, the output volume, the sound server.
HRESULT CreateDSoundRenderer(REFIID riid, void** object);

// The title the video renderer gives its window.
inline constexpr const char* VideoRendererWindowTitle = "ActiveMovie Window";
// The window class of the renderer's window.
inline constexpr const char* VideoRendererWindowClass = "VideoRenderer";
