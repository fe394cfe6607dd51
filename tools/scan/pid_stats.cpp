/*
 * Turns two snapshots of the receiver's packet counts into figures for the span between them, and
 * writes those as text or JSON. MeasureStreamStats subtracts the earlier snapshot from the later
 * one PID by PID, then has each PID that moved named from the program records, falling back to the
 * PIDs that the standards fix. StreamStatsText and StreamStatsJson just read the result. The
 * measuring here leaves the TR 101 290 part unset, and both writers add it only when it has been
 * filled in.
 */
#include "tools/scan/pid_stats.h"

#include "state/stream_coding.h"
#include "tools/scan/scan_dump.h"
#include "ts/vocabulary.h"

#include <algorithm>
#include <map>

namespace {

// A packet counts whole, header included, so the bit rates are those of the transport stream and
// not of the payload.
constexpr std::uint64_t PacketBits = ts::PacketSize * 8;

// The PIDs whose use the standards fix.
const char* ReservedPidKind(std::uint16_t pid)
{
    switch (pid) {
    case ts::PatPid:
        return "PAT";
    case ts::CatPid:
        return "CAT";
    case ts::NitPid:
        return "NIT";
    case ts::SdtPid:
        return "SDT";
    case ts::EitPid:
        return "EIT";
    case ts::TdtPid:
        return "TDT";
    case ts::NullPid:
        return "null";
    default:
        return "other";
    }
}

// What the program table says a PID carries: an elementary stream before a
// PMT before a PCR of its own, before what the standards fix.
void NameByProgramTable(PidStats& stats, const ProgramEntry* entries, int entryCount)
{
    // 0 means absence in a record: the PAT's PID is never a record's.
    if (stats.pid == ts::PatPid) {
        stats.kind = ReservedPidKind(stats.pid);
        return;
    }
    int rank = 0;  // 3 stream, 2 PMT or network, 1 PCR
    // Only a strictly higher rank replaces a name, so between equals the first record wins. A PID
    // that is the PCR of one record and the video of a later one goes from rank 1 to 3 and ends as
    // video; a PMT claim after that, rank 2, changes nothing.
    auto take = [&](int candidate, const char* kind, const char* coding) {
        if (candidate <= rank)
            return;
        rank = candidate;
        stats.kind = kind;
        stats.coding = coding;
    };
    // The walk goes on after a stream is found, because each further record that uses the PID
    // still has to add its program number.
    for (int i = 0; i < entryCount; ++i) {
        const ProgramEntry& entry = entries[i];
        bool named = false;
        for (int s = 0; s < ProgramStreamCount; ++s) {
            if (entry.streamPid[s] != stats.pid)
                continue;
            take(3, s < FirstAudioStreamIndex ? "video" : "audio", StreamCodingFullName(StreamCoding(entry, s)));
            named = true;
        }
        if (entry.pmtPid == stats.pid) {
            take(2, entry.programNumber == 0 ? "NIT" : "PMT", "");
            named = true;
        }
        if (entry.pcrPid == stats.pid) {
            take(1, "PCR", "");
            named = true;
        }
        // Program number 0 is the PAT's entry for the network PID, not a programme, so it gives a
        // kind but no number. The search keeps two records with the same number from listing it
        // twice.
        if (named && entry.programNumber != 0 &&
            std::find(stats.programs.begin(), stats.programs.end(), entry.programNumber) == stats.programs.end())
            stats.programs.push_back(entry.programNumber);
    }
    if (rank == 0)
        stats.kind = ReservedPidKind(stats.pid);
}

// "program 1 ", "programs 1,2 ", or nothing.
std::string ProgramsText(const std::vector<int>& programs)
{
    if (programs.empty())
        return {};
    std::string text;
    for (int program : programs)
        text += (text.empty() ? "" : ",") + std::to_string(program);
    return (programs.size() == 1 ? "program " : "programs ") + text + " ";
}

}  // namespace

StreamStats MeasureStreamStats(const std::vector<ts::PidHealth>& before, const ts::DatagramHealth& datagramsBefore,
                               const std::vector<ts::PidHealth>& after, const ts::DatagramHealth& datagramsAfter,
                               double seconds, const ProgramEntry* entries, int entryCount)
{
    std::map<std::uint16_t, ts::PidHealth> earlier;
    for (const ts::PidHealth& health : before)
        earlier[health.pid] = health;
    StreamStats stats;
    stats.seconds = seconds;
    stats.datagrams = {datagramsAfter.datagrams - datagramsBefore.datagrams, datagramsAfter.gaps - datagramsBefore.gaps,
                       datagramsAfter.late - datagramsBefore.late};
    for (const ts::PidHealth& now : after) {
        // A PID missing from the earlier snapshot counts from zero, so all its packets fall in the
        // span.
        const ts::PidHealth then = earlier.count(now.pid) ? earlier[now.pid] : ts::PidHealth{.pid = now.pid};
        PidStats pid;
        pid.pid = now.pid;
        pid.packets = now.packets - then.packets;
        // This also keeps the scrambledShare division below from dividing by zero.
        if (pid.packets == 0)
            continue;
        // For 1000 packets of 188 bytes in 2 s: 1000 * 1504 / 2 = 752000 bit/s. Fractions are cut
        // off, and a span of zero or less gives 0.
        pid.bitrate = seconds > 0 ? static_cast<std::uint64_t>(pid.packets * PacketBits / seconds) : 0;
        // The results are unsigned, so both snapshots must come from the same running counts, the
        // later one second.
        pid.continuityErrors = now.continuityErrors - then.continuityErrors;
        pid.transportErrors = now.transportErrors - then.transportErrors;
        pid.scrambledPackets = now.scrambled - then.scrambled;
        pid.scrambledShare = static_cast<double>(pid.scrambledPackets) / static_cast<double>(pid.packets);
        NameByProgramTable(pid, entries, entryCount);
        stats.pids.push_back(pid);
    }
    std::sort(stats.pids.begin(), stats.pids.end(), [](const PidStats& a, const PidStats& b) { return a.pid < b.pid; });
    return stats;
}

std::string StreamStatsText(const StreamStats& stats)
{
    std::string out = Format(
        "stream statistics over %.1f s: %zu PIDs, %llu datagrams, %llu gaps, %llu late\n", stats.seconds,
        stats.pids.size(), static_cast<unsigned long long>(stats.datagrams.datagrams),
        static_cast<unsigned long long>(stats.datagrams.gaps), static_cast<unsigned long long>(stats.datagrams.late));
    for (const PidStats& pid : stats.pids) {
        const std::string kind = pid.coding.empty() ? pid.kind : pid.kind + " (" + pid.coding + ")";
        out +=
            Format("PID 0x%04X %s%s: %.1f kbit/s, %llu packets, %llu continuity errors, "
                   "%llu TEI packets, %.1f %% scrambled\n",
                   pid.pid, ProgramsText(pid.programs).c_str(), kind.c_str(), static_cast<double>(pid.bitrate) / 1000,
                   static_cast<unsigned long long>(pid.packets), static_cast<unsigned long long>(pid.continuityErrors),
                   static_cast<unsigned long long>(pid.transportErrors), 100 * pid.scrambledShare);
    }
    if (stats.tr101290)
        out += Tr101290Text(*stats.tr101290);
    return out;
}

nlohmann::ordered_json StreamStatsJson(const StreamStats& stats)
{
    nlohmann::ordered_json pids = nlohmann::ordered_json::array();
    for (const PidStats& pid : stats.pids) {
        // Unlike the text, which shows kbit/s and percent, these are the stored values: bits per
        // second and a share from 0 to 1.
        pids.push_back({{"pid", pid.pid},
                        {"programs", pid.programs},
                        {"kind", pid.kind},
                        {"coding", pid.coding},
                        {"packets", pid.packets},
                        {"bitrate", pid.bitrate},
                        {"continuityErrors", pid.continuityErrors},
                        {"transportErrors", pid.transportErrors},
                        {"scrambledPackets", pid.scrambledPackets},
                        {"scrambledShare", pid.scrambledShare}});
    }
    nlohmann::ordered_json json = {
        {"seconds", stats.seconds},
        {"datagrams",
         {{"received", stats.datagrams.datagrams}, {"gaps", stats.datagrams.gaps}, {"late", stats.datagrams.late}}},
        {"pids", pids}};
    if (stats.tr101290)
        json["tr101290"] = Tr101290Json(*stats.tr101290);
    return json;
}
