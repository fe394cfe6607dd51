// quovanel-scan: the scan dump. Builds the information graph through the
// same layer as the player, joined to a multicast group or reading a recorded
// stream, runs the player's own reads in the player's order and prints every
// program record and the channel tree's insertion order.
//
//   quovanel-scan [--json] [--verbose] [--stats SECONDS] GROUP PORT ADAPTER
//   quovanel-scan [--json] [--verbose] [--stats SECONDS] [--fallback-rate RATE] --file FILE.ts
//   quovanel-scan [--json] [--adapter ADDRESS] --playlist LIST.m3u
//   quovanel-scan [--m3u] [--adapter ADDRESS] --discover FIRST-LAST|GROUP/BITS --port PORT
//   quovanel-scan [--verbose] --monitor SECONDS GROUP PORT ADAPTER   (or --file FILE.ts)
//
// --verbose adds, on stderr, the sections the sections filter refused.
// --stats keeps receiving for SECONDS after the scan and then prints, per PID,
// its program and kind, bitrate, continuity errors, TEI packets and scrambled
// share, and the TR 101 290 indicators, as the receiver counted them in that
// span. --monitor prints instead the transport alarms of every programme as
// they start and end, for SECONDS after the scan (tools/scan/monitor.h). A file
// without two PCRs of one clock is played at the fallback rate (5 Mbit/s unless
// given), said on stderr. --playlist reads every group of a channel list side
// by side, as the player reads a list; --discover joins the groups of an
// address range, keeps those on which datagrams come and reads them the same
// way, printing every one that carries a transport stream (with --m3u as a
// channel list). Both join on ADDRESS, or on the interface the routing table
// picks. Exit status: 0 done, 2 wrong arguments, 3 no information graph, 4 no
// PAT (--discover: no transport stream found), 5 a file that cannot be read.

#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/com/registry.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/stream_health.h"
#include "platform/dshow/transport_indicators.h"
#include "filters/receiver/file_source.h"
#include "ts/paced_reader.h"
#include "platform/win32/iphlpapi.h"
#include "platform/win32/user.h"
#include "playback/channel_tree.h"
#include "settings/network_dialog.h"
#include "si/program_table.h"
#include "si/service_scan.h"
#include "state/m3u_reader.h"
#include "state/network_settings.h"
#include "state/alarm_settings.h"
#include "state/transport_alarms.h"
#include "tools/scan/message_echo.h"
#include "tools/scan/monitor.h"
#include "tools/scan/pid_stats.h"
#include "tools/scan/list_scan.h"
#include "tools/scan/scan_dump.h"
#include "tools/tool_options.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitNoGraph = 3;
constexpr int ExitNoTables = 4;
constexpr int ExitUnreadableFile = 5;
constexpr double MaxStatsSeconds = 3600;
constexpr ULONG InvalidAddress = 0xFFFFFFFFu;  // what inet_addr gives for bad text

struct Options {
    bool json = false;
    bool verbose = false;
    double statsSeconds = 0;    // 0: no statistics
    double monitorSeconds = 0;  // 0: no monitor
    std::string file;
    std::uint64_t fallbackRate = ts::DefaultFallbackRate;
    bool fallbackRateGiven = false;
    std::string group;
    std::string port;
    std::string adapter;
    std::string playlist;
    std::string discover;
    bool m3u = false;
};

constexpr char UsageText[] =
    "usage: quovanel-scan [--json] [--verbose] [--stats SECONDS] GROUP PORT ADAPTER\n"
    "       quovanel-scan [--json] [--verbose] [--stats SECONDS] [--fallback-rate RATE] --file FILE.ts\n"
    "       quovanel-scan [--json] [--adapter ADDRESS] --playlist LIST.m3u\n"
    "       quovanel-scan [--m3u] [--adapter ADDRESS] --discover FIRST-LAST|GROUP/BITS --port PORT\n"
    "       quovanel-scan [--verbose] --monitor SECONDS GROUP PORT ADAPTER\n"
    "       quovanel-scan [--verbose] --monitor SECONDS [--fallback-rate RATE] --file FILE.ts\n"
    "GROUP a multicast address (224.0.0.0 - 239.255.255.255), PORT 10 - 65535,\n"
    "ADAPTER the IPv4 address of the interface to join on (or localhost).\n"
    "--verbose also prints the sections refused, by PID, table_id and reason.\n"
    "--stats SECONDS (up to 3600) goes on receiving after the scan and prints how each\n"
    "PID arrived in that time, and the TR 101 290 indicators.\n"
    "--monitor SECONDS (up to 3600) prints the transport alarms of every programme\n"
    "instead, one JSON line as each starts and ends, and logs them.\n"
    "RATE plays a file without two PCRs to go by: bits per second, or with k or M\n"
    "(default 5M).\n"
    "--playlist reads every group of an M3U channel list side by side, as the player\n"
    "does; --discover finds the groups of a range that carry a transport stream\n"
    "(--m3u prints them as a channel list).\n";

int Usage()
{
    std::fputs(UsageText, stderr);
    return ExitUsage;
}

// --playlist or --discover (one of them), with the options of its own only:
// --json for a list, --m3u and --port for a range, --adapter for both.
bool ListModeIsWhole(const Options& options, const std::vector<std::string>& positional)
{
    const bool playlist = !options.playlist.empty(), discover = !options.discover.empty();
    if (playlist == discover || !positional.empty() || !options.file.empty() || options.verbose ||
        options.statsSeconds > 0 || options.monitorSeconds > 0 || options.fallbackRateGiven)
        return false;
    return playlist ? !options.m3u && options.port.empty() : !options.json && !options.port.empty();
}

// A span of up to MaxStatsSeconds.
bool ParseSeconds(const char* text, double* seconds)
{
    char* end = nullptr;
    *seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && *seconds > 0 && *seconds <= MaxStatsSeconds;
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--json") {
            options->json = true;
        } else if (argument == "--verbose") {
            options->verbose = true;
        } else if (argument == "--file" && i + 1 < argc) {
            options->file = argv[++i];
        } else if (argument == "--playlist" && i + 1 < argc) {
            options->playlist = argv[++i];
        } else if (argument == "--discover" && i + 1 < argc) {
            options->discover = argv[++i];
        } else if ((argument == "--port" || argument == "--adapter") && i + 1 < argc) {
            (argument == "--port" ? options->port : options->adapter) = argv[++i];
        } else if (argument == "--m3u") {
            options->m3u = true;
        } else if (argument == "--stats" && i + 1 < argc) {
            if (!ParseSeconds(argv[++i], &options->statsSeconds))
                return false;
        } else if (argument == "--monitor" && i + 1 < argc) {
            if (!ParseSeconds(argv[++i], &options->monitorSeconds))
                return false;
        } else if (argument == "--fallback-rate" && i + 1 < argc) {
            if (!ts::ParseBitRate(argv[++i], options->fallbackRate))
                return false;
            options->fallbackRateGiven = true;
        } else if (!argument.empty() && argument[0] == '-') {
            return false;
        } else {
            positional.push_back(argument);
        }
    }
    if (!options->playlist.empty() || !options->discover.empty())
        return ListModeIsWhole(*options, positional);
    if (options->m3u || !options->port.empty() || !options->adapter.empty())
        return false;
    if (options->monitorSeconds > 0 && (options->json || options->statsSeconds > 0))
        return false;
    if (!options->file.empty())
        return positional.empty();
    if (options->fallbackRateGiven)
        return false;
    if (positional.size() != 3)
        return false;
    options->group = positional[0];
    options->port = positional[1];
    options->adapter = positional[2] == "localhost" ? "127.0.0.1" : positional[2];
    return true;
}

// The network settings the player would have stored after Connect.
bool SetNetworkSettings(const Options& options)
{
    const ULONG group = inet_addr(options.group.c_str());
    const ULONG adapter = inet_addr(options.adapter.c_str());
    if (group == InvalidAddress || IsMulticastFirstOctet(group) != S_OK) {
        std::fprintf(stderr, "quovanel-scan: %s is not a multicast group address\n", options.group.c_str());
        return false;
    }
    if (adapter == InvalidAddress) {
        std::fprintf(stderr, "quovanel-scan: %s is not an IPv4 adapter address\n", options.adapter.c_str());
        return false;
    }
    char* end = nullptr;
    const unsigned long port = std::strtoul(options.port.c_str(), &end, 10);
    if (options.port.empty() || *end != '\0' || port < 10 || port > 65535) {
        std::fprintf(stderr, "quovanel-scan: %s is not a port number (10 - 65535)\n", options.port.c_str());
        return false;
    }
    MulticastAddress = group;
    AdapterAddress = adapter;
    Port = static_cast<DWORD>(port);
    return true;
}

// The carried filters the scan builds on, registered in the class registry
// when it does not know them yet, as the player's installer does on its first
// run: from the tool's own folder (where the player writes its copies) or the
// build's module folder beside it.
void RegisterMissingFilterModules(bool withReceiver)
{
    struct CarriedModule {
        const CLSID* clsid;
        const char* file;
    };
    const CarriedModule modules[] = {{&CLSID_MulticastReceiver, "dsnet.ax"},
                                     {&CLSID_MPEG2Demultiplexer, "mpg2splt.ax"},
                                     {&CLSID_Mpeg2Data, "mpeg2data.ax"}};
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path toolFolder = fs::read_symlink("/proc/self/exe", error).parent_path();
    for (const CarriedModule& module : modules) {
        std::string registered;
        if ((!withReceiver && module.clsid == &CLSID_MulticastReceiver) ||
            (FindClassModule(*module.clsid, &registered) && fs::exists(registered, error)))
            continue;
        for (const fs::path& folder : {toolFolder, toolFolder / ".." / "modules"}) {
            const fs::path candidate = fs::weakly_canonical(folder / module.file, error);
            if (!error && fs::exists(candidate, error) && RegisterClassModule(*module.clsid, candidate) == S_OK) {
                std::fprintf(stderr, "quovanel-scan: registered %s\n", candidate.c_str());
                break;
            }
        }
    }
}

// What the sections filter refused during the reads.
std::vector<SectionRejection> RefusedSections(IBaseFilter* sectionsFilter)
{
    std::vector<SectionRejection> rejections;
    ComPtr<ISectionRejections> refusals;
    if (FAILED(sectionsFilter->QueryInterface(IID_ISectionRejections, refusals.put_void())))
        return rejections;
    ULONG count = 0;
    if (SUCCEEDED(refusals->GetRejections(nullptr, 0, &count))) {
        rejections.resize(count);
        if (FAILED(refusals->GetRejections(rejections.data(), count, &count)))
            count = 0;
        rejections.resize(std::min<std::size_t>(count, rejections.size()));
    }
    return rejections;
}

struct HealthReading {
    std::vector<ts::PidHealth> pids;
    ts::DatagramHealth datagrams;
};

std::optional<HealthReading> ReadHealth(IGstStreamHealth* health)
{
    HealthReading reading;
    ULONG count = 0;
    if (FAILED(health->GetStreamHealth(nullptr, 0, &count, nullptr)))
        return std::nullopt;
    reading.pids.resize(count);
    if (FAILED(health->GetStreamHealth(reading.pids.data(), count, &count, &reading.datagrams)))
        return std::nullopt;
    reading.pids.resize(std::min<std::size_t>(count, reading.pids.size()));
    return reading;
}

// The receiver's counts over the next `seconds`, named from the table read.
std::optional<StreamStats> MeasureStats(IBaseFilter* receiver, double seconds, const ProgramTable& table)
{
    ComPtr<IGstStreamHealth> health;
    if (FAILED(receiver->QueryInterface(IID_IGstStreamHealth, health.put_void())))
        return std::nullopt;
    ComPtr<IGstTransportIndicators> indicators;  // stays empty when the receiver has none
    receiver->QueryInterface(IID_IGstTransportIndicators, indicators.put_void());
    const ts::Tr101290Limits limits = UserTr101290Limits(LoadAlarmThresholds());
    ts::Tr101290Report indicatorsBefore, indicatorsAfter;
    if (indicators) {
        indicators->SetTr101290Limits(&limits);
        indicators->GetTr101290(&indicatorsBefore);
    }
    const auto start = std::chrono::steady_clock::now();
    const std::optional<HealthReading> before = ReadHealth(health.get());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const std::optional<HealthReading> after = ReadHealth(health.get());
    const double measured = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    health.reset();
    if (indicators)
        indicators->GetTr101290(&indicatorsAfter);
    if (!before || !after)
        return std::nullopt;
    StreamStats stats = MeasureStreamStats(before->pids, before->datagrams, after->pids, after->datagrams, measured,
                                           table.entries, table.entryCount);
    if (indicators)
        stats.tr101290 = MeasureTr101290(indicatorsBefore, indicatorsAfter, limits);
    return stats;
}

// --adapter (localhost too), else 0: the interface the routing table picks.
bool ListAdapter(const Options& options, DWORD* adapter)
{
    *adapter = 0;
    if (options.adapter.empty())
        return true;
    *adapter = inet_addr(options.adapter == "localhost" ? "127.0.0.1" : options.adapter.c_str());
    if (*adapter != InvalidAddress)
        return true;
    std::fprintf(stderr, "quovanel-scan: %s is not an IPv4 adapter address\n", options.adapter.c_str());
    return false;
}

int RunPlaylist(const Options& options)
{
    DWORD adapter = 0;
    if (!ListAdapter(options, &adapter))
        return ExitUsage;
    std::ifstream file(options.playlist, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file) {
        std::fprintf(stderr, "quovanel-scan: %s cannot be read\n", options.playlist.c_str());
        return ExitUnreadableFile;
    }
    const M3uList list = ReadM3u(text);
    for (const SkippedChannel& skipped : list.skipped)
        std::fprintf(stderr, "quovanel-scan: %s line %d: %s cannot be played, left out\n", options.playlist.c_str(),
                     skipped.line, skipped.location.c_str());
    RegisterMissingFilterModules(true);
    const auto start = std::chrono::steady_clock::now();
    const ListScan scan = ScanChannels(list.channels, adapter, ChannelListJoinsAtOnce);
    std::fprintf(
        stderr, "reading %zu groups took %lld ms\n", list.channels.size(),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
    if (options.json)
        std::printf("%s\n", ListScanJson(scan).dump(2).c_str());
    else
        std::printf("%s", ListScanText(scan).c_str());
    return 0;
}

int RunDiscovery(const Options& options)
{
    DWORD adapter = 0;
    if (!ListAdapter(options, &adapter))
        return ExitUsage;
    char* end = nullptr;
    const unsigned long port = std::strtoul(options.port.c_str(), &end, 10);
    std::vector<ChannelListEntry> groups;
    if (options.port.empty() || *end != '\0' || port == 0 || port > 65535 ||
        !ParseGroupRange(options.discover, static_cast<WORD>(port), &groups)) {
        std::fprintf(stderr, "quovanel-scan: --discover %s --port %s names no range of multicast groups and port\n",
                     options.discover.c_str(), options.port.c_str());
        return ExitUsage;
    }
    RegisterMissingFilterModules(true);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<ChannelListEntry> sending = SendingGroups(groups, adapter);
    const ListScan found = AnsweredOnly(ScanChannels(sending, adapter, DiscoveryJoinsAtOnce));
    std::fprintf(
        stderr, "discovery took %lld ms: %zu of %zu groups send, %zu carry a transport stream\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()),
        sending.size(), groups.size(), found.channels.size());
    std::printf("%s", options.m3u ? ListScanM3u(found).c_str() : ListScanText(found).c_str());
    return found.channels.empty() ? ExitNoTables : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, "quovanel-scan", UsageText))
        return 0;
    Options options;
    if (!ParseOptions(argc, argv, &options))
        return Usage();

    EchoMessageBoxesToStderr();
    CoInitialize(nullptr);
    if (!options.playlist.empty())
        return RunPlaylist(options);
    if (!options.discover.empty())
        return RunDiscovery(options);
    if (!options.file.empty()) {
        std::string error;
        bool pacedByFallback = false;
        if (!RegisterTsFileSourceAsReceiver(options.file, &error, options.fallbackRate, &pacedByFallback)) {
            std::fprintf(stderr, "quovanel-scan: %s: %s\n", options.file.c_str(), error.c_str());
            return ExitUnreadableFile;
        }
        if (pacedByFallback)
            std::fprintf(stderr,
                         "quovanel-scan: %s has no two PCRs of one clock to pace it by: reading it at %llu bit/s "
                         "(--fallback-rate)\n",
                         options.file.c_str(), static_cast<unsigned long long>(options.fallbackRate));
        // Any valid settings: the file source keeps but does not use them.
        MulticastAddress = inet_addr("239.0.0.1");
        AdapterAddress = inet_addr("127.0.0.1");
        Port = 33033;
    } else if (!SetNetworkSettings(options)) {
        return ExitUsage;
    }
    RegisterMissingFilterModules(options.file.empty());

    const auto start = std::chrono::steady_clock::now();
    if (BuildStreamGraph(0, InformationStreamKind) == E_FAIL) {
        std::fprintf(stderr, "quovanel-scan: cannot build the information graph\n");
        ReleaseAllSlots();
        return ExitNoGraph;
    }
    StreamGraph* iGraph = StreamSlotTable[LastAllocatedSlot];
    CurrentProgramTable = new ProgramTable(iGraph->filters[SectionsFilterPosition].get());
    iGraph->Run();
    const HRESULT read = ReadServiceInformation(CurrentProgramTable);
    if (options.verbose)
        std::fputs(RejectionsText(RefusedSections(iGraph->filters[SectionsFilterPosition].get())).c_str(), stderr);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (read != E_FAIL && options.monitorSeconds > 0) {
        // A file is named by its path, with no port.
        const bool monitored = MonitorTransportAlarms(iGraph->filters[ReceiverPosition].get(), options.monitorSeconds,
                                                      options.file.empty() ? options.group : options.file,
                                                      options.file.empty() ? static_cast<std::uint16_t>(Port) : 0);
        if (!monitored)
            std::fprintf(stderr, "quovanel-scan: the receiver tells nothing to judge alarms from\n");
        ReleaseSlot(LastAllocatedSlot);
        DestroyCurrentProgramTable();
        CoUninitialize();
        return monitored ? 0 : ExitNoGraph;
    }
    std::optional<StreamStats> stats;
    if (read != E_FAIL && options.statsSeconds > 0) {
        stats = MeasureStats(iGraph->filters[ReceiverPosition].get(), options.statsSeconds, *CurrentProgramTable);
        if (!stats)
            std::fprintf(stderr, "quovanel-scan: the receiver keeps no counts\n");
    }
    ReleaseSlot(LastAllocatedSlot);

    if (read == E_FAIL) {
        std::fprintf(stderr, "quovanel-scan: no PAT within %u ms: %s carries no transport stream\n", PatTimeLimit,
                     options.file.empty() ? (options.group + ":" + options.port).c_str() : options.file.c_str());
        DestroyCurrentProgramTable();
        return ExitNoTables;
    }

    const ProgramTable& table = *CurrentProgramTable;
    const ChannelTreePlan plan = PlanChannelTree(table.entries, table.entryCount);
    if (options.json) {
        nlohmann::ordered_json dump = ScanDumpJson(table.entries, table.entryCount, plan);
        if (stats)
            dump["stats"] = StreamStatsJson(*stats);
        std::printf("%s\n", dump.dump(2).c_str());
        std::fprintf(stderr, "scan took %lld ms\n", static_cast<long long>(took));
    } else {
        std::printf("%s%sscan took %lld ms\n%s", ProgramTableText(table.entries, table.entryCount).c_str(),
                    TreePlanText(plan).c_str(), static_cast<long long>(took),
                    stats ? StreamStatsText(*stats).c_str() : "");
    }
    DestroyCurrentProgramTable();
    CoUninitialize();
    return 0;
}
