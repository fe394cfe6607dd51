// quovanel-scan --monitor and the TR 101 290 member of --stats, run as a user runs
// them: against the demo sent to a group of the private network by quovanel-send, which
// is stopped and started again, or joined by a second sender; and on the demo file.
#include "tests/filters/private_network.h"
#include "tests/support/monitor_run.h"
#include "tools/demo/demo_programs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace fixtures;
using Wall = std::chrono::system_clock;

// The group and port of this test process, distinct from every other test's.
std::string Group()
{
    return "239.81." + std::to_string(getpid() % 250) + ".1";
}
std::string PortText()
{
    return std::to_string(30000 + getpid() % 20000);
}

std::vector<std::string> MonitorCommand(int seconds)
{
    return {QUOVANEL_SCAN, "--monitor", std::to_string(seconds), Group(), PortText(), "127.0.0.1"};
}

pid_t StartSender(const Home& home)
{
    return Spawn({QUOVANEL_SEND, QUOVANEL_DEMO_TS, Group(), PortText(), "127.0.0.1"}, home);
}

double SecondsBetween(Wall::time_point from, Wall::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

std::vector<nlohmann::json> Named(const std::vector<nlohmann::json>& lines, const std::string& alarm)
{
    std::vector<nlohmann::json> named;
    for (const nlohmann::json& line : lines)
        if (line.at("alarm") == alarm)
            named.push_back(line);
    return named;
}

// The sender stopped for a while and started again: the group's no-data alarm starts
// about a second after the stop and ends about two seconds (clear) after the start, with
// the length of the outage; no stream of the group raises no-data or pcr of its own, and
// the log holds what was printed.
TEST(Monitor, AnOutageOfTheSenderIsRaisedAndClearedAsItHappens)
{
    REQUIRE_PRIVATE_NETWORK();
    for (int outage : {3, 30}) {
        SCOPED_TRACE(std::to_string(outage) + " s outage");
        Home home;
        pid_t sender = StartSender(home);
        Monitor monitor(home, MonitorCommand(2 + outage + 6));
        ASSERT_TRUE(monitor.WaitUntilMonitoring()) << monitor.Stderr();
        std::this_thread::sleep_for(2s);
        Stop(sender);
        const Wall::time_point stopped = Wall::now();
        std::this_thread::sleep_for(std::chrono::seconds(outage));
        sender = StartSender(home);
        const Wall::time_point started = Wall::now();
        const int status = monitor.Wait();
        Stop(sender);
        ASSERT_EQ(status, 0) << monitor.Stderr();

        const std::vector<nlohmann::json> lines = monitor.Lines();
        const std::vector<nlohmann::json> noData = Named(lines, "no-data");
        ASSERT_EQ(noData.size(), 2u) << nlohmann::json(lines).dump(1);
        EXPECT_EQ(noData[0].at("event"), "start");
        EXPECT_EQ(noData[1].at("event"), "end");
        for (const nlohmann::json& line : noData) {
            EXPECT_EQ(line.at("group"), Group());
            EXPECT_EQ(line.at("port"), std::stoi(PortText()));
            EXPECT_TRUE(line.at("program").is_null());
            EXPECT_TRUE(line.at("pid").is_null());
        }
        EXPECT_NEAR(SecondsBetween(stopped, TimeOf(noData[0])), 1.0, 0.3) << noData[0].dump();
        EXPECT_NEAR(SecondsBetween(started, TimeOf(noData[1])), 2.0, 0.4) << noData[1].dump();
        double without = 0;
        ASSERT_EQ(std::sscanf(noData[1].at("detail").get<std::string>().c_str(), "datagrams again after %lf s without",
                              &without),
                  1)
            << noData[1].dump();
        EXPECT_NEAR(without, outage, 0.4);
        EXPECT_TRUE(Named(lines, "pcr").empty()) << nlohmann::json(lines).dump(1);
        EXPECT_TRUE(Named(lines, "source").empty()) << nlohmann::json(lines).dump(1);

        std::vector<nlohmann::json> logged;
        std::istringstream log(ReadFile(home.Path("state/quovanel/alarms.jsonl")));
        for (std::string line; std::getline(log, line);)
            logged.push_back(nlohmann::json::parse(line));
        EXPECT_EQ(logged, lines);
    }
}

// A second sender on the group and port: source starts as its datagrams come, and ends
// once it has been gone for the window (1 s) and clear (2 s).
TEST(Monitor, ASecondSenderRaisesSourceWhileItSends)
{
    REQUIRE_PRIVATE_NETWORK();
    Home home;
    const pid_t sender = StartSender(home);
    Monitor monitor(home, MonitorCommand(10));
    ASSERT_TRUE(monitor.WaitUntilMonitoring()) << monitor.Stderr();
    std::this_thread::sleep_for(1s);
    const pid_t second = StartSender(home);
    const Wall::time_point joined = Wall::now();
    std::this_thread::sleep_for(3s);
    Stop(second);
    const Wall::time_point left = Wall::now();
    ASSERT_EQ(monitor.Wait(), 0) << monitor.Stderr();
    Stop(sender);

    const std::vector<nlohmann::json> source = Named(monitor.Lines(), "source");
    ASSERT_EQ(source.size(), 2u) << nlohmann::json(monitor.Lines()).dump(1);
    EXPECT_EQ(source[0].at("event"), "start");
    EXPECT_EQ(source[0].at("detail").get<std::string>().rfind("2 senders: 127.0.0.1:", 0), 0u) << source[0].dump();
    EXPECT_NEAR(SecondsBetween(joined, TimeOf(source[0])), 0.1, 0.2);
    EXPECT_EQ(source[1].at("event"), "end");
    EXPECT_NEAR(SecondsBetween(left, TimeOf(source[1])), 3.0, 0.4);
}

// The demo file has no fault: nothing to print while it is monitored, and the TR 101 290
// indicators of --stats all zero, judged by the limits of the standard with the user's
// PID_error time.
TEST(Monitor, TheDemoFileRaisesNoAlarmAndNoIndicator)
{
    Home home;
    std::ofstream(home.Path("config/quovanel/alarms.conf")) << "pid-error = 2\n";
    const ToolRun monitor = RunToEnd({QUOVANEL_SCAN, "--monitor", "3", "--file", QUOVANEL_DEMO_TS}, home);
    EXPECT_EQ(monitor.status, 0) << monitor.err;
    EXPECT_EQ(monitor.out, "");
    EXPECT_NE(monitor.err.find("monitoring " QUOVANEL_DEMO_TS " for 3 s"), std::string::npos) << monitor.err;

    const ToolRun stats = RunToEnd({QUOVANEL_SCAN, "--json", "--stats", "2", "--file", QUOVANEL_DEMO_TS}, home);
    ASSERT_EQ(stats.status, 0) << stats.err;
    const nlohmann::json tr101290 = nlohmann::json::parse(stats.out).at("stats").at("tr101290");
    EXPECT_EQ(tr101290.at("limits"), nlohmann::json::parse(R"({"pat": 0.5, "pmt": 0.5, "pid": 2.0,
        "pcrRepetition": 0.04, "pcrDiscontinuity": 0.1, "pcrAccuracy": 5e-07, "pts": 0.7})"));
    EXPECT_EQ(tr101290.at("priority1").size(), 6u);
    EXPECT_EQ(tr101290.at("priority2").size(), 7u);
    for (const char* priority : {"priority1", "priority2"})
        for (const auto& [name, count] : tr101290.at(priority).items())
            EXPECT_EQ(count, 0) << name;
    // Every PID of the demo: PAT, SDT, EIT and null packets, and each programme's PMT
    // and streams, as the demo's table lists them.
    std::size_t demoPids = 4;
    for (const demo::DemoProgram& program : demo::kPrograms)
        demoPids += 1 + (program.videoPid != 0 ? 1 : 0) + program.audioCount;
    EXPECT_EQ(tr101290.at("pids").size(), demoPids);
    for (const nlohmann::json& pid : tr101290.at("pids"))
        EXPECT_EQ(pid.size(), 12u) << pid.dump();  // the PID and its 11 indicators
}

}  // namespace
