// Filter and pin base classes of the layer, over GStreamer.
//
// A filter is a GstBin with one ghost pad per pin; the graph manager adds the
// bin to its pipeline and links the ghost pads. A pin is a ghost pad plus its
// AM_MEDIA_TYPE (what an output pin offers, what an input pin carries once
// connected) and an accept rule (QueryAccept). Pins share the reference count
// of their filter, as DirectShow pins do: holding a pin keeps its filter alive.
//
// This code is linked into the program and into every module, so it registers
// no GType of its own: the bins are plain GstBins and the C++ side of a filter
// talks to its pads through stock appsrc and appsink elements.
//
// Renderers do not synchronise to the clock; timestamps on the buffers a
// filter delivers are for the decoders (and may be left out).
#pragma once

#include "platform/dshow/base/media_types.h"
#include "platform/dshow/pid_selection.h"
#include "ts/packet.h"

#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MediaFilter;
typedef struct _GstAppSink GstAppSink;

// --- Layer-private interfaces, used by the graph manager ---------------------

struct IGstPin : IUnknown {
    // The ghost pad on the filter's bin (no reference added).
    STDMETHOD_(GstPad*, GetPad)() = 0;
    // The graph manager has linked this pin to its peer with this media type.
    STDMETHOD(NotifyConnected)(IPin* peer, const AM_MEDIA_TYPE* type) = 0;
    // The link is gone (filter removed, graph ending).
    STDMETHOD(NotifyDisconnected)() = 0;

protected:
    ~IGstPin() = default;
};

struct IGstFilter : IUnknown {
    // The filter's bin (no reference added).
    STDMETHOD_(GstElement*, GetBin)() = 0;
    // AddFilter: the graph (not referenced, it outlives its membership) and
    // the name the filter has in it.
    STDMETHOD(JoinGraph)(IGraphBuilder* graph, LPCWSTR name) = 0;
    // Run: called once the pipeline has been asked to play.
    STDMETHOD(NotifyRun)() = 0;
    // Stop: called before the pipeline is shut down.
    STDMETHOD(NotifyStop)() = 0;

protected:
    ~IGstFilter() = default;
};

extern const IID IID_IGstPin;
extern const IID IID_IGstFilter;

// --- Pins --------------------------------------------------------------------

class MediaPin : public IPin, public IGstPin {
public:
    // target: the pad inside the bin that the ghost pad stands for; may be
    // null and set later (pads that appear at run time).
    MediaPin(MediaFilter* filter, const std::wstring& name, PIN_DIRECTION direction, GstPad* target);
    virtual ~MediaPin();
    MediaPin(const MediaPin&) = delete;
    MediaPin& operator=(const MediaPin&) = delete;

    // IUnknown: the reference count is the filter's.
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // IPin
    STDMETHOD(QueryDirection)(PIN_DIRECTION* direction) override;
    // Output pins: the type offered (or carried once connected). Input pins:
    // the type carried once connected, else VFW_E_NOT_CONNECTED. The caller
    // frees the copy with FreeMediaType.
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* type) override;
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* type) override;
    STDMETHOD(QueryPinFilter)(IBaseFilter** filter) override;

    // IGstPin
    STDMETHOD_(GstPad*, GetPad)() override;
    STDMETHOD(NotifyConnected)(IPin* peer, const AM_MEDIA_TYPE* type) override;
    STDMETHOD(NotifyDisconnected)() override;

    // For the owning filter.
    const std::wstring& Name() const { return name_; }
    PIN_DIRECTION Direction() const { return direction_; }
    // The media type an output pin offers before it is connected.
    void SetMediaType(const AM_MEDIA_TYPE& type);
    // Adds an accept rule; an input pin without rules accepts nothing.
    void AcceptMediaType(const MediaTypePattern& pattern);
    // Points the ghost pad at a pad inside the bin (e.g. on pad-added).
    bool SetTarget(GstPad* target);
    bool IsConnected() const;
    // The pin this one is connected to, or null (no reference added: the
    // peer is a member of the same graph).
    IPin* Peer() const;
    MediaFilter* Filter() const { return filter_; }

protected:
    // Accept rule; the default checks the patterns given to AcceptMediaType.
    virtual bool CheckMediaType(const AM_MEDIA_TYPE& type) const;
    // Called once the pin has been linked with the given type (UI thread).
    virtual void OnConnected(const AM_MEDIA_TYPE& type) { (void)type; }

private:
    MediaFilter* filter_;
    std::wstring name_;
    PIN_DIRECTION direction_;
    GstPad* ghost_;
    mutable std::mutex mutex_;
    AM_MEDIA_TYPE mediaType_{};
    bool connected_ = false;
    IPin* peer_ = nullptr;
    std::vector<MediaTypePattern> accepted_;
};

// An output pin fed from C++: an appsrc inside the bin, live, in time format,
// its caps taken from the media type. Deliver may be called from any thread
// at any time; while the graph is stopped the data is dropped. The queue is
// bounded: when downstream falls behind, the oldest data goes first.
class SourcePin : public MediaPin {
public:
    SourcePin(MediaFilter* filter, const std::wstring& name, const AM_MEDIA_TYPE& type,
              std::size_t maxQueuedBytes = 8 * 1024 * 1024);
    ~SourcePin() override;

    // Copies the bytes into a new buffer. Times in nanoseconds, or
    // GST_CLOCK_TIME_NONE. Returns false when the data was not taken.
    bool Deliver(const BYTE* data, std::size_t size, GstClockTime pts = GST_CLOCK_TIME_NONE,
                 GstClockTime dts = GST_CLOCK_TIME_NONE);
    // Takes ownership of the buffer.
    bool DeliverBuffer(GstBuffer* buffer);
    // The next buffer delivered is marked as following a break in the data.
    void MarkDiscontinuity();
    GstElement* Source() const { return appsrc_; }

private:
    GstElement* appsrc_;
    std::atomic<bool> discontinuity_{true};
};

// One buffer as an input pin receives it; valid during the callback only.
struct MediaSample {
    const BYTE* data;
    std::size_t size;
    GstClockTime pts;
    GstClockTime dts;
    bool discontinuity;
};

using SampleReceiver = std::function<void(const MediaSample& sample)>;
// An appsink's new-sample callback: its next buffer, mapped, to the receiver.
GstFlowReturn DeliverNextSample(GstAppSink* sink, const SampleReceiver& receiver);

// An input pin whose buffers arrive in a C++ callback, on a streaming thread:
// an appsink inside the bin that does not synchronise to the clock.
class SinkPin : public MediaPin {
public:
    using Receiver = SampleReceiver;
    SinkPin(MediaFilter* filter, const std::wstring& name, Receiver receiver);
    ~SinkPin() override;
    GstElement* Sink() const { return appsink_; }

private:
    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer self);
    GstElement* appsink_;
    Receiver receiver_;
};

// --- Filters -----------------------------------------------------------------

class MediaFilter : public IBaseFilter, public IGstFilter {
public:
    MediaFilter(const MediaFilter&) = delete;
    MediaFilter& operator=(const MediaFilter&) = delete;

    // IUnknown: IUnknown, IBaseFilter and IGstFilter, then QueryFilterInterface.
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // IBaseFilter: the pins in the order they were added (a snapshot).
    STDMETHOD(EnumPins)(IEnumPins** pins) override;

    // IGstFilter
    STDMETHOD_(GstElement*, GetBin)() override;
    STDMETHOD(JoinGraph)(IGraphBuilder* graph, LPCWSTR name) override;
    STDMETHOD(NotifyRun)() override;
    STDMETHOD(NotifyStop)() override;

    // The name given by AddFilter (empty until then).
    std::wstring FilterName() const;
    IGraphBuilder* Graph() const { return graph_; }
    GstElement* Bin() const { return bin_; }
    // Adds an element to the bin and brings it to the bin's state.
    bool AddElement(GstElement* element);
    // Takes ownership of the pin and puts its ghost pad on the bin; pins may be
    // added at any time (the demultiplexer's "Out" is added by CreateOutputPin).
    template <typename Pin> Pin* AddPin(std::unique_ptr<Pin> pin)
    {
        Pin* added = pin.get();
        AttachPin(std::move(pin));
        return added;
    }
    std::vector<MediaPin*> Pins() const;
    bool IsRunning() const { return running_; }

protected:
    // name: the bin's name prefix, for debugging (a number is appended).
    explicit MediaFilter(const char* name);
    virtual ~MediaFilter();

    // Further interfaces of the filter (IReceiverAddressConfig, ...). The
    // pointer returned must have a reference added (call AddRef()).
    virtual HRESULT QueryFilterInterface(REFIID riid, void** object)
    {
        (void)riid;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    virtual void OnRun() { }
    virtual void OnStop() { }
    // A pin of this filter has been connected (UI thread).
    virtual void OnPinConnected(MediaPin* pin, const AM_MEDIA_TYPE& type)
    {
        (void)pin;
        (void)type;
    }
    friend class MediaPin;

private:
    void AttachPin(std::unique_ptr<MediaPin> pin);

    std::atomic<ULONG> references_{1};
    GstElement* bin_;
    IGraphBuilder* graph_ = nullptr;
    std::wstring name_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<MediaPin>> pins_;
    std::atomic<bool> running_{false};
};

// For a filter class that implements further COM interfaces next to
// MediaFilter: routes their IUnknown methods to the filter's.
#define MEDIA_FILTER_IUNKNOWN                                                                                          \
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override                                                     \
    {                                                                                                                  \
        return MediaFilter::QueryInterface(riid, object);                                                              \
    }                                                                                                                  \
    STDMETHOD_(ULONG, AddRef)() override                                                                               \
    {                                                                                                                  \
        return MediaFilter::AddRef();                                                                                  \
    }                                                                                                                  \
    STDMETHOD_(ULONG, Release)() override                                                                              \
    {                                                                                                                  \
        return MediaFilter::Release();                                                                                 \
    }

// A filter created with new has one reference, owned by the caller; this hands
// it out as the interface asked for (and drops that first reference).
HRESULT HandOutFilter(MediaFilter* filter, REFIID riid, void** object);

// Makes sure GStreamer is initialised (idempotent, thread-safe).
void EnsureGstInitialised();

// Narrow form of a wide name, for GStreamer object names and diagnostics.
std::string NarrowName(const std::wstring& name);
