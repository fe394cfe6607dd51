// CPU and memory of playing streams as users run them: N video graphs
// (receiver, demultiplexer, decoder, video renderer) on one group, with the
// sender playing the demo multiplex on loopback, each renderer window placed
// in the program's screen cells at their size (the first four in cells 0 to
// 3, the others over the last), its pictures converted, scaled and put on the
// screen. Not a test: run it by hand in the test environment (private network
// namespace, X server, sound server):
//     scripts/test-env.sh build/bin/media_bench [seconds [text of the cases' labels]]
// Prints, per case, the CPU seconds used per second of play by this process
// (decoding, deinterlacing, converting, putting; the sender not counted), the
// threads per stream, the renderers' picture counters, the sound renderers'
// audio frames, and the growth of its resident memory. In the same run, as the
// peer of the 36 SD, 36 SD interlaced and 9 HD cases: as many mpv players
// (Debian's mpv, --vo=x11, software decoding, no sound) on the same group, each
// in a window of the same cell, their CPU read from /proc. And the pacing:
// one window's picture sampled 2 000 times a second from the X server while
// the case plays, the intervals between the picture's changes (25 fps: 40 ms).
#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/base/picture_counters.h"
#include "platform/dshow/base/sound_counters.h"
#include "platform/dshow/media_classes.h"
#include "platform/dshow/pin_search.h"
#include "platform/win32/window_internal.h"
#include "tools/demo/demo_programs.h"

#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// {F50B3F13-19C4-11CF-AA9A-02608C9BABA2}, {E32C3B01-C81B-4D01-8AD4-2B93F7FA544C}
const CLSID VideoDecoder = {0xF50B3F13, 0x19C4, 0x11CF, {0xAA, 0x9A, 0x02, 0x60, 0x8C, 0x9B, 0xAB, 0xA2}};
const CLSID AudioDecoder = {0xE32C3B01, 0xC81B, 0x4D01, {0x8A, 0xD4, 0x2B, 0x93, 0xF7, 0xFA, 0x54, 0x4C}};
// The receiver filter, the forked sender and the peer's udpsrc take their address from here and
// from Port, so the graphs and the peer hear the same stream.
const char* const Group = "239.79.1.1";
// Kept in host byte order. Build converts it with htons, while the sender and udpsrc get it as
// decimal text.
const unsigned Port = 33033;

// True just for S_OK: a module that does not load, one without the entry point and one whose
// registration returns another code all give false. The handle is not closed, so a loaded module
// stays in the process.
bool RegisterModule(const char* path)
{
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a measurement.
    // RTLD_LOCAL keeps the modules' symbols, which include equally named entry points, from
    // resolving against each other.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto registerServer =
        module != nullptr ? reinterpret_cast<DllRegisterServerFunction>(dlsym(module, "DllRegisterServer")) : nullptr;
    return registerServer != nullptr && registerServer() == S_OK;
}

class Graph {
public:
    bool Build(bool video, ULONG pid, demo::Coding coding = demo::Coding::Mpeg2Video)
    {
        if (FAILED(CreateFilterGraph(IID_IGraphBuilder, graph_.put_void())))
            return false;
        graph_.As(IID_IMediaControl, &control_);
        IBaseFilter* receiver = Create(CLSID_MulticastReceiver);
        IBaseFilter* demux = Create(CLSID_MPEG2Demultiplexer);
        IBaseFilter* decoder = Create(video ? VideoDecoder : AudioDecoder);
        IBaseFilter* renderer = video ? CreateRenderer() : Create(CLSID_DSoundRender);
        if (receiver == nullptr || demux == nullptr || decoder == nullptr || renderer == nullptr)
            return false;
        ComPtr<IReceiverAddressConfig> address;
        receiver->QueryInterface(IID_IReceiverAddressConfig, address.put_void());
        address->SetGroupAddress(inet_addr(Group), htons(Port));
        address->SetAdapterAddress(inet_addr("127.0.0.1"));
        graph_->AddFilter(receiver, L"MPEG-2 Multicast Receiver");
        graph_->AddFilter(demux, L"MPEG-2 Demultiplexer");
        graph_->AddFilter(decoder, nullptr);
        graph_->AddFilter(renderer, video ? L"Video Renderer" : L"Default DirectSound Device");
        graph_->Connect(Hold(FirstPin(receiver, PINDIR_OUTPUT)), Hold(FirstPin(demux, PINDIR_INPUT)));
        ComPtr<IMpeg2Demultiplexer> demultiplexer;
        demux->QueryInterface(IID_IMpeg2Demultiplexer, demultiplexer.put_void());
        AM_MEDIA_TYPE type = !video ? MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio, FORMAT_WaveFormatEx)
                             : coding == demo::Coding::H264
                                 ? MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_H264, FORMAT_MPEG2Video)
                                 : MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_VideoInfo);
        wchar_t name[] = L"Out";
        IPin* out = nullptr;
        demultiplexer->CreateOutputPin(&type, name, &out);
        if (Hold(out) == nullptr)
            return false;
        ComPtr<IMPEG2PIDMap> map;
        out->QueryInterface(IID_IMPEG2PIDMap, map.put_void());
        map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
        IPin* decoded = Hold(FirstPin(decoder, PINDIR_OUTPUT));
        if (graph_->Connect(out, Hold(FirstPin(decoder, PINDIR_INPUT))) != S_OK)
            return false;
        HRESULT hr = graph_->Connect(decoded, Hold(FirstPin(renderer, PINDIR_INPUT)));
        if (video)
            renderer->QueryInterface(IID_IGstPictureCounters, counters_.put_void());
        else
            renderer->QueryInterface(IID_IGstSoundCounters, sound_.put_void());
        return hr == S_OK && control_->Run() == S_OK;
    }

    // The renderer's counts; zero for a sound graph.
    PictureCounts Pictures() const
    {
        PictureCounts counts;
        if (counters_)
            counters_->GetPictureCounts(&counts);
        return counts;
    }

    // The sound renderer's counts; zero for a video graph.
    SoundCounts Sound() const
    {
        SoundCounts counts;
        if (sound_)
            sound_->GetSoundCounts(&counts);
        return counts;
    }

    ~Graph()
    {
        if (control_)
            control_->Stop();
        control_.reset();
        counters_.reset();
        sound_.reset();
        held_.clear();
        graph_.reset();
    }

private:
    IBaseFilter* CreateRenderer()
    {
        IBaseFilter* filter = nullptr;
        CreateVideoRenderer(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        return Hold(filter);
    }
    IBaseFilter* Create(REFCLSID clsid)
    {
        IBaseFilter* filter = nullptr;
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        return Hold(filter);
    }
    template <typename T> T* Hold(T* object)
    {
        if (object != nullptr)
            held_.push_back(ComPtr<IUnknown>::Adopt(object));
        return object;
    }

    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IGstPictureCounters> counters_;
    ComPtr<IGstSoundCounters> sound_;
    std::vector<ComPtr<IUnknown>> held_;  // the filters and pins, released in the order taken
};

// User plus system time of all threads of this process. RUSAGE_SELF leaves out child processes,
// which is why the forked sender is not counted. For example, 2.5 s user and 1.25 s system give
// 3.75.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The field is compared from the start of the line and must include its colon. strtol skips the
// blanks after it and stops at the unit, so "VmRSS:   5120 kB" gives 5120. A field that is not
// found gives 0.
long StatusField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::strtol(line.c_str() + length, nullptr, 10);
    return 0;
}

long ResidentKilobytes()
{
    return StatusField("VmRSS:");
}
long Threads()
{
    return StatusField("Threads:");
}

// The counters include the settling second, so taking the earlier reading off leaves the measured
// interval. Both readings must come from the same graphs.
PictureCounts Difference(const PictureCounts& later, const PictureCounts& earlier)
{
    // Filled by position, so the order here must stay that of the members of PictureCounts.
    return {later.decoded - earlier.decoded, later.shown - earlier.shown, later.dropped - earlier.dropped};
}

PictureCounts Sum(const std::vector<PictureCounts>& all)
{
    PictureCounts sum;
    for (const PictureCounts& counts : all) {
        sum.decoded += counts.decoded;
        sum.shown += counts.shown;
        sum.dropped += counts.dropped;
    }
    return sum;
}

// Serves the default GLib context on the calling thread, where a plain sleep would leave its
// events waiting. It may overrun the time asked for, by a sleep or a long burst of events, so the
// callers measure the elapsed time themselves.
void Pump(double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // FALSE means do not block: the inner loop ends as soon as nothing is ready to be
        // dispatched.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // Without this pause the loop would spin, and its own CPU time would be counted in the
        // results.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Read once in main, after the modules are registered and before the first graph exists. All cases
// subtract the same values, so memory that stays resident after one case is part of the next one's
// figure.
struct Baseline {
    long kilobytes;
    long threads;
};

// The program's screen cells (its ComputeVideoCells), for a screen this wide.
struct Cell {
    int x, y, width, height;
};
Cell CellOf(int index, int screenWidth)
{
    const int width = (screenWidth - 280) / 2;
    const int height = 3 * width / 4 + GetSystemMetrics(SM_CYCAPTION);
    const int cell = std::min(index, 3);
    return {cell % 2 == 0 ? 260 : width + 270, cell < 2 ? 30 : height + 40, width, height};
}

int ScreenWidth()
{
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
    GdkRectangle area{0, 0, 1280, 1024};
    if (monitor != nullptr)
        gdk_monitor_get_geometry(monitor, &area);
    return area.width;
}

// Where a playing window's picture is sampled: rows across its height, on
// the screen. One row misses pictures that change elsewhere only (the demo's
// programmes have rows that change in one picture of ten); fifteen rows at
// sixteenths of the height see a change between every two of the demo's
// pictures (checked on its decoded pictures).
struct Strip {
    int x, y, width, height;
};
constexpr int SampledRows = 15;

// The screen's pixels of `strip`'s rows 2 000 times a second for `seconds`,
// on a connection of its own; the intervals in milliseconds between their
// changes.
std::vector<double> SampleIntervals(Strip strip, double seconds)
{
    constexpr auto Tick = std::chrono::microseconds(500);
    // Changes this soon after the one before are one picture still being
    // drawn: mpv's window changes twice within a millisecond for most of its
    // pictures where the rows span its height. A picture lost between two
    // others still shows as a long interval.
    constexpr auto DrawnInParts = std::chrono::milliseconds(2);
    std::vector<double> intervals;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return intervals;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::vector<std::uint8_t> last;
    std::chrono::steady_clock::time_point changed{};
    const auto start = std::chrono::steady_clock::now();
    for (auto next = start; next - start < std::chrono::duration<double>(seconds); next += Tick) {
        std::this_thread::sleep_until(next);
        xcb_get_image_cookie_t rows[SampledRows];
        for (int row = 0; row < SampledRows; ++row)
            rows[row] = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(strip.x),
                                      static_cast<std::int16_t>(strip.y + strip.height * (row + 1) / (SampledRows + 1)),
                                      static_cast<std::uint16_t>(strip.width), 1, ~0u);
        std::vector<std::uint8_t> pixels;
        for (xcb_get_image_cookie_t cookie : rows)
            if (xcb_get_image_reply_t* image = xcb_get_image_reply(connection, cookie, nullptr)) {
                const std::uint8_t* data = xcb_get_image_data(image);
                pixels.insert(pixels.end(), data, data + xcb_get_image_data_length(image));
                std::free(image);
            }
        if (pixels.empty() || pixels == last)
            continue;
        const auto now = std::chrono::steady_clock::now();
        const bool stillDrawn = now - changed < DrawnInParts;
        if (!last.empty() && changed.time_since_epoch().count() != 0 && !stillDrawn)
            intervals.push_back(std::chrono::duration<double, std::milli>(now - changed).count());
        if (!last.empty() && !stillDrawn)
            changed = now;
        last = std::move(pixels);
    }
    xcb_disconnect(connection);
    return intervals;
}

void PrintPacing(const char* label, std::vector<double> intervals)
{
    if (intervals.size() < 2) {
        std::printf("%-28s pacing: no change seen\n", label);
        return;
    }
    std::sort(intervals.begin(), intervals.end());
    const double within = static_cast<double>(std::count_if(intervals.begin(), intervals.end(),
                                                            [](double ms) { return ms >= 35 && ms <= 45; })) /
                          intervals.size();
    const double brief =
        static_cast<double>(std::count_if(intervals.begin(), intervals.end(), [](double ms) { return ms < 10; })) /
        intervals.size();
    std::printf("%-28s pacing: %zu intervals, median %.1f ms, p5 %.1f, p95 %.1f, %.1f %% within 35-45 ms, "
                "%.1f %% under 10 ms\n",
                label, intervals.size(), intervals[intervals.size() / 2], intervals[intervals.size() / 20],
                intervals[intervals.size() * 19 / 20], 100 * within, 100 * brief);
}

// The sampled rows of a window in cell 0: the middle three quarters of its
// width, over the picture's height.
Strip MarkStrip(const Cell& cell)
{
    return {cell.x + cell.width / 8, cell.y, cell.width * 3 / 4, cell.height - GetSystemMetrics(SM_CYCAPTION)};
}

// Samples the picture in cell 0 for `seconds` while the main context runs.
void MeasurePacing(const char* label, int screenWidth, double seconds)
{
    std::vector<double> intervals;
    std::thread sampler([&] { intervals = SampleIntervals(MarkStrip(CellOf(0, screenWidth)), seconds); });
    Pump(seconds);
    sampler.join();
    PrintPacing(label, intervals);
}

// Places the newest renderer window in the cell `index` and names it.
void PlaceWindow(int index, int screenWidth)
{
    HWND window = FindWindowA(nullptr, "ActiveMovie Window");
    if (window == nullptr)
        return;
    const std::string title = "media_bench " + std::to_string(index);
    SetWindowTextA(window, title.c_str());
    const Cell cell = CellOf(index, screenWidth);
    SetWindowPos(window, HWND_TOPMOST, cell.x, cell.y, cell.width, cell.height, SWP_SHOWWINDOW);
}

// The cases whose label contains this text run (all when empty).
std::string chosenCases;

bool Chosen(const char* label)
{
    return std::string(label).find(chosenCases) != std::string::npos;
}

// Plays the graphs for `seconds` after two settling seconds; prints one line,
// then samples the picture of the window in cell 0 as long again.
void Measure(const char* label, const std::vector<const demo::DemoProgram*>& videos, int audioGraphs, double seconds,
             const Baseline& baseline)
{
    if (!Chosen(label))
        return;
    const int screenWidth = ScreenWidth();
    const int videoGraphs = static_cast<int>(videos.size());
    std::vector<std::unique_ptr<Graph>> graphs;
    for (int i = 0; i < videoGraphs + audioGraphs; ++i) {
        const bool video = i < videoGraphs;
        const demo::DemoProgram& programme = video ? *videos[i] : demo::kPrograms[i % 3];
        auto graph = std::make_unique<Graph>();
        if (!graph->Build(video, video ? programme.videoPid : programme.audio[0].pid, programme.videoCoding)) {
            std::printf("%-28s could not build graph %d\n", label, i + 1);
            return;
        }
        if (video)
            PlaceWindow(i, screenWidth);
        graphs.push_back(std::move(graph));
    }
    Pump(2.0);
    auto pictures = [&] {
        std::vector<PictureCounts> all;
        for (const auto& graph : graphs)
            all.push_back(graph->Pictures());
        return Sum(all);
    };
    auto sound = [&] {
        SoundCounts sum;
        for (const auto& graph : graphs) {
            const SoundCounts counts = graph->Sound();
            sum.decoded += counts.decoded;
            sum.played += counts.played;
            sum.dropped += counts.dropped;
        }
        return sum;
    };
    const PictureCounts before = pictures();
    const SoundCounts soundBefore = sound();
    double cpuStart = CpuSeconds();
    auto wallStart = std::chrono::steady_clock::now();
    Pump(seconds);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    double cpu = (CpuSeconds() - cpuStart) / wall;
    const PictureCounts counted = Difference(pictures(), before);
    const SoundCounts soundAfter = sound();
    const long threads = Threads() - baseline.threads;
    long resident = ResidentKilobytes() - baseline.kilobytes;
    std::printf("%-28s %5.2f CPU s/s  %4.1f threads/stream  pictures %6llu decoded %6llu shown (%5.1f %%) %5llu dropped"
                "  %6.1f MB\n",
                label, cpu, static_cast<double>(threads) / (videoGraphs + audioGraphs),
                static_cast<unsigned long long>(counted.decoded), static_cast<unsigned long long>(counted.shown),
                counted.decoded ? 100.0 * counted.shown / counted.decoded : 0.0,
                static_cast<unsigned long long>(counted.dropped), resident / 1024.0);
    if (audioGraphs > 0)
        std::printf("%-28s sound frames %6llu decoded %6llu played %5llu dropped\n", "",
                    static_cast<unsigned long long>(soundAfter.decoded - soundBefore.decoded),
                    static_cast<unsigned long long>(soundAfter.played - soundBefore.played),
                    static_cast<unsigned long long>(soundAfter.dropped - soundBefore.dropped));
    if (videoGraphs > 0)
        MeasurePacing(label, screenWidth, seconds);
    std::fflush(stdout);
}

// The CPU seconds a process has used, from /proc.
double ProcessCpuSeconds(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / sysconf(_SC_CLK_TCK);
}

// mpv's number of a programme's video track: the demo's video streams in order.
int MpvVideoTrack(const demo::DemoProgram& programme)
{
    int track = 0;
    for (const demo::DemoProgram& candidate : demo::kPrograms) {
        track += candidate.videoPid != 0;
        if (&candidate == &programme)
            break;
    }
    return track;
}

// The peer: as many mpv players on the same group, each in a window of the
// same cell; their CPU over `seconds` after two settling seconds, then the
// pacing of the one in cell 0.
void MeasureMpv(const char* label, const std::vector<const demo::DemoProgram*>& videos, double seconds)
{
    if (!Chosen(label))
        return;
    const int screenWidth = ScreenWidth();
    const std::string url = std::string("udp://") + Group + ":" + std::to_string(Port) + "?localaddr=127.0.0.1";
    std::vector<pid_t> players;
    for (std::size_t i = 0; i < videos.size(); ++i) {
        const Cell cell = CellOf(static_cast<int>(i), screenWidth);
        const std::string geometry = std::to_string(cell.width) + "x" +
                                     std::to_string(cell.height - GetSystemMetrics(SM_CYCAPTION)) + "+" +
                                     std::to_string(cell.x) + "+" + std::to_string(cell.y);
        const std::string track = "--vid=" + std::to_string(MpvVideoTrack(*videos[i]));
        const std::string geometryOption = "--geometry=" + geometry;
        const pid_t player = fork();
        if (player == 0) {
            execlp("mpv", "mpv", "--no-config", "--vo=x11", "--hwdec=no", "--no-audio", "--really-quiet",
                   "--no-input-terminal", "--no-border", geometryOption.c_str(), track.c_str(), url.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        players.push_back(player);
    }
    Pump(2.0);
    auto used = [&] {
        double sum = 0;
        for (pid_t player : players)
            sum += ProcessCpuSeconds(player);
        return sum;
    };
    const double cpuStart = used();
    const auto wallStart = std::chrono::steady_clock::now();
    Pump(seconds);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("%-28s %5.2f CPU s/s  (peer: %zu x mpv --vo=x11, software decoding)\n", label,
                (used() - cpuStart) / wall, players.size());
    MeasurePacing(label, screenWidth, seconds);
    std::fflush(stdout);
    for (pid_t player : players)
        kill(player, SIGTERM);
    for (pid_t player : players)
        waitpid(player, nullptr, 0);
}

// `count` video streams of the programmes given, in turn.
std::vector<const demo::DemoProgram*> Videos(int count, std::initializer_list<int> programmes)
{
    std::vector<const demo::DemoProgram*> videos;
    for (int i = 0; i < count; ++i)
        videos.push_back(&demo::kPrograms[*(programmes.begin() + i % programmes.size())]);
    return videos;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (argc > 2)
        chosenCases = argv[2];
    if (std::getenv("QUOVANEL_IN_NETNS") == nullptr) {
        std::fprintf(stderr, "media_bench: run it under scripts/test-env.sh (private network namespace)\n");
        return 1;
    }
    char folder[] = "/tmp/quovanel-media-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    setenv("QUOVANEL_CLASSES", (std::string(folder) + "/classes").c_str(), 1);
    if (!RegisterModule(QUOVANEL_DECODERS_PATH) || !RegisterModule(QUOVANEL_RECEIVER_PATH) ||
        !RegisterModule(QUOVANEL_DEMUX_PATH)) {
        std::fprintf(stderr, "media_bench: cannot register the modules\n");
        return 1;
    }
    CoInitialize(nullptr);
    EnsureWindowSystem();

    const std::string port = std::to_string(Port);
    pid_t sender = fork();
    if (sender == 0) {
        execl(QUOVANEL_SEND_PATH, "quovanel-send", QUOVANEL_DEMO_TS, Group, port.c_str(), "127.0.0.1",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    Pump(0.5);
    const Baseline baseline{ResidentKilobytes(), Threads()};
    std::printf("demo multiplex on %s:%u, %.0f s per case\n", Group, Port, seconds);
    // The demo's SD MPEG-2 programmes (One, Two, Pay), its 576i one and its
    // 1080i H.264 one, by their place in the table.
    const std::initializer_list<int> sd = {0, 1, 2}, sdInterlaced = {9}, hd = {10};
    Measure("1 video stream", Videos(1, sd), 0, seconds, baseline);
    Measure("1 audio stream", {}, 1, seconds, baseline);
    Measure("4 video streams", Videos(4, sd), 0, seconds, baseline);
    Measure("16 video streams", Videos(16, sd), 0, seconds, baseline);
    Measure("36 SD streams", Videos(36, sd), 0, seconds, baseline);
    MeasureMpv("36 SD: mpv", Videos(36, sd), seconds);
    Measure("36 SD interlaced streams", Videos(36, sdInterlaced), 0, seconds, baseline);
    MeasureMpv("36 SD interlaced: mpv", Videos(36, sdInterlaced), seconds);
    Measure("9 HD 1080i H.264 streams", Videos(9, hd), 0, seconds, baseline);
    MeasureMpv("9 HD 1080i H.264: mpv", Videos(9, hd), seconds);
    Measure("30 video + 6 audio streams", Videos(30, sd), 6, seconds, baseline);
    kill(sender, SIGTERM);
    waitpid(sender, nullptr, 0);
    std::string command = std::string("rm -rf '") + folder + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
