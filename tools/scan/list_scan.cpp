/*
 * Reads the programs of multicast groups, renders the result as text, JSON or an M3U list, and
 * finds which groups of an address range carry traffic. For discovery, ParseGroupRange turns a
 * range into candidates and SendingGroups keeps those on which datagrams arrive; its result has
 * the form that ScanChannels takes. A ListScan ties everything together by index: readings[c]
 * belongs to channels[c], and a program's channel field is such an index. AnsweredOnly renumbers
 * these indices when it drops channels, and the writers rely on them.
 */
#include "tools/scan/list_scan.h"

#include "graph/stream_graph_assembly.h"
#include "platform/dshow/stream_health.h"
#include "platform/win32/ip2string.h"
#include "playback/list_tree.h"
#include "si/channel_list_reader.h"
#include "state/m3u_reader.h"
#include "tools/scan/scan_dump.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Indexed by ListedProgramRun, so the order must match its values.
constexpr const char* RunTitles[TreeRunCount] = {"TV", "Scrambled TV", "Radio", "Scrambled Radio"};
constexpr auto ProbeStep = std::chrono::milliseconds(50);
// Names of a group's programs an entry of a discovered list gives at most.
constexpr std::size_t NamesPerEntry = 3;

std::string AnswerText(const GroupReading& reading)
{
    switch (reading.answer) {
    case GroupAnswer::Programs:
        return std::to_string(reading.entries.size()) + " program entries";
    case GroupAnswer::Refused:
        return "cannot join: " + reading.refusal;
    default:
        return "no signal";
    }
}

// The programs of the channel the tree lists, in entry order.
std::vector<const ListedProgram*> ListedOfChannel(const ListScan& scan, int channel)
{
    // The pointers lead into scan.programs, so they hold only while the scan exists and that
    // vector is unchanged.
    std::vector<const ListedProgram*> listed;
    for (const ListedProgram& program : scan.programs)
        if (program.channel == channel && !program.silent && ListedProgramRun(program) >= 0)
            listed.push_back(&program);
    return listed;
}

// A receiver that takes no packet, counting every datagram of its group.
struct Probe {
    ChannelListEntry channel;
    // Held by pointer, so the graph keeps its address when the vector of probes moves its
    // elements.
    std::unique_ptr<StreamGraph> graph = std::make_unique<StreamGraph>();
};

// Asks the graph's first filter for its datagram total, passing no buffer and a count of 0 for the
// other health data. A failed query counts as nothing received, so the group is simply asked again
// at the next step.
bool Sent(Probe& probe)
{
    ComPtr<IGstStreamHealth> health;
    if (FAILED(probe.graph->filters[0].As(IID_IGstStreamHealth, &health)))
        return false;
    ULONG count = 0;
    ts::DatagramHealth datagrams;
    return SUCCEEDED(health->GetStreamHealth(nullptr, 0, &count, &datagrams)) && datagrams.datagrams > 0;
}

// Joins a batch of groups at once and keeps those on which datagrams come.
void ProbeBatch(std::vector<Probe>& probes, DWORD adapter, std::vector<ChannelListEntry>* sending)
{
    // All graphs are started before the wait begins, so the batch shares one deadline. A group
    // whose graph cannot be built or run is not marked as running and ends as not found.
    for (Probe& probe : probes)
        if (BuildReceiverGraph(probe.graph.get(), {probe.channel.address, adapter}) == S_OK)
            probe.graph->Run();
    std::vector<bool> found(probes.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DiscoveryProbeWait);
    // Lets the wait end early once each group of the batch has been heard.
    std::size_t left = probes.size();
    while (left > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(ProbeStep);
        for (std::size_t p = 0; p < probes.size(); ++p)
            if (!found[p] && probes[p].graph->running && Sent(probes[p])) {
                found[p] = true;
                --left;
            }
    }
    // Runs over the whole batch, so that groups without traffic are left too. Results are added in
    // probe order, which keeps the order of the candidates.
    for (std::size_t p = 0; p < probes.size(); ++p) {
        probes[p].graph->Stop();
        if (found[p])
            sending->push_back(probes[p].channel);
    }
}

}  // namespace

// Blocks until a reading has been taken for each channel. A channel that fails still has to
// deliver one, since the loop counts readings and not successes.
ListScan ScanChannels(const std::vector<ChannelListEntry>& channels, DWORD adapter, int joinsAtOnce)
{
    ListScan scan{channels, std::vector<GroupReading>(channels.size()), {}};
    std::mutex lock;
    std::condition_variable answered;
    // Declared after the mutex and the condition variable, so it is destroyed before them and its
    // callback does not outlive what it uses.
    GroupReaders readers(ChannelListReadLimits, joinsAtOnce, [&] {
        std::lock_guard<std::mutex> guard(lock);
        answered.notify_all();
    });
    // The channel's index serves as the request number and leads the reading back to its place.
    for (std::size_t c = 0; c < channels.size(); ++c)
        readers.Read(static_cast<int>(c), {channels[c].address, adapter});
    for (std::size_t taken = 0; taken < channels.size();) {
        {
            std::unique_lock<std::mutex> guard(lock);
            // The wait tests no condition, so a notice given just before it would be missed. The
            // limit of 50 ms makes the loop look again anyway.
            answered.wait_for(guard, ProbeStep);
        }
        for (GroupReading& reading : readers.TakeReadings()) {
            scan.readings[static_cast<std::size_t>(reading.request)] = std::move(reading);
            ++taken;
        }
    }
    // Done after the last reading, so the programs stand in channel order although the readings
    // may arrive in another.
    for (std::size_t c = 0; c < channels.size(); ++c)
        for (ListedProgram& program : ListedProgramsOf(static_cast<int>(c), channels[c].name, scan.readings[c]))
            scan.programs.push_back(std::move(program));
    return scan;
}

// Keeps the channels that answered with programs. The programs are built anew from the readings,
// because the old ones carry the old channel index: if the second of three channels is silent, the
// third moves from index 2 to 1.
ListScan AnsweredOnly(const ListScan& scan)
{
    ListScan answered;
    for (std::size_t c = 0; c < scan.channels.size(); ++c) {
        if (scan.readings[c].answer != GroupAnswer::Programs)
            continue;
        answered.channels.push_back(scan.channels[c]);
        answered.readings.push_back(scan.readings[c]);
        const int channel = static_cast<int>(answered.channels.size() - 1);
        for (ListedProgram& program : ListedProgramsOf(channel, scan.channels[c].name, scan.readings[c]))
            answered.programs.push_back(std::move(program));
    }
    return answered;
}

std::string ListScanText(const ListScan& scan)
{
    std::string out;
    for (std::size_t c = 0; c < scan.channels.size(); ++c) {
        const ChannelListEntry& channel = scan.channels[c];
        const GroupReading& reading = scan.readings[c];
        out +=
            Format("group %zu \"%s\" %s: ", c + 1, channel.name.c_str(), ChannelAddressUrl(channel.address).c_str()) +
            AnswerText(reading) + "\n";
        if (reading.answer == GroupAnswer::Programs)
            out += ProgramTableText(reading.entries.data(), static_cast<int>(reading.entries.size()), reading.events,
                                    reading.names);
    }
    // The tree is planned over the programs of all groups together, so it follows the tables of
    // the single groups.
    return out + TreePlanText(PlanListTree(scan.programs));
}

nlohmann::ordered_json ListScanJson(const ListScan& scan)
{
    nlohmann::ordered_json programs = nlohmann::ordered_json::array();
    // Silent programs get no record but still use up an index, so the number given to ProgramJson
    // is the position in scan.programs, the list from which the tree is planned.
    for (std::size_t p = 0; p < scan.programs.size(); ++p) {
        const ListedProgram& program = scan.programs[p];
        if (program.silent)
            continue;
        const ChannelAddress& address = scan.channels[static_cast<std::size_t>(program.channel)].address;
        nlohmann::ordered_json record = ProgramJson(program.entry, static_cast<int>(p), program.name, &program.events);
        record["group"] = AddressText(address.length, address.group);
        record["port"] = address.port;
        record["source"] = HasSource(address) ? nlohmann::ordered_json(AddressText(address.length, address.source))
                                              : nlohmann::ordered_json(nullptr);
        programs.push_back(record);
    }
    return {{"programs", programs}, {"tree", TreeJson(PlanListTree(scan.programs))}};
}

// Writes one entry per channel, not per program, and leaves out channels without a program in the
// tree.
std::string ListScanM3u(const ListScan& scan)
{
    std::vector<ChannelListEntry> found;
    for (std::size_t c = 0; c < scan.channels.size(); ++c) {
        const std::vector<const ListedProgram*> listed = ListedOfChannel(scan, static_cast<int>(c));
        if (listed.empty())
            continue;
        ChannelListEntry entry = scan.channels[c];
        entry.name.clear();
        // Replaces the channel's own name by its first programs: A, B, C and D give "A / B / C /
        // ...".
        for (std::size_t p = 0; p < listed.size() && p < NamesPerEntry; ++p)
            entry.name += (p == 0 ? "" : " / ") + listed[p]->name;
        if (listed.size() > NamesPerEntry)
            entry.name += " / ...";
        // The first listed program decides the title for the whole channel. ListedOfChannel has
        // already removed negative runs, so the index is valid.
        entry.groupTitle = RunTitles[ListedProgramRun(*listed.front())];
        found.push_back(entry);
    }
    return WriteM3u(found);
}

// Accepts "address/prefix" or "first-last", both ends included, and appends one entry per group.
// On false nothing has been appended, since all tests come before the loop.
bool ParseGroupRange(const std::string& text, WORD port, std::vector<ChannelListEntry>* groups)
{
    std::uint32_t first = 0, last = 0;
    auto read = [](const std::string& part, std::uint32_t* address) {
        IN_ADDR parsed{};
        LPCSTR end = nullptr;
        if (RtlIpv4StringToAddressA(part.c_str(), TRUE, &end, &parsed) != STATUS_SUCCESS || *end != '\0')
            return false;
        BYTE b[Ipv4AddressBytes];
        std::memcpy(b, &parsed.S_un.S_addr, sizeof b);
        *address = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
        return true;
    };
    if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
        const std::string bits = text.substr(slash + 1);
        // At most two digits are let through, so std::stoi below can neither throw nor overflow.
        if (bits.empty() || bits.size() > 2 || bits.find_first_not_of("0123456789") != std::string::npos ||
            !read(text.substr(0, slash), &first))
            return false;
        const int prefix = std::stoi(bits);
        if (prefix < 16 || prefix > 32)
            return false;
        const std::uint32_t mask = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
        first &= mask;
        last = first | ~mask;
    } else {
        const std::size_t dash = text.find('-');
        if (dash == std::string::npos || !read(text.substr(0, dash), &first) || !read(text.substr(dash + 1), &last))
            return false;
    }
    constexpr std::uint32_t multicastMask = 0xF0000000u, multicastPrefix = 0xE0000000u;
    // The order of the tests matters: with last below first the unsigned difference would wrap.
    // The difference is one less than the number of groups, hence >= for the limit. Multicast
    // addresses form one unbroken block, so testing both ends covers the groups between them.
    if (last < first || last - first >= MaxDiscoveredGroups || (first & multicastMask) != multicastPrefix ||
        (last & multicastMask) != multicastPrefix)
        return false;
    for (std::uint32_t group = first;; ++group) {
        ChannelListEntry entry;
        entry.address.length = Ipv4AddressBytes;
        // Splits the number again, highest byte first.
        for (int b = 0; b < Ipv4AddressBytes; ++b)
            entry.address.group[b] = static_cast<BYTE>(group >> (24 - 8 * b));
        entry.address.port = port;
        entry.name = ChannelAddressText(entry.address);
        groups->push_back(entry);
        if (group == last)
            return true;
    }
}

std::vector<ChannelListEntry> SendingGroups(const std::vector<ChannelListEntry>& candidates, DWORD adapter)
{
    std::vector<ChannelListEntry> sending;
    // Works in batches to limit how many groups are joined at a time. Each batch may take the full
    // DiscoveryProbeWait, so the total time grows with the number of batches.
    for (std::size_t at = 0; at < candidates.size(); at += DiscoveryProbesAtOnce) {
        std::vector<Probe> probes;
        for (std::size_t c = at; c < candidates.size() && c < at + DiscoveryProbesAtOnce; ++c)
            probes.push_back({candidates[c]});
        ProbeBatch(probes, adapter, &sending);
    }
    return sending;
}
