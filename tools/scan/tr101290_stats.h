// The scan dump's TR 101 290 statistics (--stats): the indicators counted over the
// span, from the receiver's reports at its start and its end.
#pragma once

#include "ts/tr101290.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Tr101290Stats {
    ts::Tr101290Limits limits;
    ts::IndicatorCounts total{};
    // Every PID the later report knows, with its counts over the span.
    std::vector<std::pair<std::uint16_t, ts::IndicatorCounts>> pids;
};

Tr101290Stats MeasureTr101290(const ts::Tr101290Report& before, const ts::Tr101290Report& after,
                              const ts::Tr101290Limits& limits);

// {"limits": {...}, "priority1": {"TS_sync_loss", ...}, "priority2": {...},
//  "pids": [{"pid", and each indicator of a PID}]}
nlohmann::ordered_json Tr101290Json(const Tr101290Stats& stats);
// One line of the totals, then one per PID with any indicator counted.
std::string Tr101290Text(const Tr101290Stats& stats);
