/*
 * Builds and runs one DirectShow filter graph whose filters and pins sit in numbered positions
 * chosen by the caller. CreateGraph must come first; filters are then added, their pins looked up,
 * and the pins connected or rendered by position before Run. A step whose position is out of range
 * or whose prerequisite is absent returns E_FAIL without touching the graph.
 */
#include "graph/stream_graph.h"

#include "platform/dshow/pin_search.h"
#include "platform/win32/user.h"

namespace {

bool IsFilterPosition(int position)
{
    return position >= 0 && position < StreamGraphFilterPositions;
}

bool IsPinPosition(int position)
{
    return position >= 0 && position < StreamGraphPinPositions;
}

}  // namespace

StreamGraph::StreamGraph()
    : running(0)
{ }

// Interfaces obtained from the graph and its filters are let go before their owners: control,
// pins, filters, then the graph itself.
StreamGraph::~StreamGraph()
{
    mediaControl.reset();
    for (ComPtr<IPin>& pin : pins)
        pin.reset();
    for (ComPtr<IBaseFilter>& filter : filters)
        filter.reset();
    graphBuilder.reset();
}

HRESULT StreamGraph::CreateGraph()
{
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graphBuilder.put_void());
    if (FAILED(hr)) {
        MessageBoxA(nullptr, "Cannot create filter graph", "Error", MB_OK);
        return hr;
    }
    // If this fails, graphBuilder stays held, so filters could still be added, but Run and Stop
    // would return E_FAIL.
    hr = graphBuilder.As(IID_IMediaControl, &mediaControl);
    if (FAILED(hr)) {
        MessageBoxA(nullptr, "Cannot create media control", "Error", MB_OK);
        return hr;
    }
    return S_OK;
}

HRESULT StreamGraph::AddFilterAt(int filterPosition, REFCLSID clsid, LPCWSTR name)
{
    // A position is filled once; an occupied one is refused, not replaced.
    if (!IsFilterPosition(filterPosition) || filters[filterPosition] != nullptr || graphBuilder == nullptr)
        return E_FAIL;
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filters[filterPosition].put_void());
    if (FAILED(hr)) {
        // Leaves the position empty, so another class can be tried in it.
        filters[filterPosition].reset();
        return hr;
    }
    // When AddFilter fails the filter stays in its position, released with the object.
    return graphBuilder->AddFilter(filters[filterPosition].get(), name);
}

// The result goes into pinPosition, which must still be empty; n and direction select among the
// filter's pins.
HRESULT StreamGraph::FindPin(int filterPosition, int pinPosition, int n, PIN_DIRECTION direction)
{
    if (!IsFilterPosition(filterPosition) || !IsPinPosition(pinPosition) || filters[filterPosition] == nullptr ||
        pins[pinPosition] != nullptr)
        return E_FAIL;
    return FindPinByDirection(filters[filterPosition].get(), direction, n, pins[pinPosition].put());
}

HRESULT StreamGraph::ConnectPins(int outputPinPosition, int inputPinPosition)
{
    if (!IsPinPosition(outputPinPosition) || !IsPinPosition(inputPinPosition) || pins[outputPinPosition] == nullptr ||
        pins[inputPinPosition] == nullptr || graphBuilder == nullptr)
        return E_FAIL;
    // Connect may insert intermediate filters of the graph's choosing; these get no position here
    // and are held by the graph alone.
    return graphBuilder->Connect(pins[outputPinPosition].get(), pins[inputPinPosition].get());
}

HRESULT StreamGraph::RenderPin(int pinPosition)
{
    if (!IsPinPosition(pinPosition) || pins[pinPosition] == nullptr || graphBuilder == nullptr)
        return E_FAIL;
    return graphBuilder->Render(pins[pinPosition].get());
}

HRESULT StreamGraph::Run()
{
    // Set before the control is checked or called, so it records that running was requested, not
    // that it succeeded; Stop clears it in the same way.
    running = 1;
    if (mediaControl == nullptr)
        return E_FAIL;
    return mediaControl->Run();
}

HRESULT StreamGraph::Stop()
{
    running = 0;
    if (mediaControl == nullptr)
        return E_FAIL;
    return mediaControl->Stop();
}
