// CPU and memory of playing streams: N video graphs (receiver, demultiplexer,
// decoder, video renderer) and one audio graph on one group, with the sender
// playing the demo multiplex on loopback. Not a test: run it by hand in the
// test environment (private network namespace, X server, sound server):
//     scripts/test-env.sh build/bin/media_bench [seconds]
// Prints, per case, the CPU seconds used per second of play by this process
// (decoding, converting, painting; the sender not counted), the threads per
// stream, the pictures decoded, shown and dropped by the renderers (their
// counters), the audio frames decoded, played and dropped by the sound
// renderers, and the growth of its resident memory over the empty process.
// In the same run, as a peer, the same number of GStreamer pipelines that
// only receive and decode (udpsrc ! tsdemux ! mpegvideoparse !
// avdec_mpeg2video ! fakesink, GStreamer's defaults).
#include "platform/com/com.h"
#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/base/picture_counters.h"
#include "platform/dshow/base/sound_counters.h"
#include "platform/dshow/media_classes.h"
#include "platform/dshow/pin_search.h"
#include "platform/win32/window_internal.h"
#include "tools/demo/demo_programs.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// {F50B3F13-19C4-11CF-AA9A-02608C9BABA2}, {E32C3B01-C81B-4D01-8AD4-2B93F7FA544C}
const CLSID VideoDecoder = {0xF50B3F13, 0x19C4, 0x11CF, {0xAA, 0x9A, 0x02, 0x60, 0x8C, 0x9B, 0xAB, 0xA2}};
const CLSID AudioDecoder = {0xE32C3B01, 0xC81B, 0x4D01, {0x8A, 0xD4, 0x2B, 0x93, 0xF7, 0xFA, 0x54, 0x4C}};
const char* const Group = "239.79.1.1";
const unsigned Port = 33033;

bool RegisterModule(const char* path)
{
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto registerServer =
        module != nullptr ? reinterpret_cast<DllRegisterServerFunction>(dlsym(module, "DllRegisterServer")) : nullptr;
    return registerServer != nullptr && registerServer() == S_OK;
}

class Graph {
public:
    bool Build(bool video, ULONG pid)
    {
        if (FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph_))))
            return false;
        graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
        IBaseFilter* receiver = Create(CLSID_MulticastReceiver);
        IBaseFilter* demux = Create(CLSID_MPEG2Demultiplexer);
        IBaseFilter* decoder = Create(video ? VideoDecoder : AudioDecoder);
        IBaseFilter* renderer = video ? CreateRenderer() : Create(CLSID_DSoundRender);
        if (receiver == nullptr || demux == nullptr || decoder == nullptr || renderer == nullptr)
            return false;
        IReceiverAddressConfig* address = nullptr;
        receiver->QueryInterface(IID_IReceiverAddressConfig, reinterpret_cast<void**>(&address));
        address->SetGroupAddress(inet_addr(Group), htons(Port));
        address->SetAdapterAddress(inet_addr("127.0.0.1"));
        address->Release();
        graph_->AddFilter(receiver, L"MPEG-2 Multicast Receiver");
        graph_->AddFilter(demux, L"MPEG-2 Demultiplexer");
        graph_->AddFilter(decoder, nullptr);
        graph_->AddFilter(renderer, video ? L"Video Renderer" : L"Default DirectSound Device");
        graph_->Connect(Hold(FirstPin(receiver, PINDIR_OUTPUT)), Hold(FirstPin(demux, PINDIR_INPUT)));
        IMpeg2Demultiplexer* demultiplexer = nullptr;
        demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&demultiplexer));
        AM_MEDIA_TYPE type = video ? MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_VideoInfo)
                                   : MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio, FORMAT_WaveFormatEx);
        wchar_t name[] = L"Out";
        IPin* out = nullptr;
        demultiplexer->CreateOutputPin(&type, name, &out);
        demultiplexer->Release();
        if (Hold(out) == nullptr)
            return false;
        IMPEG2PIDMap* map = nullptr;
        out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
        map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
        map->Release();
        IPin* decoded = Hold(FirstPin(decoder, PINDIR_OUTPUT));
        if (graph_->Connect(out, Hold(FirstPin(decoder, PINDIR_INPUT))) != S_OK)
            return false;
        HRESULT hr = graph_->Connect(decoded, Hold(FirstPin(renderer, PINDIR_INPUT)));
        if (video)
            renderer->QueryInterface(IID_IGstPictureCounters, reinterpret_cast<void**>(&counters_));
        else
            renderer->QueryInterface(IID_IGstSoundCounters, reinterpret_cast<void**>(&sound_));
        return hr == S_OK && control_->Run() == S_OK;
    }

    // The renderer's counts; zero for a sound graph.
    PictureCounts Pictures() const
    {
        PictureCounts counts;
        if (counters_ != nullptr)
            counters_->GetPictureCounts(&counts);
        return counts;
    }

    // The sound renderer's counts; zero for a video graph.
    SoundCounts Sound() const
    {
        SoundCounts counts;
        if (sound_ != nullptr)
            sound_->GetSoundCounts(&counts);
        return counts;
    }

    ~Graph()
    {
        if (control_ != nullptr) {
            control_->Stop();
            control_->Release();
        }
        if (counters_ != nullptr)
            counters_->Release();
        if (sound_ != nullptr)
            sound_->Release();
        for (IUnknown* object : held_)
            object->Release();
        if (graph_ != nullptr)
            graph_->Release();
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
            held_.push_back(object);
        return object;
    }

    IGraphBuilder* graph_ = nullptr;
    IMediaControl* control_ = nullptr;
    IGstPictureCounters* counters_ = nullptr;
    IGstSoundCounters* sound_ = nullptr;
    std::vector<IUnknown*> held_;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

PictureCounts Difference(const PictureCounts& later, const PictureCounts& earlier)
{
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

void Pump(double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

struct Baseline {
    long kilobytes;
    long threads;
};

// Plays the graphs for `seconds` after a settling second; prints one line.
void Measure(const char* label, int videoGraphs, int audioGraphs, double seconds, const Baseline& baseline)
{
    std::vector<std::unique_ptr<Graph>> graphs;
    for (int i = 0; i < videoGraphs + audioGraphs; ++i) {
        const bool video = i < videoGraphs;
        const demo::DemoProgram& programme = demo::kPrograms[i % 3];
        auto graph = std::make_unique<Graph>();
        if (!graph->Build(video, video ? programme.videoPid : programme.audio[0].pid)) {
            std::printf("%-28s could not build graph %d\n", label, i + 1);
            return;
        }
        graphs.push_back(std::move(graph));
    }
    Pump(1.0);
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
    std::fflush(stdout);
}

// The peer: `count` GStreamer pipelines that receive and decode the same
// programmes, without painting.
void MeasurePeer(int count, double seconds)
{
    std::vector<GstElement*> pipelines;
    for (int i = 0; i < count; ++i) {
        const demo::DemoProgram& programme = demo::kPrograms[i % 3];
        const std::string description =
            std::string("udpsrc address=") + Group + " port=" + std::to_string(Port) +
            " multicast-iface=lo ! tsdemux program-number=" + std::to_string(programme.programNumber) +
            " ! queue ! mpegvideoparse ! avdec_mpeg2video ! fakesink sync=false";
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
        if (pipeline == nullptr) {
            std::printf("%d GStreamer decode pipelines: cannot be made (%s)\n", count,
                        error != nullptr ? error->message : "?");
            g_clear_error(&error);
            break;
        }
        g_clear_error(&error);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        pipelines.push_back(pipeline);
    }
    if (static_cast<int>(pipelines.size()) == count) {
        Pump(1.0);
        const double cpuStart = CpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        Pump(seconds);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        std::printf("%-28s %5.2f CPU s/s  (peer: %d x udpsrc ! tsdemux ! decode ! fakesink)\n",
                    (std::to_string(count) + " GStreamer decoders").c_str(), (CpuSeconds() - cpuStart) / wall, count);
        std::fflush(stdout);
    }
    for (GstElement* pipeline : pipelines) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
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
    Measure("1 video stream", 1, 0, seconds, baseline);
    Measure("1 audio stream", 0, 1, seconds, baseline);
    Measure("4 video streams", 4, 0, seconds, baseline);
    Measure("16 video streams", 16, 0, seconds, baseline);
    Measure("36 video streams", 36, 0, seconds, baseline);
    Measure("30 video + 6 audio streams", 30, 6, seconds, baseline);
    MeasurePeer(36, seconds);
    kill(sender, SIGTERM);
    waitpid(sender, nullptr, 0);
    std::string command = std::string("rm -rf '") + folder + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
