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

bool PictureConverter::Convert(GstSample* sample, cairo_surface_t* target)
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

void PictureConverter::Reset()
{
    if (converter_ != nullptr)
        gst_video_converter_free(converter_);
    converter_ = nullptr;
}

void PictureConverter::Prepare(const GstVideoInfo& info, int width, int height)
{
    Reset();
    from_ = info;
    gst_video_info_set_format(&to_, GST_VIDEO_FORMAT_BGRx, width, height);
    // The converter changes no interlace mode: pictures reach it deinterlaced,
    // or progressive in an interlaced or mixed stream.
    GST_VIDEO_INFO_INTERLACE_MODE(&to_) = GST_VIDEO_INFO_INTERLACE_MODE(&info);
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
        GST_VIDEO_CONVERTER_OPT_DEST_Y, G_TYPE_INT, shown.y, GST_VIDEO_CONVERTER_OPT_DEST_WIDTH, G_TYPE_INT, shown.w,
        GST_VIDEO_CONVERTER_OPT_DEST_HEIGHT, G_TYPE_INT, shown.h, GST_VIDEO_CONVERTER_OPT_FILL_BORDER, G_TYPE_BOOLEAN,
        TRUE, GST_VIDEO_CONVERTER_OPT_BORDER_ARGB, G_TYPE_UINT, 0xFF000000u, GST_VIDEO_CONVERTER_OPT_THREADS,
        G_TYPE_UINT, 1u, nullptr);
    converter_ = gst_video_converter_new(&from_, &to_, options);
}
