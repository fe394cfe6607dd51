// zap_bench [TRIALS]   (default 5)
// Zap time as a user feels it: from selecting a stream to its first picture drawn in its
// window, or to its first sound at the sound server, for each of the program's video and
// audio decoder choices (BuildStreamGraph + Run, as stream toggling does), compared in the
// same run, on the same group, with GStreamer's playbin (udp:// URI), with a hand-made
// udpsrc ! tsdemux pipeline, and with ffplay when it is installed. Prints a table of
// medians (and the range) in milliseconds. Run it in the test environment:
//   scripts/test-env.sh build/bin/zap_bench
#include "tests/robustness/harness.h"

#include "graph/decoders.h"
#include "graph/stream_graph_assembly.h"
#include "tools/demo/demo_programs.h"

#include <X11/Xlib.h>
#include <gst/gst.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace robustness;

namespace {

constexpr double kGiveUp = 10.0;     // seconds; a trial that shows nothing by then counts as failed
constexpr double kSoundLevel = 0.02;

const demo::DemoProgram& Programme()
{
    return demo::kPrograms[0];  // the first of the PAT: what playbin and ffplay pick by themselves
}

struct Row {
    explicit Row(std::string name) : what(std::move(name)) {}
    std::string what;
    std::vector<double> ms;  // one per successful trial
    int failed = 0;
};

void Print(const Row& row)
{
    if (row.ms.empty()) {
        std::printf("%-56s %8s  (%d of %d trials failed)\n", row.what.c_str(), "-", row.failed, row.failed);
        return;
    }
    std::vector<double> sorted = row.ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-56s %8.0f  %6.0f .. %-6.0f%s\n", row.what.c_str(), sorted[sorted.size() / 2], sorted.front(),
                sorted.back(), row.failed ? ("  (" + std::to_string(row.failed) + " failed)").c_str() : "");
    std::fflush(stdout);
}

// Pumps the user-interface thread until `seen` gives a time or the time is up: ms, or < 0.
double WaitFor(double start, const std::function<double()>& seen)
{
    double at = -1;
    while (Now() - start < kGiveUp && (at = seen()) < 0) {
        PumpOnce();
        usleep(2000);
    }
    return at < 0 ? -1 : (at - start) * 1000;
}

void Settle(double seconds)
{
    Observe(seconds, 100, [] {});
}

// --- the program's own graphs --------------------------------------------------------------

// ms to the first picture of any kind drawn in the window (the window is black before),
// and to the first with the programme's colour (a decoder may show grey before its first
// reference picture).
std::pair<double, double> ProgramVideoZap(PlayerGraphs& graphs, SHORT choice)
{
    VideoDecoderChoice = choice;
    const std::vector<HWND> before = RendererWindows();
    const double start = Now();
    const SHORT slot = graphs.Play(Programme().videoPid, VideoStreamKind);
    if (slot == 0)
        return {-1, -1};
    HWND window = NewRendererWindow(before);
    double any = -1;
    const double coloured = WaitFor(start, [&] {
        const Picture picture = LookAt(window);
        if (any < 0 && picture.shown && picture.colour != 0)
            any = (Now() - start) * 1000;
        return picture.shown && ColourNear(picture.colour, Programme().colour, 40) ? Now() : -1.0;
    });
    graphs.Release(slot);
    return {any, coloured};
}

double ProgramAudioZap(PlayerGraphs& graphs, SoundWatch& sound, SHORT choice)
{
    AudioDecoderChoice = choice;
    const double start = Now();
    const SHORT slot = graphs.Play(Programme().audio[0].pid, AudioStreamKind);
    if (slot == 0)
        return -1;
    const double ms = WaitFor(start, [&] { return FirstAfter(sound.LoudBlocks(kSoundLevel), start); });
    graphs.Release(slot);
    return ms;
}

// --- GStreamer pipelines ---------------------------------------------------------------------

struct FirstBuffers {
    std::atomic<double> video{-1}, audio{-1};
};

void OnHandoff(GstElement*, GstBuffer*, gpointer data)
{
    auto* seen = static_cast<std::atomic<double>*>(data);
    double none = -1;
    seen->compare_exchange_strong(none, Now());
}

GstElement* WatchedSink(const char* description, std::atomic<double>* seen)
{
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    g_clear_error(&error);
    if (bin == nullptr)
        return nullptr;
    GstElement* identity = gst_bin_get_by_name(GST_BIN(bin), "seen");
    g_signal_connect(identity, "handoff", G_CALLBACK(OnHandoff), seen);
    gst_object_unref(identity);
    return bin;
}

// One run of a pipeline: ms to the first picture and to the first sound at the sink,
// both as the buffers reach the sinks that draw and play them.
std::pair<double, double> PipelineZap(const std::string& description, bool playbin)
{
    FirstBuffers seen;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    g_clear_error(&error);
    if (pipeline == nullptr)
        return {-1, -1};
    if (playbin) {
        g_object_set(pipeline, "video-sink",
                     WatchedSink("identity name=seen signal-handoffs=true ! videoconvert ! ximagesink", &seen.video),
                     "audio-sink", WatchedSink("identity name=seen signal-handoffs=true ! pulsesink", &seen.audio),
                     nullptr);
    } else {
        for (auto [name, target] : {std::pair{"vseen", &seen.video}, std::pair{"aseen", &seen.audio}}) {
            GstElement* identity = gst_bin_get_by_name(GST_BIN(pipeline), name);
            g_signal_connect(identity, "handoff", G_CALLBACK(OnHandoff), target);
            gst_object_unref(identity);
        }
    }
    const double start = Now();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const double video = WaitFor(start, [&] { return seen.video.load(); });
    const double audio = WaitFor(start, [&] { return seen.audio.load(); });
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return {video, audio};
}

// --- ffplay ------------------------------------------------------------------------------------------

bool Installed(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A viewable top-level window whose name contains `part`.
bool WindowShown(Display* display, const std::string& part)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    for (unsigned i = 0; i < count && !shown; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            shown = std::string(name).find(part) != std::string::npos &&
                    XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable;
            XFree(name);
        }
    }
    if (children != nullptr)
        XFree(children);
    return shown;
}

// ffplay shows its window when it shows the first picture.
std::pair<double, double> FfplayZap(Display* display, SoundWatch& sound, const Group& group)
{
    const std::string url = "udp://" + group.address + ":" + std::to_string(group.port);
    const double start = Now();
    ChildProcess ffplay({"/bin/sh", "-c", "exec ffplay -hide_banner -loglevel quiet '" + url + "'"});
    const double video = WaitFor(start, [&] { return WindowShown(display, url) ? Now() : -1.0; });
    const double audio = WaitFor(start, [&] { return FirstAfter(sound.LoudBlocks(kSoundLevel), start); });
    return {video, audio};
}

}  // namespace

int main(int argc, char** argv)
{
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!InPrivateNetwork()) {
        std::fprintf(stderr, "zap_bench: run it under scripts/test-env.sh\n");
        return 2;
    }
    SoundWatch sound;
    const Group group = UniqueGroup(0);
    PlayerGraphs graphs(group);
    if (!sound.Ok() || !graphs.Ready()) {
        std::fprintf(stderr, "zap_bench: no sound server or the modules cannot be registered\n");
        return 1;
    }
    ChildProcess sender(SenderCommand(QUOVANEL_DEMO_TS, group));
    Settle(1.0);

    std::printf("zap time, ms: median  min .. max of %d trials; \"%s\" on %s:%u, demo multiplex\n", trials,
                Programme().name, group.address.c_str(), group.port);
    const char* videoNames[3] = {"Elecard", "InterVideo", "CyberLink"};
    const char* audioNames[3] = {"Moonlight", "InterVideo", "CyberLink"};
    for (SHORT choice = 0; choice < 3; ++choice) {
        const std::string name = std::string("player, video decoder ") + std::to_string(choice) + " (" +
                                 videoNames[choice] + ")";
        Row any{name + ", first picture"}, coloured{name + ", programme's colour"};
        for (int t = 0; t < trials; ++t) {
            const auto [a, c] = ProgramVideoZap(graphs, choice);
            a < 0 ? ++any.failed : (any.ms.push_back(a), 0);
            c < 0 ? ++coloured.failed : (coloured.ms.push_back(c), 0);
            Settle(0.3);
        }
        Print(any);
        Print(coloured);
    }
    for (SHORT choice = 0; choice < 3; ++choice) {
        Row row{std::string("player, audio decoder ") + std::to_string(choice) + " (" + audioNames[choice] +
                ")"};
        for (int t = 0; t < trials; ++t) {
            const double ms = ProgramAudioZap(graphs, sound, choice);
            ms < 0 ? ++row.failed : (row.ms.push_back(ms), 0);
            Settle(1.0);
        }
        Print(row);
    }
    const std::string uri = "udp://" + group.address + ":" + std::to_string(group.port);
    const std::string demux = "udpsrc address=" + group.address + " port=" + std::to_string(group.port) +
                              " multicast-iface=lo ! tsdemux name=d program-number=" +
                              std::to_string(Programme().programNumber) +
                              " d. ! queue ! mpegvideoparse ! avdec_mpeg2video ! identity name=vseen "
                              "signal-handoffs=true ! videoconvert ! ximagesink "
                              "d. ! queue ! mpegaudioparse ! avdec_mp2float ! identity name=aseen "
                              "signal-handoffs=true ! audioconvert ! pulsesink";
    for (bool playbin : {true, false}) {
        Row video{playbin ? "GStreamer playbin, first picture at its sink" : "udpsrc ! tsdemux, first picture at its sink"};
        Row audio{playbin ? "GStreamer playbin, first sound at its sink" : "udpsrc ! tsdemux, first sound at its sink"};
        for (int t = 0; t < trials; ++t) {
            const auto [v, a] = PipelineZap(playbin ? "playbin uri=" + uri : demux, playbin);
            v < 0 ? ++video.failed : (video.ms.push_back(v), 0);
            a < 0 ? ++audio.failed : (audio.ms.push_back(a), 0);
            Settle(1.0);
        }
        Print(video);
        Print(audio);
    }
    if (Installed("ffplay")) {
        Display* display = XOpenDisplay(nullptr);
        Row video{"ffplay, window shown with its first picture"}, audio{"ffplay, first sound at the sink"};
        for (int t = 0; t < trials && display != nullptr; ++t) {
            const auto [v, a] = FfplayZap(display, sound, group);
            v < 0 ? ++video.failed : (video.ms.push_back(v), 0);
            a < 0 ? ++audio.failed : (audio.ms.push_back(a), 0);
            Settle(1.0);
        }
        Print(video);
        Print(audio);
        if (display != nullptr)
            XCloseDisplay(display);
    } else {
        std::printf("ffplay is not installed: no figures for it\n");
    }
    return 0;
}
