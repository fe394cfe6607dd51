// The scan dump's statistics (--stats SECONDS): how each PID arrived over a
// span after the scan, from the receiver's counts at its start and its end,
// named from the program table that the scan read.
#pragma once

#include "ts/stream_health.h"
#include "state/program_entry.h"
#include "tools/scan/tr101290_stats.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PidStats {
    std::uint16_t pid = 0;
    std::vector<int> programs;  // program_numbers whose PMT names the PID
    std::string kind;           // "video", "audio", "PMT", "PCR", "PAT", "SDT", "EIT", "null", "other", ...
    std::string coding;         // of a video or audio stream: "MPEG-2", "H.264", ...; else empty
    std::uint64_t packets = 0;
    std::uint64_t bitrate = 0;  // bits per second over the span
    std::uint64_t continuityErrors = 0;
    std::uint64_t transportErrors = 0;
    std::uint64_t scrambledPackets = 0;
    double scrambledShare = 0;  // of the span's packets, 0 to 1
};

struct StreamStats {
    double seconds = 0;            // the span measured
    std::vector<PidStats> pids;    // PID order; every PID that came in the span
    ts::DatagramHealth datagrams;  // in the span
    std::optional<Tr101290Stats> tr101290;
};

// The span's counts: `after` less `before` for every PID of `after` that came
// in the span, over `seconds`.
StreamStats MeasureStreamStats(const std::vector<ts::PidHealth>& before, const ts::DatagramHealth& datagramsBefore,
                               const std::vector<ts::PidHealth>& after, const ts::DatagramHealth& datagramsAfter,
                               double seconds, const ProgramEntry* entries, int entryCount);

std::string StreamStatsText(const StreamStats& stats);

// {"seconds", "datagrams": {"received", "gaps", "late"}, "pids": [{"pid",
// "programs", "kind", "coding", "packets", "bitrate", "continuityErrors",
// "transportErrors", "scrambledPackets", "scrambledShare"}], "tr101290" when counted}
nlohmann::ordered_json StreamStatsJson(const StreamStats& stats);
