// The video renderer: decoded pictures into a top-level window of the layer
// titled "ActiveMovie Window".
//   queue (leaky) ! videoconvert ! video/x-raw,format=BGRx ! appsink
// The newest picture is kept and painted by a GtkDrawingArea, the window's
// content, scaled to the window with its display aspect ratio (the pixel
// aspect ratio included) and black bars where the shapes differ. The area
// asks for no size of its own, so the window keeps the size it is given.
//
// The window is created when the input pin is connected, shown when the graph
// runs and destroyed with the renderer (the graph's end). Its procedure hides
// the window on WM_CLOSE and leaves WM_MOVE, WM_LBUTTONDBLCLK and WM_MOUSEWHEEL
// to DefWindowProcA, so that the program may subclass it. Everything GTK
// happens on the user-interface thread: connecting, running and releasing a
// graph are done there, and pictures reach the area through its main context.
#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/media_classes.h"
#include "platform/win32/window_internal.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

namespace {

LRESULT CALLBACK RendererWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The window's content is the picture area, passed as the creation parameter.
GtkWidget* RendererWidget(HWND, const CREATESTRUCTA* create)
{
    return static_cast<GtkWidget*>(create->lpCreateParams);
}

void RegisterRendererWindowClass()
{
    static bool registered = false;
    if (!registered) {
        RegisterSystemClass(VideoRendererWindowClass, RendererWindowProcedure, RendererWidget, CS_DBLCLKS);
        registered = true;
    }
}

// The newest picture, shared by the streaming thread and the painting.
struct PictureStore {
    std::mutex mutex;
    GstSample* latest = nullptr;
    GtkWidget* area = nullptr;  // null once the window has gone
    bool redrawQueued = false;

    ~PictureStore()
    {
        if (latest != nullptr)
            gst_sample_unref(latest);
    }
};

gboolean QueueRedraw(gpointer data)
{
    auto* store = static_cast<std::shared_ptr<PictureStore>*>(data);
    std::lock_guard<std::mutex> lock((*store)->mutex);
    (*store)->redrawQueued = false;
    if ((*store)->area != nullptr)
        gtk_widget_queue_draw((*store)->area);
    return G_SOURCE_REMOVE;
}

void DeleteStoreReference(gpointer data) { delete static_cast<std::shared_ptr<PictureStore>*>(data); }

// Scales the picture into the area, keeping its display aspect ratio.
void PaintPicture(cairo_t* cr, int areaWidth, int areaHeight, GstSample* sample)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return;
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    const double par = GST_VIDEO_INFO_PAR_D(&info) != 0
                           ? static_cast<double>(GST_VIDEO_INFO_PAR_N(&info)) / GST_VIDEO_INFO_PAR_D(&info)
                           : 1.0;
    const double displayAspect = width * par / height;
    double shownWidth = areaWidth;
    double shownHeight = areaWidth / displayAspect;
    if (shownHeight > areaHeight) {
        shownHeight = areaHeight;
        shownWidth = areaHeight * displayAspect;
    }
    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), CAIRO_FORMAT_RGB24, width, height,
        GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
    cairo_save(cr);
    cairo_translate(cr, (areaWidth - shownWidth) / 2, (areaHeight - shownHeight) / 2);
    cairo_scale(cr, shownWidth / width, shownHeight / height);
    cairo_set_source_surface(cr, picture, 0, 0);
    // Bilinear: the default downscaling filter costs the user-interface thread
    // several milliseconds a picture, which 36 windows at 25 fps cannot afford.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
    gst_video_frame_unmap(&frame);
}

gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer data)
{
    auto* store = static_cast<PictureStore*>(data);
    GstSample* sample = nullptr;
    {
        std::lock_guard<std::mutex> lock(store->mutex);
        if (store->latest != nullptr)
            sample = gst_sample_ref(store->latest);
    }
    const int width = gtk_widget_get_allocated_width(area);
    const int height = gtk_widget_get_allocated_height(area);
    if (sample != nullptr) {
        PaintPicture(cr, width, height, sample);
        gst_sample_unref(sample);
    } else {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    return TRUE;
}

class VideoRenderer final : public MediaFilter {
public:
    VideoRenderer() : MediaFilter("video-renderer"), store_(std::make_shared<PictureStore>()) {}

    bool Build()
    {
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement* format = gst_element_factory_make("capsfilter", nullptr);
        sink_ = gst_element_factory_make("appsink", nullptr);
        GstElement* all[] = {queue, convert, format, sink_};
        for (GstElement* element : all)
            if (element == nullptr) {
                for (GstElement* made : all)
                    if (made != nullptr)
                        gst_object_unref(gst_object_ref_sink(made));
                sink_ = nullptr;
                return false;
            }
        // A late picture is shown rather than dropped: the stream is live.
        g_object_set(queue, "max-size-buffers", 4u, "max-size-bytes", 0u, "max-size-time", guint64{0}, "leaky", 2,
                     nullptr);
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
        g_object_set(format, "caps", caps, nullptr);
        gst_caps_unref(caps);
        g_object_set(sink_, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, "max-buffers", 1u, "drop",
                     TRUE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &VideoRenderer::OnNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink_), &callbacks, new std::shared_ptr<PictureStore>(store_),
                                   DeleteStoreReference);
        for (GstElement* element : all)
            AddElement(element);
        if (!gst_element_link_many(queue, convert, format, sink_, nullptr))
            return false;
        GstPad* target = gst_element_get_static_pad(queue, "sink");
        auto* input = AddPin(std::make_unique<MediaPin>(this, L"Input", PINDIR_INPUT, target));
        gst_object_unref(target);
        input->AcceptMediaType({MEDIATYPE_Video, MEDIASUBTYPE_I420, GUID_NULL});
        return true;
    }

private:
    ~VideoRenderer() override
    {
        gst_element_set_state(Bin(), GST_STATE_NULL);
        {
            std::lock_guard<std::mutex> lock(store_->mutex);
            store_->area = nullptr;
        }
        if (window_ != nullptr && IsWindow(window_))
            DestroyWindow(window_);
    }

    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data)
    {
        auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
        GstSample* sample = gst_app_sink_try_pull_sample(sink, 0);
        if (sample == nullptr)
            return GST_FLOW_OK;
        std::lock_guard<std::mutex> lock(store->mutex);
        if (store->latest != nullptr)
            gst_sample_unref(store->latest);
        store->latest = sample;
        if (!store->redrawQueued && store->area != nullptr) {
            store->redrawQueued = true;
            GSource* source = g_idle_source_new();
            g_source_set_callback(source, QueueRedraw, new std::shared_ptr<PictureStore>(store),
                                  DeleteStoreReference);
            g_source_attach(source, nullptr);
            g_source_unref(source);
        }
        return GST_FLOW_OK;
    }

    void OnPinConnected(MediaPin*, const AM_MEDIA_TYPE&) override
    {
        if (window_ != nullptr)
            return;
        EnsureWindowSystem();
        RegisterRendererWindowClass();
        GtkWidget* area = gtk_drawing_area_new();
        g_signal_connect(area, "draw", G_CALLBACK(OnDraw), store_.get());
        window_ = CreateWindowExA(0, VideoRendererWindowClass, VideoRendererWindowTitle, WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 720, 576, nullptr, nullptr, nullptr, area);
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
    HWND window_ = nullptr;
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
