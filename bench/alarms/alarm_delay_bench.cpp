// How long each transport alarm takes to start after its fault comes, and to end after
// the fault is gone, against its threshold: quovanel-scan --monitor watching a group that
// the benchmark sends itself on loopback (the multiplex of tests/support/fault_multiplex.h,
// paced at its rate), each fault put in at a moment drawn at random, so that the
// monitor's period (100 ms) falls anywhere in it. Times are those of the alarm lines
// against the moment the fault came or went. Not a test: run it inside
// scripts/test-env.sh, which gives it a private network.
//
//   alarm_delay_bench [ROUNDS]   (5 by default; each round puts in every fault once)

#include "tests/filters/private_network.h"
#include "tests/support/fault_multiplex.h"
#include "tests/support/monitor_run.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace fixtures;
using Wall = std::chrono::system_clock;
using Multiplex = FaultMultiplex;

// The faults the sender can put in, switched from the benchmark's thread.
struct Faults {
    std::atomic<bool> groupSilent{false};   // nothing sent (and the multiplex waits)
    std::atomic<bool> pidSilent{false};     // 0x103 not sent
    std::atomic<bool> pcrMissing{false};    // 0x210's PCRs not sent
    std::atomic<bool> dropOne{false};       // the next packet of 0x102 lost
    std::atomic<bool> secondSender{false};  // every datagram sent again from a second socket
    std::atomic<bool> stop{false};
};

// Sends the multiplex to the group at its pace until stopped.
void Send(const TestGroup& group, Faults& faults)
{
    Multiplex multiplex({.sent = [&faults](std::uint16_t pid, int) {
        return !(pid == Multiplex::German && faults.pidSilent) && !(pid == Multiplex::Pcr2 && faults.pcrMissing);
    }});
    LoopbackSender first, second;
    auto due = std::chrono::steady_clock::now();
    while (!faults.stop) {
        std::this_thread::sleep_until(due += Multiplex::StepTime);
        if (faults.groupSilent)
            continue;
        std::vector<Bytes> packets = multiplex.NextStep();
        auto english = [](const Bytes& packet) { return ts::PacketPid(packet.data()) == Multiplex::English; };
        if (faults.dropOne && std::erase_if(packets, english) > 0)
            faults.dropOne = false;
        const Bytes datagram = Concat(packets);
        first.Send(group, datagram.data(), datagram.size());
        if (faults.secondSender)
            second.Send(group, datagram.data(), datagram.size());
    }
}

struct Scenario {
    const char* name;
    const char* alarm;
    std::optional<int> program, pid;  // the subject of the alarm; none: the group
    std::atomic<bool> Faults::*fault;
    bool heldOn;  // the fault lasts until taken away (else it comes once)
    const char* startsAfter;
    const char* endsAfter;
};

const Scenario Scenarios[] = {
    {"no-data of the group", "no-data", {}, {}, &Faults::groupSilent, true, "1 s (threshold)", "2 s (clear)"},
    {"no-data of PID 0x103", "no-data", 1, 0x103, &Faults::pidSilent, true, "1 s (threshold)", "2 s (clear)"},
    {"pcr of programme 2", "pcr", 2, 0x210, &Faults::pcrMissing, true, "0.1 s (threshold)",
     "2 s (clear) after the gap's 1-2 s"},
    {"source", "source", {}, {}, &Faults::secondSender, true, "at once", "1 s (window) + 2 s (clear)"},
    {"continuity of PID 0x102", "continuity", 1, 0x102, &Faults::dropOne, false, "at once",
     "10 s (window) + 2 s (clear)"},
};
constexpr auto HeldFor = 3s;
constexpr auto AlarmWait = 20s;

bool IsLine(const nlohmann::json& line, const Scenario& scenario, const char* event)
{
    auto matches = [](const nlohmann::json& value, const std::optional<int>& want) {
        return want ? value == *want : value.is_null();
    };
    return line.at("event") == event && line.at("alarm") == scenario.alarm &&
           matches(line.at("program"), scenario.program) && matches(line.at("pid"), scenario.pid);
}

// The time of the first line of the event after `from`, waiting for it up to AlarmWait.
std::optional<double> SecondsUntil(Monitor& monitor, const Scenario& scenario, const char* event, Wall::time_point from)
{
    for (auto until = std::chrono::steady_clock::now() + AlarmWait; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms))
        for (const nlohmann::json& line : monitor.Lines())
            if (IsLine(line, scenario, event) && TimeOf(line) >= from - 200ms)
                return std::chrono::duration<double>(TimeOf(line) - from).count();
    return std::nullopt;
}

double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

struct Delays {
    std::vector<double> starts, ends;
};

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (!InPrivateNetwork() || rounds < 1) {
        std::fprintf(stderr, "usage: scripts/test-env.sh alarm_delay_bench [ROUNDS]\n");
        return 2;
    }
    const TestGroup group = MakeTestGroup(1);
    char address[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &group.group, address, sizeof address);
    Home home;
    Faults faults;
    std::thread sender(Send, group, std::ref(faults));
    // Long enough for every round: a scenario takes at most a second drawn at random,
    // the fault held, and the alarm's end.
    const int seconds = 10 + rounds * 45;
    Monitor monitor(home, {QUOVANEL_SCAN, "--monitor", std::to_string(seconds), address,
                           std::to_string(ntohs(group.port)), "127.0.0.1"});
    if (!monitor.WaitUntilMonitoring()) {
        std::fprintf(stderr, "the monitor did not start:\n%s", monitor.Stderr().c_str());
        faults.stop = true;
        sender.join();
        return 1;
    }
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(0, 999);
    std::vector<Delays> delays(std::size(Scenarios));
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < std::size(Scenarios); ++i) {
            const Scenario& scenario = Scenarios[i];
            std::this_thread::sleep_for(1s + std::chrono::milliseconds(moment(random)));
            faults.*scenario.fault = true;
            const Wall::time_point came = Wall::now();
            const std::optional<double> start = SecondsUntil(monitor, scenario, "start", came);
            Wall::time_point gone = came;
            if (scenario.heldOn) {
                std::this_thread::sleep_until(came + HeldFor);
                faults.*scenario.fault = false;
                gone = Wall::now();
            }
            const std::optional<double> end = SecondsUntil(monitor, scenario, "end", gone);
            if (!start || !end) {
                std::fprintf(stderr, "%s: no %s line\n", scenario.name, start ? "end" : "start");
                continue;
            }
            delays[i].starts.push_back(*start);
            delays[i].ends.push_back(*end);
        }
    }
    faults.stop = true;
    sender.join();
    kill(monitor.Pid(), SIGTERM);
    monitor.Wait();

    std::printf("alarm delays over %d rounds (seconds: median, p90; from the fault's coming or going)\n", rounds);
    std::printf("%-26s %-16s %-22s %-16s %s\n", "fault", "start", "expected", "end", "expected");
    for (std::size_t i = 0; i < std::size(Scenarios); ++i) {
        const Delays& d = delays[i];
        std::printf("%-26s %5.2f %5.2f      %-22s %5.2f %5.2f      %s\n", Scenarios[i].name, Percentile(d.starts, 0.5),
                    Percentile(d.starts, 0.9), Scenarios[i].startsAfter, Percentile(d.ends, 0.5),
                    Percentile(d.ends, 0.9), Scenarios[i].endsAfter);
    }
    return 0;
}
