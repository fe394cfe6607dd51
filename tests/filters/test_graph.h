// A small stand-in for the graph manager: the filters' bins in a pipeline of
// our own, pins linked pad to pad, run and stopped as the graph manager does
// (pipeline playing, then the filters told; filters told, then the pipeline
// shut down). Plus a feeding filter and a collecting filter for the ends.
#pragma once

#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/pin_search.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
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
