// sound_bench [SECONDS]   (default 20)
// Mixes of sounds as a user plays them: the program's own graphs (BuildStreamGraph +
// Run, as stream toggling does) on the sound mix multiplex (tests/robustness/sound_mix.h:
// 18 programmes, two tones each), started one after another, then played for SECONDS.
// For each mix, 6, 16, 24 and 36 sounds, and 12 pictures with 24 sounds: the share of
// half-second windows in which each tone was heard at the sink (the median sound's and
// the worst sound's), the CPU seconds per second of the player's process and of the
// sound server, the longest stop of a stream, and what the last stop left behind (sink
// inputs, threads beyond those before the mix). Run it in the test environment:
//   scripts/test-env.sh build/bin/sound_bench
#include "tests/robustness/harness.h"
#include "tests/robustness/sound_mix.h"

#include "graph/stream_graph_assembly.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace robustness;
using namespace sound_mix;

namespace {

constexpr double kWindowSeconds = 0.5;
constexpr double kHeard = 0.6;  // of a tone's amplitude
constexpr double kSettleSeconds = 3.0;

double CpuSeconds(const std::string& statPath)
{
    std::ifstream stat(statPath);
    std::string field;
    double ticks = 0;
    // utime and stime are fields 14 and 15 of /proc/PID/stat.
    for (int i = 1; i <= 15 && stat >> field; ++i)
        if (i >= 14)
            ticks += std::atof(field.c_str());
    return stat ? ticks / static_cast<double>(sysconf(_SC_CLK_TCK)) : -1;
}

// The sound server's /proc stat file, from the pid file in its runtime folder.
std::string ServerStat()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::ifstream pid(std::string(runtime != nullptr ? runtime : "") + "/pulse/pid");
    std::string number;
    return pid >> number ? "/proc/" + number + "/stat" : "";
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void MeasureMix(const char* label, int pictures, int sounds, double seconds, SoundWatch& watch, PlayerGraphs& graphs)
{
    const int threadsBefore = ThreadCount();
    std::vector<SHORT> slots;
    std::vector<int> tones;
    for (int p = 0; p < pictures; ++p)
        slots.push_back(graphs.Play(VideoPid(p), VideoStreamKind));
    for (int i = 0; i < sounds; ++i) {
        const int programme = i / kSoundsPerProgramme, sound = i % kSoundsPerProgramme;
        slots.push_back(graphs.Play(SoundPid(programme, sound), AudioStreamKind));
        tones.push_back(ToneHz(programme, sound));
    }
    Observe(kSettleSeconds, 50, [] {});

    const std::string serverStat = ServerStat();
    const double playerStart = CpuSeconds("/proc/self/stat"), serverStart = CpuSeconds(serverStat);
    const double start = Now();
    std::vector<int> heard(tones.size(), 0);
    int windows = 0;
    while (Now() - start < seconds) {
        Observe(kWindowSeconds, 50, [] {});
        const std::vector<float> window = watch.Recent(kWindowSeconds);
        for (size_t t = 0; t < tones.size(); ++t)
            heard[t] += ToneAmplitude(window, tones[t]) >= kHeard * kToneAmplitude;
        ++windows;
    }
    const double wall = Now() - start;
    const double player = (CpuSeconds("/proc/self/stat") - playerStart) / wall;
    const double server = serverStat.empty() ? -1 : (CpuSeconds(serverStat) - serverStart) / wall;
    const int inputs = watch.SinkInputs();

    double longestStop = 0;
    for (SHORT slot : slots) {
        const double before = Now();
        graphs.Release(slot);
        longestStop = std::max(longestStop, Now() - before);
    }
    Observe(2.0, 50, [] {});
    std::vector<double> shares;
    for (int count : heard)
        shares.push_back(100.0 * count / std::max(windows, 1));
    std::printf("%-24s heard %5.1f %% (median) %5.1f %% (worst)  CPU %4.2f s/s, server %4.2f s/s  %2d sink inputs"
                "  longest stop %5.3f s  left: %d sink inputs, %+d threads\n",
                label, Median(shares), shares.empty() ? 0 : *std::min_element(shares.begin(), shares.end()), player,
                server, inputs, longestStop, watch.SinkInputs(), ThreadCount() - threadsBefore);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    if (!InPrivateNetwork()) {
        std::fprintf(stderr, "sound_bench: run it under scripts/test-env.sh (private network namespace)\n");
        return 1;
    }
    SoundWatch watch;
    const Group group = UniqueGroup(0);
    PlayerGraphs graphs(group);
    if (!watch.Ok() || !graphs.Ready()) {
        std::fprintf(stderr, "sound_bench: no sound server or the modules cannot be registered\n");
        return 1;
    }
    ChildProcess sender(SenderCommand(std::string(QUOVANEL_SOUND_MIX_STREAMS) + "/sound_mix.ts", group));
    for (const double end = Now() + 20; Now() < end && watch.Recent(kWindowSeconds).empty();)
        Observe(0.1, 50, [] {});
    std::printf("sound mix multiplex on %s:%u, %.0f s per mix, windows of %.1f s\n", group.address.c_str(), group.port,
                seconds, kWindowSeconds);
    const struct {
        const char* label;
        int pictures, sounds;
    } mixes[] = {{"6 sounds", 0, 6},
                 {"16 sounds", 0, 16},
                 {"24 sounds", 0, 24},
                 {"36 sounds", 0, kSounds},
                 {"12 pictures + 24 sounds", 12, 24}};
    for (const auto& mix : mixes)
        MeasureMix(mix.label, mix.pictures, mix.sounds, seconds, watch, graphs);
    return 0;
}
