#include "tests/filters/test_graph.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

TestPipeline::TestPipeline()
{
    EnsureGstInitialised();
    pipeline_ = gst_pipeline_new(nullptr);
}

TestPipeline::~TestPipeline()
{
    Stop();
    gst_object_unref(pipeline_);
    for (IBaseFilter* filter : filters_)
        filter->Release();
}

void TestPipeline::Add(IBaseFilter* filter)
{
    IGstFilter* gst = nullptr;
    if (FAILED(filter->QueryInterface(IID_IGstFilter, reinterpret_cast<void**>(&gst))))
        return;
    gst_bin_add(GST_BIN(pipeline_), gst->GetBin());
    gst->Release();
    filter->AddRef();
    filters_.push_back(filter);
}

bool TestPipeline::Link(IBaseFilter* from, IBaseFilter* to)
{
    IPin* out = FirstPin(from, PINDIR_OUTPUT);
    IPin* in = FirstPin(to, PINDIR_INPUT);
    bool linked = false;
    if (out != nullptr && in != nullptr) {
        IGstPin* outPad = nullptr;
        IGstPin* inPad = nullptr;
        out->QueryInterface(IID_IGstPin, reinterpret_cast<void**>(&outPad));
        in->QueryInterface(IID_IGstPin, reinterpret_cast<void**>(&inPad));
        AM_MEDIA_TYPE type{};
        out->ConnectionMediaType(&type);
        linked = gst_pad_link(outPad->GetPad(), inPad->GetPad()) == GST_PAD_LINK_OK && in->QueryAccept(&type) == S_OK;
        outPad->NotifyConnected(in, &type);
        inPad->NotifyConnected(out, &type);
        FreeMediaType(type);
        outPad->Release();
        inPad->Release();
    }
    if (out != nullptr)
        out->Release();
    if (in != nullptr)
        in->Release();
    return linked;
}

void TestPipeline::Run()
{
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    for (IBaseFilter* filter : filters_) {
        IGstFilter* gst = nullptr;
        filter->QueryInterface(IID_IGstFilter, reinterpret_cast<void**>(&gst));
        gst->NotifyRun();
        gst->Release();
    }
    running_ = true;
}

void TestPipeline::Stop()
{
    if (!running_)
        return;
    for (IBaseFilter* filter : filters_) {
        IGstFilter* gst = nullptr;
        filter->QueryInterface(IID_IGstFilter, reinterpret_cast<void**>(&gst));
        gst->NotifyStop();
        gst->Release();
    }
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    running_ = false;
}

FeedingFilter::FeedingFilter()
    : MediaFilter("feeder")
{
    AM_MEDIA_TYPE type = MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, GUID_NULL);
    output_ = AddPin(std::make_unique<SourcePin>(this, L"Output", type, 64 * 1024 * 1024));
}

void FeedingFilter::Feed(const Bytes& data, std::size_t chunk)
{
    for (std::size_t at = 0; at < data.size(); at += chunk)
        output_->Deliver(data.data() + at, std::min(chunk, data.size() - at));
}

CollectingFilter::CollectingFilter()
    : MediaFilter("collector")
{
    auto input = std::make_unique<SinkPin>(this, L"In", [this](const MediaSample& sample) {
        std::lock_guard<std::mutex> guard(lock_);
        received_.insert(received_.end(), sample.data, sample.data + sample.size);
        times_.push_back(sample.pts);
    });
    input->AcceptMediaType({GUID_NULL, GUID_NULL, GUID_NULL});
    AddPin(std::move(input));
}

Bytes CollectingFilter::Received()
{
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

std::vector<GstClockTime> CollectingFilter::Times()
{
    std::lock_guard<std::mutex> guard(lock_);
    return times_;
}

std::size_t CollectingFilter::Buffers()
{
    std::lock_guard<std::mutex> guard(lock_);
    return times_.size();
}

bool CollectingFilter::WaitFor(const std::function<bool(const Bytes&)>& done, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (done(received_))
                return true;
        }
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}
