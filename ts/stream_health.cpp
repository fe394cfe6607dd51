#include "ts/stream_health.h"

#include "ts/packet.h"

#include <algorithm>

namespace ts {

namespace {

constexpr std::uint64_t PacketBits = PacketSize * 8;

}  // namespace

StreamHealth::StreamHealth(HealthClock::time_point start)
    : origin_(start)
{
    states_.reserve(64);
    touched_.reserve(64);
}

StreamHealth::PidState& StreamHealth::State(std::uint16_t pid)
{
    std::uint16_t& position = index_[pid];
    if (position == 0) {
        states_.push_back({});
        states_.back().counts.pid = pid;
        position = static_cast<std::uint16_t>(states_.size());
    }
    return states_[position - 1];
}

std::int64_t StreamHealth::SecondOf(HealthClock::time_point now) const
{
    return std::chrono::duration_cast<std::chrono::seconds>(now - origin_).count();
}

void StreamHealth::AddToSecond(SecondBuckets& rate, std::int64_t second)
{
    if (second > rate.second) {
        // Seconds without packets between the last one counted and this one hold 0.
        for (std::int64_t s = std::max(rate.second + 1, second - Seconds + 1); s <= second; ++s)
            rate.packets[static_cast<std::size_t>(s % Seconds)] = 0;
        rate.second = second;
    } else if (second <= rate.second - Seconds) {
        return;  // older than the window (a clock given out of order)
    }
    ++rate.packets[static_cast<std::size_t>(second % Seconds)];
}

// Counts a repeat once as a duplicate (a packet may be sent twice); a third copy, and
// any other counter than the next, is an error.
bool StreamHealth::CountContinuity(PidState& state, std::uint8_t counter)
{
    if (counter == state.last) {
        if (state.repeated)
            return false;
        state.repeated = true;
        ++state.counts.duplicates;
        return true;
    }
    const bool next = counter == ((state.last + 1) & 0x0F);
    state.last = counter;
    state.repeated = false;
    return next;
}

void StreamHealth::RecordDatagramPacket(PidState& state, std::uint8_t counter, bool discontinuity)
{
    if (state.datagram != datagrams_.datagrams) {
        state.previousDatagram = state.datagram;
        state.datagram = datagrams_.datagrams;
        touched_.push_back(index_[state.counts.pid]);
        state.datagramPackets = 0;
        state.datagramAhead =
            !state.placed || discontinuity ? 0 : static_cast<std::uint8_t>((counter - state.placedLast - 1) & 0x0F);
    }
    ++state.datagramPackets;
    state.datagramLast = counter;
}

// Ahead and behind add up to 15: the nearer reading holds.
bool StreamHealth::Behind(const PidState& state)
{
    return state.datagramAhead >= 8;
}

// Empty when the datagram tells of no new loss and did not come late; else
// true when it came late, false when datagrams were lost before it.
std::optional<bool> StreamHealth::JudgeDatagramPlace() const
{
    const PidState* decisive = nullptr;
    for (std::uint16_t position : touched_) {
        const PidState& state = states_[position - 1];
        if (state.datagramAhead != 0 && (!decisive || state.datagramPackets < decisive->datagramPackets))
            decisive = &state;
    }
    if (decisive == nullptr)
        return std::nullopt;
    if (Behind(*decisive))
        return true;
    // A PID's break tells of a loss since its previous packet: one already
    // counted since then explains it.
    for (std::uint16_t position : touched_) {
        const PidState& state = states_[position - 1];
        if (state.datagramAhead != 0 && !Behind(state) && state.previousDatagram >= lastGap_)
            return false;
    }
    return std::nullopt;
}

void StreamHealth::CountPacket(const std::uint8_t* packet, std::int64_t second, bool inDatagram)
{
    if (packet[0] != SyncByte)
        return;
    const std::uint16_t pid = PacketPid(packet);
    PidState& state = State(pid);
    ++state.counts.packets;
    AddToSecond(state.rate, second);
    if (packet[1] & 0x80) {
        // The header itself may be damaged: its counter tells nothing, and the
        // next packet is not judged by it either.
        ++state.counts.transportErrors;
        state.started = false;
        return;
    }
    const std::uint8_t flags = packet[3];
    if (flags & 0xC0)
        ++state.counts.scrambled;
    if (pid == NullPid)
        return;
    const bool discontinuity = (flags & 0x20) && packet[4] > 0 && (packet[5] & 0x80);
    if (!(flags & 0x10)) {
        // No payload: the counter does not advance.
        if (discontinuity)
            state.started = false;
        return;
    }
    const std::uint8_t counter = flags & 0x0F;
    if (inDatagram)
        RecordDatagramPacket(state, counter, discontinuity);
    if (!state.started || discontinuity) {
        state.started = true;
        state.repeated = false;
        state.last = counter;
    } else if (!CountContinuity(state, counter)) {
        ++state.counts.continuityErrors;
    }
}

void StreamHealth::CountPackets(const std::uint8_t* packets, std::size_t size, HealthClock::time_point now)
{
    const std::int64_t second = SecondOf(now);
    for (std::size_t at = 0; at + PacketSize <= size; at += PacketSize)
        CountPacket(packets + at, second, false);
}

// True when the datagram came late.
bool StreamHealth::CountRtpSequence(std::uint16_t sequence)
{
    if (!rtpStarted_) {
        rtpStarted_ = true;
        rtpNext_ = static_cast<std::uint16_t>(sequence + 1);
        return false;
    }
    const std::uint16_t ahead = static_cast<std::uint16_t>(sequence - rtpNext_);
    if (ahead >= 0x8000) {
        ++datagrams_.late;  // behind the next one expected: late, or a repeat
        return true;
    }
    if (ahead > 0)
        ++datagrams_.gaps;
    rtpNext_ = static_cast<std::uint16_t>(sequence + 1);
    return false;
}

// The PIDs of a datagram judged late keep their place from before it, unless their
// own packets were in place.
void StreamHealth::KeepPlaces(bool late)
{
    for (std::uint16_t position : touched_) {
        PidState& state = states_[position - 1];
        if (late && state.datagramAhead != 0)
            continue;
        state.placed = true;
        state.placedLast = state.datagramLast;
    }
    touched_.clear();
}

void StreamHealth::CountDatagram(const std::uint8_t* packets, std::size_t size, HealthClock::time_point now,
                                 std::optional<std::uint16_t> rtpSequence)
{
    ++datagrams_.datagrams;
    const std::int64_t second = SecondOf(now);
    for (std::size_t at = 0; at + PacketSize <= size; at += PacketSize)
        CountPacket(packets + at, second, true);
    bool late = false;
    if (rtpSequence) {
        late = CountRtpSequence(*rtpSequence);
    } else if (std::optional<bool> judged = JudgeDatagramPlace()) {
        late = *judged;
        if (late) {
            ++datagrams_.late;
        } else {
            ++datagrams_.gaps;
            lastGap_ = datagrams_.datagrams;
        }
    }
    KeepPlaces(late);
}

void StreamHealth::FillBitrates(const SecondBuckets& rate, std::int64_t now, PidHealth& health)
{
    auto packetsIn = [&rate](std::int64_t second) -> std::uint64_t {
        if (second < 0 || second > rate.second || second <= rate.second - Seconds)
            return 0;
        return rate.packets[static_cast<std::size_t>(second % Seconds)];
    };
    health.bitrate1s = packetsIn(now - 1) * PacketBits;
    const std::int64_t whole = std::min<std::int64_t>(now, Seconds);
    std::uint64_t packets = 0;
    for (std::int64_t second = now - whole; second < now; ++second)
        packets += packetsIn(second);
    health.bitrate10s = whole > 0 ? packets * PacketBits / static_cast<std::uint64_t>(whole) : 0;
}

std::vector<PidHealth> StreamHealth::Pids(HealthClock::time_point now) const
{
    std::vector<PidHealth> pids;
    pids.reserve(states_.size());
    for (std::uint16_t pid = 0; pid < index_.size(); ++pid) {
        if (index_[pid] != 0)
            pids.push_back(Pid(pid, now));
    }
    return pids;
}

PidHealth StreamHealth::Pid(std::uint16_t pid, HealthClock::time_point now) const
{
    if (pid >= index_.size() || index_[pid] == 0)
        return PidHealth{.pid = pid};
    const PidState& state = states_[index_[pid] - 1];
    PidHealth health = state.counts;
    FillBitrates(state.rate, SecondOf(now), health);
    return health;
}

}  // namespace ts
