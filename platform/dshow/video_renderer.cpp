// The video renderer: decoded pictures into a top-level window of the layer
// titled "ActiveMovie Window".
//   queue (leaky) ! appsink
// On the queue's streaming thread each picture is converted to BGRx and
// scaled to the size of the window's content, a GtkDrawingArea, with its
// display aspect ratio (the pixel aspect ratio included) and black bars
// where the shapes differ. Where the X server shares memory with the program
// the streaming thread also puts it on the area's own X window
// (platform/dshow/picture_screen.h), so that many windows reach the screen in
// parallel and the user-interface thread paints only on expose; elsewhere the
// user-interface thread puts finished pictures on the screen, one per frame
// of the window. The renderer counts the pictures decoded, shown and dropped
// (IGstPictureCounters). The area asks for no size of its own, so the window
// keeps the size it is given.
//
// The window is created when the input pin is connected, shown when the graph
// runs and destroyed with the renderer (the graph's end). Its procedure hides
// the window on WM_CLOSE and leaves WM_MOVE, WM_LBUTTONDBLCLK and WM_MOUSEWHEEL
// to DefWindowProcA, so that the program may subclass it. Everything GTK
// happens on the user-interface thread: connecting, running and releasing a
// graph are done there, and pictures reach the area through its main context.
//
// The key "i" shows the stream information overlay over the picture
// (platform/dshow/stream_overlay.h): the picture's size and rate from the
// input's caps, the counts of the nearest demultiplexer before the renderer
// (IGstStreamHealth), the pictures, and what the program sent the window.
#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/base/picture_counters.h"
#include "platform/dshow/decoder_in_use.h"
#include "platform/dshow/media_classes.h"
#include "platform/dshow/picture_screen.h"
#include "platform/dshow/stream_health.h"
#include "platform/dshow/stream_overlay_panel.h"
#include "platform/win32/window_internal.h"

#include <gst/app/gstappsink.h>
#include <gdk/gdkx.h>
#include <gst/video/video.h>

#include <algorithm>
#include <deque>

namespace {

// The window's user data is its renderer's overlay.
LRESULT CALLBACK RendererWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    }
    auto* overlay = reinterpret_cast<StreamOverlay*>(GetWindowLongA(hwnd, GWL_USERDATA));
    if (overlay != nullptr && overlay->OnMessage(message, wParam, lParam))
        return message == WM_COPYDATA ? TRUE : 0;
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

// A converted picture waits at most this many behind the one on the screen:
// a burst of pictures (a stream catching up, data arriving in bunches) is
// shown one per frame of the window, and a longer one drops the oldest.
constexpr std::size_t MaxWaitingPictures = 3;
constexpr std::size_t MaxSparePictures = 2;

int SurfaceWidth(cairo_surface_t* surface)
{
    return cairo_image_surface_get_width(surface);
}
int SurfaceHeight(cairo_surface_t* surface)
{
    return cairo_image_surface_get_height(surface);
}

// Where a picture of `info` goes in an area of the given size: as large as
// fits with its display aspect ratio (the pixel aspect ratio included), centred.
GstVideoRectangle PictureRectangle(const GstVideoInfo& info, int areaWidth, int areaHeight)
{
    const double par = GST_VIDEO_INFO_PAR_D(&info) != 0
                           ? static_cast<double>(GST_VIDEO_INFO_PAR_N(&info)) / GST_VIDEO_INFO_PAR_D(&info)
                           : 1.0;
    const double displayAspect = GST_VIDEO_INFO_WIDTH(&info) * par / GST_VIDEO_INFO_HEIGHT(&info);
    int width = areaWidth;
    int height = static_cast<int>(areaWidth / displayAspect + 0.5);
    if (height > areaHeight) {
        height = areaHeight;
        width = static_cast<int>(areaHeight * displayAspect + 0.5);
    }
    width = std::max(1, std::min(width, areaWidth));
    height = std::max(1, std::min(height, areaHeight));
    return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

// Colour conversion and scaling of decoded pictures to the area's size, on
// the renderer's streaming thread: one converter, made again when the
// picture's format or the area's size changes.
class PictureConverter {
public:
    ~PictureConverter() { Reset(); }

    // Converts the sample's picture into `target` (BGRx, black bars around it).
    bool Convert(GstSample* sample, cairo_surface_t* target)
    {
        GstVideoInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (buffer == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
            return false;
        const int width = SurfaceWidth(target), height = SurfaceHeight(target);
        if (converter_ == nullptr || !gst_video_info_is_equal(&info, &from_) || GST_VIDEO_INFO_WIDTH(&to_) != width ||
            GST_VIDEO_INFO_HEIGHT(&to_) != height)
            Prepare(info, width, height);
        if (converter_ == nullptr)
            return false;
        GstVideoFrame in, out;
        if (!gst_video_frame_map(&in, &from_, buffer, GST_MAP_READ))
            return false;
        cairo_surface_flush(target);
        const gsize size = static_cast<gsize>(cairo_image_surface_get_stride(target)) * height;
        GstBuffer* wrapped = gst_buffer_new_wrapped_full(
            static_cast<GstMemoryFlags>(0), cairo_image_surface_get_data(target), size, 0, size, nullptr, nullptr);
        const bool mapped = gst_video_frame_map(&out, &to_, wrapped, GST_MAP_WRITE);
        if (mapped) {
            gst_video_converter_frame(converter_, &in, &out);
            gst_video_frame_unmap(&out);
        }
        gst_buffer_unref(wrapped);
        gst_video_frame_unmap(&in);
        cairo_surface_mark_dirty(target);
        return mapped;
    }

private:
    void Reset()
    {
        if (converter_ != nullptr)
            gst_video_converter_free(converter_);
        converter_ = nullptr;
    }

    void Prepare(const GstVideoInfo& info, int width, int height)
    {
        Reset();
        from_ = info;
        gst_video_info_set_format(&to_, GST_VIDEO_FORMAT_BGRx, width, height);
        GST_VIDEO_INFO_PLANE_STRIDE(&to_, 0) = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
        // The converter changes no frame rate.
        GST_VIDEO_INFO_FPS_N(&to_) = GST_VIDEO_INFO_FPS_N(&info);
        GST_VIDEO_INFO_FPS_D(&to_) = GST_VIDEO_INFO_FPS_D(&info);
        const GstVideoRectangle shown = PictureRectangle(info, width, height);
        // Linear resampling and no dithering: the cheapest that still looks
        // right, at 36 pictures 25 times a second.
        GstStructure* options = gst_structure_new(
            "options", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
            GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD,
            GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
            GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_DEST_X, G_TYPE_INT, shown.x,
            GST_VIDEO_CONVERTER_OPT_DEST_Y, G_TYPE_INT, shown.y, GST_VIDEO_CONVERTER_OPT_DEST_WIDTH, G_TYPE_INT,
            shown.w, GST_VIDEO_CONVERTER_OPT_DEST_HEIGHT, G_TYPE_INT, shown.h, GST_VIDEO_CONVERTER_OPT_FILL_BORDER,
            G_TYPE_BOOLEAN, TRUE, GST_VIDEO_CONVERTER_OPT_BORDER_ARGB, G_TYPE_UINT, 0xFF000000u,
            GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
        converter_ = gst_video_converter_new(&from_, &to_, options);
    }

    GstVideoConverter* converter_ = nullptr;
    GstVideoInfo from_{};
    GstVideoInfo to_{};
};

// A copy of the overlay's box for the streaming thread: the toolkit's own
// painting may keep data of its own with the box it paints.
cairo_surface_t* CopyOfBox(cairo_surface_t* box)
{
    const int width = SurfaceWidth(box), height = SurfaceHeight(box);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, box, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return copy;
}

// The pictures between the streaming thread and the screen, and the graph's
// picture counters. Where the X server shares memory with the program (a
// PictureScreen), the streaming thread puts each picture on the area's own
// X window itself; the user-interface thread paints only on expose and for
// the overlay. Elsewhere the user-interface thread puts every picture on the
// screen, one per frame of the window.
struct PictureStore {
    std::mutex mutex;
    // Guarded by mutex:
    std::deque<cairo_surface_t*> waiting;  // for the user-interface thread: converted, not shown yet, oldest first
    cairo_surface_t* shown = nullptr;      // the newest on the screen, painted again on expose
    bool shownCounted = false;             // `shown` has reached the screen (and is counted)
    std::vector<cairo_surface_t*> spare;   // of the area's size, for the next pictures
    int width = 0, height = 0;             // the area's size, 0 before it has one
    GtkWidget* area = nullptr;             // null once the window has gone
    bool redrawQueued = false;
    std::shared_ptr<PictureScreen> screen;    // null: the user-interface thread puts the pictures
    std::uint32_t window = 0;                 // the area's X window, while pictures can be put on it
    bool mapped = false, everMapped = false;  // of the top-level window
    cairo_surface_t* overlay = nullptr;       // a copy of the overlay's box while it is on
    int overlayX = 0, overlayY = 0;

    PictureConverter converter;      // the streaming thread's alone
    std::mutex putMutex;             // one put at a time (streaming thread, expose); guards `box`
    cairo_surface_t* box = nullptr;  // the picture under the overlay, with it
    PictureCounters counters;
    StreamOverlay* overlayPanel = nullptr;  // the renderer's; the user-interface thread's alone

    ~PictureStore()
    {
        for (cairo_surface_t* surface : waiting)
            cairo_surface_destroy(surface);
        for (cairo_surface_t* surface : spare)
            cairo_surface_destroy(surface);
        for (cairo_surface_t* surface : {shown, overlay, box})
            if (surface != nullptr)
                cairo_surface_destroy(surface);
    }

    // Under mutex: keeps a surface for reuse while it has the area's size and
    // nobody else paints from it.
    void Recycle(cairo_surface_t* surface)
    {
        if (spare.size() < MaxSparePictures && SurfaceWidth(surface) == width && SurfaceHeight(surface) == height &&
            cairo_surface_get_reference_count(surface) == 1)
            spare.push_back(surface);
        else
            cairo_surface_destroy(surface);
    }

    // Under mutex: `picture` is the newest for the screen; the one before it
    // goes, counted as dropped when it never reached the screen.
    void ReplaceShown(cairo_surface_t* picture, bool counted)
    {
        if (shown != nullptr) {
            if (!shownCounted)
                counters.CountDropped();
            Recycle(shown);
        }
        shown = picture;
        shownCounted = counted;
        if (counted)
            counters.CountShown();
    }

    // Under mutex: pictures waiting for the user-interface thread are older
    // than one put on the screen directly.
    void DropWaiting()
    {
        for (cairo_surface_t* surface : waiting) {
            counters.CountDropped();
            Recycle(surface);
        }
        waiting.clear();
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

void DeleteStoreReference(gpointer data)
{
    delete static_cast<std::shared_ptr<PictureStore>*>(data);
}

// Under the store's mutex: asks the user-interface thread to paint.
void ScheduleRedraw(const std::shared_ptr<PictureStore>& store)
{
    if (store->redrawQueued || store->area == nullptr)
        return;
    store->redrawQueued = true;
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, QueueRedraw, new std::shared_ptr<PictureStore>(store), DeleteStoreReference);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

// The part of `picture` under the overlay's box, with the box over it, in
// the store's box picture (streaming thread). False without an overlay.
bool ComposeBox(PictureStore& store, cairo_surface_t* picture, cairo_surface_t* overlay, int x, int y)
{
    if (overlay == nullptr)
        return false;
    const int width = std::min(SurfaceWidth(overlay), SurfaceWidth(picture) - x);
    const int height = std::min(SurfaceHeight(overlay), SurfaceHeight(picture) - y);
    if (width <= 0 || height <= 0)
        return false;
    if (store.box != nullptr && (SurfaceWidth(store.box) != width || SurfaceHeight(store.box) != height)) {
        cairo_surface_destroy(store.box);
        store.box = nullptr;
    }
    if (store.box == nullptr)
        store.box = store.screen->NewPicture(width, height);
    if (store.box == nullptr)
        return false;
    cairo_t* cr = cairo_create(store.box);
    cairo_set_source_surface(cr, picture, -x, -y);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_source_surface(cr, overlay, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_destroy(cr);
    return true;
}

// Puts a picture on the area's X window with the overlay, while it is on,
// over it.
bool PutWithOverlay(PictureStore& store, cairo_surface_t* picture, std::uint32_t window, cairo_surface_t* overlay,
                    int overlayX, int overlayY)
{
    std::lock_guard<std::mutex> lock(store.putMutex);
    const bool withBox = ComposeBox(store, picture, overlay, overlayX, overlayY);
    return store.screen->Put(window, picture, withBox ? store.box : nullptr, overlayX, overlayY);
}

// Puts a converted picture on the screen (streaming thread).
void PutPicture(const std::shared_ptr<PictureStore>& store, cairo_surface_t* picture, std::uint32_t window,
                cairo_surface_t* overlay, int overlayX, int overlayY)
{
    const bool put = PutWithOverlay(*store, picture, window, overlay, overlayX, overlayY);
    std::lock_guard<std::mutex> lock(store->mutex);
    store->DropWaiting();
    // A picture that could not be put is painted on the next expose.
    store->ReplaceShown(picture, put);
}

// Converts a decoded picture to the area's size and puts it on the screen or
// in line for it (streaming thread).
void TakePicture(const std::shared_ptr<PictureStore>& store, GstSample* sample)
{
    cairo_surface_t* target = nullptr;
    cairo_surface_t* overlay = nullptr;
    int width, height, overlayX, overlayY;
    std::uint32_t window;
    {
        std::lock_guard<std::mutex> lock(store->mutex);
        // A window hidden or minimised after it was shown: nothing to convert.
        if (store->screen != nullptr && store->everMapped && !store->mapped) {
            store->counters.CountDropped();
            return;
        }
        width = store->width;
        height = store->height;
        window = store->mapped ? store->window : 0;
        if (window != 0 && store->overlay != nullptr)
            overlay = cairo_surface_reference(store->overlay);
        overlayX = store->overlayX;
        overlayY = store->overlayY;
        if (!store->spare.empty()) {
            target = store->spare.back();
            store->spare.pop_back();
        }
    }
    GstVideoInfo info;
    if (width <= 0 || height <= 0) {
        // No size yet: the picture's own.
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
            return;
        width = GST_VIDEO_INFO_WIDTH(&info);
        height = GST_VIDEO_INFO_HEIGHT(&info);
    }
    if (target != nullptr && (SurfaceWidth(target) != width || SurfaceHeight(target) != height)) {
        cairo_surface_destroy(target);
        target = nullptr;
    }
    if (target == nullptr && store->screen != nullptr)
        target = store->screen->NewPicture(width, height);
    if (target == nullptr)
        target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS || !store->converter.Convert(sample, target)) {
        cairo_surface_destroy(target);
        if (overlay != nullptr)
            cairo_surface_destroy(overlay);
        store->counters.CountDropped();
        return;
    }
    if (window != 0 && PictureScreen::IsScreenPicture(target)) {
        PutPicture(store, target, window, overlay, overlayX, overlayY);
        if (overlay != nullptr)
            cairo_surface_destroy(overlay);
        return;
    }
    if (overlay != nullptr)
        cairo_surface_destroy(overlay);
    std::lock_guard<std::mutex> lock(store->mutex);
    store->waiting.push_back(target);
    if (store->waiting.size() > MaxWaitingPictures) {
        store->Recycle(store->waiting.front());
        store->waiting.pop_front();
        store->counters.CountDropped();
    }
    ScheduleRedraw(store);
}

// Puts the picture on the screen at its size, or scaled when the area has
// changed size since it was converted. It is painted through a surface of
// its own over the same pixels, so that whatever the toolkit's drawing keeps
// with its source goes with that surface, on this thread.
void PaintPicture(cairo_t* cr, int areaWidth, int areaHeight, cairo_surface_t* picture)
{
    const int width = SurfaceWidth(picture), height = SurfaceHeight(picture);
    cairo_surface_flush(picture);
    cairo_surface_t* source =
        cairo_image_surface_create_for_data(cairo_image_surface_get_data(picture), CAIRO_FORMAT_RGB24, width, height,
                                            cairo_image_surface_get_stride(picture));
    cairo_save(cr);
    if (width != areaWidth || height != areaHeight) {
        cairo_scale(cr, static_cast<double>(areaWidth) / width, static_cast<double>(areaHeight) / height);
    }
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(source);
}

// The toolkit's painting does not reach a window that pictures are put on:
// on expose and when the overlay changes, the picture of the moment goes
// there again, scaled to the area when it has changed size since, with the
// overlay as of now (user-interface thread).
void PutAgain(PictureStore& store, cairo_surface_t* picture, std::uint32_t window, int width, int height,
              cairo_surface_t* overlay, int overlayX, int overlayY)
{
    if (SurfaceWidth(picture) == width && SurfaceHeight(picture) == height) {
        PutWithOverlay(store, picture, window, overlay, overlayX, overlayY);
        return;
    }
    cairo_surface_t* scaled = store.screen->NewPicture(width, height);
    if (scaled == nullptr)
        return;
    cairo_t* cr = cairo_create(scaled);
    PaintPicture(cr, width, height, picture);
    cairo_destroy(cr);
    PutWithOverlay(store, scaled, window, overlay, overlayX, overlayY);
    cairo_surface_destroy(scaled);
}

gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer data)
{
    auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
    cairo_surface_t* picture = nullptr;
    cairo_surface_t* overlay = nullptr;
    std::uint32_t window = 0;
    int overlayX = 0, overlayY = 0;
    {
        std::lock_guard<std::mutex> lock(store->mutex);
        if (!store->waiting.empty()) {
            cairo_surface_t* next = store->waiting.front();
            store->waiting.pop_front();
            store->ReplaceShown(next, true);
            if (!store->waiting.empty())
                ScheduleRedraw(store);
        } else if (store->shown != nullptr && !store->shownCounted) {
            store->shownCounted = true;
            store->counters.CountShown();
        }
        if (store->shown != nullptr)
            picture = cairo_surface_reference(store->shown);
        if (store->mapped && store->window != 0) {
            window = store->window;
            if (store->overlay != nullptr)
                overlay = cairo_surface_reference(store->overlay);
            overlayX = store->overlayX;
            overlayY = store->overlayY;
        }
    }
    const int width = gtk_widget_get_allocated_width(area);
    const int height = gtk_widget_get_allocated_height(area);
    if (picture != nullptr && window != 0 && PictureScreen::IsScreenPicture(picture))
        PutAgain(*store, picture, window, width, height, overlay, overlayX, overlayY);
    if (overlay != nullptr)
        cairo_surface_destroy(overlay);
    if (picture != nullptr) {
        PaintPicture(cr, width, height, picture);
        cairo_surface_destroy(picture);
    } else {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    if (store->overlayPanel != nullptr)
        store->overlayPanel->Paint(cr);
    return TRUE;
}

void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data)
{
    auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
    std::lock_guard<std::mutex> lock(store->mutex);
    if (store->width == allocation->width && store->height == allocation->height)
        return;
    store->width = allocation->width;
    store->height = allocation->height;
    for (cairo_surface_t* surface : store->spare)
        cairo_surface_destroy(surface);
    store->spare.clear();
}

// The area's window is made native, so that pictures can be put on it from
// the streaming thread, when the X server shares memory with the program.
void OnRealize(GtkWidget* area, gpointer data)
{
    auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
    GdkWindow* window = gtk_widget_get_window(area);
    if (store->screen == nullptr || window == nullptr || !GDK_IS_X11_WINDOW(window) ||
        !gdk_window_ensure_native(window))
        return;
    // The toolkit's requests reach the server before the screen's connection asks of the window.
    gdk_display_sync(gdk_window_get_display(window));
    const std::uint32_t xid = static_cast<std::uint32_t>(gdk_x11_window_get_xid(window));
    if (!store->screen->Suits(xid))
        return;
    std::lock_guard<std::mutex> lock(store->mutex);
    store->window = xid;
}

void OnUnrealize(GtkWidget*, gpointer data)
{
    auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
    std::lock_guard<std::mutex> lock(store->mutex);
    store->window = 0;
}

gboolean OnTopLevelMapping(GtkWidget*, GdkEvent* event, gpointer data)
{
    auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
    std::lock_guard<std::mutex> lock(store->mutex);
    store->mapped = event->type == GDK_MAP;
    store->everMapped = store->everMapped || store->mapped;
    return FALSE;
}

// Hands the overlay's box to the streaming thread (user-interface thread).
void PublishOverlayBox(PictureStore& store, cairo_surface_t* box, int x, int y)
{
    cairo_surface_t* copy = box != nullptr && store.screen != nullptr ? CopyOfBox(box) : nullptr;
    std::lock_guard<std::mutex> lock(store.mutex);
    if (store.overlay != nullptr)
        cairo_surface_destroy(store.overlay);
    store.overlay = copy;
    store.overlayX = x;
    store.overlayY = y;
}

void DeleteStoreClosure(gpointer data, GClosure*)
{
    delete static_cast<std::shared_ptr<PictureStore>*>(data);
}

class VideoRenderer final : public MediaFilter, public IGstPictureCounters {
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

    bool Build()
    {
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        sink_ = gst_element_factory_make("appsink", nullptr);
        GstElement* all[] = {queue, sink_};
        for (GstElement* element : all)
            if (element == nullptr) {
                for (GstElement* made : all)
                    if (made != nullptr)
                        gst_object_unref(gst_object_ref_sink(made));
                sink_ = nullptr;
                return false;
            }
        // The queue's thread converts; when it falls behind, the oldest
        // pictures go (counted as dropped) rather than the stream running late.
        g_object_set(queue, "max-size-buffers", 4u, "max-size-bytes", 0u, "max-size-time", guint64{0}, "leaky", 2,
                     nullptr);
        GstPad* input = gst_element_get_static_pad(queue, "sink");
        gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, &VideoRenderer::OnPicture, &store_->counters, nullptr);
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
        const bool linked = gst_element_link(queue, sink_);
        auto* pin = AddPin(std::make_unique<MediaPin>(this, L"Input", PINDIR_INPUT, input));
        input_ = input;  // the reference is the renderer's
        pin->AcceptMediaType({MEDIATYPE_Video, MEDIASUBTYPE_I420, GUID_NULL});
        return linked;
    }

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IGstPictureCounters) {
            *object = static_cast<IGstPictureCounters*>(this);
            AddRef();
            return S_OK;
        }
        return MediaFilter::QueryFilterInterface(riid, object);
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
        const PictureCounts pictures = ReadPictureCounts();
        facts.shown = pictures.shown;
        facts.dropped = pictures.dropped;
        // The demultiplexer's output pin maps the one PID of the stream.
        IGstStreamHealth* health = nullptr;
        if (Graph() == nullptr ||
            QueryLatestGraphFilter(Graph(), IID_IGstStreamHealth, reinterpret_cast<void**>(&health)) != S_OK)
            return;
        ts::PidHealth stream;
        ULONG count = 0;
        if (SUCCEEDED(health->GetStreamHealth(&stream, 1, &count, nullptr)) && count > 0) {
            facts.counted = true;
            facts.bitrate1s = stream.bitrate1s;
            facts.bitrate10s = stream.bitrate10s;
            facts.continuityErrors = stream.continuityErrors;
        }
        health->Release();
    }

    static GstPadProbeReturn OnPicture(GstPad*, GstPadProbeInfo*, gpointer counters)
    {
        static_cast<PictureCounters*>(counters)->CountDecoded();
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
        ConnectStore(area, "draw", G_CALLBACK(OnDraw));
        ConnectStore(area, "size-allocate", G_CALLBACK(OnSizeAllocate));
        ConnectStore(area, "realize", G_CALLBACK(OnRealize), G_CONNECT_AFTER);
        ConnectStore(area, "unrealize", G_CALLBACK(OnUnrealize));
        window_ = CreateWindowExA(0, VideoRendererWindowClass, VideoRendererWindowTitle, WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 720, 576, nullptr, nullptr, nullptr, area);
        if (window_ != nullptr) {
            GtkWidget* top = gtk_widget_get_toplevel(area);
            ConnectStore(top, "map-event", G_CALLBACK(OnTopLevelMapping));
            ConnectStore(top, "unmap-event", G_CALLBACK(OnTopLevelMapping));
            overlay_ = std::make_unique<StreamOverlay>(
                area, [this](StreamOverlayFacts& facts) { GatherOverlayFacts(facts); },
                [store = store_](cairo_surface_t* box, int x, int y) { PublishOverlayBox(*store, box, x, y); });
            store_->overlayPanel = overlay_.get();
            SetWindowLongA(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(overlay_.get()));
        }
        std::lock_guard<std::mutex> lock(store_->mutex);
        store_->area = window_ != nullptr ? area : nullptr;
    }

    // Connects a handler of `widget` that is given the picture store.
    void ConnectStore(GtkWidget* widget, const char* signal, GCallback handler, GConnectFlags flags = {})
    {
        g_signal_connect_data(widget, signal, handler, new std::shared_ptr<PictureStore>(store_), DeleteStoreClosure,
                              flags);
    }

    void OnRun() override
    {
        if (window_ != nullptr && IsWindow(window_) && !IsWindowVisible(window_))
            ShowWindow(window_, SW_SHOWNORMAL);
    }

    std::shared_ptr<PictureStore> store_;
    GstElement* sink_ = nullptr;
    GstPad* input_ = nullptr;      // the queue's sink pad
    GstElement* queue_ = nullptr;  // held by the renderer's bin
    HWND window_ = nullptr;
    std::unique_ptr<StreamOverlay> overlay_;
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
