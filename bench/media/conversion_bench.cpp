// conversion_bench [RUNS]   (default 5)
// The video renderer's colour conversion and scaling, quality and cost side by
// side, for the choice of its resampler (docs/performance.md): decoded I420
// pictures (ffmpeg's testsrc2, moving objects and fine detail) of 720x576 and
// 1920x1080, converted to BGRx for a cell's picture area (500x375, a 1280-pixel
// screen's) and a maximised window's (1280x1000), by
//   - one pass: GStreamer's converter scaling and converting together, linear
//     (the renderer's way before),
//   - the renderer's (PictureConverter): where the picture is shown smaller,
//     its planes scaled first, then converted at the size shown; else one
//     pass; with each resampler GStreamer offers.
// Cost: CPU milliseconds per picture of this thread (median of RUNS runs of 100
// pictures). Quality: PSNR (dB, over R, G and B, and over luma alone) against
// a one-pass Lanczos conversion of the same picture.
#include "platform/dshow/picture_converter.h"

#include <gst/gst.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int PicturesPerRun = 100;
constexpr int FramesMade = 25;  // different pictures, used in turn

struct Source {
    const char* name;
    int width, height;
    std::vector<GstSample*> frames;
};

struct Target {
    const char* name;
    int width, height;
};

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Decoded-like pictures from ffmpeg, as samples with their caps.
bool MakeFrames(Source& source)
{
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i testsrc2=s=" + std::to_string(source.width) + "x" +
        std::to_string(source.height) + ":r=25 -frames:v " + std::to_string(FramesMade) +
        " -f rawvideo -pix_fmt yuv420p -";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, source.width, source.height);
    GstCaps* caps = gst_video_info_to_caps(&info);
    for (int i = 0; i < FramesMade; ++i) {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        const bool read = std::fread(map.data, 1, map.size, pipe) == map.size;
        gst_buffer_unmap(buffer, &map);
        if (!read) {
            gst_buffer_unref(buffer);
            break;
        }
        source.frames.push_back(gst_sample_new(buffer, caps, nullptr, nullptr));
        gst_buffer_unref(buffer);
    }
    gst_caps_unref(caps);
    pclose(pipe);
    return source.frames.size() == FramesMade;
}

// The renderer's conversion before: one converter that scales and converts.
class OnePass {
public:
    explicit OnePass(GstVideoResamplerMethod method)
        : method_(method)
    { }
    ~OnePass()
    {
        if (converter_ != nullptr)
            gst_video_converter_free(converter_);
    }
    bool Convert(GstSample* sample, cairo_surface_t* target)
    {
        GstVideoInfo in;
        gst_video_info_from_caps(&in, gst_sample_get_caps(sample));
        const int width = SurfaceWidth(target), height = SurfaceHeight(target);
        if (converter_ == nullptr) {
            gst_video_info_set_format(&out_, GST_VIDEO_FORMAT_BGRx, width, height);
            GST_VIDEO_INFO_PLANE_STRIDE(&out_, 0) = cairo_image_surface_get_stride(target);
            const GstVideoRectangle shown = PictureRectangle(in, width, height);
            GstStructure* options = gst_structure_new(
                "options", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD, method_,
                GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD, method_,
                GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE,
                GST_VIDEO_CONVERTER_OPT_DEST_X, G_TYPE_INT, shown.x, GST_VIDEO_CONVERTER_OPT_DEST_Y, G_TYPE_INT,
                shown.y, GST_VIDEO_CONVERTER_OPT_DEST_WIDTH, G_TYPE_INT, shown.w, GST_VIDEO_CONVERTER_OPT_DEST_HEIGHT,
                G_TYPE_INT, shown.h, GST_VIDEO_CONVERTER_OPT_FILL_BORDER, G_TYPE_BOOLEAN, TRUE,
                GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
            converter_ = gst_video_converter_new(&in, &out_, options);
        }
        GstVideoFrame from, to;
        gst_video_frame_map(&from, &in, gst_sample_get_buffer(sample), GST_MAP_READ);
        const gsize size = static_cast<gsize>(cairo_image_surface_get_stride(target)) * height;
        GstBuffer* wrapped = gst_buffer_new_wrapped_full(
            static_cast<GstMemoryFlags>(0), cairo_image_surface_get_data(target), size, 0, size, nullptr, nullptr);
        gst_video_frame_map(&to, &out_, wrapped, GST_MAP_WRITE);
        gst_video_converter_frame(converter_, &from, &to);
        gst_video_frame_unmap(&to);
        gst_video_frame_unmap(&from);
        gst_buffer_unref(wrapped);
        cairo_surface_mark_dirty(target);
        return true;
    }

private:
    GstVideoResamplerMethod method_;
    GstVideoConverter* converter_ = nullptr;
    GstVideoInfo out_{};
};

// PSNR (dB) of `a` against `b`, over R, G and B, or over their luma alone.
double Psnr(cairo_surface_t* a, cairo_surface_t* b, bool lumaOnly)
{
    const int width = SurfaceWidth(a), height = SurfaceHeight(a), stride = cairo_image_surface_get_stride(a);
    const unsigned char* p = cairo_image_surface_get_data(a);
    const unsigned char* q = cairo_image_surface_get_data(b);
    auto luma = [](const unsigned char* bgrx) { return 0.114 * bgrx[0] + 0.587 * bgrx[1] + 0.299 * bgrx[2]; };
    double squares = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* here = p + y * stride + 4 * x;
            const unsigned char* there = q + y * stride + 4 * x;
            if (lumaOnly) {
                const double d = luma(here) - luma(there);
                squares += 3 * d * d;
                continue;
            }
            for (int c = 0; c < 3; ++c)
                squares += (here[c] - there[c]) * (here[c] - there[c]);
        }
    const double mean = squares / (3.0 * width * height);
    return mean > 0 ? 10 * std::log10(255.0 * 255.0 / mean) : 99.0;
}

template <typename Converter>
double MedianMs(Converter& converter, const Source& source, cairo_surface_t* target, int runs)
{
    std::vector<double> perPicture;
    for (int run = 0; run < runs; ++run) {
        const double start = ThreadCpuMs();
        for (int i = 0; i < PicturesPerRun; ++i)
            converter.Convert(source.frames[i % source.frames.size()], target);
        perPicture.push_back((ThreadCpuMs() - start) / PicturesPerRun);
    }
    std::sort(perPicture.begin(), perPicture.end());
    return perPicture[perPicture.size() / 2];
}

template <typename Converter>
void Row(const char* name, Converter& converter, const Source& source, const Target& target, cairo_surface_t* reference,
         int runs)
{
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, target.width, target.height);
    const double ms = MedianMs(converter, source, out, runs);
    converter.Convert(source.frames[0], out);
    std::printf("%-10s %-10s %-26s %8.3f %8.2f %8.2f\n", source.name, target.name, name, ms,
                Psnr(out, reference, false), Psnr(out, reference, true));
    cairo_surface_destroy(out);
}

}  // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Source sources[] = {{"720x576", 720, 576, {}}, {"1920x1080", 1920, 1080, {}}};
    const Target targets[] = {{"cell", 500, 375}, {"maximised", 1280, 1000}};
    const struct {
        const char* name;
        GstVideoResamplerMethod method;
    } resamplers[] = {{"nearest", GST_VIDEO_RESAMPLER_METHOD_NEAREST},
                      {"linear", GST_VIDEO_RESAMPLER_METHOD_LINEAR},
                      {"cubic", GST_VIDEO_RESAMPLER_METHOD_CUBIC},
                      {"lanczos", GST_VIDEO_RESAMPLER_METHOD_LANCZOS}};
    std::printf("%-10s %-10s %-26s %8s %8s %8s\n", "picture", "window", "conversion", "ms", "PSNR RGB", "PSNR Y");
    for (Source& source : sources) {
        if (!MakeFrames(source)) {
            std::fprintf(stderr, "conversion_bench: ffmpeg made no pictures\n");
            return 1;
        }
        for (const Target& target : targets) {
            cairo_surface_t* reference = cairo_image_surface_create(CAIRO_FORMAT_RGB24, target.width, target.height);
            OnePass(GST_VIDEO_RESAMPLER_METHOD_LANCZOS).Convert(source.frames[0], reference);
            OnePass before(GST_VIDEO_RESAMPLER_METHOD_LINEAR);
            Row("one pass, linear (before)", before, source, target, reference, runs);
            for (const auto& resampler : resamplers) {
                PictureConverter converter(resampler.method);
                Row((std::string("renderer's, ") + resampler.name).c_str(), converter, source, target, reference, runs);
            }
            cairo_surface_destroy(reference);
        }
        for (GstSample* frame : source.frames)
            gst_sample_unref(frame);
    }
    return 0;
}
