#include "platform/dshow/video_renderer_pictures.h"

#include <algorithm>
#include <thread>

namespace {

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

gboolean QueueRedraw(gpointer data)
{
    auto* store = static_cast<std::shared_ptr<PictureStore>*>(data);
    std::lock_guard<std::mutex> lock((*store)->mutex);
    (*store)->redrawQueued = false;
    if ((*store)->area != nullptr)
        gtk_widget_queue_draw((*store)->area);
    return G_SOURCE_REMOVE;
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

// Puts a picture on the area's X window with the alarm marking and the
// overlay, while they are on, over it.
bool PutWithOverlay(PictureStore& store, cairo_surface_t* picture, std::uint32_t window, cairo_surface_t* overlay,
                    int overlayX, int overlayY)
{
    AlarmMarking marking;
    {
        std::lock_guard<std::mutex> lock(store.mutex);
        marking = store.alarm;
    }
    std::lock_guard<std::mutex> lock(store.putMutex);
    if (marking.raised()) {
        cairo_t* cr = cairo_create(picture);
        DrawAlarmMarking(cr, SurfaceWidth(picture), SurfaceHeight(picture), marking);
        cairo_destroy(cr);
        cairo_surface_flush(picture);
    }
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

// Deinterlacing, measured side by side (docs/performance.md): yadif is the
// sharpest and costs five times linear interpolation of one field. Where the
// window shows the picture at most this share of its height, as in the four
// cells, linear loses little and many windows play; above it, as in a
// maximised window, yadif. Where it shows the picture no taller than one
// field (a 1080-line picture in a cell), the converter scales the top field
// alone: no deinterlacer, half the lines.
constexpr double SharpDeinterlacingAbove = 0.75;
constexpr const char* CellDeinterlacing = "linear";
constexpr const char* SharpDeinterlacing = "yadif";

// A picture is never held longer than this for its time (time stamps that
// jump ahead).
constexpr auto LongestHold = std::chrono::milliseconds(200);

void ChooseDeinterlacing(PictureStore& store, const GstVideoInfo& info, int width, int height)
{
    const GstVideoRectangle shown = PictureRectangle(info, width, height);
    const int pictureHeight = GST_VIDEO_INFO_HEIGHT(&info);
    if (shown.h <= pictureHeight / 2)
        store.deinterlacing = Deinterlacing::OneField;
    else
        store.deinterlacing =
            shown.h > SharpDeinterlacingAbove * pictureHeight ? Deinterlacing::Sharp : Deinterlacing::Linear;
}

// Whether the pad's pictures carry both fields woven in each buffer (not
// alternate fields, of which the converter cannot take one).
bool WovenFields(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo info;
    const bool woven = caps != nullptr && gst_video_info_from_caps(&info, caps) && WovenInterlacing(info);
    if (caps != nullptr)
        gst_caps_unref(caps);
    return woven;
}

GstPadProbeReturn ApplyDeinterlacing(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    PictureStore& store = **static_cast<std::shared_ptr<PictureStore>*>(data);
    Deinterlacing wanted = store.deinterlacing;
    if (wanted == Deinterlacing::OneField && !WovenFields(pad))
        wanted = Deinterlacing::Linear;
    if (wanted != store.deinterlacingApplied) {
        GstElement* deinterlacer = gst_pad_get_parent_element(pad);
        gst_util_set_object_arg(G_OBJECT(deinterlacer), "mode",
                                wanted == Deinterlacing::OneField ? "disabled" : "auto");
        gst_util_set_object_arg(G_OBJECT(deinterlacer), "method",
                                wanted == Deinterlacing::Sharp ? SharpDeinterlacing : CellDeinterlacing);
        gst_object_unref(deinterlacer);
        store.deinterlacingApplied = wanted;
    }
    return GST_PAD_PROBE_OK;
}

// Holds a converted picture until its time (PicturePacer). The first picture
// of a stream goes at once, as do pictures that are behind (the pacer knows
// them): the zap shows its picture at once and catches up to the live edge
// as fast as it decodes.
void AwaitDue(PictureStore& store, GstSample* sample)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return;
    if (!store.paced) {
        store.paced = true;
        store.pacer.Pass(GST_BUFFER_PTS(buffer));
        return;
    }
    const auto latest = PicturePacer::Clock::now() + LongestHold;
    std::this_thread::sleep_until(std::min(store.pacer.Schedule(GST_BUFFER_PTS(buffer)), latest));
}

}  // namespace

GstElement* MakeDeinterlacer(const std::shared_ptr<PictureStore>& store)
{
    GstElement* deinterlacer = gst_element_factory_make("deinterlace", nullptr);
    if (deinterlacer == nullptr)
        return nullptr;
    gst_util_set_object_arg(G_OBJECT(deinterlacer), "fields", "top");
    gst_util_set_object_arg(G_OBJECT(deinterlacer), "method", CellDeinterlacing);
    GstPad* input = gst_element_get_static_pad(deinterlacer, "sink");
    gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, ApplyDeinterlacing, new std::shared_ptr<PictureStore>(store),
                      DeleteStoreReference);
    gst_object_unref(input);
    return deinterlacer;
}

void DeleteStoreReference(gpointer data)
{
    delete static_cast<std::shared_ptr<PictureStore>*>(data);
}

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
    } else if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        ChooseDeinterlacing(*store, info, width, height);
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
    const GstVideoRectangle& shown = store->converter.shown();
    store->looks.Judge(LumaCopyOf(target, shown.x, shown.y, shown.w, shown.h), LooksClock::now());
    AwaitDue(*store, sample);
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

void PutAgain(PictureStore& store, cairo_surface_t* picture, std::uint32_t window, int width, int height,
              cairo_surface_t* overlay, int overlayX, int overlayY)
{
    bool marked;
    {
        std::lock_guard<std::mutex> lock(store.mutex);
        marked = store.alarm.raised();
    }
    // The marking goes on a copy: the picture of the moment stays as it came.
    if (SurfaceWidth(picture) == width && SurfaceHeight(picture) == height && !marked) {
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

void TakeNotice(const std::shared_ptr<PictureStore>& store, const std::string& notice)
{
    std::lock_guard<std::mutex> lock(store->mutex);
    store->notice = notice;
    ScheduleRedraw(store);
}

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

void PublishAlarmMarking(const std::shared_ptr<PictureStore>& store, const AlarmMarking& marking)
{
    std::lock_guard<std::mutex> lock(store->mutex);
    store->alarm = marking;
    if (store->area != nullptr)
        gtk_widget_queue_draw(store->area);
}
