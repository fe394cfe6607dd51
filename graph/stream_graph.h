// One DirectShow filter graph carrying one stream from the network to its
// consumer: the graph manager, five filter positions, ten pin positions and a
// running flag. Callers never hold filters or pins themselves; they fill the
// positions by class id and join pins by position number.
//
// Filter positions: 0 receiver, 1 demultiplexer, 2 decoder or sections
// filter, 3 DirectSound renderer, 4 unused. Pin positions: 0 receiver output,
// 1 demultiplexer input, 2 demultiplexer output, 3 input and 4 output of the
// filter in position 2, 5 audio renderer input, 6 to 9 unused.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow.h"

constexpr int StreamGraphFilterPositions = 5;
constexpr int StreamGraphPinPositions = 10;

// The filter positions the graph assembly fills.
constexpr int ReceiverPosition = 0;
constexpr int DemultiplexerPosition = 1;
constexpr int DecoderPosition = 2;
constexpr int SectionsFilterPosition = DecoderPosition;  // in the information graph
constexpr int AudioRendererPosition = 3;

// The pin positions it fills.
constexpr int ReceiverOutputPin = 0;
constexpr int DemultiplexerInputPin = 1;
constexpr int DemultiplexerOutputPin = 2;
constexpr int DecoderInputPin = 3;  // of the filter in DecoderPosition
constexpr int DecoderOutputPin = 4;
constexpr int AudioRendererInputPin = 5;

// FindPin's n for the first pin of a direction, all the assembly asks for.
constexpr int FirstPinIndex = 0;

class StreamGraph {
public:
    StreamGraph();
    // Releases each reference held, in order: media control, pins 0 to 9,
    // filters 0 to 4, graph builder last. Neither stops the graph nor removes
    // filters from it.
    virtual ~StreamGraph();
    StreamGraph(const StreamGraph&) = delete;
    StreamGraph& operator=(const StreamGraph&) = delete;

    HRESULT CreateGraph();
    HRESULT AddFilterAt(int filterPosition, REFCLSID clsid, LPCWSTR name);
    HRESULT FindPin(int filterPosition, int pinPosition, int n, PIN_DIRECTION direction);
    HRESULT ConnectPins(int outputPinPosition, int inputPinPosition);
    HRESULT RenderPin(int pinPosition);
    HRESULT Run();
    HRESULT Stop();

    // Every reference is owned and released once, by the destructor. Read
    // access only: the service scan takes the sections filter from
    // filters[SectionsFilterPosition].
    ComPtr<IMediaControl> mediaControl;
    ComPtr<IBaseFilter> filters[StreamGraphFilterPositions];
    ComPtr<IGraphBuilder> graphBuilder;
    ComPtr<IPin> pins[StreamGraphPinPositions];
    SHORT running;
};
