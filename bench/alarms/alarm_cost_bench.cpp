// What watching for alarms costs the player at 36 streams: 30 SD video and 6
// sound graphs of the demo multiplex through the program's own graph assembly,
// the video windows in the cells of the 36-cell grid, played in rounds alike
// but for the player's alarm watch (WatchStreamAlarms for every stream: the
// transport alarms from the receiver's counts, frozen, black, silence and
// overload from the renderers' readings, the border, the label, the log),
// the two kinds of round in random order, each measured whole. The renderers'
// own judging (the luma copy of each picture, the levels of each sound
// buffer) runs in both kinds; its cost per picture and per buffer is timed on
// its own below. Not a test: run it by hand in the test environment:
//     scripts/test-env.sh build/bin/alarm_cost_bench [rounds] [seconds]
#include "graph/decoders.h"
#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "bench/alarms/player_bench.h"
#include "playback/stream_alarms.h"
#include "playback/video_windows.h"
#include "platform/com/com.h"
#include "platform/dshow/looks_judge.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"
#include "state/network_settings.h"
#include "state/shell.h"
#include "tools/demo/demo_programs.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const Group = "239.79.2.1";
const unsigned GroupPort = 33034;
constexpr int VideoStreams = 30, SoundStreams = 6;
constexpr SHORT GridSide = 6;
constexpr int SettleMs = 2000;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Started {
    SHORT slot;
    PlayingStream stream;
};

// The 36 streams, playing, their windows in the grid's cells.
std::vector<Started> StartStreams()
{
    std::vector<const demo::DemoProgram*> television;
    std::vector<std::pair<const demo::DemoProgram*, const demo::DemoAudio*>> sounds;
    for (const demo::DemoProgram& program : demo::kPrograms) {
        if (program.videoPid != 0 && program.videoCoding == demo::Coding::Mpeg2Video)
            television.push_back(&program);
        for (int a = 0; a < program.audioCount; ++a)
            sounds.push_back({&program, &program.audio[a]});
    }
    std::vector<Started> started;
    for (int i = 0; i < VideoStreams + SoundStreams; ++i) {
        const bool video = i < VideoStreams;
        const demo::DemoProgram& programme =
            video ? *television[i % television.size()] : *sounds[i - VideoStreams].first;
        const demo::DemoAudio* sound = video ? nullptr : sounds[i - VideoStreams].second;
        const WORD pid = video ? programme.videoPid : sound->pid;
        const BYTE coding = demo::CodingStreamTypeOf(video ? programme.videoCoding : sound->coding);
        if (BuildStreamGraph(pid, video ? 0 : 1, coding) != S_OK)
            return {};
        const SHORT slot = LastAllocatedSlot;
        StreamSlotTable[slot]->Run();
        if (video)
            PlaceVideoWindow(slot, -1, programme.name);
        started.push_back({slot, {Group, static_cast<std::uint16_t>(GroupPort), programme.programNumber, pid, video}});
    }
    return started;
}

// One round of `seconds`: the CPU seconds per second of this process.
double Round(const std::vector<Started>& streams, bool watched, double seconds)
{
    for (const Started& s : streams)
        if (watched)
            WatchStreamAlarms(s.slot, s.stream);
        else
            UnwatchStreamAlarms(s.slot);
    PumpMessages(SettleMs);
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    PumpMessages(static_cast<int>(seconds * 1000));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (CpuSeconds() - cpu) / wall;
}

// The renderers' own judging, timed alone: ns per picture of a 36-cell window
// and per sound buffer of 24 ms.
void TimeJudging()
{
    const int width = 204, height = 153;
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    PictureJudge pictures;
    SoundJudge sound;
    std::vector<float> samples(2 * 1152);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.3 * std::sin(0.05 * i));
    constexpr int Times = 20000;
    std::vector<double> perPicture, perBuffer;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Times; ++i)
            pictures.Judge(LumaCopyOf(picture, 0, 0, width, height), LooksClock::now());
        perPicture.push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / Times);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < Times; ++i)
            sound.Judge(samples.data(), 1152, LooksClock::now());
        perBuffer.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                            Times);
    }
    cairo_surface_destroy(picture);
    std::printf("judging alone: %.0f ns per picture (%dx%d), %.0f ns per sound buffer (1152 frames); medians of 5\n",
                player_bench::Median(perPicture), width, height, player_bench::Median(perBuffer));
}

// One look of the watch at every stream, timed alone: µs, median of 5 runs of 200.
void TimeOneLook(const std::vector<Started>& streams)
{
    for (const Started& s : streams)
        WatchStreamAlarms(s.slot, s.stream);
    PumpMessages(SettleMs);
    constexpr int Looks = 200;
    std::vector<double> perLook;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Looks; ++i)
            JudgeStreamAlarms(AlarmClock::Now());
        perLook.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                          Looks);
    }
    std::printf("one look at the %zu streams: %.0f us (median of 5 runs of %d)\n", streams.size(),
                player_bench::Median(perLook), Looks);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const std::string folder = player_bench::SetUp("alarm-cost");
    if (folder.empty())
        return 1;
    const std::string port = std::to_string(GroupPort);
    pid_t sender = fork();
    if (sender == 0) {
        execl(QUOVANEL_SEND_PATH, "quovanel-send", QUOVANEL_DEMO_TS, Group, port.c_str(), "127.0.0.1",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    MulticastAddress = inet_addr(Group);
    AdapterAddress = inet_addr("127.0.0.1");
    Port = GroupPort;
    VideoDecoderChoice = 0;
    AudioDecoderChoice = 0;
    MainWindow = CreateStandInWindow("AlarmCostMain", DefWindowProcA);
    ClientRect = RECT{0, 0, 1280, 1024};
    ComputeVideoCells();
    ChooseVideoGrid(GridSide);

    TimeJudging();
    const std::vector<Started> streams = StartStreams();
    if (streams.empty()) {
        std::fprintf(stderr, "alarm_cost_bench: the streams could not start\n");
        return 1;
    }
    std::printf("%d video + %d sound streams of the demo multiplex, %d rounds of %.0f s each kind\n", VideoStreams,
                SoundStreams, rounds, seconds);
    TimeOneLook(streams);
    std::mt19937 random(std::random_device{}());
    std::vector<double> with, without;
    for (int r = 0; r < rounds; ++r) {
        const bool watchedFirst = random() % 2 == 0;
        for (bool watched : {watchedFirst, !watchedFirst}) {
            const double cpu = Round(streams, watched, seconds);
            (watched ? with : without).push_back(cpu);
            std::printf("round %d %-10s %.3f CPU s/s\n", r + 1, watched ? "alarms" : "no alarms", cpu);
            std::fflush(stdout);
        }
    }
    const double a = player_bench::Median(with), b = player_bench::Median(without);
    std::printf("median: alarms %.3f CPU s/s, no alarms %.3f CPU s/s, ratio %.3f (%+.1f %%)\n", a, b, a / b,
                100 * (a / b - 1));
    EndWatchingStreamAlarms();
    ReleaseAllSlots();
    kill(sender, SIGTERM);
    waitpid(sender, nullptr, 0);
    return player_bench::RemoveFolder(folder) ? 0 : 1;
}
