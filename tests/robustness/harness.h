// What the robustness tests and the zap and soak benchmarks share: the sender, the lossy
// relay and other helpers as child processes, the program's own stream graphs built and
// run in this process (BuildStreamGraph + Run, as stream toggling does), and watchers that
// see what a user sees: pictures in the renderer windows and sound at a null sink of the
// process's own.
#pragma once

#include "platform/win32/types.h"
#include "tests/platform/dshow/null_sink_monitor.h"
#include "tests/support/private_network.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace robustness {

// True inside the private network of scripts/test-env.sh.
using ::InPrivateNetwork;

// A multicast group and port of this process's own (parallel runs stay apart); n picks
// one of several. The e2e test's 235.10.10.10:33033 is never among them.
struct Group {
    std::string address;
    unsigned port;
};
Group UniqueGroup(unsigned n);

// A child process (argv[0] is the path); terminated and reaped by the destructor.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool Running();
    void Stop();

private:
    pid_t pid_ = -1;
};

// quovanel-send playing a file to a group, looping.
std::vector<std::string> SenderCommand(const std::string& file, const Group& to);
// quovanel-relay from one group to another with the given fault options.
std::vector<std::string> RelayCommand(const Group& from, const Group& to, const std::vector<std::string>& faults);

// The program's stream graphs over the real carried modules and the decoder module,
// registered in a class registry of a temporary folder; message boxes recorded, the
// NetworkSettings pointing at the group.
class PlayerGraphs {
public:
    explicit PlayerGraphs(const Group& group);
    ~PlayerGraphs();
    bool Ready() const { return ready_; }
    // Builds and runs a video (kind 0) or audio (kind 1) graph for the PID, of the coding
    // a stream_type names (0: MPEG video or audio): the slot, or 0.
    SHORT Play(LONG pid, SHORT kind, BYTE coding = 0);
    void Release(SHORT slot);
    // Texts of the message boxes shown so far.
    std::vector<std::string> Messages() const;

private:
    bool ready_ = false;
    std::string folder_, previousFolder_;
    struct Recorder;
    Recorder* recorder_ = nullptr;
};

// The newest "ActiveMovie Window" that is not one of `known`, or null.
HWND NewRendererWindow(const std::vector<HWND>& known);
std::vector<HWND> RendererWindows();

// What a renderer window shows, drawn the way GTK puts it on the screen: a signature of
// the band of the demo's moving mark (it changes with every new picture) and the colour
// below it (the programme's colour). Empty when the window is not mapped.
struct Picture {
    bool shown = false;
    uint64_t markSignature = 0;
    unsigned colour = 0;  // 0xRRGGBB at the centre, below the mark
};
Picture LookAt(HWND window);
bool ColourNear(unsigned actual, unsigned expected, int tolerance);

// A null sink of the sound server made for this process (PULSE_SINK points the
// renderers at it before any is made) and a running level meter on its monitor.
class SoundWatch {
public:
    SoundWatch();
    bool Ok() const { return monitor_.Running(); }
    // Seconds (steady clock) at which 20 ms blocks louder than `level` ended (the last
    // few minutes).
    std::vector<double> LoudBlocks(double level) const;
    // The left channel of the last `seconds` that reached the monitor (a few at most).
    std::vector<float> Recent(double seconds) const;
    // The frames that have reached the monitor so far, and `count` of them from the
    // frame `first` on (those of the last few seconds that are there).
    std::uint64_t Frames() const;
    std::vector<float> Span(std::uint64_t first, std::size_t count) const;
    // The sink inputs the sound server has on the sink, by pactl.
    int SinkInputs() const;
    // Their names (media.name).
    std::vector<std::string> StreamNames() const;

private:
    static int OnSample(void* sink, void* self);
    mutable std::mutex mutex_;
    std::vector<std::pair<double, double>> blocks_;  // end time, RMS of the left channel
    std::vector<float> partial_;
    std::deque<float> recent_;  // left channel, 48 kHz
    std::uint64_t frames_ = 0;  // since the start, the last of them at the end of recent_
    NullSinkMonitor monitor_;   // last: made after the values its calls use, gone before them
};

// The amplitude of one frequency in 48 kHz samples (a pure tone of amplitude A gives A).
double ToneAmplitude(const std::vector<float>& samples, double hz);

double Now();  // steady clock, seconds

// Runs the user-interface thread's main context for the time, calling `sample` every
// `periodMs`.
template <typename F> void Observe(double seconds, int periodMs, F sample);
void PumpOnce();

// The longest stretch of [from, to] without an activity time (from the start to the
// first and from the last to the end included).
double LongestGap(const std::vector<double>& times, double from, double to);
// The first time at or after `from`, or a negative value.
double FirstAfter(const std::vector<double>& times, double from);

// Resident memory of this process, kB.
long ResidentKilobytes();
// Threads of this process.
int ThreadCount();

template <typename F> void Observe(double seconds, int periodMs, F sample)
{
    const double end = Now() + seconds;
    double next = Now();
    while (Now() < end) {
        PumpOnce();
        if (Now() >= next) {
            sample();
            next += periodMs / 1000.0;
        }
        struct timespec pause {
            0, 5 * 1000 * 1000
        };
        nanosleep(&pause, nullptr);
    }
}

}  // namespace robustness
