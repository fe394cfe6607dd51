/*
 * Turns one reading of a group's receiver into alarm reports. Judge first drops the state of
 * streams no longer watched, then judges the senders and the group's own silence, and goes on to
 * streams and programmes just while the group has data. JudgeGroup sets groupLast_, and
 * groupBackAt_ after a silence; Missing measures from those, so JudgeGroup has to run before the
 * stream and PCR judgements. The maps keep what one reading cannot tell, such as when a silence
 * began. ReadTransport and EveryProgrammeStream can supply Judge's inputs.
 */
#include "state/transport_alarms.h"

#include "platform/dshow/transport_indicators.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr auto ContinuityIndicator = static_cast<std::size_t>(ts::Indicator::ContinuityCountError);

std::string PidText(std::uint16_t pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "PID 0x%04X", pid);
    return text;
}

AlarmSubject SubjectOf(const WatchedStream& stream)
{
    return {stream.program, stream.pid};
}

}  // namespace

bool ReadTransport(IGstTransportIndicators* indicators, TransportReading& reading)
{
    if (FAILED(indicators->GetTr101290(&reading.indicators)))
        return false;
    // Asked without a buffer, the call gives the count to make room for; the second call fills
    // that room.
    ULONG count = 0;
    if (FAILED(indicators->GetSenders(nullptr, 0, &count)))
        return false;
    reading.senders.resize(count);
    if (FAILED(indicators->GetSenders(reading.senders.data(), count, &count)))
        return false;
    // The number of senders may change between the two calls: a smaller count cuts off the
    // unfilled entries, a larger one is held to the room there was.
    reading.senders.resize(std::min<std::size_t>(count, reading.senders.size()));
    return true;
}

ts::Tr101290Limits UserTr101290Limits(const AlarmThresholds& thresholds)
{
    ts::Tr101290Limits limits;
    // The user sets just this limit; the others keep the defaults of ts::Tr101290Limits.
    limits.pidAbsence = std::chrono::duration_cast<ts::HealthClock::duration>(thresholds.pidAbsence);
    return limits;
}

std::vector<WatchedStream> EveryProgrammeStream(const ts::Tr101290Report& report)
{
    std::vector<WatchedStream> streams;
    for (const ts::Tr101290Program& program : report.programs)
        for (std::uint16_t pid : program.streams)
            streams.push_back({program.programNumber, pid});
    return streams;
}

TransportAlarms::TransportAlarms(AlarmModel& model)
    : model_(model)
{ }

// Example: last packet at 10 s, group back at 14 s, its newest datagram at 17 s: 3 s missing, not
// 7. Without an arrival the count starts at `watched`. A start at or after groupLast_ gives 0,
// never a negative time.
AlarmSeconds TransportAlarms::Missing(const std::optional<SteadyTime>& last, SteadyTime watched) const
{
    SteadyTime since = last ? *last : watched;
    if (groupBackAt_)
        since = std::max(since, *groupBackAt_);
    return groupLast_ > since ? AlarmSeconds(groupLast_ - since) : AlarmSeconds(0);
}

void TransportAlarms::Judge(const TransportReading& reading, const std::vector<WatchedStream>& streams,
                            const AlarmClock& now)
{
    if (!watchingSince_)
        watchingSince_ = now.steady;
    // Goes first because JudgeStream reads watched_[stream], which would insert a zero time for a
    // stream not entered here. It also ends the alarms of dropped streams while the group is
    // silent.
    Forget(streams, now);
    JudgeSenders(reading.senders, now);
    if (!JudgeGroup(reading, now))
        return;
    std::map<std::uint16_t, const ts::Tr101290Pid*> pids;
    // The pointers lead into `reading` and are good for this call; no member keeps them.
    for (const ts::Tr101290Pid& pid : reading.indicators.pids)
        pids[pid.pid] = &pid;
    std::set<std::uint16_t> programs;
    for (const WatchedStream& stream : streams) {
        auto found = pids.find(stream.pid);
        JudgeStream(stream, found != pids.end() ? found->second : nullptr, now);
        programs.insert(stream.program);
    }
    // The set has each programme once, however many of its streams are watched.
    for (std::uint16_t program : programs)
        JudgePcr(program, reading.indicators, pids, now);
}

// Whether the group has data: false while its no-data alarm is on.
bool TransportAlarms::JudgeGroup(const TransportReading& reading, const AlarmClock& now)
{
    // With no datagram so far, the silence is counted from the first judgement, which Judge has
    // set by now.
    groupLast_ = reading.indicators.lastPacket.value_or(*watchingSince_);
    const AlarmSeconds silence = now.steady - groupLast_;
    if (silence >= model_.thresholds()[Alarm::NoData]) {
        if (!groupSilentSince_)
            groupSilentSince_ = groupLast_;
        model_.Report(Alarm::NoData, {}, true, "no datagram for " + SecondsText(silence), now);
        return false;
    }
    std::string detail;
    if (groupSilentSince_) {
        detail = "datagrams again after " + SecondsText(groupLast_ - *groupSilentSince_) + " without";
        // With the last datagram before the silence at 100 s and the newest now at 112 s, the text
        // tells 12 s, and Missing counts from 112 s at the earliest.
        groupBackAt_ = groupLast_;
    }
    groupSilentSince_.reset();
    model_.Report(Alarm::NoData, {}, false, detail, now);
    return true;
}

void TransportAlarms::JudgeStream(const WatchedStream& stream, const ts::Tr101290Pid* pid, const AlarmClock& now)
{
    const AlarmThresholds& thresholds = model_.thresholds();
    const AlarmSubject subject = SubjectOf(stream);
    const AlarmSeconds silence = Missing(pid ? pid->lastPacket : std::nullopt, watched_[stream]);
    if (silence >= thresholds[Alarm::NoData]) {
        // groupLast_ less the silence is the moment Missing counted from. emplace keeps the first
        // such moment while the alarm stays on, so the text at its end covers the whole gap.
        silentSince_.emplace(stream, groupLast_ - std::chrono::duration_cast<SteadyTime::duration>(silence));
        model_.Report(Alarm::NoData, subject, true,
                      "no packet of " + PidText(stream.pid) + " for " + SecondsText(silence), now);
    } else {
        auto silent = silentSince_.find(stream);
        std::string detail;
        if (silent != silentSince_.end()) {
            detail = "packets again after " + SecondsText(groupLast_ - silent->second) + " without";
            silentSince_.erase(silent);
        }
        model_.Report(Alarm::NoData, subject, false, detail, now);
    }
    // Kept by PID, not by stream: two programmes that share a PID share its errors, though each
    // has its own alarm.
    RecentEvents& errors = continuity_[stream.pid];
    const AlarmSeconds window = thresholds[Alarm::Continuity];
    const bool recent = errors.Recent(pid ? pid->counts[ContinuityIndicator] : 0, now.steady, window);
    model_.Report(Alarm::Continuity, subject, recent,
                  recent ? std::to_string(errors.InWindow()) + " continuity errors of " + PidText(stream.pid) +
                               " in the last " + SecondsText(window)
                         : "no continuity error for " + SecondsText(window),
                  now);
}

void TransportAlarms::JudgePcr(std::uint16_t program, const ts::Tr101290Report& report,
                               const std::map<std::uint16_t, const ts::Tr101290Pid*>& pids, const AlarmClock& now)
{
    std::optional<std::uint16_t> pcrPid;
    for (const ts::Tr101290Program& listed : report.programs)
        if (listed.programNumber == program)
            pcrPid = listed.pcrPid;
    auto known = pcrSubjects_.find(program);
    // An empty pcrPid differs from any PID, so a programme that lost its PCR or left the report
    // has its old alarm ended here too, before the return below.
    if (known != pcrSubjects_.end() && known->second.pid != pcrPid) {
        model_.End(Alarm::Pcr, known->second, "the programme's PCR_PID changed", now);
        pcrSubjects_.erase(known);
    }
    if (!pcrPid)
        return;  // no PMT yet, or a programme without PCR
    const AlarmSubject subject{program, *pcrPid};
    pcrSubjects_.emplace(program, subject);
    auto found = pids.find(*pcrPid);
    const ts::Tr101290Pid* pid = found != pids.end() ? found->second : nullptr;
    const AlarmSeconds threshold = model_.thresholds()[Alarm::Pcr];
    const AlarmSeconds missing = Missing(pid ? pid->lastPcr : std::nullopt, *watchingSince_);
    // Shortly after the group came back, the longest gap may be its silence.
    const bool afterSilence = groupBackAt_ && now.steady - *groupBackAt_ <= ts::PcrGapWindow;
    const AlarmSeconds apart = pid && !afterSilence ? AlarmSeconds(pid->longestPcrGap) : AlarmSeconds(0);
    // A gap still open is told before one already past. Exactly the threshold is no alarm here,
    // unlike no-data, which starts at it.
    if (missing > threshold)
        model_.Report(Alarm::Pcr, subject, true, "no PCR on " + PidText(*pcrPid) + " for " + SecondsText(missing), now);
    else if (apart > threshold)
        model_.Report(Alarm::Pcr, subject, true, "PCRs of " + PidText(*pcrPid) + " " + SecondsText(apart) + " apart",
                      now);
    else
        model_.Report(Alarm::Pcr, subject, false, "PCRs again at most " + SecondsText(threshold) + " apart", now);
}

void TransportAlarms::JudgeSenders(const std::vector<ts::DatagramSender>& senders, const AlarmClock& now)
{
    const AlarmSeconds window = model_.thresholds()[Alarm::Source];
    std::string names;
    std::size_t active = 0;
    for (const ts::DatagramSender& sender : senders) {
        // A sender last heard exactly one window ago still counts.
        if (AlarmSeconds(now.steady - sender.last) > window)
            continue;
        names += (active++ == 0 ? "" : ", ") + ts::SenderText(sender);
    }
    if (active >= 2)
        model_.Report(Alarm::Source, {}, true, std::to_string(active) + " senders: " + names, now);
    else
        model_.Report(Alarm::Source, {}, false, active == 1 ? "one sender: " + names : "no sender", now);
}

// Ends the alarms of the streams no longer watched; notes when the new ones began.
void TransportAlarms::Forget(const std::vector<WatchedStream>& streams, const AlarmClock& now)
{
    const std::set<WatchedStream> current(streams.begin(), streams.end());
    std::set<std::uint16_t> programs, pids;
    for (const WatchedStream& stream : current) {
        programs.insert(stream.program);
        pids.insert(stream.pid);
        // emplace leaves the time of a stream already watched as it was; a fresh time at each look
        // would keep a stream that never arrives from reaching its threshold.
        watched_.emplace(stream, now.steady);
    }
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (current.count(it->first)) {
            ++it;
            continue;
        }
        // The alarms are ended before the erase, which takes away the key that names their
        // subject.
        for (Alarm alarm : {Alarm::NoData, Alarm::Continuity})
            model_.End(alarm, SubjectOf(it->first), "the stream is no longer watched", now);
        silentSince_.erase(it->first);
        it = watched_.erase(it);
    }
    // A PID's errors stay while another watched stream still uses it.
    std::erase_if(continuity_, [&](const auto& entry) { return !pids.count(entry.first); });
    for (auto it = pcrSubjects_.begin(); it != pcrSubjects_.end();) {
        if (programs.count(it->first)) {
            ++it;
            continue;
        }
        model_.End(Alarm::Pcr, it->second, "the stream is no longer watched", now);
        it = pcrSubjects_.erase(it);
    }
}
