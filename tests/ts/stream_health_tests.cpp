/*
 * Feeds hand-made transport packets and datagrams to ts::StreamHealth and compares its counts with
 * tables of expected values. Packets go in through CountPackets and are read back per PID through
 * Pid or Pids; datagrams go in through CountDatagram, which fills both the datagram counts and the
 * per-PID ones. Each case starts with a new StreamHealth, since the counts build up over calls and
 * depend on the order of arrival.
 */
#include "ts/stream_health.h"

#include "tests/support/datagram_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace fixtures;
using namespace std::chrono_literals;

namespace {

// Times are passed in as T0 plus an offset, so no test reads the clock or waits for it.
const ts::HealthClock::time_point T0{};

// One packet of PID 0x100 (unless told), a full payload unless it is adaptation only.
struct Packet {
    // The case tables fill these fields by position: {7, false, 0, true} is counter 7 with the
    // discontinuity flag. A field added anywhere but at the end would shift their meaning.
    std::uint8_t counter;
    bool transportError = false;
    std::uint8_t scrambling = 0;
    bool discontinuity = false;
    bool adaptationOnly = false;
    std::uint16_t pid = 0x100;
};

// The discontinuity flag sits in an adaptation field, so the payload shrinks to 100 bytes: with 4
// of header, 84 of the 188 are left for that field.
Bytes Make(const Packet& p)
{
    Bytes payload = p.adaptationOnly ? Bytes{} : Bytes(p.discontinuity ? 100 : 184, 0x5A);
    Bytes packet = MakePacket({.pid = p.pid,
                               .counter = p.counter,
                               .scrambling = p.scrambling,
                               .adaptation = p.discontinuity || p.adaptationOnly,
                               .discontinuity = p.discontinuity,
                               .payload = payload});
    if (p.transportError)
        packet[1] |= 0x80;
    return packet;
}

TEST(StreamHealth, CountsPerPidFromHandMadeSequences)
{
    // A counter must follow the last one modulo 16, so 0 after 15 is in order. In 0, 5, 6, 2 both
    // 5 and 2 are errors. One repeat is a duplicate, the next an error. After a damaged packet
    // both 2 and 3 may follow 1, whether or not the damaged one took a place. A discontinuity flag
    // without payload still excuses the next counter: 9, then 4.
    struct Case {
        const char* name;
        std::vector<Packet> packets;
        std::uint64_t continuityErrors, duplicates, transportErrors, scrambled;
    } cases[] = {
        {"in order across the wrap", {{14}, {15}, {0}, {1}}, 0, 0, 0, 0},
        {"gap", {{0}, {1}, {3}, {4}}, 1, 0, 0, 0},
        {"two gaps", {{0}, {5}, {6}, {2}}, 2, 0, 0, 0},
        {"duplicate is no error", {{0}, {1}, {1}, {2}}, 0, 1, 0, 0},
        {"a third copy is an error", {{0}, {1}, {1}, {1}, {2}}, 1, 1, 0, 0},
        {"gap after a duplicate", {{0}, {1}, {1}, {3}}, 1, 1, 0, 0},
        {"transport error: its counter is not judged", {{0}, {1}, {9, true}, {2}}, 0, 0, 1, 0},
        {"a damaged packet in its place", {{0}, {1}, {2, true}, {3}, {4}}, 0, 0, 1, 0},
        {"discontinuity indicator starts afresh", {{0}, {1}, {7, false, 0, true}, {8}}, 0, 0, 0, 0},
        {"discontinuity without payload", {{0}, {1}, {9, false, 0, true, true}, {4}}, 0, 0, 0, 0},
        {"adaptation only does not advance", {{0}, {9, false, 0, false, true}, {1}}, 0, 0, 0, 0},
        {"scrambled packets keep their counter", {{0, false, 2}, {1, false, 1}, {3, false, 3}}, 1, 0, 0, 3},
        {"null packets have no counter",
         {{0, false, 0, false, false, 0x1FFF}, {5, false, 0, false, false, 0x1FFF}},
         0,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        ts::StreamHealth health(T0);
        for (const Packet& p : c.packets) {
            Bytes packet = Make(p);
            health.CountPackets(packet.data(), packet.size(), T0);
        }
        const std::uint16_t pid = c.packets.front().pid;
        const ts::PidHealth counts = health.Pid(pid, T0);
        EXPECT_EQ(c.packets.size(), counts.packets) << c.name;
        EXPECT_EQ(c.continuityErrors, counts.continuityErrors) << c.name;
        EXPECT_EQ(c.duplicates, counts.duplicates) << c.name;
        EXPECT_EQ(c.transportErrors, counts.transportErrors) << c.name;
        EXPECT_EQ(c.scrambled, counts.scrambled) << c.name;
    }
}

TEST(StreamHealth, PidsAreKeptApart)
{
    ts::StreamHealth health(T0);
    // Taken as one stream the counters read 0, 0, 1, 2, 2, with repeats but no gap. Only when
    // split by PID does 0x100 jump from 0 to 2, its one error.
    Bytes packets = Make({.counter = 0, .pid = 0x101}) + Make({0}) + Make({.counter = 1, .pid = 0x101}) + Make({2}) +
                    Make({.counter = 2, .pid = 0x101});
    health.CountPackets(packets.data(), packets.size(), T0);
    const std::vector<ts::PidHealth> pids = health.Pids(T0);
    ASSERT_EQ(2u, pids.size());
    // The list is in PID order, not in order of arrival: 0x101 came first.
    EXPECT_EQ(0x100, pids[0].pid);
    EXPECT_EQ(2u, pids[0].packets);
    EXPECT_EQ(1u, pids[0].continuityErrors);
    EXPECT_EQ(0x101, pids[1].pid);
    EXPECT_EQ(3u, pids[1].packets);
    EXPECT_EQ(0u, pids[1].continuityErrors);
    EXPECT_EQ(0u, health.Pid(0x102, T0).packets);
}

// Bits per second of n packets: n * 188 * 8.
TEST(StreamHealth, BitrateOverTheLastSecondAndTheLastTen)
{
    struct Arrival {
        std::chrono::milliseconds at;
        int packets;
    };
    // Only whole seconds since T0 count. At 2100 ms the last one runs from 1000 to 2000 ms and has
    // 20 packets: 20 * 1504 = 30080. The long rate divides by the whole seconds passed, at most
    // ten: 30 * 1504 / 2 = 22560. At 12000 ms the division 14 * 1504 / 10 is rounded down to 2105.
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        std::chrono::milliseconds now;
        std::uint64_t bitrate1s, bitrate10s;
    } cases[] = {
        {"within the first second", {{200ms, 10}}, 900ms, 0, 0},
        {"two seconds", {{200ms, 10}, {1500ms, 20}}, 2100ms, 30080, 22560},            // 20; 30 over 2 s
        {"a quiet last second", {{200ms, 10}, {1500ms, 20}}, 2999ms + 1ms, 0, 15040},  // 30 over 3 s
        {"all gone from the window", {{500ms, 10}}, 12300ms, 0, 0},
        {"ten of twelve seconds",
         {{500ms, 1},
          {1500ms, 1},
          {2500ms, 1},
          {3500ms, 1},
          {4500ms, 1},
          {5500ms, 1},
          {6500ms, 1},
          {7500ms, 1},
          {8500ms, 1},
          {9500ms, 1},
          {10500ms, 1},
          {11500ms, 5}},
         12000ms,
         7520,
         2105},  // 14 over 10 s
    };
    for (const Case& c : cases) {
        ts::StreamHealth health(T0);
        std::uint8_t counter = 0;
        for (const Arrival& arrival : c.arrivals) {
            Bytes packets;
            for (int i = 0; i < arrival.packets; ++i)
                packets = packets + Make({counter++});
            counter &= 0x0F;
            health.CountPackets(packets.data(), packets.size(), T0 + arrival.at);
        }
        const ts::PidHealth counts = health.Pid(0x100, T0 + c.now);
        EXPECT_EQ(c.bitrate1s, counts.bitrate1s) << c.name;
        EXPECT_EQ(c.bitrate10s, counts.bitrate10s) << c.name;
    }
}

TEST(StreamHealth, DatagramGapsAndLateDatagramsFromTheCounters)
{
    // A gap counts once however many datagrams are missing: from 1 to 9 is one gap. A late
    // datagram does not move the place back: in 0, 1, 3, 2, 4 the jump to 3 is the gap, 2 is late,
    // and 4 follows 3. A repeat counts as late.
    struct Case {
        const char* name;
        std::vector<int> order;  // datagram numbers as they arrive
        std::uint64_t gaps, late;
    } cases[] = {
        {"in order", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0},
        {"one lost", {0, 1, 2, 4, 5, 6}, 1, 0},
        {"three lost: video looks repeated, audio tells", {0, 1, 5, 6, 7}, 1, 0},
        {"seven lost", {0, 1, 9, 10}, 1, 0},
        {"two swapped", {0, 1, 3, 2, 4, 5}, 1, 1},
        {"one sent twice", {0, 1, 2, 2, 3, 4}, 0, 1},
        {"lost twice, apart", {0, 2, 3, 5, 6}, 2, 0},
        // The table packet lost with datagram 3 shows at datagram 6: no second gap.
        {"one lost with a table packet", {0, 1, 2, 4, 5, 6, 7}, 1, 0},
    };
    for (const Case& c : cases) {
        ts::StreamHealth health(T0);
        for (int n : c.order) {
            Bytes datagram = CountedDatagram(n);
            health.CountDatagram(datagram.data(), datagram.size(), T0);
        }
        EXPECT_EQ(c.order.size(), health.datagrams().datagrams) << c.name;
        EXPECT_EQ(c.gaps, health.datagrams().gaps) << c.name;
        EXPECT_EQ(c.late, health.datagrams().late) << c.name;
    }
}

TEST(StreamHealth, DatagramsWithoutAudioAreJudgedByVideo)
{
    ts::StreamHealth health(T0);
    for (int n : {0, 1, 3, 4}) {
        Bytes datagram = CountedDatagram(n, {.audio = false});
        health.CountDatagram(datagram.data(), datagram.size(), T0);
    }
    EXPECT_EQ(1u, health.datagrams().gaps);
    EXPECT_EQ(0u, health.datagrams().late);
    // The lost datagram 2 also leaves a hole in the counters of PID 0x100, which shows here as a
    // continuity error.
    EXPECT_EQ(1u, health.Pid(0x100, T0).continuityErrors);
}

TEST(StreamHealth, DatagramPlaceFromRtpSequenceNumbers)
{
    // A sequence number, when given, decides the place instead of the counters in the packets. It
    // wraps at 65536, so 0 follows 65535. Number 12 after 10 is a gap and 11 after that is late,
    // though the packets themselves run on.
    struct Case {
        const char* name;
        std::vector<std::uint16_t> sequence;
        std::uint64_t gaps, late;
    } cases[] = {
        {"in order across the wrap", {65534, 65535, 0, 1}, 0, 0},
        {"one lost", {10, 11, 13, 14}, 1, 0},
        {"swapped", {10, 12, 11, 13}, 1, 1},
        {"repeated", {10, 11, 11, 12}, 0, 1},
    };
    for (const Case& c : cases) {
        ts::StreamHealth health(T0);
        // The packets stay in order: only the sequence numbers tell.
        int n = 0;
        for (std::uint16_t sequence : c.sequence) {
            Bytes datagram = CountedDatagram(n++);
            health.CountDatagram(datagram.data(), datagram.size(), T0, sequence);
        }
        EXPECT_EQ(c.gaps, health.datagrams().gaps) << c.name;
        EXPECT_EQ(c.late, health.datagrams().late) << c.name;
        EXPECT_EQ(0u, health.Pid(0x100, T0).continuityErrors) << c.name;
    }
}

}  // namespace
