// How long the player's picture and sound alarms take to start after their
// fault comes at the sender, and to end after it is gone, against their
// thresholds: four streams made by ffmpeg, each moving and sounding for 3 s,
// then frozen, black, silent or at full scale for 14 s, sent by quovanel-send
// on four groups of loopback and played through the program's own graph
// assembly with the alarm watch on. Each round starts the four senders at a
// moment drawn at random (so the watch's period of 100 ms falls anywhere) and
// stops them when the fault has gone and `clear` has passed (a first round,
// not counted, lets the graphs meet their first data); the delay is the
// time of the alarm's line in the log less the moment its fault came (the
// sender's start + 3 s) or went (+ 17 s, when the file starts over). The path
// from the sender to the screen (receiving, decoding, the renderer) is part
// of it, as it is of what a user sees. Not a test: run it by hand in the test
// environment:
//     scripts/test-env.sh build/bin/looks_delay_bench [rounds]
#include "graph/decoders.h"
#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "bench/alarms/player_bench.h"
#include "playback/stream_alarms.h"
#include "platform/com/com.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"
#include "state/alarm_log.h"
#include "state/channel_list.h"
#include "state/shell.h"
#include "ts/vocabulary.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Wall = std::chrono::system_clock;
constexpr double FaultAt = 3, FaultFor = 14;  // seconds of the file
constexpr double FileSeconds = FaultAt + FaultFor;
constexpr int AfterEndMs = 5500;                    // clear (2 s) and the path's own delay
constexpr WORD VideoPid = 0x100, AudioPid = 0x101;  // ffmpeg's first PIDs

struct Fault {
    const char* alarm;
    bool video;
    const char* videoFilter;  // after 3 s of testsrc
    const char* audioSource;
    double threshold;
};

const Fault Faults[] = {
    {"frozen", true, "tpad=stop_mode=clone:stop_duration=14", "sine=frequency=1000:duration=17", 5},
    {"black", true, "tpad=stop_mode=add:stop_duration=14:color=black", "sine=frequency=1000:duration=17", 5},
    {"silence", false, "tpad=stop_mode=clone:stop_duration=0", "sine=frequency=1000:duration=3,apad=whole_dur=17", 10},
    {"overload", false, "tpad=stop_mode=clone:stop_duration=0",
     "aevalsrc=exprs='if(lt(t\\,3)\\,0.3*sin(2*PI*1000*t)\\,if(gt(sin(2*PI*1000*t)\\,0)\\,1\\,-1))':s=48000:d=17", 1},
};

// The fault's stream: moving video (testsrc draws its frame number) for 3 s
// and a tone, then the fault; picture and sound both last 17 s.
bool MakeFile(const Fault& fault, const std::string& path)
{
    const bool videoFault = fault.video;
    const std::string video = std::string("testsrc=size=352x288:rate=25:duration=") + (videoFault ? "3" : "17");
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i '" + video + "' -f lavfi -i \"" + fault.audioSource + "\" -vf " +
        fault.videoFilter + " -c:v mpeg2video -b:v 1M -g 12 -bf 0 -c:a mp2 -b:a 192k -t 17 -f mpegts '" + path + "'";
    return std::system(command.c_str()) == 0;
}

std::string GroupOf(int index)
{
    return "239.79.3." + std::to_string(index + 1);
}

GroupOrigin OriginOf(int index, std::uint16_t port)
{
    GroupOrigin origin;
    const in_addr_t group = inet_addr(GroupOf(index).c_str());
    std::memcpy(origin.address.group, &group, Ipv4AddressBytes);
    origin.address.port = port;
    origin.adapter = inet_addr("127.0.0.1");
    return origin;
}

double Worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double SecondsSinceEpoch(Wall::time_point time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// "2027-01-03T01:50:52.953Z" as seconds since the epoch.
double ParseIsoTime(const std::string& text)
{
    std::tm tm{};
    int milliseconds = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &milliseconds) != 7)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<double>(timegm(&tm)) + milliseconds / 1000.0;
}

// The first line of the fault's alarm and event in its group after `since`.
std::optional<double> FirstLine(const std::string& log, int index, const char* alarm, const char* event, double since)
{
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) {
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_discarded() || entry.value("group", "") != GroupOf(index) || entry.value("alarm", "") != alarm ||
            entry.value("event", "") != event)
            continue;
        const double time = ParseIsoTime(entry.value("time", ""));
        if (time >= since)
            return time;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string folder = player_bench::SetUp("looks-delay");
    if (folder.empty())
        return 1;
    const std::string log = folder + "/quovanel/alarms.jsonl";
    constexpr int FaultCount = static_cast<int>(std::size(Faults));
    std::vector<std::string> files;
    for (int f = 0; f < FaultCount; ++f) {
        files.push_back(folder + "/" + Faults[f].alarm + ".ts");
        if (!MakeFile(Faults[f], files.back())) {
            std::fprintf(stderr, "looks_delay_bench: ffmpeg could not make %s\n", files.back().c_str());
            return 1;
        }
    }
    const std::uint16_t port = 33040;
    VideoDecoderChoice = 0;
    AudioDecoderChoice = 0;
    MainWindow = CreateStandInWindow("LooksDelayMain", DefWindowProcA);
    for (int f = 0; f < FaultCount; ++f) {
        const GroupOrigin origin = OriginOf(f, port);
        const WORD pid = Faults[f].video ? VideoPid : AudioPid;
        const BYTE coding = Faults[f].video ? ts::StreamTypeMpeg2Video : ts::StreamTypeMpeg1Audio;
        if (BuildStreamGraph(pid, Faults[f].video ? 0 : 1, coding, &origin) != S_OK) {
            std::fprintf(stderr, "looks_delay_bench: the stream of %s could not start\n", Faults[f].alarm);
            return 1;
        }
        StreamSlotTable[LastAllocatedSlot]->Run();
        WatchStreamAlarms(LastAllocatedSlot, {GroupOf(f), port, 1, pid, Faults[f].video});
    }

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> offset(0, 999);
    std::map<std::string, std::vector<double>> starts, ends;
    for (int r = 0; r <= rounds; ++r) {
        PumpMessages(1000 + offset(random));
        const double sent = SecondsSinceEpoch(Wall::now());
        std::vector<pid_t> senders;
        const std::string portText = std::to_string(port);
        for (int f = 0; f < FaultCount; ++f) {
            const std::string group = GroupOf(f);
            pid_t sender = fork();
            if (sender == 0) {
                execl(QUOVANEL_SEND_PATH, "quovanel-send", files[f].c_str(), group.c_str(), portText.c_str(),
                      "127.0.0.1", static_cast<char*>(nullptr));
                _exit(127);
            }
            senders.push_back(sender);
        }
        PumpMessages(static_cast<int>(FileSeconds * 1000) + AfterEndMs);
        for (pid_t sender : senders) {
            kill(sender, SIGTERM);
            waitpid(sender, nullptr, 0);
        }
        for (int f = 0; f < FaultCount; ++f) {
            const auto start = FirstLine(log, f, Faults[f].alarm, "start", sent);
            const auto end = start ? FirstLine(log, f, Faults[f].alarm, "end", *start) : std::nullopt;
            std::printf("round %d %-9s start %s, end %s%s\n", r, Faults[f].alarm,
                        start ? (std::to_string(*start - sent - FaultAt) + " s").c_str() : "none",
                        end ? (std::to_string(*end - sent - FileSeconds) + " s").c_str() : "none",
                        r == 0 ? " (not counted)" : "");
            if (r == 0)
                continue;
            if (start)
                starts[Faults[f].alarm].push_back(*start - sent - FaultAt);
            if (end)
                ends[Faults[f].alarm].push_back(*end - sent - FileSeconds);
        }
        std::fflush(stdout);
    }
    std::printf("\n| Fault | Start: median | worst | Threshold | End: median | worst | clear "
                "|\n|---|---|---|---|---|---|---|\n");
    for (const Fault& fault : Faults)
        std::printf("| %s | %.2f s | %.2f s | %.0f s | %.2f s | %.2f s | 2 s |\n", fault.alarm,
                    player_bench::Median(starts[fault.alarm]), Worst(starts[fault.alarm]), fault.threshold,
                    player_bench::Median(ends[fault.alarm]), Worst(ends[fault.alarm]));
    EndWatchingStreamAlarms();
    ReleaseAllSlots();
    return player_bench::RemoveFolder(folder) ? 0 : 1;
}
