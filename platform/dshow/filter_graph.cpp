// The filter graph manager: one GstPipeline per graph. Filters are the
// layer's own (IGstFilter); their bins join the pipeline and their pins' ghost
// pads are linked by Connect.
#include "platform/dshow/base/media_filter.h"
#include "platform/com/com_ptr.h"
#include "platform/com/query_interface.h"
#include "platform/dshow/media_classes.h"
#include "platform/dshow/screen_keeper.h"
#include "platform/win32/screen_keeping.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the bus handler (streaming threads) and a scheduled restart (the
// user-interface thread) share with the graph; outlives the graph when a
// restart is still pending.
struct BusState {
    // Guards the three fields below. It is let go before each gst_element_set_state, because a
    // state change can post an error on the same thread, and OnBusMessage takes this mutex, which
    // is not recursive.
    std::mutex mutex;
    // A borrowed pointer: the graph owns the reference, so whoever uses it outside the lock takes
    // one of their own first.
    GstElement* pipeline = nullptr;  // null once the graph has gone
    bool running = false;
    // True from the moment a restart is scheduled until it fires, so a burst of errors leads to
    // one restart.
    bool restartPending = false;
};

// The environment is read once, on the first call; a change to the variable afterwards has no
// effect. Its presence alone counts, even with an empty value.
bool MediaDebugEnabled()
{
    static const bool enabled = std::getenv("QUOVANEL_MEDIA_DEBUG") != nullptr;
    return enabled;
}

// An element failed (a decoder that cannot go on, a sink that lost its
// server): nothing is shown to the user; the pipeline is restarted once a
// second at most, so a passing fault does not end the stream for good.
gboolean RestartPipeline(gpointer data)
{
    auto* state = static_cast<std::shared_ptr<BusState>*>(data);
    GstElement* pipeline = nullptr;
    {
        // The flag is cleared before the restart is tried, so an error raised by the restart
        // itself can schedule the next one. The reference taken here keeps the pipeline alive
        // after the lock is gone, even if the graph is destroyed meanwhile.
        std::lock_guard<std::mutex> lock((*state)->mutex);
        (*state)->restartPending = false;
        if ((*state)->pipeline != nullptr && (*state)->running)
            pipeline = GST_ELEMENT(gst_object_ref((*state)->pipeline));
    }
    if (pipeline != nullptr) {
        // Going down to NULL makes the elements give up their resources and their error state;
        // PLAYING then opens them afresh.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        gst_object_unref(pipeline);
    }
    // One shot: removing the source also runs DeleteBusState on its copy of the shared pointer.
    return G_SOURCE_REMOVE;
}

// Frees one heap-held shared_ptr, not the BusState itself, which goes with its last holder. It
// serves both the bus handler and the timeout source.
void DeleteBusState(gpointer data)
{
    delete static_cast<std::shared_ptr<BusState>*>(data);
}

// Runs on whichever thread posts the message, so it only marks and schedules: taking the pipeline
// to NULL from a streaming thread would make that thread wait for itself. Five errors within a
// second give one timer, set by the first; the other four find restartPending set. Errors while
// the graph is not running schedule nothing.
GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* state = static_cast<std::shared_ptr<BusState>*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        if (MediaDebugEnabled()) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            std::fprintf(stderr, "media: %s: %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                         error != nullptr ? error->message : "error");
            g_clear_error(&error);
        }
        std::lock_guard<std::mutex> lock((*state)->mutex);
        if ((*state)->running && !(*state)->restartPending) {
            (*state)->restartPending = true;
            GSource* source = g_timeout_source_new(1000);
            // The source gets its own shared_ptr, so the state is still there when the timer fires
            // after the graph has gone.
            g_source_set_callback(source, RestartPipeline, new std::shared_ptr<BusState>(*state), DeleteBusState);
            // A null context is GLib's default one, so the restart runs on the thread that
            // iterates it. The context holds its own reference, which is why ours can be dropped
            // at once.
            g_source_attach(source, nullptr);
            g_source_unref(source);
        }
    }
    // Nobody reads the bus: every message is dropped here so none pile up (a
    // sync handler that drops a message owns it).
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// The graph holds each filter (the layer's interface to it released first).
struct GraphMember {
    ComPtr<IBaseFilter> filter;
    ComPtr<IGstFilter> gst;
    std::wstring name;
};

// Owns the pipeline and a reference to each member filter. Filters come in through AddFilter, or
// through Render, which makes the renderer itself; Connect links pins of members only. Run and
// Stop move the whole pipeline and tell each member. The count starts at one, for the creator.
class FilterGraph final : public IGraphBuilder, public IMediaControl, public IGstScreenKeeper {
public:
    FilterGraph()
        : state_(std::make_shared<BusState>())
    {
        // Has to come before the first GStreamer call below.
        EnsureGstInitialised();
        pipeline_ = gst_pipeline_new(nullptr);
        // A new element has a floating reference; sinking it makes it the graph's own, given back
        // in the destructor.
        gst_object_ref_sink(pipeline_);
        state_->pipeline = pipeline_;
        GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
        gst_bus_set_sync_handler(bus, OnBusMessage, new std::shared_ptr<BusState>(state_), DeleteBusState);
        gst_object_unref(bus);
    }

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        return AnswerQueryInterface(riid, object,
                                    {{IID_IGraphBuilder, static_cast<IGraphBuilder*>(this)},
                                     {IID_IMediaControl, static_cast<IMediaControl*>(this)},
                                     {IID_IGstScreenKeeper, static_cast<IGstScreenKeeper*>(this)}});
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++references_; }
    STDMETHOD_(ULONG, Release)() override
    {
        // The count is kept in a local because no member may be read once the object is deleted.
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    // The leading colons pick the global function; without them the method would call itself.
    STDMETHOD(KeepScreen)() override { return ::KeepScreen() ? S_OK : S_FALSE; }

    STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) override;
    STDMETHOD(Connect)(IPin* output, IPin* input) override;
    STDMETHOD(Render)(IPin* output) override;
    STDMETHOD(Run)() override;
    STDMETHOD(Stop)() override;

    HRESULT QueryLatestFilter(REFIID riid, void** object) const;

private:
    // Private, so a graph can only end through Release.
    ~FilterGraph();
    bool Contains(IPin* pin) const;
    std::wstring UniqueName(LPCWSTR name) const;
    void RemoveMember(std::size_t index);

    std::atomic<ULONG> references_{1};
    GstElement* pipeline_;
    std::shared_ptr<BusState> state_;
    std::vector<GraphMember> members_;
};

// The order matters: members are stopped and removed while the pipeline still exists, then the
// shared state forgets the pipeline so that a restart still pending does nothing, and the graph's
// own reference goes last.
FilterGraph::~FilterGraph()
{
    Stop();
    // Stop returns early when the graph was not running, so the pipeline is taken to NULL here in
    // either case, as GStreamer requires before an element is freed.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    while (!members_.empty())
        RemoveMember(members_.size() - 1);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->pipeline = nullptr;
    }
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
    // Clearing the handler also frees the shared_ptr given to it in the constructor.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
}

// Undoes AddFilter and any connections. Indexes above the removed one shift down by one.
void FilterGraph::RemoveMember(std::size_t index)
{
    // Moved into a local so that the filter stays alive until the end of the method, after its bin
    // has left the pipeline.
    GraphMember member = std::move(members_[index]);
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(index));
    ComPtr<IEnumPins> pins;
    if (SUCCEEDED(member.filter->EnumPins(pins.put()))) {
        ComPtr<IPin> pin;
        while (pins->Next(1, pin.put(), nullptr) == S_OK) {
            ComPtr<IGstPin> gstPin;
            if (SUCCEEDED(pin.As(IID_IGstPin, &gstPin)))
                gstPin->NotifyDisconnected();
        }
    }
    GstElement* bin = member.gst->GetBin();
    // The bin must be in NULL before the removal, which drops the pipeline's reference to it.
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline_), bin);
    // The filter may outlive the graph in other hands, so it is told that it has none.
    member.gst->JoinGraph(nullptr, nullptr);
}

// Gives the name as asked if it is free, else the first free numbered one: a second "Video
// Renderer" becomes "Video Renderer 0001". A null or empty name is numbered from the start, as
// "Filter 0001".
std::wstring FilterGraph::UniqueName(LPCWSTR name) const
{
    std::wstring base = (name != nullptr && name[0] != 0) ? std::wstring(name) : std::wstring(L"Filter");
    auto taken = [this](const std::wstring& candidate) {
        for (const GraphMember& member : members_)
            if (member.name == candidate)
                return true;
        return false;
    };
    if (name != nullptr && name[0] != 0 && !taken(base))
        return base;
    for (int number = 1;; ++number) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L" %04d", number);
        std::wstring candidate = base + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name)
{
    if (filter == nullptr)
        return E_POINTER;
    ComPtr<IGstFilter> gst;
    if (FAILED(filter->QueryInterface(IID_IGstFilter, gst.put_void())))
        return E_NOINTERFACE;  // not a filter of this layer: it has no bin to join the pipeline
    GstElement* bin = gst->GetBin();
    // The parent check comes first because a bin can have only one parent; a filter in this or
    // another graph is refused before anything changes.
    if (GST_OBJECT_PARENT(bin) != nullptr || !gst_bin_add(GST_BIN(pipeline_), bin))
        return E_FAIL;  // already in a graph
    // UniqueName is worked out before the member is added, so the filter does not collide with
    // itself.
    members_.push_back(GraphMember{ComPtr<IBaseFilter>(filter), gst, UniqueName(name)});
    gst->JoinGraph(this, members_.back().name.c_str());
    // A filter added while the pipeline is playing would otherwise stay in NULL.
    gst_element_sync_state_with_parent(bin);
    return S_OK;
}

bool FilterGraph::Contains(IPin* pin) const
{
    ComPtr<IBaseFilter> owner;
    if (FAILED(pin->QueryPinFilter(owner.put())))
        return false;
    // Membership is judged by pointer, so the pin has to answer with the same IBaseFilter pointer
    // that AddFilter was given.
    return std::any_of(members_.begin(), members_.end(),
                       [&owner](const GraphMember& member) { return member.filter.get() == owner.get(); });
}

HRESULT FilterGraph::Connect(IPin* output, IPin* input)
{
    if (output == nullptr || input == nullptr)
        return E_POINTER;
    // Each starts as the wrong direction, so a pin that leaves the value unset fails the check.
    PIN_DIRECTION outputDirection = PINDIR_INPUT;
    PIN_DIRECTION inputDirection = PINDIR_OUTPUT;
    if (FAILED(output->QueryDirection(&outputDirection)) || FAILED(input->QueryDirection(&inputDirection)) ||
        outputDirection != PINDIR_OUTPUT || inputDirection != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    if (!Contains(output) || !Contains(input))
        return VFW_E_NOT_IN_GRAPH;
    ComPtr<IGstPin> outputPin;
    ComPtr<IGstPin> inputPin;
    output->QueryInterface(IID_IGstPin, outputPin.put_void());
    input->QueryInterface(IID_IGstPin, inputPin.put_void());
    HRESULT hr = S_OK;
    // Zeroed because the first two refusals below reach FreeMediaType without filling it.
    AM_MEDIA_TYPE type{};
    if (!outputPin || !inputPin) {
        hr = VFW_E_CANNOT_CONNECT;
    } else if (gst_pad_is_linked(outputPin->GetPad()) || gst_pad_is_linked(inputPin->GetPad())) {
        hr = VFW_E_ALREADY_CONNECTED;
    } else if (FAILED(output->ConnectionMediaType(&type)) || input->QueryAccept(&type) != S_OK) {
        // As DirectShow's graph manager does for a type the input refuses.
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    } else if (gst_pad_link(outputPin->GetPad(), inputPin->GetPad()) != GST_PAD_LINK_OK) {
        hr = VFW_E_CANNOT_CONNECT;
    } else {
        // Both pins are told only after the pads are linked, so a refused connection leaves no
        // trace in either.
        outputPin->NotifyConnected(input, &type);
        inputPin->NotifyConnected(output, &type);
    }
    FreeMediaType(type);
    return hr;
}

// Makes the renderer that suits the pin's type, adds it and connects it. If adding or connecting
// fails, the renderer is taken out again and the caller sees VFW_E_CANNOT_RENDER; a failure to
// create it is passed on as it is.
HRESULT FilterGraph::Render(IPin* output)
{
    if (output == nullptr)
        return E_POINTER;
    AM_MEDIA_TYPE type{};
    if (FAILED(output->ConnectionMediaType(&type)))
        return VFW_E_CANNOT_RENDER;
    const bool video = type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_I420;
    const bool audio = type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM;
    FreeMediaType(type);
    if (!video && !audio)
        return VFW_E_CANNOT_RENDER;

    ComPtr<IBaseFilter> renderer;
    HRESULT hr = video ? CreateVideoRenderer(IID_IBaseFilter, renderer.put_void())
                       : CreateDSoundRenderer(IID_IBaseFilter, renderer.put_void());
    if (FAILED(hr))
        return hr;
    hr = AddFilter(renderer.get(), video ? L"Video Renderer" : L"Default DirectSound Device");
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> rendererInput;
    if (SUCCEEDED(hr) && SUCCEEDED(renderer->EnumPins(pins.put())))
        pins->Next(1, rendererInput.put(), nullptr);
    // If AddFilter failed, the pins were not asked for and rendererInput is null, so that failure
    // ends here too.
    hr = rendererInput ? Connect(output, rendererInput.get()) : VFW_E_CANNOT_RENDER;
    if (FAILED(hr)) {
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (members_[i].filter.get() == renderer.get()) {
                RemoveMember(i);
                // The erase has shifted the list, so the loop must not go on.
                break;
            }
        hr = VFW_E_CANNOT_RENDER;
    }
    return hr;
}

HRESULT FilterGraph::Run()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->running)
            return S_OK;
        // Set before the state change, so that an error posted while the pipeline starts already
        // schedules a restart.
        state_->running = true;
    }
    GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    for (const GraphMember& member : members_)
        member.gst->NotifyRun();
    return change == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

// Does nothing on a graph that is not running. The flag is cleared first, so errors during
// shutdown schedule no restart and a pending one finds nothing to do.
HRESULT FilterGraph::Stop()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->running)
            return S_OK;
        state_->running = false;
    }
    // Members hear of the stop while the pipeline is still up; the sound renderer uses this to
    // close its sound at once.
    for (const GraphMember& member : members_)
        member.gst->NotifyStop();
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    return S_OK;
}

}  // namespace

// Searches from the newest member back, so of two filters that offer the interface the one added
// last answers.
HRESULT FilterGraph::QueryLatestFilter(REFIID riid, void** object) const
{
    for (auto member = members_.rbegin(); member != members_.rend(); ++member)
        if (member->filter->QueryInterface(riid, object) == S_OK)
            return S_OK;
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT QueryLatestGraphFilter(IGraphBuilder* graph, REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // Also gives null for a null graph or for another implementation of IGraphBuilder; both end as
    // E_NOINTERFACE.
    auto* filterGraph = dynamic_cast<FilterGraph*>(graph);
    if (filterGraph == nullptr) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return filterGraph->QueryLatestFilter(riid, object);
}

HRESULT CreateFilterGraph(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // Adopt takes over the creator's reference and QueryInterface adds the caller's. If the
    // interface is refused, leaving this scope releases the only reference and the graph is
    // destroyed.
    auto graph = ComPtr<IGraphBuilder>::Adopt(new FilterGraph());
    return graph->QueryInterface(riid, object);
}
