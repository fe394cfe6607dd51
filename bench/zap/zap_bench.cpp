// zap_bench [TRIALS [cold]]   (default 20; "cold": only the cold group's rows)
// Zap time as a user feels it: from selecting a stream to its first picture on the
// screen in its window (the pixels the X server has), or to its first sound at the sound
// server, for each of the program's video and audio decoder choices (BuildStreamGraph +
// Run, as stream toggling does), compared in the same run, on the same group, with a
// fresh GStreamer pipeline per trial (playbin with a udp:// URI, a hand-made udpsrc !
// tsdemux pipeline) and with ffplay when it is installed. Each trial starts at a random
// moment (uniform over a second and a half, the seed printed), so that the wait for the
// next random-access point is drawn as a user's click draws it. Two multiplexes: the demo
// (a GOP of 480 ms; its MPEG-2, its H.264 + AAC and its HEVC + E-AC-3 programmes) and one
// made by ffmpeg at build time with a GOP of one second. Before the trials the group is
// joined once by an information graph, as the program's scan does on connecting. Prints
// the median, the 90th percentile and the range in milliseconds. Then a click on a cold
// group (no socket of the program joined there: the 30 s linger has ended), against the
// same group kept joined by the program while the tree shows it (KeepGroupsJoined, 35 s
// after the last stream there stopped), and against VLC and mpv opening the same URL
// (scripts/install-deps.sh --bench installs them): click to the programme's colour on the
// screen. Run it in the test environment:
//   scripts/test-env.sh build/bin/zap_bench
#include "tests/robustness/harness.h"

#include "graph/decoders.h"
#include "platform/win32/window_internal.h"
#include "graph/stream_graph_assembly.h"
#include "playback/standby_groups.h"
#include "settings/settings.h"
#include "tools/demo/demo_programs.h"

#include <X11/Xlib.h>
#include <gst/gst.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace robustness;

namespace {

constexpr double kGiveUp = 10.0;  // seconds; a trial that shows nothing by then counts as failed
constexpr double kSoundLevel = 0.02;

constexpr double kLongestDelay = 1.5;  // seconds; the random wait before a trial
constexpr double kPastLinger = 35.0;   // seconds: the receiver's 30 s linger in a group, and more

// What a trial plays: a programme of a multiplex, on the group the multiplex is sent to.
struct Target {
    std::string label;
    Group group;
    unsigned programNumber;
    LONG videoPid;
    LONG audioPid;
    unsigned colour;  // 0xRRGGBB of the picture
    // The codings as stream toggling passes them (0: MPEG video and audio), and the
    // parser and decoder of each in the peer's tsdemux pipeline.
    BYTE videoCoding = 0, audioCoding = 0;
    std::string videoChain = "mpegvideoparse ! avdec_mpeg2video", audioChain = "mpegaudioparse ! avdec_mp2float";
    bool firstOfPat = true;  // playbin plays the first programme of the PAT, and only that one
};

// The element names of a pipeline fragment "a ! b ! c".
std::vector<std::string> ChainElements(const std::string& chain)
{
    std::vector<std::string> names;
    for (std::size_t at = 0; at < chain.size();) {
        const std::size_t end = std::min(chain.find(" ! ", at), chain.size());
        names.push_back(chain.substr(at, end - at));
        at = end + 3;
    }
    return names;
}

std::mt19937& Random()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

struct Row {
    explicit Row(std::string name)
        : what(std::move(name))
    { }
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
    // The 90th percentile: the smallest value at or above 90 % of the trials.
    const std::size_t p90 = std::min(sorted.size() - 1, (sorted.size() * 9 + 9) / 10 - 1);
    std::printf("%-60s %6.0f %6.0f  %5.0f .. %-5.0f (%zu)%s\n", row.what.c_str(), sorted[sorted.size() / 2],
                sorted[p90], sorted.front(), sorted.back(), sorted.size(),
                row.failed ? ("  (" + std::to_string(row.failed) + " failed)").c_str() : "");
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
    Observe(seconds, 20, [] {});
}

// The random moment of the next click.
void WaitRandomly()
{
    Settle(std::uniform_real_distribution<double>(0.0, kLongestDelay)(Random()));
}

// Every element a pipeline description names is installed (a missing one is
// reported instead of failing the pipeline at run time).
bool ElementsInstalled(const std::vector<std::string>& names, std::string* missing)
{
    for (const std::string& name : names) {
        GstElementFactory* factory = gst_element_factory_find(name.c_str());
        if (factory == nullptr) {
            *missing = name;
            return false;
        }
        gst_object_unref(factory);
    }
    return true;
}

// --- the program's own graphs --------------------------------------------------------------

// The colour in the middle of the window, below the demo's mark, as the X server shows
// it: what a user sees (0 while the window is black or not mapped).
unsigned ScreenColour(HWND window)
{
    if (window == nullptr || window->widget == nullptr || !gtk_widget_get_mapped(window->widget))
        return 0;
    GdkWindow* shown = gtk_widget_get_window(window->widget);
    GdkPixbuf* pixel =
        gdk_pixbuf_get_from_window(shown, gdk_window_get_width(shown) / 2, gdk_window_get_height(shown) * 3 / 5, 1, 1);
    if (pixel == nullptr)
        return 0;
    const guchar* rgb = gdk_pixbuf_read_pixels(pixel);
    const unsigned colour = static_cast<unsigned>(rgb[0]) << 16 | static_cast<unsigned>(rgb[1]) << 8 | rgb[2];
    g_object_unref(pixel);
    return colour;
}

// ms to the first picture of any kind on the screen in the window (the window is black
// before), and to the first with the programme's colour (a decoder may show grey before
// its first reference picture).
std::pair<double, double> ProgramVideoZap(PlayerGraphs& graphs, const Target& target, SHORT choice)
{
    VideoDecoderChoice = choice;
    const std::vector<HWND> before = RendererWindows();
    const double start = Now();
    const SHORT slot = graphs.Play(target.videoPid, VideoStreamKind, target.videoCoding);
    if (slot == 0)
        return {-1, -1};
    HWND window = NewRendererWindow(before);
    double any = -1;
    const double coloured = WaitFor(start, [&] {
        const unsigned colour = ScreenColour(window);
        if (any < 0 && colour != 0)
            any = (Now() - start) * 1000;
        return ColourNear(colour, target.colour, 40) ? Now() : -1.0;
    });
    graphs.Release(slot);
    return {any, coloured};
}

double ProgramAudioZap(PlayerGraphs& graphs, SoundWatch& sound, const Target& target, SHORT choice)
{
    AudioDecoderChoice = choice;
    const double start = Now();
    const SHORT slot = graphs.Play(target.audioPid, AudioStreamKind, target.audioCoding);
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
        GstElement* video =
            WatchedSink("identity name=seen signal-handoffs=true ! videoconvert ! ximagesink", &seen.video);
        GstElement* audio = WatchedSink("identity name=seen signal-handoffs=true ! pulsesink", &seen.audio);
        if (video == nullptr || audio == nullptr) {
            for (GstElement* made : {video, audio, pipeline})
                if (made != nullptr)
                    gst_object_unref(made);
            return {-1, -1};
        }
        g_object_set(pipeline, "video-sink", video, "audio-sink", audio, nullptr);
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

// --- a cold group, a group kept joined, VLC and mpv -------------------------------------

// Closes every socket of the program's receiver that no graph uses, the target's among
// them: a subscription to another group does so at once, as a user's zap elsewhere does.
void LeaveIdleGroups()
{
    StreamGraph other;
    GroupOrigin elsewhere;
    inet_pton(AF_INET, UniqueGroup(15).address.c_str(), elsewhere.address.group);
    elsewhere.address.port = static_cast<WORD>(UniqueGroup(15).port);
    elsewhere.adapter = inet_addr("127.0.0.1");
    if (BuildReceiverGraph(&other, elsewhere) == S_OK) {
        other.Run();
        other.Stop();
    }
}

GroupOrigin OriginOf(const Group& group)
{
    GroupOrigin origin;
    inet_pton(AF_INET, group.address.c_str(), origin.address.group);
    origin.address.port = static_cast<WORD>(group.port);
    origin.adapter = inet_addr("127.0.0.1");
    return origin;
}

// Click to the programme's colour in the player's window, the group's socket left by
// LeaveIdleGroups unless something keeps it joined.
void ColdAndKeptRows(PlayerGraphs& graphs, const Target& target, int trials)
{
    MulticastAddress = inet_addr(target.group.address.c_str());
    Port = target.group.port;
    VideoDecoderChoice = 0;
    for (bool kept : {false, true}) {
        if (kept) {
            KeepGroupsJoined({OriginOf(target.group)});
            Settle(kPastLinger);
        }
        Row row{target.label + (kept ? ": player, group kept joined, 35 s after" : ": player, cold group") +
                ", picture's colour"};
        for (int t = 0; t < trials; ++t) {
            LeaveIdleGroups();
            WaitRandomly();
            const auto [any, coloured] = ProgramVideoZap(graphs, target, 0);
            coloured < 0 ? ++row.failed : (row.ms.push_back(coloured), 0);
        }
        Print(row);
    }
    KeepGroupsJoined({});
}

// The colour in the middle of the newest viewable top-level window whose name holds
// `part`, as the X server shows it; 0 while there is none.
unsigned WindowColour(Display* display, const std::string& part)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0, colour = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = count; i-- > 0 && colour == 0;) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (!XFetchName(display, children[i], &name) || name == nullptr)
            continue;
        const bool named = std::string(name).find(part) != std::string::npos;
        XFree(name);
        if (!named || !XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        XImage* pixel =
            XGetImage(display, children[i], attributes.width / 2, attributes.height * 3 / 5, 1, 1, AllPlanes, ZPixmap);
        if (pixel != nullptr) {
            colour = static_cast<unsigned>(XGetPixel(pixel, 0, 0) & 0xFFFFFF);
            XDestroyImage(pixel);
        }
    }
    if (children != nullptr)
        XFree(children);
    return colour;
}

// Another player started on the group's URL (its window named `windowName`): click
// to the programme's colour on the screen.
void PeerRows(const Target& target, const char* label, const char* program, const std::string& command,
              const char* windowName, int trials)
{
    if (!Installed(program)) {
        std::printf("%s is not installed (scripts/install-deps.sh --bench): no figures for it\n", program);
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    Row row{target.label + ": " + label + ", picture's colour"};
    for (int t = 0; t < trials && display != nullptr; ++t) {
        WaitRandomly();
        const double start = Now();
        ChildProcess peer({"/bin/sh", "-c", "exec " + command});
        const double ms = WaitFor(
            start, [&] { return ColourNear(WindowColour(display, windowName), target.colour, 45) ? Now() : -1; });
        ms < 0 ? ++row.failed : (row.ms.push_back(ms), 0);
    }
    Print(row);
    if (display != nullptr)
        XCloseDisplay(display);
}

void ColdRows(PlayerGraphs& graphs, const Target& target, int trials)
{
    ColdAndKeptRows(graphs, target, trials);
    const std::string url = "udp://@" + target.group.address + ":" + std::to_string(target.group.port);
    // VLC refuses to run as root: as root it runs as nobody.
    const std::string asUser = getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp " : "";
    PeerRows(target, "VLC", "cvlc",
             asUser + "cvlc --quiet --no-audio --no-video-title-show --no-embedded-video --miface=lo '" + url + "'",
             "VLC media player", trials);
    PeerRows(target, "mpv", "mpv", "mpv --no-config --really-quiet --no-audio --title=mpv-zap '" + url + "'", "mpv-zap",
             trials);
}

// The player's trials on one target: every decoder choice, or the first alone.
void PlayerRows(PlayerGraphs& graphs, SoundWatch& sound, const Target& target, int trials, bool everyChoice)
{
    MulticastAddress = inet_addr(target.group.address.c_str());
    Port = target.group.port;
    // The program's scan on connecting joins the group; its socket stays for the streams.
    graphs.Release(graphs.Play(0, InformationStreamKind));
    Settle(1.0);
    const char* videoNames[3] = {"Elecard", "InterVideo", "CyberLink"};
    const char* audioNames[3] = {"Moonlight", "InterVideo", "CyberLink"};
    for (SHORT choice = 0; choice < (everyChoice ? 3 : 1); ++choice) {
        const std::string name =
            target.label + ": player, video decoder " + std::to_string(choice) + " (" + videoNames[choice] + ")";
        Row any{name + ", first picture"}, coloured{name + ", picture's colour"};
        for (int t = 0; t < trials; ++t) {
            WaitRandomly();
            const auto [a, c] = ProgramVideoZap(graphs, target, choice);
            a < 0 ? ++any.failed : (any.ms.push_back(a), 0);
            c < 0 ? ++coloured.failed : (coloured.ms.push_back(c), 0);
        }
        Print(any);
        Print(coloured);
    }
    for (SHORT choice = 0; choice < (everyChoice ? 3 : 1); ++choice) {
        Row row{target.label + ": player, audio decoder " + std::to_string(choice) + " (" + audioNames[choice] + ")"};
        for (int t = 0; t < trials; ++t) {
            WaitRandomly();
            const double ms = ProgramAudioZap(graphs, sound, target, choice);
            ms < 0 ? ++row.failed : (row.ms.push_back(ms), 0);
            Settle(0.3);  // the sound of the last trial ends before the next starts
        }
        Print(row);
    }
}

// A fresh GStreamer pipeline per trial: playbin, and udpsrc ! tsdemux.
void PipelineRows(const Target& target, int trials)
{
    const std::string uri = "udp://" + target.group.address + ":" + std::to_string(target.group.port);
    const std::string demux =
        "udpsrc address=" + target.group.address + " port=" + std::to_string(target.group.port) +
        " multicast-iface=lo ! tsdemux name=d program-number=" + std::to_string(target.programNumber) +
        " d. ! queue ! " + target.videoChain +
        " ! identity name=vseen "
        "signal-handoffs=true ! videoconvert ! ximagesink "
        "d. ! queue ! " +
        target.audioChain +
        " ! identity name=aseen "
        "signal-handoffs=true ! audioconvert ! pulsesink";
    const std::vector<std::string> playbinElements = {"playbin",      "udpsrc",     "identity",
                                                      "videoconvert", "ximagesink", "pulsesink"};
    std::vector<std::string> demuxElements = {"udpsrc",       "tsdemux",    "queue",        "identity",
                                              "videoconvert", "ximagesink", "audioconvert", "pulsesink"};
    for (const std::string& chain : {target.videoChain, target.audioChain})
        for (const std::string& element : ChainElements(chain))
            demuxElements.push_back(element);
    for (bool playbin : {true, false}) {
        if (playbin && !target.firstOfPat)
            continue;
        const std::string name = target.label + (playbin ? ": GStreamer playbin" : ": udpsrc ! tsdemux");
        std::string missing;
        if (!ElementsInstalled(playbin ? playbinElements : demuxElements, &missing)) {
            std::printf("%-60s no figures: the GStreamer element %s is not installed\n", name.c_str(), missing.c_str());
            continue;
        }
        Row video{name + ", first picture at its sink"}, audio{name + ", first sound at its sink"};
        for (int t = 0; t < trials; ++t) {
            WaitRandomly();
            const auto [v, a] = PipelineZap(playbin ? "playbin uri=" + uri : demux, playbin);
            v < 0 ? ++video.failed : (video.ms.push_back(v), 0);
            a < 0 ? ++audio.failed : (audio.ms.push_back(a), 0);
        }
        Print(video);
        Print(audio);
    }
}

// ffplay probes the stream for seconds whatever the moment: a few trials tell it.
void FfplayRows(SoundWatch& sound, const Target& target, int trials)
{
    if (!Installed("ffplay")) {
        std::printf("ffplay is not installed: no figures for it\n");
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    Row video{target.label + ": ffplay, window shown with its first picture"},
        audio{target.label + ": ffplay, first sound at the sink"};
    for (int t = 0; t < trials && display != nullptr; ++t) {
        WaitRandomly();
        const auto [v, a] = FfplayZap(display, sound, target.group);
        v < 0 ? ++video.failed : (video.ms.push_back(v), 0);
        a < 0 ? ++audio.failed : (audio.ms.push_back(a), 0);
    }
    Print(video);
    Print(audio);
    if (display != nullptr)
        XCloseDisplay(display);
}

}  // namespace

int main(int argc, char** argv)
{
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (!InPrivateNetwork()) {
        std::fprintf(stderr, "zap_bench: run it under scripts/test-env.sh\n");
        return 2;
    }
    const unsigned seed = std::random_device{}();
    Random().seed(seed);
    SoundWatch sound;
    const demo::DemoProgram& first = demo::kPrograms[0];  // the first of the PAT: what playbin and ffplay pick
    const Target demoTarget{"demo (GOP 480 ms)", UniqueGroup(0),     first.programNumber,
                            first.videoPid,      first.audio[0].pid, first.colour};
    const Target longGop{"GOP 1 s", UniqueGroup(1), ZapGopProgramNumber, ZapGopVideoPid, ZapGopAudioPid, ZapGopColour};
    // The demo's programmes of today's codings, on the demo's group.
    const demo::DemoProgram& hd = demo::kPrograms[7];
    const demo::DemoProgram& hevc = demo::kPrograms[8];
    const Target hdTarget{"demo H.264 + AAC",
                          demoTarget.group,
                          hd.programNumber,
                          hd.videoPid,
                          hd.audio[0].pid,
                          hd.colour,
                          demo::CodingStreamTypeOf(hd.videoCoding),
                          demo::CodingStreamTypeOf(hd.audio[0].coding),
                          "h264parse ! avdec_h264",
                          "aacparse ! avdec_aac",
                          false};
    const Target hevcTarget{"demo HEVC + E-AC-3",
                            demoTarget.group,
                            hevc.programNumber,
                            hevc.videoPid,
                            hevc.audio[0].pid,
                            hevc.colour,
                            demo::CodingStreamTypeOf(hevc.videoCoding),
                            demo::CodingStreamTypeOf(hevc.audio[0].coding),
                            "h265parse ! avdec_h265",
                            "ac3parse ! avdec_eac3",
                            false};
    PlayerGraphs graphs(demoTarget.group);
    if (!sound.Ok() || !graphs.Ready()) {
        std::fprintf(stderr, "zap_bench: no sound server or the modules cannot be registered\n");
        return 1;
    }
    ChildProcess demoSender(SenderCommand(QUOVANEL_DEMO_TS, demoTarget.group));
    ChildProcess longGopSender(SenderCommand(QUOVANEL_ZAP_GOP_TS, longGop.group));
    Settle(1.0);

    std::printf("zap time, ms, %d trials at random moments (seed %u): median, 90th percentile, min .. max (trials)\n",
                trials, seed);
    std::printf("\"%s\" of the demo on %s:%u; the 1 s GOP multiplex on %s:%u\n", first.name,
                demoTarget.group.address.c_str(), demoTarget.group.port, longGop.group.address.c_str(),
                longGop.group.port);
    if (argc > 2 && std::string(argv[2]) == "cold") {
        ColdRows(graphs, demoTarget, trials);
        return 0;
    }
    PlayerRows(graphs, sound, demoTarget, trials, true);
    PipelineRows(demoTarget, trials);
    PlayerRows(graphs, sound, hdTarget, trials, false);
    PipelineRows(hdTarget, trials);
    PlayerRows(graphs, sound, hevcTarget, trials, false);
    PipelineRows(hevcTarget, trials);
    PlayerRows(graphs, sound, longGop, trials, false);
    PipelineRows(longGop, trials);
    FfplayRows(sound, demoTarget, std::min(trials, 5));
    ColdRows(graphs, demoTarget, trials);
    return 0;
}
