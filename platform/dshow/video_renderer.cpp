// The video renderer: decoded pictures into a top-level window of the layer
// titled "ActiveMovie Window".
//   deinterlace ! queue (leaky) ! appsink
// Each interlaced picture is deinterlaced as it arrives (video_renderer_pictures.h:
// MakeDeinterlacer); on the queue's streaming thread each picture is converted to BGRx and
// scaled to the size of the window's content, a GtkDrawingArea, with its
// display aspect ratio (the pixel aspect ratio included) and black bars
// where the shapes differ. Where the X server shares memory with the program
// the streaming thread also puts it on the area's own X window
// (platform/dshow/picture_screen.h), so that many windows reach the screen in
// parallel and the user-interface thread paints only on expose; elsewhere the
// user-interface thread puts finished pictures on the screen, one per frame
// of the window. The renderer counts the pictures decoded, shown and dropped
// (IGstPictureCounters). After the first picture and a zap's catch-up, each
// picture waits for its presentation time against the stream's clock
// (picture_pacer.h). Each converted picture is judged for the program's
// frozen and black alarms on a small luma copy (IGstPictureLooks). The area asks for no size of its own, so the window
// keeps the size it is given.
//
// The window is created when the input pin is connected, shown when the graph
// runs and destroyed with the renderer (the graph's end). Its procedure hides
// the window on WM_CLOSE and leaves WM_MOVE, WM_LBUTTONDBLCLK and WM_MOUSEWHEEL
// to DefWindowProcA, so that the program may subclass it. Everything GTK
// happens on the user-interface thread: connecting, running and releasing a
// graph are done there, and pictures reach the area through its main context.
//
// The program's alarms draw a border and a label over the picture
// (platform/dshow/alarm_frame.h).
//
// The key "i" shows the stream information overlay over the picture
// (platform/dshow/stream_overlay.h): the picture's size and rate from the
// input's caps, the counts of the nearest demultiplexer before the renderer
// (IGstStreamHealth), the pictures, and what the program sent the window.
//
// Its parts: the conversion (picture_converter.h), the pictures between the
// streaming thread and the screen (video_renderer_pictures.h) and the window
// with its picture area (video_renderer_window.h).
#include "platform/dshow/base/decoder_notice.h"
#include "platform/dshow/base/media_filter.h"
#include "platform/com/com_ptr.h"
#include "platform/com/query_interface.h"
#include "platform/dshow/base/picture_counters.h"
#include "platform/dshow/decoder_in_use.h"
#include "platform/dshow/media_classes.h"
#include "platform/dshow/stream_health.h"
#include "platform/dshow/stream_overlay_panel.h"
#include "platform/dshow/video_renderer_window.h"
#include "platform/win32/window_internal.h"

#include <gst/app/gstappsink.h>
#include <gdk/gdkx.h>
#include <gst/video/video.h>

namespace {

// Pictures queued before conversion: those the pacer's wait for the time of
// the one before them holds back (up to its bunching, PicturePacer), and as
// long again of a converter that falls behind (four pictures dropped some
// under the load of 36 streams). Without time stamps, at most this many.
constexpr guint64 QueuedTime = 2 * std::chrono::nanoseconds(PicturePacer::MostBunching).count();
constexpr guint MostQueued = 32;

class VideoRenderer final : public MediaFilter, public IGstPictureCounters, public IGstPictureLooks {
public:
    VideoRenderer()
        : MediaFilter("video-renderer")
        , store_(std::make_shared<PictureStore>())
    { }

    MEDIA_FILTER_IUNKNOWN

    STDMETHOD(GetPictureCounts)(PictureCounts* counts) override
    {
        if (counts == nullptr)
            return E_POINTER;
        *counts = ReadPictureCounts();
        return S_OK;
    }

    STDMETHOD(GetPictureLooks)(PictureLooks* looks) override
    {
        if (looks == nullptr)
            return E_POINTER;
        *looks = store_->looks.Read();
        return S_OK;
    }

    bool Build()
    {
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        GstElement* deinterlacer = MakeDeinterlacer(store_);
        sink_ = gst_element_factory_make("appsink", nullptr);
        GstElement* all[] = {deinterlacer, queue, sink_};
        for (GstElement* element : all)
            if (element == nullptr) {
                for (GstElement* made : all)
                    if (made != nullptr)
                        gst_object_unref(gst_object_ref_sink(made));
                sink_ = nullptr;
                return false;
            }
        // The queue's thread converts, then waits for each picture's time
        // while the next ones queue; when it falls behind further, the oldest
        // pictures go (counted as dropped) rather than the stream running late.
        g_object_set(queue, "max-size-buffers", MostQueued, "max-size-bytes", 0u, "max-size-time", QueuedTime, "leaky",
                     2, nullptr);
        // The deinterlacer works before the queue, on the decoder's thread: a
        // picture the queue dropped would cost yadif the fields around it.
        GstPad* input = gst_element_get_static_pad(deinterlacer, "sink");
        gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, &VideoRenderer::OnArrival, &store_->pacer, nullptr);
        GstPad* queued = gst_element_get_static_pad(queue, "sink");
        gst_pad_add_probe(queued, GST_PAD_PROBE_TYPE_BUFFER, &VideoRenderer::OnPicture, &store_->counters, nullptr);
        gst_object_unref(queued);
        gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &VideoRenderer::OnEvent,
                          new std::shared_ptr<PictureStore>(store_), DeleteStoreReference);
        GstPad* output = gst_element_get_static_pad(queue, "src");
        gst_pad_add_probe(output, GST_PAD_PROBE_TYPE_BUFFER, &VideoRenderer::OnTaken, &store_->counters, nullptr);
        gst_object_unref(output);
        queue_ = queue;
        GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
        g_object_set(sink_, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, "max-buffers", 1u, "drop", TRUE,
                     "caps", caps, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &VideoRenderer::OnNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink_), &callbacks, new std::shared_ptr<PictureStore>(store_),
                                   DeleteStoreReference);
        for (GstElement* element : all)
            AddElement(element);
        const bool linked = gst_element_link_many(deinterlacer, queue, sink_, nullptr);
        auto* pin = AddPin(std::make_unique<MediaPin>(this, L"Input", PINDIR_INPUT, input));
        input_ = input;  // the reference is the renderer's
        pin->AcceptMediaType({MEDIATYPE_Video, MEDIASUBTYPE_I420, GUID_NULL});
        return linked;
    }

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** object) override
    {
        return AnswerQueryInterface(riid, object,
                                    {{IID_IGstPictureCounters, static_cast<IGstPictureCounters*>(this)},
                                     {IID_IGstPictureLooks, static_cast<IGstPictureLooks*>(this)}});
    }

private:
    ~VideoRenderer() override
    {
        gst_element_set_state(Bin(), GST_STATE_NULL);
        {
            std::lock_guard<std::mutex> lock(store_->mutex);
            store_->area = nullptr;
        }
        store_->overlayPanel = nullptr;
        if (window_ != nullptr && IsWindow(window_)) {
            SetWindowLongA(window_, GWL_USERDATA, 0);
            DestroyWindow(window_);
        }
        overlay_.reset();
        frame_.reset();
        if (input_ != nullptr)
            gst_object_unref(input_);
    }

    // What the overlay shows beside the program's text, as of now.
    void GatherOverlayFacts(StreamOverlayFacts& facts)
    {
        GstCaps* caps = input_ != nullptr ? gst_pad_get_current_caps(input_) : nullptr;
        GstVideoInfo info;
        if (caps != nullptr && gst_video_info_from_caps(&info, caps)) {
            facts.width = GST_VIDEO_INFO_WIDTH(&info);
            facts.height = GST_VIDEO_INFO_HEIGHT(&info);
            facts.fpsNumerator = GST_VIDEO_INFO_FPS_N(&info);
            facts.fpsDenominator = GST_VIDEO_INFO_FPS_D(&info);
        }
        if (caps != nullptr)
            gst_caps_unref(caps);
        facts.decoderElement = DecoderInUse(input_);
        {
            std::lock_guard<std::mutex> lock(store_->mutex);
            facts.notice = store_->notice;
        }
        const PictureCounts pictures = ReadPictureCounts();
        facts.shown = pictures.shown;
        facts.dropped = pictures.dropped;
        // The demultiplexer's output pin maps the one PID of the stream.
        ComPtr<IGstStreamHealth> health;
        if (Graph() == nullptr || QueryLatestGraphFilter(Graph(), IID_IGstStreamHealth, health.put_void()) != S_OK)
            return;
        ts::PidHealth stream;
        ULONG count = 0;
        if (SUCCEEDED(health->GetStreamHealth(&stream, 1, &count, nullptr)) && count > 0) {
            facts.counted = true;
            facts.bitrate1s = stream.bitrate1s;
            facts.bitrate10s = stream.bitrate10s;
            facts.continuityErrors = stream.continuityErrors;
        }
    }

    // A decoded picture reaches the renderer: its moment, for the pacing.
    static GstPadProbeReturn OnArrival(GstPad*, GstPadProbeInfo* info, gpointer pacer)
    {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (GST_BUFFER_PTS_IS_VALID(buffer))
            static_cast<PicturePacer*>(pacer)->Arrived(GST_BUFFER_PTS(buffer), PicturePacer::Clock::now());
        return GST_PAD_PROBE_OK;
    }

    // A picture, deinterlaced where it was interlaced, enters the queue.
    static GstPadProbeReturn OnPicture(GstPad*, GstPadProbeInfo*, gpointer counters)
    {
        static_cast<PictureCounters*>(counters)->CountDecoded();
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn OnEvent(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        std::string notice;
        if (ReadDecoderNotice(GST_PAD_PROBE_INFO_EVENT(info), &notice))
            TakeNotice(*static_cast<std::shared_ptr<PictureStore>*>(data), notice);
        return GST_PAD_PROBE_OK;
    }

    // A picture leaves the queue for conversion.
    static GstPadProbeReturn OnTaken(GstPad*, GstPadProbeInfo*, gpointer counters)
    {
        static_cast<PictureCounters*>(counters)->CountTaken();
        return GST_PAD_PROBE_OK;
    }

    PictureCounts ReadPictureCounts() const
    {
        return store_->counters.Read([this] {
            guint level = 0;
            if (queue_ != nullptr)
                g_object_get(queue_, "current-level-buffers", &level, nullptr);
            return static_cast<std::uint64_t>(level);
        });
    }

    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data)
    {
        GstSample* sample = gst_app_sink_try_pull_sample(sink, 0);
        if (sample == nullptr)
            return GST_FLOW_OK;
        TakePicture(*static_cast<std::shared_ptr<PictureStore>*>(data), sample);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    void OnPinConnected(MediaPin*, const AM_MEDIA_TYPE&) override
    {
        if (window_ != nullptr)
            return;
        EnsureWindowSystem();
        RegisterRendererWindowClass();
        GtkWidget* area = gtk_drawing_area_new();
        if (GdkDisplay* display = gdk_display_get_default(); display != nullptr && GDK_IS_X11_DISPLAY(display))
            store_->screen = PictureScreen::Connect(gdk_display_get_name(display));
        ConnectStore(area, store_, "draw", G_CALLBACK(OnDraw));
        ConnectStore(area, store_, "size-allocate", G_CALLBACK(OnSizeAllocate));
        ConnectStore(area, store_, "realize", G_CALLBACK(OnRealize), G_CONNECT_AFTER);
        ConnectStore(area, store_, "unrealize", G_CALLBACK(OnUnrealize));
        window_ = CreateWindowExA(0, VideoRendererWindowClass, VideoRendererWindowTitle, WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 720, 576, nullptr, nullptr, nullptr, area);
        if (window_ != nullptr) {
            GtkWidget* top = gtk_widget_get_toplevel(area);
            ConnectStore(top, store_, "map-event", G_CALLBACK(OnTopLevelMapping));
            ConnectStore(top, store_, "unmap-event", G_CALLBACK(OnTopLevelMapping));
            overlay_ = std::make_unique<StreamOverlay>(
                area, [this](StreamOverlayFacts& facts) { GatherOverlayFacts(facts); },
                [store = store_](cairo_surface_t* box, int x, int y) { PublishOverlayBox(*store, box, x, y); },
                [store = store_](const std::string& notice) { TakeNotice(store, notice); });
            store_->overlayPanel = overlay_.get();
            frame_ = std::make_unique<AlarmFrame>(
                [area] { return gtk_widget_get_allocated_width(area); },
                [store = store_](const AlarmMarking& marking) { PublishAlarmMarking(store, marking); });
            panels_ = {overlay_.get(), frame_.get()};
            SetWindowLongA(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&panels_));
        }
        std::lock_guard<std::mutex> lock(store_->mutex);
        store_->area = window_ != nullptr ? area : nullptr;
    }

    void OnRun() override
    {
        if (window_ != nullptr && IsWindow(window_) && !IsWindowVisible(window_))
            ShowWindow(window_, SW_SHOWNORMAL);
    }

    std::shared_ptr<PictureStore> store_;
    GstElement* sink_ = nullptr;
    GstPad* input_ = nullptr;      // the deinterlacer's sink pad
    GstElement* queue_ = nullptr;  // held by the renderer's bin
    HWND window_ = nullptr;
    std::unique_ptr<StreamOverlay> overlay_;
    std::unique_ptr<AlarmFrame> frame_;
    RendererPanels panels_{};
};

}  // namespace

HRESULT CreateVideoRenderer(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    auto* renderer = new VideoRenderer();
    if (!renderer->Build()) {
        renderer->Release();
        return E_FAIL;
    }
    return HandOutFilter(renderer, riid, object);
}
