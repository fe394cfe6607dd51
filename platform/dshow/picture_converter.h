// Colour conversion and scaling of decoded pictures to a video renderer
// window's picture area (platform/dshow/video_renderer.cpp), on the
// renderer's streaming thread: GStreamer's video converter into a cairo
// picture (BGRx) with black bars where the shapes differ.
#pragma once

#include <cairo.h>
#include <gst/video/video.h>

inline int SurfaceWidth(cairo_surface_t* surface)
{
    return cairo_image_surface_get_width(surface);
}
inline int SurfaceHeight(cairo_surface_t* surface)
{
    return cairo_image_surface_get_height(surface);
}

// Where a picture of `info` goes in an area of the given size: as large as
// fits with its display aspect ratio (the pixel aspect ratio included), centred.
GstVideoRectangle PictureRectangle(const GstVideoInfo& info, int areaWidth, int areaHeight);

// Whether pictures of `info` carry two fields woven line by line (interlaced
// or mixed; not alternate fields, one a buffer).
bool WovenInterlacing(const GstVideoInfo& info);

// Colour conversion and scaling of decoded pictures to the area's size, on
// the renderer's streaming thread: made again when the picture's format or
// the area's size changes.
class PictureConverter {
public:
    // The resampler of the renderers, chosen by measuring quality and cost
    // side by side (bench/media conversion_bench, docs/performance.md).
    static constexpr GstVideoResamplerMethod Resampler = GST_VIDEO_RESAMPLER_METHOD_LINEAR;

    explicit PictureConverter(GstVideoResamplerMethod resampler = Resampler);
    ~PictureConverter() { Reset(); }
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Converts the sample's picture into `target` (BGRx, black bars around
    // it); of woven fields (pictures the deinterlacer let through), the top
    // field alone.
    bool Convert(GstSample* sample, cairo_surface_t* target);
    // Where the latest picture went in its target.
    const GstVideoRectangle& shown() const { return shown_; }

private:
    void Reset();
    void Prepare(const GstVideoInfo& info, int width, int height);
    bool ScaleAndConvert(const GstVideoFrame& picture, cairo_surface_t* target);
    bool ConvertInto(const GstVideoFrame& picture, cairo_surface_t* target);

    GstVideoResamplerMethod resampler_;
    GstVideoConverter* scaler_ =
        nullptr;  // in the picture's own format (of its top field for woven fields), to the size shown; null when it fits
    GstVideoConverter* converter_ = nullptr;  // to BGRx, unscaled, into the shown rectangle
    GstBuffer* scaledBuffer_ = nullptr;
    GstVideoInfo from_{};
    bool woven_ = false;        // the top field of each picture is taken
    GstVideoInfo fieldInfo_{};  // the top field's
    GstVideoInfo scaledInfo_{};
    GstVideoInfo to_{};           // the shown rectangle of the target
    int width_ = 0, height_ = 0;  // of the target
    GstVideoRectangle shown_{};
};
