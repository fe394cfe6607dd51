/*
 * Makes audio and video fixtures with ffmpeg, feeds them through decoder filters and measures what
 * comes out as window pixels or recorded sound. Fixture paths are cached per process, and an empty
 * path reports failure. RenderedVideoChain registers the decoder module, wires a memory source, a
 * decoder and the renderer into a graph and runs it; the test then pushes bytes through the source
 * and polls pixels while PumpUntil keeps the main context turning. Sound goes the other way: a
 * sink monitor's callback appends samples under a mutex, and Record hands them to HearTone, which
 * judges level and frequency.
 */
#include "media_test_support.h"
#include "tests/support/test_environment.h"

#include "platform/com/com.h"
#include "platform/dshow/media_classes.h"
#include "platform/win32/window_internal.h"

#include <gst/app/gstappsink.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

// The position is the decoder number. RenderedVideoChain::Build uses one index for this table and
// for its own PinKind table, so a change of order here must be made there too.
const CLSID DecoderClassIds[6] = {
    {0xF50B3F13, 0x19C4, 0x11CF, {0xAA, 0x9A, 0x02, 0x60, 0x8C, 0x9B, 0xAB, 0xA2}},
    {0x0246CA20, 0x776D, 0x11D2, {0x80, 0x10, 0x00, 0x10, 0x4B, 0x9B, 0x85, 0x92}},
    {0x9BC1B781, 0x85E3, 0x11D2, {0x98, 0xD0, 0x00, 0x80, 0xC8, 0x4E, 0x9C, 0x39}},
    {0xE32C3B01, 0xC81B, 0x4D01, {0x8A, 0xD4, 0x2B, 0x93, 0xF7, 0xFA, 0x54, 0x4C}},
    {0x7E2E0DC1, 0x31FD, 0x11D2, {0x9C, 0x21, 0x00, 0x10, 0x4B, 0x38, 0x01, 0xF6}},
    {0x9BC1B780, 0x85E3, 0x11D2, {0x98, 0xD0, 0x00, 0x80, 0xC8, 0x4E, 0x9C, 0x39}},
};

// Kinds 0, 1 and 3 are all MPEG-2 video and differ only in major type or format block, one for
// each video decoder. Any number without a case of its own, 10 included, gets the sections type.
AM_MEDIA_TYPE PinKindMediaType(int kind)
{
    switch (kind) {
    case 0:
        return MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_VideoInfo);
    case 1:
        return MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_VideoInfo);
    case 2:
        return MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio, FORMAT_WaveFormatEx);
    case 3:
        return MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video);
    case 4:
        return MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx);
    case 11:
        return MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_H264, FORMAT_MPEG2Video);
    case 12:
        return MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_HEVC, FORMAT_MPEG2Video);
    case 13:
        return MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG_ADTS_AAC, FORMAT_WaveFormatEx);
    case 14:
        return MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG_LOAS, FORMAT_WaveFormatEx);
    case 15:
        return MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, FORMAT_WaveFormatEx);
    case 16:
        return MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_DDPLUS, FORMAT_WaveFormatEx);
    default:
        return MakeMediaType(MEDIATYPE_MPEG2_SECTIONS, MEDIASUBTYPE_MPEG2DATA, GUID_NULL);
    }
}

namespace {

std::string TemporaryFolder()
{
    static std::string folder = [] {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/quovanel-media-XXXXXX";
        return std::string(mkdtemp(pattern) != nullptr ? pattern : "");
    }();
    return folder;
}

// Runs ffmpeg through the shell and waits for it. The arguments go in unquoted, so callers quote
// what the shell would otherwise split or expand; only the output path is quoted here.
std::string MakeWithFfmpeg(const std::string& name, const std::string& arguments)
{
    std::string path = TemporaryFolder() + "/" + name;
    std::string command = "ffmpeg -hide_banner -loglevel error -y " + arguments + " '" + path + "'";
    // Success needs both a zero exit status and the file itself. The callers keep the result in a
    // static, so a failure is remembered as an empty path and not tried again in this process.
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path))
        return "";
    return path;
}

}  // namespace

const std::string& VideoStreamFile()
{
    // The box covers columns 360 to 719, which puts the border in the middle of the 720. Both
    // colours repeat LeftColour and RightColour in the header and must change with them. The
    // output is a bare elementary stream with no container, 50 frames long.
    static std::string path = MakeWithFfmpeg(
        "pattern.m2v",
        "-f lavfi -i color=c=0xD02020:s=720x576:r=25:d=2,drawbox=x=360:y=0:w=360:h=576:color=0x2040D0:t=fill "
        "-pix_fmt yuv420p -c:v mpeg2video -q:v 2 -aspect 4:3 -f mpeg2video");
    return path;
}

const std::string& OtherVideoStreamFile()
{
    // Same size, rate, aspect and coding as VideoStreamFile, so only the picture differs. The
    // colour must stay equal to OtherColour.
    static std::string path = MakeWithFfmpeg(
        "other.m2v", "-f lavfi -i color=c=0x20C040:s=720x576:r=25:d=2 -pix_fmt yuv420p -c:v mpeg2video -q:v 2 "
                     "-aspect 4:3 -f mpeg2video");
    return path;
}

const std::string& ToneStreamFile()
{
    // The sine frequency must stay equal to ToneFrequency. The sine source has one channel, and
    // -ac 2 makes the stereo.
    static std::string path = MakeWithFfmpeg(
        "tone.mp2", "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=20 -ac 2 -c:a mp2 -b:a 192k -f mp2");
    return path;
}

namespace {

// The picture of VideoStreamFile and the tone of ToneStreamFile, as ffmpeg inputs.
const std::string PatternInput = "-f lavfi -i color=c=0xD02020:s=720x576:r=25:d=6,drawbox=x=360:y=0:w=360:h=576:"
                                 "color=0x2040D0:t=fill ";
// The blank at the end matters, because the callers append further options directly. These strings
// are set up during static initialisation, so the functions using them must not be called from
// another file's static initialiser.
const std::string ToneInput = "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=6 ";

}  // namespace

const std::string& CodingsStreamFile()
{
    // The repeated -map options make five output streams from two inputs, numbered 0 to 4 in map
    // order, and -streamid gives them PIDs by that number: 0:256 is 0x100 and 4:260 is 0x104. With
    // -g 12 at 25 frames a second, a decoder joining midway waits at most about half a second for
    // a key frame.
    static std::string path = MakeWithFfmpeg(
        "codings.ts",
        PatternInput + ToneInput +
            "-map 0:v -map 0:v -map 1:a -map 1:a -map 1:a -pix_fmt yuv420p "
            "-c:v:0 libx264 -preset veryfast -g 12 -c:v:1 libx265 -preset ultrafast -g 12 -x265-params log-level=error "
            "-c:a:0 aac -c:a:1 ac3 -c:a:2 eac3 -ac 2 -ar 48000 -b:a 128k "
            "-streamid 0:256 -streamid 1:257 -streamid 2:258 -streamid 3:259 -streamid 4:260 -f mpegts");
    return path;
}

const std::string& InterlacedStreamFile()
{
    // A 50 Hz source, interlaced by weaving pairs of its frames (top field
    // first): a white bar moves 8 pixels a field over dark grey (combing
    // shows at its edges where fields are woven), and below row 440 a still
    // caption of white rules two lines high every sixth row (line twitter shows
    // there when pictures alternate between the fields).
    static std::string path = MakeWithFfmpeg(
        "interlaced.ts",
        "-filter_complex \"color=c=0x303030:s=720x576:r=50:d=4,format=yuv420p,"
        "geq=lum='if(gt(Y\\,440)*lt(mod(Y\\,6)\\,2)\\,235\\,48)':cb=128:cr=128[bg];"
        "color=c=white:s=64x400:r=50:d=4[bar];[bg][bar]overlay=x='mod(n*8\\,656)':y=16:eval=frame,"
        "tinterlace=mode=interleave_top,setfield=tff,split=3[a][b][c];[c]separatefields[fields]\" "
        "-map [a] -map [b] -map [fields] -pix_fmt yuv420p "
        "-c:v:0 mpeg2video -q:v:0 3 -flags:v:0 +ilme+ildct -top:v:0 1 "
        "-c:v:1 libx264 -preset:v:1 veryfast -b:v:1 3M -flags:v:1 +ilme+ildct -top:v:1 1 -x264-params:v:1 pic-struct=1 "
        "-c:v:2 libx265 -preset:v:2 ultrafast -b:v:2 3M -x265-params:v:2 log-level=error:interlace=tff "
        "-g 12 -bf 0 -streamid 0:256 -streamid 1:257 -streamid 2:258 -f mpegts");
    return path;
}

const std::string& LatmStreamFile()
{
    // Stream 0 gets PID 258, which is 0x102, the same as the ADTS sound in CodingsStreamFile.
    static std::string path =
        MakeWithFfmpeg("latm.ts", ToneInput + "-c:a aac -ac 2 -b:a 128k -streamid 0:258 -mpegts_flags latm -f mpegts");
    return path;
}

std::vector<BYTE> ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty vector, just like an empty file.
    std::ifstream file(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

MemorySourceFilter::MemorySourceFilter(const AM_MEDIA_TYPE& type)
    : MediaFilter("memory-source")
{
    // The pin is handed over to AddPin as a unique_ptr; output_ is a plain pointer to it and must
    // not be deleted here.
    output_ = AddPin(std::make_unique<SourcePin>(this, L"Output", type, 64 * 1024 * 1024));
}

bool MemorySourceFilter::Push(const std::vector<BYTE>& bytes, std::size_t chunk)
{
    // The last chunk may be short: 10000 bytes in chunks of 4096 go out as 4096, 4096 and 1808. A
    // refusal stops the loop, but the chunks before it have been delivered. The chunk size must be
    // above zero, or the position would not advance.
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        if (!output_->Deliver(bytes.data() + at, std::min(chunk, bytes.size() - at)))
            return false;
    return true;
}

void UseDecoderModule()
{
    static bool done = false;
    if (done)
        return;
    ClearTestRegistry();
    // The handle is never closed, because the registered classes live in this module and its code
    // has to stay mapped.
    void* module = dlopen(QUOVANEL_DECODERS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<DllRegisterServerFunction>(dlsym(module, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Set only after every step has passed. A failed ASSERT returns early, so the next caller
    // tries again from the start.
    done = true;
}

IBaseFilter* CreateDecoder(REFCLSID clsid)
{
    IBaseFilter* filter = nullptr;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    // EXPECT records the failure but lets the test go on, so callers must check for null before
    // using the result. A filter that is returned carries a reference the caller has to release.
    EXPECT_EQ(hr, S_OK) << GuidToString(clsid);
    return filter;
}

std::vector<std::string> ElementFactories(IBaseFilter* filter)
{
    std::vector<std::string> names;
    IGstFilter* gst = nullptr;
    if (filter == nullptr || FAILED(filter->QueryInterface(IID_IGstFilter, reinterpret_cast<void**>(&gst))))
        return names;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(gst->GetBin()));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        if (factory != nullptr)
            names.push_back(GST_OBJECT_NAME(factory));
        // Drops the reference to the element that the iterator put in the value, leaving it ready
        // for the next one.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    gst->Release();
    return names;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so it is asked at least once even with a timeout
    // of zero, and once more after the last sleep. It runs on the calling thread, between rounds
    // of events.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Handles everything pending without blocking; the short sleep afterwards keeps the wait
        // from spinning.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void PumpFor(int milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

DrawnImage DrawnPicture(HWND hwnd)
{
    DrawnImage image;
    GtkWidget* widget = hwnd->widget;
    if (!gtk_widget_get_mapped(widget))
        return image;
    gtk_container_check_resize(GTK_CONTAINER(widget));  // lay out before drawing
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    // A GTK widget that has not been given its size yet reports 1 by 1, which counts as not shown.
    if (width <= 1 || height <= 1)
        return image;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    image.width = width;
    image.height = height;
    image.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may exceed four times the width, so each row is located from
        // the byte pointer.
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                      y * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < width; ++x)
            image.pixels.push_back(row[x] & 0xFFFFFF);
    }
    cairo_surface_destroy(surface);
    return image;
}

unsigned DrawnPixel(HWND hwnd, double fx, double fy)
{
    const DrawnImage image = DrawnPicture(hwnd);
    if (image.pixels.empty())
        return 0xFF000000u;
    // Fractions must be at least 0 and below 1, since 1.0 would point past the last column or row.
    // In a 720 by 576 picture, 0.5 and 0.6 give column 360 and row 345.
    return image.at(static_cast<int>(fx * image.width), static_cast<int>(fy * image.height));
}

unsigned ScreenPixel(HWND hwnd, double fx, double fy)
{
    GdkWindow* window = hwnd->widget != nullptr ? gtk_widget_get_window(hwnd->widget) : nullptr;
    if (window == nullptr || !gdk_window_is_viewable(window))
        return 0xFF000000u;
    const int x = static_cast<int>(fx * gdk_window_get_width(window));
    const int y = static_cast<int>(fy * gdk_window_get_height(window));
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(window, x, y, 1, 1);
    if (pixel == nullptr)
        return 0xFF000000u;
    const guchar* rgb = gdk_pixbuf_get_pixels(pixel);
    const unsigned colour = (unsigned{rgb[0]} << 16) | (unsigned{rgb[1]} << 8) | rgb[2];
    g_object_unref(pixel);
    return colour;
}

// Leaves a running graph that has been given no bytes yet; the test supplies them with
// source->Push. If an ASSERT stops it halfway, the members set so far stay set and Release copes
// with the rest being null.
void RenderedVideoChain::Build(int decoder)
{
    static const int PinKind[3] = {0, 1, 3};
    ASSERT_FALSE(VideoStreamFile().empty()) << "ffmpeg could not make the fixture";
    UseDecoderModule();
    ASSERT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    source = new MemorySourceFilter(PinKindMediaType(PinKind[decoder]));
    filter = CreateDecoder(DecoderClassIds[decoder]);
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(graph->AddFilter(source, L"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(filter, nullptr), S_OK);
    input = FirstPin(filter, PINDIR_INPUT);
    output = FirstPin(filter, PINDIR_OUTPUT);
    ASSERT_EQ(CreateVideoRenderer(IID_IBaseFilter, reinterpret_cast<void**>(&renderer)), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer, L"Video Renderer"), S_OK);
    rendererInput = FirstPin(renderer, PINDIR_INPUT);
    ASSERT_EQ(graph->Connect(source->Output(), input), S_OK);
    ASSERT_EQ(graph->Connect(output, rendererInput), S_OK);
    // The window is found by its title alone, once the renderer is connected.
    window = FindWindowA(nullptr, "ActiveMovie Window");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(control->Run(), S_OK);
}

void RenderedVideoChain::Release()
{
    // The graph is stopped before any reference goes, so nothing is still streaming through the
    // filters. Clearing the pointers afterwards makes a second call harmless, which matters
    // because the destructor calls this again.
    if (control != nullptr)
        control->Stop();
    for (IUnknown* held : std::initializer_list<IUnknown*>{input, output, rendererInput, filter, renderer,
                                                           static_cast<IBaseFilter*>(source), control, graph})
        if (held != nullptr)
            held->Release();
    input = output = rendererInput = nullptr;
    filter = renderer = nullptr;
    source = nullptr;
    control = nullptr;
    graph = nullptr;
}

// The tolerance is inclusive and applies to each channel separately: with 24, a red of 0xD0
// accepts 0xB8 to 0xE8. A value with its top byte set never matches; otherwise the marker for a
// hidden window would pass as black.
bool ColourNear(unsigned actual, unsigned expected, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = static_cast<int>((actual >> shift) & 0xFF);
        int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance || (actual & 0xFF000000u) != 0)
            return false;
    }
    return true;
}

// --- SinkRecorder -----------------------------------------------------------------

SinkRecorder::SinkRecorder()
{
    EnsureGstInitialised();
    monitor_ = std::make_unique<NullSinkMonitor>(OnSample, this);
}

// The monitor's callback. It reads the buffer as 32-bit floats without checking the caps, so the
// monitor has to deliver that format. Samples are copied before the unmap, after which the pointer
// is no longer valid.
int SinkRecorder::OnSample(void* sink, void* self)
{
    auto* recorder = static_cast<SinkRecorder*>(self);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (sample == nullptr)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto* values = reinterpret_cast<const float*>(map.data);
        std::lock_guard<std::mutex> lock(recorder->mutex_);
        recorder->samples_.insert(recorder->samples_.end(), values, values + map.size / sizeof(float));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

std::vector<float> SinkRecorder::Record(int settleMs, int recordMs)
{
    PumpFor(settleMs);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.clear();
    }
    // 48 frames a millisecond times two channels, so 500 ms is 48000 floats. If sound is slow or
    // absent the wait ends after recordMs plus 3 seconds, and the result may be short or empty.
    const std::size_t wanted = static_cast<std::size_t>(recordMs) * 48 * 2;
    PumpUntil(
        [&] {
            // Held only for the size check. Keeping the lock while pumping would block OnSample,
            // and no samples would arrive.
            std::lock_guard<std::mutex> lock(mutex_);
            return samples_.size() >= wanted;
        },
        recordMs + 3000);
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<float> recorded(samples_.begin(), samples_.begin() + std::min(wanted, samples_.size()));
    return recorded;
}

namespace {

// Takes a copy because nth_element reorders it. With an even count it returns the upper of the two
// middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace

bool HearTone(SinkRecorder& recorder, double frequency, int timeoutMs, double* level, double* heard,
              double minimumLevel)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // At least one recording is made whatever the timeout, and the clock is read only between
    // recordings, so the call can overrun by one of them. For 1000 Hz the accepted range is 980 to
    // 1020.
    do {
        std::vector<float> recorded = recorder.Record(0, 500);
        *level = ChannelLevel(recorded, 0);
        *heard = LeftFrequency(recorded);
        if (*level > minimumLevel && std::abs(*heard - frequency) <= frequency * 0.02)
            return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The median of the levels of 10 ms pieces: a short gap in the sound (a busy
// machine's underrun) does not lower it.
double ChannelLevel(const std::vector<float>& stereo, int channel)
{
    const std::size_t piece = 480;
    std::vector<double> levels;
    // Each piece is 480 frames, or 960 floats, and a shorter tail is ignored. Half a second gives
    // 50 pieces; if a gap silences 10 of them, the median still falls on a piece with the tone.
    // Less than one piece gives 0.
    for (std::size_t start = 0; start + piece * 2 <= stereo.size(); start += piece * 2) {
        double sum = 0.0;
        for (std::size_t i = start + static_cast<std::size_t>(channel); i < start + piece * 2; i += 2)
            sum += double{stereo[i]} * stereo[i];
        levels.push_back(std::sqrt(sum / piece));
    }
    return Median(levels);
}

// From the median spacing of rising zero crossings (placed between samples
// by interpolation), so that gaps in the sound do not count.
double LeftFrequency(const std::vector<float>& stereo)
{
    std::vector<double> crossings;
    for (std::size_t i = 1; i < stereo.size() / 2; ++i) {
        const double before = stereo[2 * (i - 1)];
        const double after = stereo[2 * i];
        // Counting zero only on the upper side registers each crossing once and keeps the divisor
        // from being zero. Values of -0.1 and 0.3 place the crossing a quarter of the way between
        // the samples. Whole-sample positions would be too coarse: a spacing of 49 instead of 48
        // reads as 979.6 Hz, already outside HearTone's 2 percent.
        if (before < 0.0 && after >= 0.0)
            crossings.push_back(static_cast<double>(i - 1) + before / (before - after));
    }
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    const double period = Median(periods);
    // Fewer than two crossings leave no period, and silence therefore reports 0 instead of
    // dividing by zero.
    return period > 0.0 ? 48000.0 / period : 0.0;
}
