// CPU and memory of playing streams: N video graphs (receiver, demultiplexer,
// decoder, video renderer) and one audio graph on one group, with the sender
// playing the demo multiplex on loopback. Not a test: run it by hand in the
// test environment (private network namespace, X server, sound server):
//     scripts/test-env.sh build/bin/media_bench [seconds]
// Prints, per case, the CPU seconds used per second of play by this process
// (decoding, converting, painting; the sender not counted) and the growth of
// its resident memory over the empty process.
#include "platform/com/com.h"
#include "platform/dshow/base/media_filter.h"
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
        IBaseFilter* renderer = video ? nullptr : Create(CLSID_DSoundRender);
        if (receiver == nullptr || demux == nullptr || decoder == nullptr || (!video && renderer == nullptr))
            return false;
        IReceiverAddressConfig* address = nullptr;
        receiver->QueryInterface(IID_IReceiverAddressConfig, reinterpret_cast<void**>(&address));
        address->SetGroupAddress(inet_addr(Group), htons(Port));
        address->SetAdapterAddress(inet_addr("127.0.0.1"));
        address->Release();
        graph_->AddFilter(receiver, L"MPEG-2 Multicast Receiver");
        graph_->AddFilter(demux, L"MPEG-2 Demultiplexer");
        graph_->AddFilter(decoder, nullptr);
        if (renderer != nullptr)
            graph_->AddFilter(renderer, L"Default DirectSound Device");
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
        HRESULT hr = video ? graph_->Render(decoded) : graph_->Connect(decoded, Hold(FirstPin(renderer, PINDIR_INPUT)));
        return hr == S_OK && control_->Run() == S_OK;
    }

    ~Graph()
    {
        if (control_ != nullptr) {
            control_->Stop();
            control_->Release();
        }
        for (IUnknown* object : held_)
            object->Release();
        if (graph_ != nullptr)
            graph_->Release();
    }

private:
    IBaseFilter* Create(REFCLSID clsid)
    {
        IBaseFilter* filter = nullptr;
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        return Hold(filter);
    }
    template <typename T>
    T* Hold(T* object)
    {
        if (object != nullptr)
            held_.push_back(object);
        return object;
    }

    IGraphBuilder* graph_ = nullptr;
    IMediaControl* control_ = nullptr;
    std::vector<IUnknown*> held_;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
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

// Plays the graphs for `seconds` after a settling second; prints one line.
void Measure(const char* label, int videoGraphs, int audioGraphs, double seconds, long baseline)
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
    double cpuStart = CpuSeconds();
    auto wallStart = std::chrono::steady_clock::now();
    Pump(seconds);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    double cpu = (CpuSeconds() - cpuStart) / wall;
    long resident = ResidentKilobytes() - baseline;
    std::printf("%-28s %6.2f CPU s/s   %8.1f MB resident above the empty process\n", label, cpu, resident / 1024.0);
    std::fflush(stdout);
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
    const long baseline = ResidentKilobytes();
    std::printf("demo multiplex on %s:%u, %.0f s per case\n", Group, Port, seconds);
    Measure("1 video stream", 1, 0, seconds, baseline);
    Measure("1 audio stream", 0, 1, seconds, baseline);
    Measure("4 video streams", 4, 0, seconds, baseline);
    Measure("16 video streams", 16, 0, seconds, baseline);
    Measure("36 video streams", 36, 0, seconds, baseline);
    Measure("30 video + 6 audio streams", 30, 6, seconds, baseline);
    kill(sender, SIGTERM);
    waitpid(sender, nullptr, 0);
    std::string command = std::string("rm -rf '") + folder + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
