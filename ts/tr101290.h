// The first and second priority indicators of ETSI TR 101 290 (5.2.1 and 5.2.2), counted
// over a transport stream as it arrives, per PID where they belong, and the facts of
// arrival the transport alarms are judged from (when each PID and each PCR came last).
//
// The bytes are framed into packets by their sync bytes, as the measurement defines:
// sync is acquired after SyncAcquire sync bytes in a row 188 bytes apart and lost after
// SyncLoss wrong ones in a row (TS_sync_loss); a wrong sync byte while in sync is a
// Sync_byte_error. The indicators then follow from the packets:
//
//   PAT_error       no PAT section (table_id 0x00) on PID 0x0000 for `pat`, a section of
//                   another table there, or a packet of PID 0x0000 scrambled
//   PMT_error       no PMT section for `pmt` on a program_map_PID of the PAT, or a packet
//                   of one scrambled
//   PID_error       an elementary stream PID a PMT refers to absent for `pidAbsence`
//   CRC_error       a section of the CAT, PAT, PMT, NIT, SDT, BAT, EIT or TOT whose CRC_32
//                   is wrong
//   PCR_repetition_error  no PCR for `pcrRepetition` on a programme's PCR_PID
//   PCR_discontinuity_indicator_error  two PCRs of a PID more than `pcrDiscontinuity`
//                   apart (or going back) without discontinuity_indicator
//   PCR_accuracy_error  a PCR off by more than `pcrAccuracy` from where the transport
//                   rate puts it (below)
//   PTS_error       no PTS for `pts` on a video or audio PID of a PMT
//   CAT_error       a scrambled packet while no CAT has come, or a section of another
//                   table on PID 0x0001
//
// Continuity_count_error and Transport_error are the counts of ts::StreamHealth (the one
// rule of continuity in the tree, which the Report takes them from).
//
// An indicator of repetition counts one error for each whole limit that passes without
// what must come (a PAT missing for 1.2 s is two PAT_errors), also while nothing arrives
// at all; its time runs from the stream's first bytes (the PAT), from when the PAT first
// listed the PMT, or from when a PMT first named the PID.
//
// PCR accuracy is judged as the measurement does for a stream of constant rate: the
// rate comes from the PID's PCRs and the bytes between them since an anchor PCR, and a
// PCR is compared with the value the bytes before it give at that rate (an inaccurate
// PCR does not become part of the rate; after two in a row the rate is measured anew).
// A discontinuity_indicator, a discontinuity error, lost sync or a continuity gap on any
// PID (bytes lost) start the measurement afresh, and so does a PCR off by half a packet
// or more: packets were lost or put in before it (a gap that another PID may show only
// later), which the continuity counts tell of. A stream of variable rate shows these
// errors by the nature of the measurement.
//
// Times are the arrival times the caller gives (once per datagram or buffer), so the
// indicators of time measure the stream as received. Not thread-safe: the owner guards it.
#pragma once

#include "ts/packet.h"
#include "ts/section_assembler.h"
#include "ts/stream_health.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ts {

enum class Indicator {
    // Priority 1
    TsSyncLoss,
    SyncByteError,
    PatError,
    ContinuityCountError,
    PmtError,
    PidError,
    // Priority 2
    TransportError,
    CrcError,
    PcrRepetitionError,
    PcrDiscontinuityIndicatorError,
    PcrAccuracyError,
    PtsError,
    CatError,
};
constexpr std::size_t IndicatorCount = 13;

// "TS_sync_loss", ...: the indicator's name in TR 101 290.
std::string_view IndicatorName(Indicator indicator);
// 1 or 2.
int IndicatorPriority(Indicator indicator);

using IndicatorCounts = std::array<std::uint64_t, IndicatorCount>;

// The limits of TR 101 290 (5.2.1, 5.2.2); pidAbsence is the user's.
struct Tr101290Limits {
    HealthClock::duration pat = std::chrono::milliseconds(500);
    HealthClock::duration pmt = std::chrono::milliseconds(500);
    HealthClock::duration pidAbsence = std::chrono::seconds(5);
    HealthClock::duration pcrRepetition = std::chrono::milliseconds(40);
    HealthClock::duration pts = std::chrono::milliseconds(700);
    std::uint64_t pcrDiscontinuity = PcrHz / 10;  // 100 ms in PCR ticks
    double pcrAccuracy = 500e-9;                  // seconds, either way
    int syncAcquire = 5;
    int syncLoss = 2;
};

constexpr auto PcrGapWindow = std::chrono::seconds(2);

// One PID: its indicators, and when its latest packet and PCR arrived.
struct Tr101290Pid {
    std::uint16_t pid = 0;
    IndicatorCounts counts{};
    std::optional<HealthClock::time_point> lastPacket = {};
    std::optional<HealthClock::time_point> lastPcr = {};
    // The longest time between two of its PCRs among those that arrived within the last
    // PcrGapWindow (this second and the one before, counted from the first bytes), 0 when
    // there were none.
    HealthClock::duration longestPcrGap{};
};

// A programme as the latest PAT and its PMT give it.
struct Tr101290Program {
    std::uint16_t programNumber = 0;
    std::uint16_t pmtPid = 0;
    std::optional<std::uint16_t> pcrPid;  // empty until its PMT came
    std::vector<std::uint16_t> streams;   // its elementary stream PIDs, in PMT order
};

struct Tr101290Report {
    IndicatorCounts total{};
    std::vector<Tr101290Pid> pids;                      // PID order: every PID seen, or referred to
    std::vector<Tr101290Program> programs;              // program_number order
    std::optional<HealthClock::time_point> lastPacket;  // of the whole stream
};

class Tr101290 {
public:
    explicit Tr101290(HealthClock::time_point start = HealthClock::now(), const Tr101290Limits& limits = {});
    ~Tr101290();
    Tr101290(const Tr101290&) = delete;
    Tr101290& operator=(const Tr101290&) = delete;

    void SetLimits(const Tr101290Limits& limits) { limits_ = limits; }
    const Tr101290Limits& limits() const { return limits_; }

    // Bytes of the stream as they arrived at `now`: a datagram's payload, or packets.
    void Count(const std::uint8_t* data, std::size_t size, HealthClock::time_point now);

    // The indicators as of `now`, with the continuity and transport errors of `health`,
    // which counted the same stream.
    Tr101290Report Report(HealthClock::time_point now, const StreamHealth& health) const;

private:
    struct PidState;
    struct ProgramState {
        std::uint16_t pmtPid = 0;
        std::optional<std::uint16_t> pcrPid = {};
        std::vector<std::uint16_t> streams = {};
        std::vector<std::uint16_t> timedStreams = {};  // the video and audio ones, whose PTS is judged
    };

    std::size_t Frame(const std::uint8_t* data, std::size_t size);
    std::size_t Hunt(const std::uint8_t* data, std::size_t size, std::size_t from);
    void Slot(const std::uint8_t* slot);
    void Packet(const std::uint8_t* packet);
    void CountPcr(PidState& state, const PacketHeader& header);
    bool PcrAccurate(PidState& state, std::uint64_t pcr);
    void CountPts(PidState& state, const std::uint8_t* packet, const PacketHeader& header);
    void AssembleSections(PidState& state, const std::uint8_t* packet);
    void TakeSection(std::uint16_t pid, const std::uint8_t* section, std::size_t size);
    void TakePat(const std::uint8_t* section, std::size_t size);
    void TakePmt(std::uint16_t pid, const std::uint8_t* section, std::size_t size);
    void Refer();
    PidState& State(std::uint16_t pid);
    void Add(PidState& state, Indicator indicator, std::uint64_t errors = 1);

    Tr101290Limits limits_;
    HealthClock::time_point origin_;
    HealthClock::time_point now_;
    std::optional<HealthClock::time_point> lastPacket_;
    // Framing.
    std::vector<std::uint8_t> pending_;  // bytes not yet framed: a cut packet, or a hunt
    bool locked_ = false;
    int wrongInRow_ = 0;
    std::uint64_t slots_ = 0;   // packets framed in sync, the stream's byte position / 188
    std::uint64_t losses_ = 0;  // sync losses and continuity gaps: bytes gone
    // The stream's structure.
    std::map<std::uint16_t, ProgramState> programs_;  // by program_number, from the PAT
    bool catPresent_ = false;
    IndicatorCounts streamCounts_{};               // the indicators of no PID (sync)
    std::array<std::uint16_t, PidCount> index_{};  // PID -> position in states_ + 1, 0 unseen
    std::vector<std::unique_ptr<PidState>> states_;
};

}  // namespace ts
