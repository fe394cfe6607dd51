// How well a transport stream arrives: per PID the packets, continuity-counter errors,
// packets flagged with transport_error_indicator, scrambled packets and the bitrate over
// the last second and the last ten seconds; per datagram source the datagrams, the gaps
// before a datagram (datagrams lost) and the datagrams that came late (after one sent
// behind them, or twice).
//
// The counting is written for the streaming path: one look at four header bytes per
// packet, no allocation once a PID is known, no clock read per packet (the caller gives
// the arrival time once per datagram or buffer). The owner guards it; readers copy a
// report out.
#pragma once

#include "ts/vocabulary.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts {

using HealthClock = std::chrono::steady_clock;

// The counts of one PID since counting began, and its bitrate now.
struct PidHealth {
    std::uint16_t pid = 0;
    std::uint64_t packets = 0;
    // Packets whose continuity_counter is not the one expected: a repeat of the previous
    // counter (a duplicate, which the standard allows once) is not an error; a packet
    // flagged discontinuity_indicator starts the count afresh; packets without payload
    // do not advance the counter; the null PID has no counter.
    std::uint64_t continuityErrors = 0;
    std::uint64_t duplicates = 0;
    std::uint64_t transportErrors = 0;  // transport_error_indicator set (its counter is not judged,
                                        // and the next packet starts the count afresh)
    std::uint64_t scrambled = 0;        // transport_scrambling_control not 0
    std::uint64_t bitrate1s = 0;        // bits per second over the last whole second
    std::uint64_t bitrate10s = 0;       // over the last ten whole seconds (fewer at the start)
};

struct DatagramHealth {
    std::uint64_t datagrams = 0;
    std::uint64_t gaps = 0;  // datagrams before which one or more were lost
    std::uint64_t late = 0;  // datagrams that arrived after one sent later, or again
};

class StreamHealth {
public:
    // Counting begins at `start`: the seconds of the bitrate windows count from it.
    explicit StreamHealth(HealthClock::time_point start = HealthClock::now());

    // Whole 188-byte packets (size a multiple of 188) that arrived at `now`.
    void CountPackets(const std::uint8_t* packets, std::size_t size, HealthClock::time_point now);

    // One datagram's packets. With an RTP sequence number the datagram's place is known
    // from it. Without one it is estimated from the continuity counters its packets
    // carry, against each PID's last packet in the datagrams before that were in their
    // place. When the first packet of a PID in the datagram breaks continuity, it went
    // some steps ahead (packets skipped) or behind (packets counted already: the
    // datagram came late, or again); the PID with the fewest packets in the datagram
    // decides, since its counter moves least from one datagram to the next (an audio
    // PID tells up to seven lost datagrams apart from a late one). Packets skipped count
    // as a gap unless a gap counted since the PID's previous packet explains them: a PID
    // seen only now and then tells of a loss further back. A datagram that came late
    // leaves the place of the others as it was, so a swapped pair counts one gap and one
    // late datagram. What the counters cannot show is not counted: a lost datagram of
    // null packets only, a late one whose PIDs the datagrams around it do not carry.
    void CountDatagram(const std::uint8_t* packets, std::size_t size, HealthClock::time_point now,
                       std::optional<std::uint16_t> rtpSequence = std::nullopt);

    // Every PID seen, in PID order, with its bitrate as of `now`.
    std::vector<PidHealth> Pids(HealthClock::time_point now) const;
    // One PID; all zero (its pid set) when it was never seen.
    PidHealth Pid(std::uint16_t pid, HealthClock::time_point now) const;
    const DatagramHealth& datagrams() const { return datagrams_; }

private:
    static constexpr int Seconds = 10;

    // Packets per whole second since counting began, the last Seconds of them.
    struct SecondBuckets {
        std::int64_t second = -1;                      // the latest second counted
        std::array<std::uint32_t, Seconds> packets{};  // by second % Seconds
    };

    struct PidState {
        PidHealth counts;
        SecondBuckets rate;
        // Continuity of the packets as they arrive.
        bool started = false;
        bool repeated = false;  // the last counter came twice already
        std::uint8_t last = 0;
        // Continuity of the datagrams in their place: the counter of the PID's last
        // packet in the latest datagram not judged late.
        std::uint64_t datagram = 0;          // the datagram that carried the PID's latest packet
        std::uint64_t previousDatagram = 0;  // and the one before it
        bool placed = false;
        std::uint8_t placedLast = 0;
        // In the current datagram: its packets, its last counter, and how many steps
        // ahead of placedLast + 1 its first packet was (0 in place).
        unsigned datagramPackets = 0;
        std::uint8_t datagramLast = 0;
        std::uint8_t datagramAhead = 0;
    };

    PidState& State(std::uint16_t pid);
    void CountPacket(const std::uint8_t* packet, std::int64_t second, bool inDatagram);
    bool CountContinuity(PidState& state, std::uint8_t counter);
    void RecordDatagramPacket(PidState& state, std::uint8_t counter, bool discontinuity);
    std::optional<bool> JudgeDatagramPlace() const;
    static bool Behind(const PidState& state);
    void KeepPlaces(bool late);
    bool CountRtpSequence(std::uint16_t sequence);
    std::int64_t SecondOf(HealthClock::time_point now) const;
    static void AddToSecond(SecondBuckets& rate, std::int64_t second);
    static void FillBitrates(const SecondBuckets& rate, std::int64_t now, PidHealth& health);

    std::array<std::uint16_t, PidCount> index_{};  // PID -> position in states_ + 1, 0 unseen
    std::vector<PidState> states_;
    HealthClock::time_point origin_;
    DatagramHealth datagrams_;
    std::vector<std::uint16_t> touched_;  // positions in states_ of the current datagram's PIDs
    std::uint64_t lastGap_ = 0;           // the datagram at which the latest gap was counted
    bool rtpStarted_ = false;
    std::uint16_t rtpNext_ = 0;
};

}  // namespace ts
