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

// Scaling or conversion of one picture, with the options they share: no
// dithering, one thread (the renderer's own), the resampler given.
GstVideoConverter* MakeConverter(GstVideoInfo* from, GstVideoInfo* to, GstVideoResamplerMethod method)
{
    GstStructure* options =
        gst_structure_new("options", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD, method,
                          GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD, method,
                          GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE,
                          GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
    return gst_video_converter_new(from, to, options);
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

}  // namespace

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
    GstVideoFrame in, scaled, out;
    if (!gst_video_frame_map(&in, &from_, buffer, GST_MAP_READ))
        return false;
    bool done = scaler_ == nullptr || gst_video_frame_map(&scaled, &scaledInfo_, scaledBuffer_, GST_MAP_READWRITE);
    if (done && scaler_ != nullptr)
        gst_video_converter_frame(scaler_, &in, &scaled);
    PaintBars(target, shown_);
    // The converter writes the shown rectangle of the target's pixels.
    const int stride = cairo_image_surface_get_stride(target);
    const gsize offset = static_cast<gsize>(shown_.y) * stride + 4 * static_cast<gsize>(shown_.x);
    const gsize size = static_cast<gsize>(stride) * (shown_.h - 1) + 4 * static_cast<gsize>(shown_.w);
    GstBuffer* wrapped = gst_buffer_new_wrapped_full(
        static_cast<GstMemoryFlags>(0), cairo_image_surface_get_data(target) + offset, size, 0, size, nullptr, nullptr);
    done = done && gst_video_frame_map(&out, &to_, wrapped, GST_MAP_WRITE);
    if (done) {
        gst_video_converter_frame(converter_, scaler_ != nullptr ? &scaled : &in, &out);
        gst_video_frame_unmap(&out);
    }
    if (scaler_ != nullptr && done)
        gst_video_frame_unmap(&scaled);
    gst_buffer_unref(wrapped);
    gst_video_frame_unmap(&in);
    cairo_surface_mark_dirty(target);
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

// A picture shown smaller than it is decoded (the cells) is scaled in its own
// planes first (luma and the two quarter-size chroma planes: GStreamer's
// converter has a fast path for that), then converted to BGRx at the size it
// is shown, unscaled (another fast path): the colour conversion works on the
// pixels the window shows. One shown at its size or larger (a maximised
// window) is converted and scaled in one pass, which costs less there.
// Measured side by side in bench/media conversion_bench (docs/performance.md).
void PictureConverter::Prepare(const GstVideoInfo& info, int width, int height)
{
    Reset();
    from_ = info;
    width_ = width;
    height_ = height;
    shown_ = PictureRectangle(info, width, height);
    gst_video_info_set_format(&to_, GST_VIDEO_FORMAT_BGRx, shown_.w, shown_.h);
    // The converter changes no interlace mode: pictures reach it deinterlaced,
    // or progressive in an interlaced or mixed stream.
    GST_VIDEO_INFO_INTERLACE_MODE(&to_) = GST_VIDEO_INFO_INTERLACE_MODE(&info);
    GST_VIDEO_INFO_PLANE_STRIDE(&to_, 0) = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    GST_VIDEO_INFO_SIZE(&to_) =
        static_cast<gsize>(GST_VIDEO_INFO_PLANE_STRIDE(&to_, 0)) * (shown_.h - 1) + 4 * shown_.w;
    // The converter changes no frame rate.
    GST_VIDEO_INFO_FPS_N(&to_) = GST_VIDEO_INFO_FPS_N(&info);
    GST_VIDEO_INFO_FPS_D(&to_) = GST_VIDEO_INFO_FPS_D(&info);
    GstVideoInfo* convertFrom = &from_;
    if (static_cast<long>(shown_.w) * shown_.h <
        static_cast<long>(GST_VIDEO_INFO_WIDTH(&info)) * GST_VIDEO_INFO_HEIGHT(&info)) {
        gst_video_info_set_interlaced_format(&scaledInfo_, GST_VIDEO_INFO_FORMAT(&info),
                                             GST_VIDEO_INFO_INTERLACE_MODE(&info), shown_.w, shown_.h);
        GST_VIDEO_INFO_COLORIMETRY(&scaledInfo_) = GST_VIDEO_INFO_COLORIMETRY(&info);
        GST_VIDEO_INFO_CHROMA_SITE(&scaledInfo_) = GST_VIDEO_INFO_CHROMA_SITE(&info);
        GST_VIDEO_INFO_FPS_N(&scaledInfo_) = GST_VIDEO_INFO_FPS_N(&info);
        GST_VIDEO_INFO_FPS_D(&scaledInfo_) = GST_VIDEO_INFO_FPS_D(&info);
        scaledBuffer_ = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&scaledInfo_), nullptr);
        scaler_ = MakeConverter(&from_, &scaledInfo_, resampler_);
        convertFrom = &scaledInfo_;
    }
    converter_ = MakeConverter(convertFrom, &to_, resampler_);
    if (scaledBuffer_ == nullptr && scaler_ != nullptr)
        Reset();
}
