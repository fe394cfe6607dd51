#include "platform/dshow/picture_converter.h"

#include <algorithm>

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

namespace {

// The resampler's own choice of taps: more as it scales further down, so
// that fine detail does not alias.
constexpr guint WidenedTaps = 0;
// The two samples around each position: a third less work than the widened
// taps where the picture is shown at more than half its size, for 1.7 dB of
// luma (bench/media conversion_bench); further down they alias (5 dB at a
// 1080-line picture in a cell).
constexpr guint NearestTwoTaps = 2;

// Scaling or conversion of one picture, with the options they share: no
// dithering, one thread (the renderer's own), the resampler and taps given.
GstVideoConverter* MakeConverter(GstVideoInfo* from, GstVideoInfo* to, GstVideoResamplerMethod method,
                                 guint taps = WidenedTaps)
{
    GstStructure* options = gst_structure_new(
        "options", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD, method,
        GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD, method,
        GST_VIDEO_CONVERTER_OPT_RESAMPLER_TAPS, G_TYPE_UINT, taps, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
        GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
    return gst_video_converter_new(from, to, options);
}

// The taps for scaling `from` down to `to`.
guint ScalingTaps(const GstVideoInfo& from, const GstVideoInfo& to)
{
    const bool aboveHalf = 2 * GST_VIDEO_INFO_WIDTH(&to) > GST_VIDEO_INFO_WIDTH(&from) &&
                           2 * GST_VIDEO_INFO_HEIGHT(&to) > GST_VIDEO_INFO_HEIGHT(&from);
    return aboveHalf ? NearestTwoTaps : WidenedTaps;
}

// The black bars of `target` around `shown`.
void PaintBars(cairo_surface_t* target, const GstVideoRectangle& shown)
{
    const int width = SurfaceWidth(target), height = SurfaceHeight(target);
    if (shown.x == 0 && shown.y == 0 && shown.w == width && shown.h == height)
        return;
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_rectangle(cr, shown.x, shown.y, shown.w, shown.h);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

// The top field of a picture of woven fields: its even lines, as a
// progressive picture of `fieldInfo` (half the height), in the same memory.
GstVideoFrame TopField(const GstVideoFrame& picture, const GstVideoInfo& fieldInfo)
{
    GstVideoFrame field = picture;
    field.info = fieldInfo;
    field.flags = GST_VIDEO_FRAME_FLAG_NONE;
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&picture); ++plane)
        GST_VIDEO_INFO_PLANE_STRIDE(&field.info, plane) = 2 * GST_VIDEO_FRAME_PLANE_STRIDE(&picture, plane);
    return field;
}

}  // namespace

bool WovenInterlacing(const GstVideoInfo& info)
{
    const GstVideoInterlaceMode mode = GST_VIDEO_INFO_INTERLACE_MODE(&info);
    return mode == GST_VIDEO_INTERLACE_MODE_INTERLEAVED || mode == GST_VIDEO_INTERLACE_MODE_MIXED;
}

PictureConverter::PictureConverter(GstVideoResamplerMethod resampler)
    : resampler_(resampler)
{ }

bool PictureConverter::Convert(GstSample* sample, cairo_surface_t* target)
{
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return false;
    const int width = SurfaceWidth(target), height = SurfaceHeight(target);
    if (converter_ == nullptr || !gst_video_info_is_equal(&info, &from_) || width != width_ || height != height_)
        Prepare(info, width, height);
    if (converter_ == nullptr)
        return false;
    GstVideoFrame in;
    if (!gst_video_frame_map(&in, &from_, buffer, GST_MAP_READ))
        return false;
    PaintBars(target, shown_);
    bool done;
    if (woven_)
        done = ScaleAndConvert(TopField(in, fieldInfo_), target);
    else
        done = scaler_ != nullptr ? ScaleAndConvert(in, target) : ConvertInto(in, target);
    gst_video_frame_unmap(&in);
    cairo_surface_mark_dirty(target);
    return done;
}

bool PictureConverter::ScaleAndConvert(const GstVideoFrame& picture, cairo_surface_t* target)
{
    GstVideoFrame scaled;
    if (!gst_video_frame_map(&scaled, &scaledInfo_, scaledBuffer_, GST_MAP_READWRITE))
        return false;
    gst_video_converter_frame(scaler_, &picture, &scaled);
    const bool done = ConvertInto(scaled, target);
    gst_video_frame_unmap(&scaled);
    return done;
}

// The converter writes the shown rectangle of the target's pixels.
bool PictureConverter::ConvertInto(const GstVideoFrame& picture, cairo_surface_t* target)
{
    const int stride = cairo_image_surface_get_stride(target);
    const gsize offset = static_cast<gsize>(shown_.y) * stride + 4 * static_cast<gsize>(shown_.x);
    const gsize size = static_cast<gsize>(stride) * (shown_.h - 1) + 4 * static_cast<gsize>(shown_.w);
    GstBuffer* wrapped = gst_buffer_new_wrapped_full(
        static_cast<GstMemoryFlags>(0), cairo_image_surface_get_data(target) + offset, size, 0, size, nullptr, nullptr);
    GstVideoFrame out;
    const bool done = gst_video_frame_map(&out, &to_, wrapped, GST_MAP_WRITE);
    if (done) {
        gst_video_converter_frame(converter_, &picture, &out);
        gst_video_frame_unmap(&out);
    }
    gst_buffer_unref(wrapped);
    return done;
}

void PictureConverter::Reset()
{
    for (GstVideoConverter** converter : {&scaler_, &converter_}) {
        if (*converter != nullptr)
            gst_video_converter_free(*converter);
        *converter = nullptr;
    }
    if (scaledBuffer_ != nullptr)
        gst_buffer_unref(scaledBuffer_);
    scaledBuffer_ = nullptr;
}

namespace {

// The format `info`'s pictures have when they are `width` x `height`, of the
// interlace mode given.
GstVideoInfo Resized(const GstVideoInfo& info, GstVideoInterlaceMode mode, int width, int height)
{
    GstVideoInfo resized;
    gst_video_info_set_interlaced_format(&resized, GST_VIDEO_INFO_FORMAT(&info), mode, width, height);
    GST_VIDEO_INFO_COLORIMETRY(&resized) = GST_VIDEO_INFO_COLORIMETRY(&info);
    GST_VIDEO_INFO_CHROMA_SITE(&resized) = GST_VIDEO_INFO_CHROMA_SITE(&info);
    GST_VIDEO_INFO_FPS_N(&resized) = GST_VIDEO_INFO_FPS_N(&info);
    GST_VIDEO_INFO_FPS_D(&resized) = GST_VIDEO_INFO_FPS_D(&info);
    return resized;
}

}  // namespace

// A picture shown smaller than it is decoded (the cells) is scaled in its own
// planes first (luma and the two quarter-size chroma planes: GStreamer's
// converter has a fast path for that), then converted to BGRx at the size it
// is shown, unscaled (another fast path): the colour conversion works on the
// pixels the window shows. One shown at its size or larger (a maximised
// window) is converted and scaled in one pass, which costs less there.
// Measured side by side in bench/media conversion_bench (docs/performance.md).
// Woven fields reach the converter only where the window shows the picture
// no taller than a field: the top field alone is scaled, a progressive
// picture of half the lines (in a mixed stream, of progressive pictures too:
// their even lines, at a size that cannot show more).
void PictureConverter::Prepare(const GstVideoInfo& info, int width, int height)
{
    Reset();
    from_ = info;
    width_ = width;
    height_ = height;
    shown_ = PictureRectangle(info, width, height);
    woven_ = WovenInterlacing(info);
    fieldInfo_ = Resized(info, GST_VIDEO_INTERLACE_MODE_PROGRESSIVE, GST_VIDEO_INFO_WIDTH(&info),
                         GST_VIDEO_INFO_HEIGHT(&info) / 2);
    GstVideoInfo* scaleFrom = woven_ ? &fieldInfo_ : &from_;
    GstVideoInfo* convertFrom = scaleFrom;
    if (woven_ || static_cast<long>(shown_.w) * shown_.h <
                      static_cast<long>(GST_VIDEO_INFO_WIDTH(&info)) * GST_VIDEO_INFO_HEIGHT(&info)) {
        scaledInfo_ = Resized(info, GST_VIDEO_INFO_INTERLACE_MODE(scaleFrom), shown_.w, shown_.h);
        scaledBuffer_ = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&scaledInfo_), nullptr);
        scaler_ = MakeConverter(scaleFrom, &scaledInfo_, resampler_, ScalingTaps(*scaleFrom, scaledInfo_));
        convertFrom = &scaledInfo_;
    }
    gst_video_info_set_format(&to_, GST_VIDEO_FORMAT_BGRx, shown_.w, shown_.h);
    // The converter changes no interlace mode: pictures reach it deinterlaced,
    // progressive in an interlaced or mixed stream, or as one field.
    GST_VIDEO_INFO_INTERLACE_MODE(&to_) = GST_VIDEO_INFO_INTERLACE_MODE(convertFrom);
    GST_VIDEO_INFO_PLANE_STRIDE(&to_, 0) = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    GST_VIDEO_INFO_SIZE(&to_) =
        static_cast<gsize>(GST_VIDEO_INFO_PLANE_STRIDE(&to_, 0)) * (shown_.h - 1) + 4 * shown_.w;
    // The converter changes no frame rate.
    GST_VIDEO_INFO_FPS_N(&to_) = GST_VIDEO_INFO_FPS_N(&info);
    GST_VIDEO_INFO_FPS_D(&to_) = GST_VIDEO_INFO_FPS_D(&info);
    converter_ = MakeConverter(convertFrom, &to_, resampler_);
    if (scaledBuffer_ == nullptr && scaler_ != nullptr)
        Reset();
}
