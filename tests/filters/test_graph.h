// A small stand-in for the graph manager: the filters' bins in a pipeline of
// our own, pins linked pad to pad, run and stopped as the graph manager does
// (pipeline playing, then the filters told; filters told, then the pipeline
// shut down). Plus a feeding filter and a collecting filter for the ends, and
// the two chains of the carried filters the tests run: a source, the
// demultiplexer with its one pin, and the collector or the sections filter.
//
//   SectionsChain fed;                        // fed by the test: fed.feeder->Feed(packets)
//   SectionsChain received(MakeReceiver(g));  // from a receiver's group
//   TableRead pat = fed.ReadTable(0x0000, 0x00, 2000);
//   StreamChain video(VideoType, 0x101);      // the PID's elementary stream: video.collector
#pragma once

#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/pin_search.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class TestPipeline {
public:
    TestPipeline();
    ~TestPipeline();
    void Add(IBaseFilter* filter);
    // Links the first output pin of `from` to the first input pin of `to`.
    bool Link(IBaseFilter* from, IBaseFilter* to);
    void Run();
    void Stop();

private:
    GstElement* pipeline_;
    std::vector<IBaseFilter*> filters_;  // referenced
    bool running_ = false;
};

// A source that delivers what the test gives it as a transport stream.
class FeedingFilter final : public MediaFilter {
public:
    FeedingFilter();
    // Delivers `data` in buffers of `chunk` bytes.
    void Feed(const Bytes& data, std::size_t chunk = 7 * 188);

private:
    ~FeedingFilter() override = default;
    SourcePin* output_;
};

// A sink that keeps everything it receives, accepting any media type.
class CollectingFilter final : public MediaFilter {
public:
    CollectingFilter();
    Bytes Received();
    std::vector<GstClockTime> Times();
    std::size_t Buffers();
    // Waits until `done` holds for what has arrived, up to `limit`.
    bool WaitFor(const std::function<bool(const Bytes&)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    ~CollectingFilter() override = default;
    std::mutex lock_;
    Bytes received_;
    std::vector<GstClockTime> times_;
};

Bytes ReadFile(const std::string& path);

// A demultiplexer with its one output pin "Out" of `type`, mapped to `pid`
// unless the pin is typed for sections.
IBaseFilter* MakeDemultiplexer(const AM_MEDIA_TYPE& type, ULONG pid = 0);

// source -> demultiplexer -> the filter after it, joined and run while the chain
// lives, stopped and released when it goes. The chain takes over the references
// it is given; given no source it feeds itself from a FeedingFilter (`feeder`).
class FilterChain {
public:
    ~FilterChain();
    FilterChain(const FilterChain&) = delete;
    FilterChain& operator=(const FilterChain&) = delete;

    TestPipeline pipeline;
    FeedingFilter* const feeder;  // null when the chain was given its source
    IBaseFilter* const source;
    IBaseFilter* const demux;

protected:
    FilterChain(IBaseFilter* source, IBaseFilter* demux, IBaseFilter* sink);

private:
    IBaseFilter* const sink_;
};

// The elementary stream of one PID, as a stream graph's demultiplexer pin hands it on.
class StreamChain : public FilterChain {
public:
    StreamChain(const AM_MEDIA_TYPE& type, ULONG pid, IBaseFilter* source = nullptr);
    CollectingFilter* const collector;

private:
    StreamChain(const AM_MEDIA_TYPE& type, ULONG pid, IBaseFilter* source, CollectingFilter* collector);
};

// What one GetTable gave: its result, the table's sections as they were sent
// (bytes 1-2 back in network order) and how long the call took.
struct TableRead {
    HRESULT result = E_FAIL;
    std::vector<Bytes> sections;
    std::chrono::milliseconds took{0};
    bool Held() const { return result == S_OK && !sections.empty(); }
};

// The sections of a list as they were sent: bytes 1-2, which the list gives in
// host order, back in network order (checked against the SECTION's Header).
std::vector<Bytes> SectionsOf(ISectionList* list);

// The information graph's chain: the demultiplexer's sections pin into the
// sections filter, whose tables `data` gives.
class SectionsChain : public FilterChain {
public:
    explicit SectionsChain(IBaseFilter* source = nullptr);
    ~SectionsChain();
    // GetTable of `pid` and `tableId` (and `filter`'s table_id_extension) within `limit` ms.
    TableRead ReadTable(PID pid, TID tableId, DWORD limit, MPEG2_FILTER* filter = nullptr);

    IBaseFilter* const sections;
    IMpeg2Data* const data;

private:
    SectionsChain(IBaseFilter* source, IBaseFilter* sections);
};
