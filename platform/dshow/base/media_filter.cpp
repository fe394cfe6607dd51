/*
 * Wraps a GStreamer bin and its ghost pads as a DirectShow filter with pins. The filter owns both,
 * and the pins forward their reference counting to it, so one count decides the life of the whole
 * group. Data from C++ enters through SourcePin, which pushes buffers into an appsrc, and comes
 * out through SinkPin, whose appsink callback maps a buffer for the receiver. A connection is
 * stored in the pin first and then announced to the pin's hook and the filter's hook, in that
 * order.
 */
#include "platform/dshow/base/media_filter.h"
#include "platform/com/com_ptr.h"
#include "platform/com/query_interface.h"
#include "platform/dshow/base/picture_counters.h"
#include "platform/dshow/base/sound_counters.h"
#include "platform/dshow/base/sound_name.h"
#include "platform/dshow/base/thread_handoff.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <cstring>

// {6B2F3C41-8E0A-4C3D-9A57-1F0E2D4B7C01}
const IID IID_IGstPin = {0x6B2F3C41, 0x8E0A, 0x4C3D, {0x9A, 0x57, 0x1F, 0x0E, 0x2D, 0x4B, 0x7C, 0x01}};
// {6B2F3C42-8E0A-4C3D-9A57-1F0E2D4B7C01}
const IID IID_IGstFilter = {0x6B2F3C42, 0x8E0A, 0x4C3D, {0x9A, 0x57, 0x1F, 0x0E, 0x2D, 0x4B, 0x7C, 0x01}};
// {6B2F3C43-8E0A-4C3D-9A57-1F0E2D4B7C01}
const IID IID_IGstPidSelection = {0x6B2F3C43, 0x8E0A, 0x4C3D, {0x9A, 0x57, 0x1F, 0x0E, 0x2D, 0x4B, 0x7C, 0x01}};
// {6B2F3C44-8E0A-4C3D-9A57-1F0E2D4B7C01}
const IID IID_IGstPictureCounters = {0x6B2F3C44, 0x8E0A, 0x4C3D, {0x9A, 0x57, 0x1F, 0x0E, 0x2D, 0x4B, 0x7C, 0x01}};
// Shares its first field with IID_IGstPictureCounters above; only the last byte, 02 against 01,
// tells the two apart.
const IID IID_IGstSoundCounters = {0x6B2F3C44, 0x8E0A, 0x4C3D, {0x9A, 0x57, 0x1F, 0x0E, 0x2D, 0x4B, 0x7C, 0x02}};
const IID IID_IGstSoundName = {0x6B2F3C45, 0x8E0A, 0x4C3D, {0x9A, 0x57, 0x1F, 0x0E, 0x2D, 0x4B, 0x7C, 0x02}};

void EnsureGstInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The once flag covers only this linked copy of the code; the check covers GStreamer
        // having been initialised elsewhere in the process.
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

std::string NarrowName(const std::wstring& name)
{
    std::string narrow;
    // One character out for each wchar_t in, with '_' for anything outside 1 to 0x7F: L"Tön"
    // becomes "T_n". Different names can therefore end up the same.
    for (wchar_t c : name)
        narrow += (c > 0 && c < 0x80) ? static_cast<char>(c) : '_';
    return narrow;
}

// --- Pin enumerator ------------------------------------------------------------

namespace {

class PinEnumerator final : public IEnumPins {
public:
    explicit PinEnumerator(const std::vector<MediaPin*>& pins)
    {
        for (MediaPin* pin : pins)
            pins_.emplace_back(pin);
    }

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        return AnswerQueryInterface(riid, object, {{IID_IEnumPins, this}});
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++references_; }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) override
    {
        // A single pin may be asked for without fetched, because S_OK or S_FALSE already tells
        // whether it was delivered.
        if (pins == nullptr || (count > 1 && fetched == nullptr))
            return E_POINTER;
        ULONG taken = 0;
        while (taken < count && position_ < pins_.size()) {
            // The temporary gives up its reference to the caller's array, so the caller has to
            // release each pin it receives.
            pins[taken++] = ComPtr<MediaPin>(pins_[position_++]).detach();
        }
        if (fetched != nullptr)
            *fetched = taken;
        // With three pins, Next(2) fills two and returns S_OK; a second Next(2) fills one and
        // returns S_FALSE.
        return taken == count ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG count) override
    {
        position_ += count;
        // Landing exactly on the end still succeeds: with three pins and position 2, Skip(1) gives
        // S_OK, while Skip(2) is cut back to 3 and gives S_FALSE.
        if (position_ > pins_.size()) {
            position_ = pins_.size();
            return S_FALSE;
        }
        return S_OK;
    }
    STDMETHOD(Reset)() override
    {
        position_ = 0;
        return S_OK;
    }

private:
    ~PinEnumerator() = default;

    // The initial reference is the one EnumPins passes to its caller.
    std::atomic<ULONG> references_{1};
    // References to a pin count on its filter, so an enumerator still in use keeps the filter and
    // these pins alive.
    std::vector<ComPtr<MediaPin>> pins_;
    std::size_t position_ = 0;
};

}  // namespace

// --- MediaPin --------------------------------------------------------------------

MediaPin::MediaPin(MediaFilter* filter, const std::wstring& name, PIN_DIRECTION direction, GstPad* target)
    : filter_(filter)
    , name_(name)
    , direction_(direction)
{
    EnsureGstInitialised();
    std::string padName = NarrowName(name);
    if (target != nullptr)
        ghost_ = gst_ghost_pad_new(padName.c_str(), target);
    else
        ghost_ = gst_ghost_pad_new_no_target(padName.c_str(), direction == PINDIR_INPUT ? GST_PAD_SINK : GST_PAD_SRC);
    // A new pad is floating. Sinking it gives the pin a reference of its own, separate from the
    // one the bin takes in AttachPin, and the destructor releases it.
    gst_object_ref_sink(ghost_);
}

MediaPin::~MediaPin()
{
    FreeMediaType(mediaType_);
    gst_object_unref(ghost_);
}

HRESULT MediaPin::QueryInterface(REFIID riid, void** object)
{
    return AnswerQueryInterface(riid, object,
                                {{IID_IPin, static_cast<IPin*>(this)}, {IID_IGstPin, static_cast<IGstPin*>(this)}});
}

ULONG MediaPin::AddRef()
{
    return filter_->AddRef();
}
ULONG MediaPin::Release()
{
    // If this was the last reference, the filter is deleted and this pin with it, so nothing may
    // touch the pin afterwards.
    return filter_->Release();
}

HRESULT MediaPin::QueryDirection(PIN_DIRECTION* direction)
{
    if (direction == nullptr)
        return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT MediaPin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    // NotifyDisconnected leaves mediaType_ filled, so an input pin has to go by connected_ here.
    // An output pin answers with its stored type either way.
    if (direction_ == PINDIR_INPUT && !connected_) {
        *type = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, mediaType_);
}

HRESULT MediaPin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    return CheckMediaType(*type) ? S_OK : S_FALSE;
}

HRESULT MediaPin::QueryPinFilter(IBaseFilter** filter)
{
    if (filter == nullptr)
        return E_POINTER;
    *filter = static_cast<IBaseFilter*>(filter_);
    filter_->AddRef();
    return S_OK;
}

GstPad* MediaPin::GetPad()
{
    return ghost_;
}

HRESULT MediaPin::NotifyConnected(IPin* peer, const AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        AM_MEDIA_TYPE copy{};
        // Copying before freeing the old type means that a failed copy leaves the pin's type, peer
        // and connected state as they were.
        HRESULT hr = CopyMediaType(&copy, *type);
        if (FAILED(hr))
            return hr;
        FreeMediaType(mediaType_);
        mediaType_ = copy;
        connected_ = true;
        peer_ = peer;
    }
    // The lock is released by now: mutex_ is not recursive, and a hook that called Peer() or
    // ConnectionMediaType() on this pin would otherwise deadlock.
    OnConnected(*type);
    filter_->OnPinConnected(this, *type);
    return S_OK;
}

HRESULT MediaPin::NotifyDisconnected()
{
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = false;
    peer_ = nullptr;
    return S_OK;
}

void MediaPin::SetMediaType(const AM_MEDIA_TYPE& type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AM_MEDIA_TYPE copy{};
    // When the copy fails, the previous type stays in place.
    if (SUCCEEDED(CopyMediaType(&copy, type))) {
        FreeMediaType(mediaType_);
        mediaType_ = copy;
    }
}

void MediaPin::AcceptMediaType(const MediaTypePattern& pattern)
{
    std::lock_guard<std::mutex> lock(mutex_);
    accepted_.push_back(pattern);
}

bool MediaPin::SetTarget(GstPad* target)
{
    return gst_ghost_pad_set_target(GST_GHOST_PAD(ghost_), target) != FALSE;
}

bool MediaPin::IsConnected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

IPin* MediaPin::Peer() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return peer_;
}

bool MediaPin::CheckMediaType(const AM_MEDIA_TYPE& type) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // One matching rule is enough; the rules are alternatives, and their order does not affect the
    // result.
    for (const MediaTypePattern& pattern : accepted_)
        if (MediaTypeMatches(type, pattern))
            return true;
    return false;
}

// --- SourcePin -------------------------------------------------------------------

SourcePin::SourcePin(MediaFilter* filter, const std::wstring& name, const AM_MEDIA_TYPE& type,
                     std::size_t maxQueuedBytes)
    : MediaPin(filter, name, PINDIR_OUTPUT, nullptr)
{
    SetMediaType(type);
    appsrc_ = gst_element_factory_make("appsrc", nullptr);
    gst_object_ref_sink(appsrc_);
    GstCaps* caps = CapsFromMediaType(type);
    // With block off and the queue leaky, a push into a full queue discards old data and does not
    // stall the delivering thread. With do-timestamp off, buffers keep the times given by the
    // caller, including none at all.
    g_object_set(appsrc_, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "block", FALSE,
                 "max-bytes", static_cast<guint64>(maxQueuedBytes), "leaky-type", GST_APP_LEAKY_TYPE_DOWNSTREAM, "caps",
                 caps, nullptr);
    gst_caps_unref(caps);
    filter->AddElement(appsrc_);
    GstPad* src = gst_element_get_static_pad(appsrc_, "src");
    SetTarget(src);
    gst_object_unref(src);
}

SourcePin::~SourcePin()
{
    gst_object_unref(appsrc_);
}

bool SourcePin::Deliver(const BYTE* data, std::size_t size, GstClockTime pts, GstClockTime dts)
{
    // Refused before DeliverBuffer, so a pending discontinuity mark waits for the next buffer that
    // has data.
    if (data == nullptr || size == 0)
        return false;
    GstBuffer* buffer = gst_buffer_new_memdup(data, size);
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = dts;
    return DeliverBuffer(buffer);
}

bool SourcePin::DeliverBuffer(GstBuffer* buffer)
{
    // Reading and clearing in one step gives each mark to a single buffer, even with several
    // delivering threads. The flag starts out true, so the first buffer carries it too.
    if (discontinuity_.exchange(false))
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    // Must come before the push, which gives the buffer away: a streaming thread may already have
    // used and freed it when the push returns.
    HandOverBuffer(buffer);
    return gst_app_src_push_buffer(GST_APP_SRC(appsrc_), buffer) == GST_FLOW_OK;
}

void SourcePin::MarkDiscontinuity()
{
    discontinuity_ = true;
}

// --- SinkPin ---------------------------------------------------------------------

SinkPin::SinkPin(MediaFilter* filter, const std::wstring& name, Receiver receiver)
    : MediaPin(filter, name, PINDIR_INPUT, nullptr)
    , receiver_(std::move(receiver))
{
    appsink_ = gst_element_factory_make("appsink", nullptr);
    gst_object_ref_sink(appsink_);
    // With async off, the state change to paused does not wait for a first buffer, which may not
    // come on this pin. Without a last sample, the sink does not hold on to a buffer already
    // delivered.
    g_object_set(appsink_, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &SinkPin::OnNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink_), &callbacks, this, nullptr);
    filter->AddElement(appsink_);
    GstPad* sink = gst_element_get_static_pad(appsink_, "sink");
    SetTarget(sink);
    gst_object_unref(sink);
}

SinkPin::~SinkPin()
{
    // The bin still holds the appsink at this point; empty callbacks keep it from calling into a
    // pin that is gone.
    GstAppSinkCallbacks none{};
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink_), &none, nullptr, nullptr);
    gst_object_unref(appsink_);
}

GstFlowReturn DeliverNextSample(GstAppSink* sink, const SampleReceiver& receiver)
{
    // A zero timeout keeps the streaming thread from waiting here. Finding no sample is not an
    // error, so the stream goes on.
    GstSample* sample = gst_app_sink_try_pull_sample(sink, 0);
    if (sample == nullptr)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    TakeOverBuffer(buffer);
    GstMapInfo map;
    if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        MediaSample delivered{map.data, map.size, GST_BUFFER_PTS(buffer), GST_BUFFER_DTS(buffer),
                              GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT) != 0};
        // Calling an empty std::function would throw, here through GStreamer's C code.
        if (receiver)
            receiver(delivered);
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstFlowReturn SinkPin::OnNewSample(GstAppSink* sink, gpointer self)
{
    return DeliverNextSample(sink, static_cast<SinkPin*>(self)->receiver_);
}

// --- MediaFilter -----------------------------------------------------------------

MediaFilter::MediaFilter(const char* name)
{
    EnsureGstInitialised();
    static std::atomic<unsigned> counter{0};
    // The number runs on across all prefixes: "a" followed by "b" gives "a0" and "b1". It keeps
    // filters with the same prefix apart, as a GStreamer bin refuses two children of one name.
    std::string binName = std::string(name != nullptr ? name : "filter") + std::to_string(counter++);
    bin_ = gst_bin_new(binName.c_str());
    gst_object_ref_sink(bin_);
}

MediaFilter::~MediaFilter()
{
    // Shutting the bin down first ends its streaming threads before the pins, and the receivers
    // they call, are destroyed.
    gst_element_set_state(bin_, GST_STATE_NULL);
    pins_.clear();
    gst_object_unref(bin_);
}

HRESULT MediaFilter::QueryInterface(REFIID riid, void** object)
{
    const HRESULT hr = AnswerQueryInterface(
        riid, object,
        {{IID_IBaseFilter, static_cast<IBaseFilter*>(this)}, {IID_IGstFilter, static_cast<IGstFilter*>(this)}});
    // The subclass hook is asked only about interfaces unknown here; any other result is returned
    // as it is.
    return hr == E_NOINTERFACE ? QueryFilterInterface(riid, object) : hr;
}

ULONG MediaFilter::AddRef()
{
    return ++references_;
}

ULONG MediaFilter::Release()
{
    // Kept in a local because the counter no longer exists after the delete.
    ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT MediaFilter::EnumPins(IEnumPins** pins)
{
    if (pins == nullptr)
        return E_POINTER;
    *pins = new PinEnumerator(Pins());
    return S_OK;
}

GstElement* MediaFilter::GetBin()
{
    return bin_;
}

HRESULT MediaFilter::JoinGraph(IGraphBuilder* graph, LPCWSTR name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    graph_ = graph;
    name_ = name != nullptr ? name : L"";
    return S_OK;
}

HRESULT MediaFilter::NotifyRun()
{
    // Set before OnRun and, in NotifyStop, cleared after OnStop, so IsRunning() is true inside
    // both hooks.
    running_ = true;
    OnRun();
    return S_OK;
}

HRESULT MediaFilter::NotifyStop()
{
    OnStop();
    running_ = false;
    return S_OK;
}

std::wstring MediaFilter::FilterName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

bool MediaFilter::AddElement(GstElement* element)
{
    if (!gst_bin_add(GST_BIN(bin_), element))
        return false;
    // An element added to a bin that is already playing would otherwise stay in its initial state
    // and pass no data.
    gst_element_sync_state_with_parent(element);
    return true;
}

std::vector<MediaPin*> MediaFilter::Pins() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The plain pointers stay valid as long as the filter does: pins are only ever added, and go
    // away in the destructor.
    std::vector<MediaPin*> pins;
    for (const auto& pin : pins_)
        pins.push_back(pin.get());
    return pins;
}

void MediaFilter::AttachPin(std::unique_ptr<MediaPin> pin)
{
    // Done without the lock because this emits pad-added, and a handler may call Pins(). The new
    // pin is not in that list yet.
    gst_element_add_pad(bin_, pin->GetPad());
    std::lock_guard<std::mutex> lock(mutex_);
    pins_.push_back(std::move(pin));
}

HRESULT HandOutFilter(MediaFilter* filter, REFIID riid, void** object)
{
    // The count goes from one to two when the query succeeds and back to one as held goes out of
    // scope. If the query fails it drops to zero and the filter is deleted.
    auto held = ComPtr<MediaFilter>::Adopt(filter);
    return held ? held->QueryInterface(riid, object) : E_OUTOFMEMORY;
}
