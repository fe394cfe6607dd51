/*
 * Builds and drives a small GStreamer pipeline of filters for the tests. A chain adds its source,
 * demultiplexer and sink, links them in that order and sets them running before its constructor
 * ends, so data can flow as soon as the object exists. Fed bytes leave the feeder's output pin in
 * chunks, pass the demultiplexer and end up either in a collector's mutex-guarded buffer or as
 * tables read through GetTable. Teardown depends on order: the filters are stopped, the pipeline
 * goes to the null state, and the references are dropped after that.
 */
#include "tests/filters/test_graph.h"

#include "filters/demux/mpeg2_demultiplexer.h"
#include "filters/sections/mpeg2_sections_filter.h"

#include <gtest/gtest.h>

#include <cstring>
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
    // GStreamer requires the null state when an element's last reference goes. Stop sees to that
    // if the pipeline ran; one that never ran is still in it.
    gst_object_unref(pipeline_);
    for (IBaseFilter* filter : filters_)
        filter->Release();
}

void TestPipeline::Add(IBaseFilter* filter)
{
    IGstFilter* gst = nullptr;
    // A filter without IGstFilter is not kept at all, so Run and Stop, which use the queried
    // interface unchecked, meet only filters that have it.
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
        // The input pin is asked about the type only once the pads have linked; the link counts as
        // made when both steps succeed.
        linked = gst_pad_link(outPad->GetPad(), inPad->GetPad()) == GST_PAD_LINK_OK && in->QueryAccept(&type) == S_OK;
        outPad->NotifyConnected(in, &type);
        inPad->NotifyConnected(out, &type);
        // Comes after the notifications because both are handed a pointer to this type.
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
    // Makes a repeated call do nothing: FilterChain's destructor stops the pipeline, and
    // TestPipeline's destructor then calls Stop again.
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
    // The last buffer may be shorter: with the default chunk of 1316 bytes, 3000 bytes go out as
    // 1316, 1316 and 368. Empty data delivers nothing, and `chunk` must be above zero or the loop
    // would not advance.
    for (std::size_t at = 0; at < data.size(); at += chunk)
        output_->Deliver(data.data() + at, std::min(chunk, data.size() - at));
}

CollectingFilter::CollectingFilter()
    : MediaFilter("collector")
{
    // The bytes and the timestamp are stored under one lock, so a test polling from its own thread
    // never sees half a sample.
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
    // One timestamp is stored per sample, so their number is the number of buffers.
    return times_.size();
}

bool CollectingFilter::WaitFor(const std::function<bool(const Bytes&)>& done, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Called with the lock held, so `done` must not call Received, Times or Buffers, which
            // take the same non-recursive mutex. It is tested before the deadline, so it runs at
            // least once even with a limit of zero.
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
    // A file that cannot be opened gives an empty result, not an error.
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

IBaseFilter* MakeDemultiplexer(const AM_MEDIA_TYPE& type, ULONG pid)
{
    IBaseFilter* demux = nullptr;
    EXPECT_EQ(CreateMpeg2Demultiplexer(IID_IBaseFilter, reinterpret_cast<void**>(&demux)), S_OK);
    IMpeg2Demultiplexer* config = nullptr;
    EXPECT_EQ(demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&config)), S_OK);
    // CreateOutputPin takes non-const pointers, hence the copy and the writable name. The copy is
    // shallow: its format block is still the caller's.
    AM_MEDIA_TYPE copy = type;
    wchar_t name[] = L"Out";
    IPin* out = nullptr;
    EXPECT_EQ(config->CreateOutputPin(&copy, name, &out), S_OK);
    if (type.majortype != MEDIATYPE_MPEG2_SECTIONS) {
        IMPEG2PIDMap* map = nullptr;
        EXPECT_EQ(out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)), S_OK);
        EXPECT_EQ(map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM), S_OK);
        map->Release();
    }
    out->Release();
    config->Release();
    return demux;
}

FilterChain::FilterChain(IBaseFilter* source, IBaseFilter* demux, IBaseFilter* sink)
    : feeder(source == nullptr ? new FeedingFilter() : nullptr)
    , source(source == nullptr ? feeder : source)
    , demux(demux)
    , sink_(sink)
{
    // `this->source` is meant: the parameter of the same name is null when the chain feeds itself.
    for (IBaseFilter* filter : {this->source, demux, sink})
        pipeline.Add(filter);
    EXPECT_TRUE(pipeline.Link(this->source, demux));
    EXPECT_TRUE(pipeline.Link(demux, sink));
    pipeline.Run();
}

FilterChain::~FilterChain()
{
    pipeline.Stop();
    // Gives up the chain's own references. The pipeline member still holds those it took in Add
    // until its destructor runs, after this body.
    for (IBaseFilter* filter : {source, demux, sink_})
        filter->Release();
}

StreamChain::StreamChain(const AM_MEDIA_TYPE& type, ULONG pid, IBaseFilter* source)
    : StreamChain(type, pid, source, new CollectingFilter())
{ }

// Takes the collector as a parameter so that one object can go both to the base class, which is
// built first, and into the member.
StreamChain::StreamChain(const AM_MEDIA_TYPE& type, ULONG pid, IBaseFilter* source, CollectingFilter* collector)
    : FilterChain(source, MakeDemultiplexer(type, pid), collector)
    , collector(collector)
{ }

std::vector<Bytes> SectionsOf(ISectionList* list)
{
    std::vector<Bytes> out;
    WORD count = 0;
    EXPECT_EQ(list->GetNumberOfSections(&count), S_OK);
    for (WORD i = 0; i < count; ++i) {
        DWORD size = 0;
        SECTION* section = nullptr;
        EXPECT_EQ(list->GetSectionData(i, &size, &section), S_OK);
        Bytes bytes(reinterpret_cast<BYTE*>(section), reinterpret_cast<BYTE*>(section) + size);
        WORD header;
        // The field starts at an odd offset, so it is copied out. On a little-endian host, B0 0D
        // as sent lies here as 0D B0 and reads as 0xB00D; the shifts below write B0 and 0D back.
        std::memcpy(&header, bytes.data() + 1, 2);
        WORD declared = section->Header;  // a packed member: read it by value
        EXPECT_EQ(header, declared);
        bytes[1] = static_cast<BYTE>(header >> 8);
        bytes[2] = static_cast<BYTE>(header);
        out.push_back(bytes);
    }
    return out;
}

namespace {

IBaseFilter* MakeSectionsFilter()
{
    IBaseFilter* sections = nullptr;
    EXPECT_EQ(CreateMpeg2SectionsFilter(IID_IBaseFilter, reinterpret_cast<void**>(&sections)), S_OK);
    return sections;
}

IMpeg2Data* DataOf(IBaseFilter* sections)
{
    IMpeg2Data* data = nullptr;
    EXPECT_EQ(sections->QueryInterface(IID_IMpeg2Data, reinterpret_cast<void**>(&data)), S_OK);
    return data;
}

}  // namespace

SectionsChain::SectionsChain(IBaseFilter* source)
    : SectionsChain(source, MakeSectionsFilter())
{ }

SectionsChain::SectionsChain(IBaseFilter* source, IBaseFilter* sections)
    : FilterChain(source, MakeDemultiplexer(MakeMediaType(MEDIATYPE_MPEG2_SECTIONS, MEDIASUBTYPE_MPEG2DATA, GUID_NULL)),
                  sections)
    , sections(sections)
    , data(DataOf(sections))
{ }

SectionsChain::~SectionsChain()
{
    // Runs before the base destructor, so the interface is gone by the time the chain stops and
    // releases the sections filter.
    data->Release();
}

TableRead SectionsChain::ReadTable(PID pid, TID tableId, DWORD limit, MPEG2_FILTER* filter)
{
    TableRead read;
    ISectionList* list = nullptr;
    const auto start = std::chrono::steady_clock::now();
    read.result = data->GetTable(pid, tableId, filter, limit, &list);
    // Taken before the sections are copied, so the time covers GetTable alone.
    read.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (list != nullptr) {
        read.sections = SectionsOf(list);
        list->Release();
    }
    return read;
}
