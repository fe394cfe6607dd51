/*
 * Takes the growth of the TR 101 290 indicator counts between two receiver reports, for the whole
 * stream and for each PID, and writes it as text or JSON. MeasureTr101290 makes the differences
 * and carries the limits along unchanged; both writers walk the indicators by index and take their
 * names from ts::IndicatorName. The JSON keeps zero counts, while the text drops them for PIDs.
 */
#include "tools/scan/tr101290_stats.h"

#include <chrono>
#include <cstdio>
#include <map>

namespace {

// The indicators of the whole stream, which no PID has.
bool OfTheStream(ts::Indicator indicator)
{
    return indicator == ts::Indicator::TsSyncLoss || indicator == ts::Indicator::SyncByteError;
}

ts::Indicator IndicatorAt(std::size_t i)
{
    // Holds as long as the enumerators run from 0 to IndicatorCount - 1 in the order of the
    // counts.
    return static_cast<ts::Indicator>(i);
}

ts::IndicatorCounts Difference(const ts::IndicatorCounts& after, const ts::IndicatorCounts& before)
{
    ts::IndicatorCounts span{};
    for (std::size_t i = 0; i < ts::IndicatorCount; ++i)
        span[i] = after[i] - before[i];
    return span;
}

double Seconds(ts::HealthClock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

Tr101290Stats MeasureTr101290(const ts::Tr101290Report& before, const ts::Tr101290Report& after,
                              const ts::Tr101290Limits& limits)
{
    std::map<std::uint16_t, ts::IndicatorCounts> earlier;
    for (const ts::Tr101290Pid& pid : before.pids)
        earlier[pid.pid] = pid.counts;
    Tr101290Stats stats;
    stats.limits = limits;
    stats.total = Difference(after.total, before.total);
    // A PID that the earlier report lacks gets zeroed counts from operator[], so its later counts
    // stand whole. One with no growth stays in the list.
    for (const ts::Tr101290Pid& pid : after.pids)
        stats.pids.emplace_back(pid.pid, Difference(pid.counts, earlier[pid.pid]));
    return stats;
}

nlohmann::ordered_json Tr101290Json(const Tr101290Stats& stats)
{
    nlohmann::ordered_json priority[2] = {nlohmann::ordered_json::object(), nlohmann::ordered_json::object()};
    // IndicatorPriority must give 1 or 2 for every indicator, which the - 1 turns into the array's
    // index 0 or 1.
    for (std::size_t i = 0; i < ts::IndicatorCount; ++i)
        priority[ts::IndicatorPriority(IndicatorAt(i)) - 1][std::string(ts::IndicatorName(IndicatorAt(i)))] =
            stats.total[i];
    nlohmann::ordered_json pids = nlohmann::ordered_json::array();
    for (const auto& [number, counts] : stats.pids) {
        nlohmann::ordered_json pid = {{"pid", number}};
        for (std::size_t i = 0; i < ts::IndicatorCount; ++i)
            if (!OfTheStream(IndicatorAt(i)))
                pid[std::string(ts::IndicatorName(IndicatorAt(i)))] = counts[i];
        pids.push_back(pid);
    }
    // The PCR discontinuity limit is held in PCR ticks: at 27 MHz, 2700000 / 27000000 gives 0.1 s.
    // The durations also go out in seconds, but pcrAccuracy keeps its own unit.
    const ts::Tr101290Limits& limits = stats.limits;
    return {{"limits",
             {{"pat", Seconds(limits.pat)},
              {"pmt", Seconds(limits.pmt)},
              {"pid", Seconds(limits.pidAbsence)},
              {"pcrRepetition", Seconds(limits.pcrRepetition)},
              {"pcrDiscontinuity", static_cast<double>(limits.pcrDiscontinuity) / ts::PcrHz},
              {"pcrAccuracy", limits.pcrAccuracy},
              {"pts", Seconds(limits.pts)}}},
            {"priority1", priority[0]},
            {"priority2", priority[1]},
            {"pids", pids}};
}

std::string Tr101290Text(const Tr101290Stats& stats)
{
    // "NAME count, ..." of the indicators `shown` picks.
    auto countsText = [](const ts::IndicatorCounts& counts, auto shown) {
        std::string text;
        for (std::size_t i = 0; i < ts::IndicatorCount; ++i)
            if (shown(i))
                text += (text.empty() ? "" : ", ") + std::string(ts::IndicatorName(IndicatorAt(i))) + " " +
                        std::to_string(counts[i]);
        return text;
    };
    std::string out = "TR 101 290: " + countsText(stats.total, [](std::size_t) { return true; }) + "\n";
    char pid[16];
    for (const auto& [number, counts] : stats.pids) {
        // Zero counts are passed over, so a PID with no growth gives the empty text and gets no
        // line.
        const std::string text = countsText(counts, [&counts](std::size_t i) { return counts[i] != 0; });
        if (text.empty())
            continue;
        std::snprintf(pid, sizeof pid, "PID 0x%04X", number);
        out += std::string(pid) + ": " + text + "\n";
    }
    return out;
}
