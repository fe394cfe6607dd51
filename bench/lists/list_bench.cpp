// list_bench [RUNS [PART]]   (RUNS default 5; PART discovery, list or cpu, default all)
// Channel lists on many groups, whole runs, in the test environment's private network
// namespace (scripts/test-env.sh build/bin/list_bench):
//  1. discovery: quovanel-scan --discover over a /24 with 20 groups sending, then with
//     254, each group a programme of its own repeating its SDT every 0.5 s: wall time
//     and the groups found;
//  2. reading a list of 100 groups: the player's own OpenChannelList, from the call to
//     the tree holding every group's programmes (the user-interface thread running its
//     messages), beside quovanel-scan --playlist on the same list;
//  3. 36 streams from 36 groups (each carrying one programme) against 36 from one group
//     carrying the same 36 programmes (the same bytes in all): this process's CPU (user
//     + system) over 10 s, the two alternating, RUNS each; audio streams (where the
//     receiving weighs most) and video streams (decoded and shown in windows).
// Prints the median, min and max of each, and the ratio of the CPU medians.
// The senders of 1 and 2 are threads of this process (one paced reader, one datagram to
// every group); those of 3 are quovanel-send processes, so that only the player's CPU
// is measured.
#include "tests/robustness/harness.h"

#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "platform/win32/win32.h"
#include "playback/channel_tree.h"
#include "si/channel_list_reader.h"
#include "state/m3u_reader.h"
#include "state/shell.h"
#include "ts/paced_reader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace robustness;

namespace {

constexpr int ListGroups = 100;
constexpr int Streams = 36;
constexpr double CpuWindow = 10.0;  // seconds
constexpr std::size_t PacketsPerDatagram = 7;

// "239.83.X.n" of this process's own /24.
std::string GroupOf(int n)
{
    return "239.83." + std::to_string(getpid() % 250) + "." + std::to_string(n);
}
const unsigned Port = 42000 + getpid() % 1000;

// The user-interface thread's messages, as its message loop dispatches them.
void DispatchMessages()
{
    PumpOnce();
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

// The user-interface thread runs its messages meanwhile.
void Settle(double seconds)
{
    Observe(seconds, 20, DispatchMessages);
}

// One paced reading of the file sent to every group at once, from 127.0.0.1.
class GroupsSender {
public:
    GroupsSender(const std::string& file, const std::vector<std::string>& groups)
        : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        in_addr loopback{};
        inet_pton(AF_INET, "127.0.0.1", &loopback);
        setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
        for (const std::string& group : groups) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<std::uint16_t>(Port));
            inet_pton(AF_INET, group.c_str(), &to.sin_addr);
            targets_.push_back(to);
        }
        std::string error;
        reader_.Open(file, error);
        reader_.SetLooping(true);
        thread_ = std::thread([this] {
            ts::PlayPaced(
                reader_, PacketsPerDatagram,
                [this](const std::uint8_t* data, std::size_t size) {
                    for (const sockaddr_in& to : targets_)
                        sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                    return true;
                },
                stop_);
        });
    }
    ~GroupsSender()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }

private:
    int fd_;
    std::vector<sockaddr_in> targets_;
    ts::PacedTsReader reader_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Figures {
    std::vector<double> values;
    void Print(const char* what, const char* unit) const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.empty()) {
            std::printf("%-62s -\n", what);
            return;
        }
        std::printf("%-62s %8.0f %s  (%.0f .. %.0f, %zu runs)\n", what, sorted[sorted.size() / 2], unit, sorted.front(),
                    sorted.back(), sorted.size());
        std::fflush(stdout);
    }
    double Median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

std::vector<std::string> Groups(int count)
{
    std::vector<std::string> groups;
    for (int n = 1; n <= count; ++n)
        groups.push_back(GroupOf(n));
    return groups;
}

// A run of quovanel-scan: its wall time in ms and its standard error.
double RunScan(const std::string& arguments, std::string* err)
{
    const std::string errFile = "/tmp/list_bench_" + std::to_string(getpid()) + ".err";
    const double start = Now();
    const int status = std::system(("QUOVANEL_CLASSES=" + std::string(getenv("QUOVANEL_CLASSES")) + " " +
                                    QUOVANEL_SCAN_PATH " " + arguments + " >/dev/null 2>" + errFile)
                                       .c_str());
    const double ms = (Now() - start) * 1000;
    std::ifstream in(errFile);
    err->assign(std::istreambuf_iterator<char>(in), {});
    unlink(errFile.c_str());
    return status == 0 ? ms : -1;
}

void DiscoveryRows(int sending, int runs)
{
    GroupsSender sender(QUOVANEL_LIST_TS, Groups(sending));
    Settle(1.0);
    Figures wall;
    std::string found;
    for (int r = 0; r < runs; ++r) {
        std::string err;
        const double ms =
            RunScan("--adapter localhost --discover " + GroupOf(0) + "/24 --port " + std::to_string(Port), &err);
        if (ms >= 0)
            wall.values.push_back(ms);
        const std::size_t at = err.find("groups send");
        found = at == std::string::npos ? err : err.substr(err.rfind(':', at) + 2);
    }
    const std::string what = "discovery of a /24, " + std::to_string(sending) + " groups sending (wall)";
    wall.Print(what.c_str(), "ms");
    std::printf("    last run: %s", found.c_str());
}

LRESULT CALLBACK ListWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHANNEL_GROUPS_READ) {
        TakeChannelGroupReadings();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<ChannelListEntry> ListOf(const std::vector<std::string>& groups)
{
    std::string text = "#EXTM3U\n";
    for (const std::string& group : groups)
        text += "#EXTINF:-1," + group + "\nudp://@" + group + ":" + std::to_string(Port) + "\n";
    return ReadM3u(text).channels;
}

void ListRows(int runs)
{
    const std::vector<std::string> groups = Groups(ListGroups);
    GroupsSender sender(QUOVANEL_LIST_TS, groups);
    const std::vector<ChannelListEntry> channels = ListOf(groups);
    const std::string file = "/tmp/list_bench_" + std::to_string(getpid()) + ".m3u";
    std::ofstream(file) << WriteM3u(channels);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ListWindowProc;
    windowClass.lpszClassName = "QUL";
    RegisterClassExA(&windowClass);
    MainWindow = CreateWindowExA(0, "QUL", "Quovanel", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                 nullptr);
    CreateChannelTree(&ChannelTree, MainWindow, 113, 16, 42, 224, 400);
    Settle(1.0);
    Figures tree, scan;
    for (int r = 0; r < runs; ++r) {
        const double start = Now();
        OpenChannelList(channels, inet_addr("127.0.0.1"));
        while (CurrentChannelList.groupsAnswered < CurrentChannelList.groupsAsked && Now() - start < 30)
            DispatchMessages();
        tree.values.push_back((Now() - start) * 1000);
        CloseChannelList();
        Settle(1.0);
        std::string err;
        const double ms = RunScan("--adapter localhost --playlist " + file, &err);
        if (ms >= 0)
            scan.values.push_back(ms);
    }
    tree.Print("list of 100 groups: the player's tree complete", "ms");
    scan.Print("list of 100 groups: quovanel-scan --playlist (wall)", "ms");
    DestroyWindow(MainWindow);
    unlink(file.c_str());
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

GroupOrigin OriginOf(const std::string& group)
{
    GroupOrigin origin;
    inet_pton(AF_INET, group.c_str(), origin.address.group);
    origin.address.port = static_cast<WORD>(Port);
    origin.adapter = inet_addr("127.0.0.1");
    return origin;
}

// This process's CPU, in % of one core, while 36 streams of a kind play: one programme
// of each group, or the 36 programmes of one (PIDs 0x100 + 2n video, + 1 audio).
double StreamsCpu(const std::vector<std::string>& groups, SHORT kind)
{
    std::vector<SHORT> slots;
    for (int s = 0; s < Streams; ++s) {
        const bool oneGroup = groups.size() == 1;
        const GroupOrigin origin = OriginOf(groups[oneGroup ? 0 : static_cast<std::size_t>(s)]);
        const LONG pid = QUOVANEL_LIST_VIDEO_PID + (kind == AudioStreamKind ? 1 : 0) + (oneGroup ? 2 * s : 0);
        if (BuildStreamGraph(pid, kind, 0, &origin) == S_OK) {
            StreamSlotTable[LastAllocatedSlot]->Run();
            slots.push_back(LastAllocatedSlot);
        }
    }
    Settle(2.0);
    const double cpu = CpuSeconds(), start = Now();
    Settle(CpuWindow);
    const double used = (CpuSeconds() - cpu) / (Now() - start) * 100;
    for (SHORT slot : slots)
        ReleaseSlot(slot);
    Settle(1.0);
    return slots.size() == Streams ? used : -1;
}

void CpuRows(int runs)
{
    const std::vector<std::string> many = Groups(Streams);
    const std::string all = GroupOf(Streams + 1);
    std::vector<std::unique_ptr<ChildProcess>> senders;
    for (const std::string& group : many)
        senders.push_back(std::make_unique<ChildProcess>(SenderCommand(QUOVANEL_LIST_TS, {group, Port})));
    senders.push_back(std::make_unique<ChildProcess>(SenderCommand(QUOVANEL_LIST_MPTS, {all, Port})));
    Settle(1.0);
    for (SHORT kind : {AudioStreamKind, VideoStreamKind}) {
        const std::string what = kind == AudioStreamKind ? "audio" : "video";
        Figures one, apart;
        for (int r = 0; r < runs; ++r) {
            one.values.push_back(StreamsCpu({all}, kind));
            apart.values.push_back(StreamsCpu(many, kind));
        }
        one.Print(("36 " + what + " streams from one group of 36 programmes: CPU").c_str(), "% of a core");
        apart.Print(("36 " + what + " streams from 36 groups: CPU").c_str(), "% of a core");
        std::printf("    ratio of the medians: %.2f\n", one.Median() > 0 ? apart.Median() / one.Median() : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!InPrivateNetwork()) {
        std::fprintf(stderr, "list_bench: run it under scripts/test-env.sh\n");
        return 2;
    }
    PlayerGraphs graphs({GroupOf(255), Port});
    if (!graphs.Ready()) {
        std::fprintf(stderr, "list_bench: the modules cannot be registered\n");
        return 1;
    }
    const std::string part = argc > 2 ? argv[2] : "";
    std::printf("channel lists, %d runs each: median (min .. max)\n", runs);
    if (part.empty() || part == "discovery") {
        DiscoveryRows(20, runs);
        DiscoveryRows(254, runs);
    }
    if (part.empty() || part == "list")
        ListRows(runs);
    if (part.empty() || part == "cpu")
        CpuRows(runs);
    return 0;
}
