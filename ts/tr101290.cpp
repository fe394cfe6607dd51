#include "ts/tr101290.h"

#include "ts/coding.h"
#include "ts/crc32.h"
#include "ts/pes_assembler.h"
#include "ts/tables.h"

#include <algorithm>
#include <cmath>

namespace ts {

namespace {

struct IndicatorInfo {
    std::string_view name;
    int priority;
};

constexpr std::array<IndicatorInfo, IndicatorCount> Indicators = {{
    {"TS_sync_loss", 1},
    {"Sync_byte_error", 1},
    {"PAT_error", 1},
    {"Continuity_count_error", 1},
    {"PMT_error", 1},
    {"PID_error", 1},
    {"Transport_error", 2},
    {"CRC_error", 2},
    {"PCR_repetition_error", 2},
    {"PCR_discontinuity_indicator_error", 2},
    {"PCR_accuracy_error", 2},
    {"PTS_error", 2},
    {"CAT_error", 2},
}};

constexpr auto PcrGapSecond = PcrGapWindow / 2;
constexpr HealthClock::duration Tick{1};

// The PIDs whose sections are assembled from the start: those of the tables whose CRC
// is judged (the PMTs' PIDs come with the PAT).
constexpr std::uint16_t SectionPids[] = {PatPid, CatPid, NitPid, SdtPid, EitPid, TdtPid};

// The tables of CRC_error, but the TOT, whose short form the assembler does not check.
bool CrcJudged(std::uint8_t tableId)
{
    return tableId == PatTableId || tableId == CatTableId || tableId == PmtTableId || tableId == NitActualTableId ||
           tableId == NitOtherTableId || tableId == SdtActualTableId || tableId == SdtOtherTableId ||
           tableId == BatTableId || (tableId >= EitActualPresentFollowingTableId && tableId <= LastEitScheduleTableId);
}

std::size_t At(Indicator indicator)
{
    return static_cast<std::size_t>(indicator);
}

// Something that must come at least every limit: one error for each whole limit that
// passes without it, from when the requirement began or it last came.
struct Repetition {
    std::optional<HealthClock::time_point> since;

    void Begin(HealthClock::time_point now)
    {
        if (!since)
            since = now;
    }
    // The whole limits passed: a time of exactly one limit is none ("more than"); no
    // limit, no requirement.
    std::uint64_t Due(HealthClock::time_point now, HealthClock::duration limit) const
    {
        if (!since || now <= *since || limit <= HealthClock::duration::zero())
            return 0;
        return static_cast<std::uint64_t>((now - *since - Tick) / limit);
    }
    // It came: the errors of the time without it.
    std::uint64_t Came(HealthClock::time_point now, HealthClock::duration limit)
    {
        const std::uint64_t due = Due(now, limit);
        since = now;
        return due;
    }
    std::uint64_t End(HealthClock::time_point now, HealthClock::duration limit)
    {
        const std::uint64_t due = Due(now, limit);
        since.reset();
        return due;
    }
};

// A packet's place and PCR, for the accuracy of the PCRs after it.
struct PcrPoint {
    std::uint64_t slot;
    std::uint64_t pcr;
};

}  // namespace

std::string_view IndicatorName(Indicator indicator)
{
    return Indicators[At(indicator)].name;
}

int IndicatorPriority(Indicator indicator)
{
    return Indicators[At(indicator)].priority;
}

struct Tr101290::PidState {
    std::uint16_t pid = 0;
    IndicatorCounts counts{};
    std::optional<HealthClock::time_point> lastPacket;
    std::optional<HealthClock::time_point> lastPcr;
    ContinuityChecker continuity;
    // What the PAT and the PMTs make of it.
    bool pmt = false;         // a program_map_PID
    bool referenced = false;  // an elementary stream of a PMT
    bool timed = false;       // a video or audio stream of a PMT: its PTS is judged
    bool pcrPid = false;      // a programme's PCR_PID
    Repetition table;         // the PAT on PID 0x0000, a PMT on a program_map_PID
    Repetition presence, pts, pcrRepetition;
    // The PCRs.
    std::optional<std::uint64_t> previousPcr;
    std::optional<PcrPoint> anchor, reference;
    std::uint64_t lossesAtAnchor = 0;
    int inaccurateInRow = 0;
    std::array<std::int64_t, 2> gapSecond{-1, -1};  // the longest PCR gaps, by second % 2
    std::array<HealthClock::duration, 2> longestGap{};
    // The sections.
    std::unique_ptr<SectionAssembler> sections;
    std::uint64_t rejectedSeen = 0;
    std::uint64_t crcCounted = 0;

    void Restart(std::uint64_t slot, std::uint64_t pcr, std::uint64_t losses)
    {
        anchor = PcrPoint{slot, pcr};
        reference.reset();
        lossesAtAnchor = losses;
        inaccurateInRow = 0;
    }
};

Tr101290::Tr101290(HealthClock::time_point start, const Tr101290Limits& limits)
    : limits_(limits)
    , origin_(start)
    , now_(start)
{
    states_.reserve(64);
    for (std::uint16_t pid : SectionPids)
        State(pid);
}

Tr101290::~Tr101290() = default;

Tr101290::PidState& Tr101290::State(std::uint16_t pid)
{
    std::uint16_t& position = index_[pid];
    if (position == 0) {
        states_.push_back(std::make_unique<PidState>());
        states_.back()->pid = pid;
        position = static_cast<std::uint16_t>(states_.size());
        if (std::find(std::begin(SectionPids), std::end(SectionPids), pid) != std::end(SectionPids))
            states_.back()->sections = std::make_unique<SectionAssembler>(
                pid, [this, pid](const std::uint8_t* section, std::size_t size) { TakeSection(pid, section, size); });
    }
    return *states_[position - 1];
}

void Tr101290::Add(PidState& state, Indicator indicator, std::uint64_t errors)
{
    state.counts[At(indicator)] += errors;
}

// ---- Framing ----------------------------------------------------------------------------

void Tr101290::Count(const std::uint8_t* data, std::size_t size, HealthClock::time_point now)
{
    now_ = now;
    if (!lastPacket_)
        State(PatPid).table.Begin(now);
    lastPacket_ = now;
    if (pending_.empty()) {
        const std::size_t used = Frame(data, size);
        pending_.assign(data + used, data + size);
        return;
    }
    pending_.insert(pending_.end(), data, data + size);
    const std::size_t used = Frame(pending_.data(), pending_.size());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

// Frames what it can of the bytes: how many it is done with.
std::size_t Tr101290::Frame(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    for (;;) {
        if (!locked_) {
            at = Hunt(data, size, at);
            if (!locked_)
                return at;
        }
        if (size - at < PacketSize)
            return at;
        Slot(data + at);
        // Sync lost: the real packets may start anywhere after this one's first byte.
        at += locked_ ? PacketSize : 1;
    }
}

// Looks for syncAcquire sync bytes in a row 188 bytes apart from `from` on: where they
// start once found (sync acquired), or where to look again when more bytes have come.
std::size_t Tr101290::Hunt(const std::uint8_t* data, std::size_t size, std::size_t from)
{
    const std::size_t span = static_cast<std::size_t>(limits_.syncAcquire - 1) * PacketSize;
    for (std::size_t start = from; start < size; ++start) {
        if (data[start] != SyncByte)
            continue;
        if (start + span >= size)
            return start;
        bool inRow = true;
        for (std::size_t next = start + PacketSize; next <= start + span && inRow; next += PacketSize)
            inRow = data[next] == SyncByte;
        if (inRow) {
            locked_ = true;
            wrongInRow_ = 0;
            return start;
        }
    }
    return size;
}

void Tr101290::Slot(const std::uint8_t* slot)
{
    ++slots_;
    if (slot[0] != SyncByte) {
        ++streamCounts_[At(Indicator::SyncByteError)];
        if (++wrongInRow_ >= limits_.syncLoss) {
            ++streamCounts_[At(Indicator::TsSyncLoss)];
            locked_ = false;
            ++losses_;
        }
        return;
    }
    wrongInRow_ = 0;
    Packet(slot);
}

// ---- Packets ----------------------------------------------------------------------------

void Tr101290::Packet(const std::uint8_t* packet)
{
    PacketHeader header;
    if (!ParsePacket(packet, PacketSize, header))
        return;
    PidState& state = State(header.pid);
    state.lastPacket = now_;
    // The header itself may be damaged: nothing in it is judged.
    if (header.transportError)
        return;
    if (header.pid != NullPid && state.continuity.Check(header) == ContinuityChecker::Result::Gap)
        ++losses_;
    if (header.scrambling != 0) {
        if (header.pid == PatPid)
            Add(state, Indicator::PatError);
        else if (state.pmt)
            Add(state, Indicator::PmtError);
        else if (!catPresent_)
            Add(state, Indicator::CatError);
    }
    if (state.referenced)
        Add(state, Indicator::PidError, state.presence.Came(now_, limits_.pidAbsence));
    if (header.hasPcr)
        CountPcr(state, header);
    CountPts(state, packet, header);
    if (state.sections)
        AssembleSections(state, packet);
}

void Tr101290::CountPcr(PidState& state, const PacketHeader& header)
{
    if (state.lastPcr) {
        const std::int64_t second = (now_ - origin_) / PcrGapSecond;
        const std::size_t bucket = static_cast<std::size_t>(second % 2);
        if (state.gapSecond[bucket] != second) {
            state.gapSecond[bucket] = second;
            state.longestGap[bucket] = {};
        }
        state.longestGap[bucket] = std::max(state.longestGap[bucket], now_ - *state.lastPcr);
    }
    state.lastPcr = now_;
    if (state.pcrPid)
        Add(state, Indicator::PcrRepetitionError, state.pcrRepetition.Came(now_, limits_.pcrRepetition));
    if (header.discontinuity) {
        state.Restart(slots_, header.pcr, losses_);
    } else if (state.previousPcr && PcrDistance(*state.previousPcr, header.pcr) > limits_.pcrDiscontinuity) {
        Add(state, Indicator::PcrDiscontinuityIndicatorError);
        state.Restart(slots_, header.pcr, losses_);
    } else if (!PcrAccurate(state, header.pcr)) {
        Add(state, Indicator::PcrAccuracyError);
    }
    state.previousPcr = header.pcr;
}

// Whether the PCR lies where the rate since the anchor puts it.
bool Tr101290::PcrAccurate(PidState& state, std::uint64_t pcr)
{
    if (!state.anchor || state.lossesAtAnchor != losses_) {
        state.Restart(slots_, pcr, losses_);
        return true;
    }
    if (!state.reference) {
        state.reference = PcrPoint{slots_, pcr};
        return true;
    }
    const PcrPoint& anchor = *state.anchor;
    const PcrPoint& reference = *state.reference;
    const double ticksPerSlot =
        static_cast<double>(PcrDistance(anchor.pcr, reference.pcr)) / static_cast<double>(reference.slot - anchor.slot);
    const double expected = ticksPerSlot * static_cast<double>(slots_ - anchor.slot);
    const double off = static_cast<double>(PcrDistance(anchor.pcr, pcr)) - expected;
    // Off by half a packet or more: packets were lost or came in between (a gap some
    // PID shows later, or none shows), not an inaccurate PCR.
    if (std::fabs(off) >= ticksPerSlot / 2) {
        state.Restart(slots_, pcr, losses_);
        return true;
    }
    if (std::fabs(off) <= limits_.pcrAccuracy * PcrHz) {
        state.reference = PcrPoint{slots_, pcr};
        state.inaccurateInRow = 0;
        return true;
    }
    // Two in a row: the rate itself has changed.
    if (++state.inaccurateInRow >= 2)
        state.Restart(slots_, pcr, losses_);
    return false;
}

void Tr101290::CountPts(PidState& state, const std::uint8_t* packet, const PacketHeader& header)
{
    if (!state.timed || !header.unitStart || !header.hasPayload())
        return;
    PesPacket pes;
    // A scrambled PES hides its header: it is not judged.
    const bool came = header.scrambling != 0 ||
                      (ParsePesHeader(packet + header.payloadOffset, header.payloadSize, pes) && pes.hasPts);
    if (came)
        Add(state, Indicator::PtsError, state.pts.Came(now_, limits_.pts));
}

// ---- Sections ---------------------------------------------------------------------------

void Tr101290::AssembleSections(PidState& state, const std::uint8_t* packet)
{
    SectionAssembler& sections = *state.sections;
    sections.Push(packet);
    if (sections.counters().rejected == state.rejectedSeen)
        return;
    state.rejectedSeen = sections.counters().rejected;
    std::uint64_t crc = 0;
    for (const auto& [reason, count] : sections.counters().rejections)
        if (reason.first == SectionCheck::Crc && CrcJudged(reason.second))
            crc += count;
    Add(state, Indicator::CrcError, crc - state.crcCounted);
    state.crcCounted = crc;
}

void Tr101290::TakeSection(std::uint16_t pid, const std::uint8_t* section, std::size_t size)
{
    SectionHeader header;
    ParseSectionHeader(section, size, header);
    PidState& state = State(pid);
    if (pid == PatPid) {
        if (header.tableId == PatTableId)
            TakePat(section, size);
        else
            Add(state, Indicator::PatError);
    } else if (pid == CatPid) {
        if (header.tableId == CatTableId)
            catPresent_ = true;
        else
            Add(state, Indicator::CatError);
    } else if (header.tableId == TotTableId && Crc32Mpeg2(section, size) != 0) {
        Add(state, Indicator::CrcError);
    }
    if (state.pmt && header.tableId == PmtTableId)
        TakePmt(pid, section, size);
}

void Tr101290::TakePat(const std::uint8_t* section, std::size_t size)
{
    PidState& patState = State(PatPid);
    Add(patState, Indicator::PatError, patState.table.Came(now_, limits_.pat));
    SectionHeader header;
    ParseSectionHeader(section, size, header);
    if (!header.currentNext)
        return;
    const PatSection pat(SectionData(section, size));
    std::map<std::uint16_t, ProgramState> programs;
    for (const PatProgram& listed : pat.programs()) {
        if (listed.programNumber == 0 || listed.pid == PatPid)
            continue;  // the network_PID, and no PMT can be carried there
        auto known = programs_.find(listed.programNumber);
        programs[listed.programNumber] = known != programs_.end() && known->second.pmtPid == listed.pid
                                             ? known->second
                                             : ProgramState{.pmtPid = listed.pid};
    }
    if (programs.size() == programs_.size() &&
        std::equal(programs.begin(), programs.end(), programs_.begin(), [](const auto& a, const auto& b) {
            return a.first == b.first && a.second.pmtPid == b.second.pmtPid;
        }))
        return;
    programs_ = std::move(programs);
    Refer();
}

void Tr101290::TakePmt(std::uint16_t pid, const std::uint8_t* section, std::size_t size)
{
    PidState& state = State(pid);
    Add(state, Indicator::PmtError, state.table.Came(now_, limits_.pmt));
    SectionHeader header;
    ParseSectionHeader(section, size, header);
    const PmtSection pmt(SectionData(section, size));
    auto program = programs_.find(pmt.programNumber());
    if (!header.currentNext || program == programs_.end() || program->second.pmtPid != pid)
        return;
    ProgramState updated{.pmtPid = pid};
    if (pmt.pcrPid() && *pmt.pcrPid() != NullPid)  // PCR_PID 0x1FFF: a programme without PCR
        updated.pcrPid = pmt.pcrPid();
    for (const PmtStream& stream : pmt.streams()) {
        updated.streams.push_back(stream.pid);
        const Coding coding = ClassifyCoding(stream.streamType, stream.descriptors);
        if (IsVideo(coding) || IsAudio(coding))
            updated.timedStreams.push_back(stream.pid);
    }
    ProgramState& known = program->second;
    if (known.pcrPid == updated.pcrPid && known.streams == updated.streams &&
        known.timedStreams == updated.timedStreams)
        return;
    known = std::move(updated);
    Refer();
}

// The roles of the PIDs after the PAT or a PMT changed: each requirement begins when a
// PID takes its role and ends (its errors until then counted) when the PID leaves it.
void Tr101290::Refer()
{
    PidSet pmt, referenced, timed, pcr;
    for (const auto& [number, program] : programs_) {
        pmt.set(program.pmtPid);
        for (std::uint16_t pid : program.streams)
            referenced.set(pid);
        for (std::uint16_t pid : program.timedStreams)
            timed.set(pid);
        if (program.pcrPid)
            pcr.set(*program.pcrPid);
    }
    for (std::size_t pid = 0; pid < PidCount; ++pid)
        if (pmt[pid] || referenced[pid] || timed[pid] || pcr[pid])
            State(static_cast<std::uint16_t>(pid));
    auto take = [this](PidState& state, bool& role, bool now, Repetition& repetition, Indicator indicator,
                       HealthClock::duration limit) {
        if (now && !role)
            repetition.Begin(now_);
        else if (!now && role)
            Add(state, indicator, repetition.End(now_, limit));
        role = now;
    };
    for (const std::unique_ptr<PidState>& owned : states_) {
        PidState& state = *owned;
        const std::uint16_t pid = state.pid;
        if (pmt[pid] && !state.sections)
            state.sections = std::make_unique<SectionAssembler>(
                pid, [this, pid](const std::uint8_t* section, std::size_t size) { TakeSection(pid, section, size); });
        take(state, state.pmt, pmt[pid], state.table, Indicator::PmtError, limits_.pmt);
        take(state, state.referenced, referenced[pid], state.presence, Indicator::PidError, limits_.pidAbsence);
        take(state, state.timed, timed[pid], state.pts, Indicator::PtsError, limits_.pts);
        take(state, state.pcrPid, pcr[pid], state.pcrRepetition, Indicator::PcrRepetitionError, limits_.pcrRepetition);
    }
}

// ---- Report -----------------------------------------------------------------------------

Tr101290Report Tr101290::Report(HealthClock::time_point now, const StreamHealth& health) const
{
    std::map<std::uint16_t, Tr101290Pid> pids;
    const std::int64_t second = (now - origin_) / PcrGapSecond;
    for (const std::unique_ptr<PidState>& owned : states_) {
        const PidState& state = *owned;
        if (!state.lastPacket && !state.pmt && !state.referenced && !state.pcrPid)
            continue;  // a PID of the tables that never came
        Tr101290Pid& pid = pids[state.pid];
        pid = {state.pid, state.counts, state.lastPacket, state.lastPcr, {}};
        pid.counts[At(state.pid == PatPid ? Indicator::PatError : Indicator::PmtError)] +=
            state.table.Due(now, state.pid == PatPid ? limits_.pat : limits_.pmt);
        pid.counts[At(Indicator::PidError)] += state.presence.Due(now, limits_.pidAbsence);
        pid.counts[At(Indicator::PtsError)] += state.pts.Due(now, limits_.pts);
        pid.counts[At(Indicator::PcrRepetitionError)] += state.pcrRepetition.Due(now, limits_.pcrRepetition);
        for (std::size_t bucket = 0; bucket < 2; ++bucket)
            if (state.gapSecond[bucket] >= second - 1)
                pid.longestPcrGap = std::max(pid.longestPcrGap, state.longestGap[bucket]);
    }
    for (const PidHealth& counted : health.Pids(now)) {
        Tr101290Pid& pid = pids[counted.pid];
        pid.pid = counted.pid;
        pid.counts[At(Indicator::ContinuityCountError)] = counted.continuityErrors;
        pid.counts[At(Indicator::TransportError)] = counted.transportErrors;
    }
    Tr101290Report report;
    report.total = streamCounts_;
    report.lastPacket = lastPacket_;
    for (auto& [number, pid] : pids) {
        for (std::size_t i = 0; i < IndicatorCount; ++i)
            report.total[i] += pid.counts[i];
        report.pids.push_back(pid);
    }
    for (const auto& [number, program] : programs_)
        report.programs.push_back({number, program.pmtPid, program.pcrPid, program.streams});
    return report;
}

}  // namespace ts
