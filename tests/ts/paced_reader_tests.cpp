/*
 * Checks how ts::PacedTsReader gives groups of packets a due time, and how PlayPaced sends them by
 * it. MakeStream builds a stream whose PCRs follow a given function, a reader opens it from memory
 * or from a file, and ReadGroups drains the reader into a list of due times and bytes. The tests
 * compare these with the time expected for the first packet of a group and with the source bytes.
 * A looping reader does not end by itself, so a test either switches looping off or limits the
 * number of groups.
 */
#include "ts/paced_reader.h"

#include "tests/support/byte_diff.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <unistd.h>

using namespace fixtures;

namespace {

constexpr std::uint16_t PcrPid = 0x100;
// The PCR counts at 27 MHz, which makes 27000 ticks in a millisecond.
constexpr std::uint64_t TicksPerMs = 27000;

// A stream of `count` packets: a PCR packet every 10 packets on PcrPid, payload packets
// on 0x200 in between. `pcrAt(i)` gives the PCR of packet i (a multiple of 10); with the
// default every packet takes 1 ms.
Bytes MakeStream(std::size_t count, std::function<std::uint64_t(std::size_t)> pcrAt = nullptr, std::size_t firstPcr = 0)
{
    if (!pcrAt)
        pcrAt = [](std::size_t i) { return 5000 * TicksPerMs + i * TicksPerMs; };
    Bytes stream;
    // One counter for the payload PID and one for PcrPid, indexed by whether the packet has a PCR.
    std::uint8_t counters[2] = {0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        // The first comparison also guards the subtraction, which is unsigned and would wrap for
        // packets before firstPcr.
        bool pcr = i >= firstPcr && (i - firstPcr) % 10 == 0;
        // The modulo lets pcrAt run past the end of the PCR range; the stream then wraps as a real
        // clock does. The payload is filled with the low byte of the packet number, so that
        // swapped or missing packets show in a byte comparison.
        PacketSpec spec{.pid = std::uint16_t(pcr ? PcrPid : 0x200),
                        .counter = counters[pcr]++,
                        .hasPcr = pcr,
                        .pcr = pcr ? pcrAt(i) % ts::PcrWrap : 0,
                        .payload = Bytes(100, std::uint8_t(i))};
        Bytes packet = MakePacket(spec);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

// The time of the group's first packet, in milliseconds, and a copy of its packets.
struct Group {
    double dueMs;
    Bytes bytes;
};

// Reads groups of up to `count` packets until the reader ends or maxGroups are there.
std::vector<Group> ReadGroups(ts::PacedTsReader& reader, std::size_t count, std::size_t maxGroups)
{
    std::vector<Group> groups;
    Bytes bytes;
    std::chrono::nanoseconds due{};
    // The limit is tested first, so no group is read and thrown away after the last one wanted;
    // the looping tests depend on this when they check loops().
    while (groups.size() < maxGroups && reader.NextGroup(count, bytes, due))
        groups.push_back({due.count() / 1e6, bytes});
    return groups;
}

// The due time of packet i as a function of its number, checked at every group start.
void ExpectTimes(const std::string& name, const std::vector<Group>& groups, std::size_t perGroup,
                 std::function<double(std::size_t)> expectedMs)
{
    // Group g starts with packet g * perGroup. A failing ASSERT leaves this helper only, not the
    // test that called it.
    for (std::size_t g = 0; g < groups.size(); ++g)
        ASSERT_NEAR(expectedMs(g * perGroup), groups[g].dueMs, 0.01)
            << name << ": group " << g << " (packet " << g * perGroup << ")";
}

TEST(PacedTsReader, PacesByPcrAndInterpolatesBetween)
{
    // Groups of 5 against a PCR every 10 packets: about half of the groups start between two PCRs
    // and need an interpolated time. When the rate doubles, packet 60 has a PCR 5 ms after that of
    // packet 50 and is due at 55 ms. In the wrap case packet 40 carries PCR 0 and is still due at
    // 40 ms. At the jumps the clock goes from 9040 ms to 50 ms, or from 40 ms to 60050 ms, between
    // packets 40 and 50; the reader must not follow it but keep to 1 ms a packet.
    struct Case {
        const char* name;
        Bytes stream;
        std::function<double(std::size_t)> expectedMs;
    } cases[] = {
        {"steady", MakeStream(100), [](std::size_t i) { return double(i); }},
        {"packets before the first PCR", MakeStream(100, nullptr, 3), [](std::size_t i) { return double(i); }},
        {"rate doubles at packet 50",
         MakeStream(
             100, [](std::size_t i) { return i <= 50 ? i * TicksPerMs : 50 * TicksPerMs + (i - 50) * TicksPerMs / 2; }),
         [](std::size_t i) { return i <= 50 ? double(i) : 50 + (i - 50) / 2.0; }},
        {"PCR wraps", MakeStream(100, [](std::size_t i) { return ts::PcrWrap - 40 * TicksPerMs + i * TicksPerMs; }),
         [](std::size_t i) { return double(i); }},
        {"PCR jumps back at packet 50",
         MakeStream(100, [](std::size_t i) { return i < 50 ? 9000 * TicksPerMs + i * TicksPerMs : i * TicksPerMs; }),
         [](std::size_t i) { return double(i); }},
        {"PCR jumps ahead by a minute at packet 50",
         MakeStream(100, [](std::size_t i) { return i < 50 ? i * TicksPerMs : 60000 * TicksPerMs + i * TicksPerMs; }),
         [](std::size_t i) { return double(i); }},
    };
    for (const Case& c : cases) {
        ts::PacedTsReader reader;
        std::string error;
        ASSERT_TRUE(reader.OpenMemory(c.stream.data(), c.stream.size(), error)) << c.name << error;
        EXPECT_EQ(PcrPid, reader.pcrPid());
        reader.SetLooping(false);
        std::vector<Group> groups = ReadGroups(reader, 5, 1000);
        // 100 packets in groups of 5; the packets after the last PCR, number 90 or 93, have to
        // come out as well.
        ASSERT_EQ(20u, groups.size()) << c.name;
        ExpectTimes(c.name, groups, 5, c.expectedMs);
    }
}

TEST(PacedTsReader, LoopsWithoutAJumpInTime)
{
    Bytes stream = MakeStream(100);
    ts::PacedTsReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(stream.data(), stream.size(), error)) << error;
    // 100 packets do not divide by 7, so groups lie across the seam: group 14 holds packets 98 and
    // 99 and then the first five of the next pass.
    std::vector<Group> groups = ReadGroups(reader, 7, 100);  // 700 packets: 7 passes
    ExpectTimes("looping", groups, 7, [](std::size_t i) { return double(i); });
    // Seven passes need six restarts. The end of the seventh is reached, but only a further read
    // would start the file again.
    EXPECT_EQ(6u, reader.loops());
    // Groups run on over the end of the file: every byte of the stream, in order, but for
    // the continuity counters, which go on over the seam.
    Bytes all = Concat({groups[0].bytes});
    for (std::size_t g = 1; g < groups.size(); ++g)
        all.insert(all.end(), groups[g].bytes.begin(), groups[g].bytes.end());
    for (std::size_t pass = 0; pass < 7; ++pass) {
        Bytes slice(all.begin() + long(pass * stream.size()), all.begin() + long((pass + 1) * stream.size()));
        const std::string name = "pass " + std::to_string(pass);
        // The first pass goes out unchanged, counters included; in the later ones only the
        // counters may differ.
        ASSERT_TRUE(pass == 0 ? SameBytes(name, stream, slice)
                              : SameBytes(name, WithoutContinuityCounters(stream), WithoutContinuityCounters(slice)));
    }
}

// What a receiver's continuity check makes of three passes over a file whose PIDs end
// on counters that do not lead to their first ones: the file's own duplicate (one per
// pass) and nothing else, whether a PID's first packet carries payload or not.
TEST(PacedTsReader, LoopedContinuityCountersGoOnOverTheSeam)
{
    // Eight bytes less than the 184 a packet can carry, so these packets have an adaptation field
    // too.
    Bytes payload(184 - 8, 0x55);
    Bytes stream = Concat({
        MakePacket({.pid = 0x300, .counter = 9, .adaptation = true}),  // no payload
        MakePacket({.pid = 0x200, .counter = 3, .payload = payload}),
        MakePacket({.pid = 0x300, .counter = 10, .payload = payload}),
        MakePacket({.pid = 0x200, .counter = 4, .payload = payload}),
        MakePacket({.pid = 0x200, .counter = 4, .payload = payload}),  // duplicate
        MakePacket({.pid = 0x200, .counter = 5, .payload = payload}),
        MakePacket({.pid = ts::NullPid, .counter = 0, .payload = payload}),
    });
    ts::PacedTsReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(stream.data(), stream.size(), error)) << error;
    // The file is seven packets long, so a group is one pass.
    std::vector<Group> groups = ReadGroups(reader, 7, 3);
    ASSERT_EQ(3u, groups.size());
    ASSERT_EQ(2u, reader.loops());

    // Continuity is counted per PID, so each PID gets a checker, which lives on across the passes.
    std::map<std::uint16_t, ts::ContinuityChecker> checkers;
    std::map<ts::ContinuityChecker::Result, int> results;
    std::vector<int> counters200;
    for (const Group& group : groups)
        for (std::size_t at = 0; at < group.bytes.size(); at += ts::PacketSize) {
            ts::PacketHeader header;
            ASSERT_TRUE(ts::ParsePacket(group.bytes.data() + at, ts::PacketSize, header));
            // Null packets have no meaningful counter. They stay out of the check and must keep
            // their 0 in each pass.
            if (header.pid == ts::NullPid) {
                EXPECT_EQ(0, header.continuityCounter) << "null packets are left as they are";
                continue;
            }
            ++results[checkers[header.pid].Check(header)];
            if (header.pid == 0x200)
                counters200.push_back(header.continuityCounter);
        }
    // A result that never occurred is created here with the count 0.
    EXPECT_EQ(0, results[ts::ContinuityChecker::Result::Gap]);
    EXPECT_EQ(3, results[ts::ContinuityChecker::Result::Duplicate]);
    // PID 0x200 ends a pass on 5 and starts on 3, so the second pass is shifted by 3 to go on with
    // 6, and the third by 6 to go on with 9. The shift is the same for a whole pass, which keeps
    // the file's duplicate a duplicate: 4 4, then 7 7, then 10 10.
    EXPECT_EQ((std::vector<int>{3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11}), counters200);
}

TEST(PacedTsReader, EndsAfterTheLastPacketWhenNotLooping)
{
    Bytes stream = MakeStream(100);
    stream.resize(stream.size() + 50, 0x47);  // a partial packet at the end is not sent
    ts::PacedTsReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(stream.data(), stream.size(), error)) << error;
    reader.SetLooping(false);
    std::vector<Group> groups = ReadGroups(reader, 7, 1000);
    // 14 groups of 7 make 98 packets; the last group is short and holds the two that remain.
    ASSERT_EQ(15u, groups.size());
    EXPECT_EQ(2 * ts::PacketSize, groups.back().bytes.size());
    Bytes bytes;
    std::chrono::nanoseconds due{};
    // ReadGroups has already been told of the end once; asking again must give the same answer.
    EXPECT_FALSE(reader.NextGroup(7, bytes, due));
}

TEST(PacedTsReader, RecoversSyncInsideTheFile)
{
    Bytes stream = MakeStream(60);
    Bytes broken(stream.begin(), stream.begin() + 20 * 188);
    // Every third byte is overwritten with its index, a multiple of 3 and so never 0x47 (71). Two
    // bytes of three still look like a sync byte, so a single 0x47 is not enough to find the next
    // packet.
    Bytes garbage(100, 0x47);  // sync bytes that are not packet starts
    for (std::size_t i = 0; i < garbage.size(); i += 3)
        garbage[i] = std::uint8_t(i);
    broken.insert(broken.end(), garbage.begin(), garbage.end());
    broken.insert(broken.end(), stream.begin() + 20 * 188, stream.end());
    ts::PacedTsReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(broken.data(), broken.size(), error)) << error;
    reader.SetLooping(false);
    // One packet a group, so each can be compared by itself. All 60 must arrive: none of the
    // garbage is sent and no packet next to it is lost.
    std::vector<Group> groups = ReadGroups(reader, 1, 1000);
    ASSERT_EQ(60u, groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Bytes expected(stream.begin() + long(i * 188), stream.begin() + long((i + 1) * 188));
        ASSERT_TRUE(SameBytes("packet " + std::to_string(i), expected, groups[i].bytes));
        if (i > 0) {
            // The extra bytes may shift the times a little, so only their order is checked.
            EXPECT_GT(groups[i].dueMs, groups[i - 1].dueMs) << "packet " << i;
        }
    }
}

TEST(PacedTsReader, RefusesWhatCannotBePaced)
{
    Bytes text(2000, 'x');
    Bytes oneSync = MakeStream(3);
    // Two sync bytes at the right distance are left, and the third is missing.
    oneSync[188 * 2] = 0x00;
    struct Case {
        const char* name;
        Bytes data;
        const char* message;
    } cases[] = {
        {"text", text, "not an MPEG-2 transport stream"},
        {"empty", {}, "not an MPEG-2 transport stream"},
        {"shorter than a packet", Bytes(187, 0x47), "not an MPEG-2 transport stream"},
        {"sync lost at the third packet", oneSync, "not an MPEG-2 transport stream"},
    };
    for (const Case& c : cases) {
        ts::PacedTsReader reader;
        std::string error;
        // For the empty case data() may be null, together with size 0.
        EXPECT_FALSE(reader.OpenMemory(c.data.data(), c.data.size(), error)) << c.name;
        EXPECT_NE(std::string::npos, error.find(c.message)) << c.name << ": " << error;
        Bytes bytes;
        std::chrono::nanoseconds due{};
        // After a refused open there is nothing to read, and the reader has to say so instead of
        // giving an empty group.
        EXPECT_FALSE(reader.NextGroup(7, bytes, due)) << c.name;
    }
}

// A capture without PCR, or with a single one, goes at the fallback rate: at 1504000
// bit/s one 188-byte packet takes 1 ms; at the default 5 Mbit/s 0.3008 ms.
TEST(PacedTsReader, FilesWithoutTwoPcrsGoAtTheFallbackRate)
{
    // A PCR comes every 10 packets, so 9 packets hold one at most: packet 0, or packet 4 when it
    // starts there. One PCR gives a time but no rate. A firstPcr of 1000 lies beyond the 30
    // packets and leaves none.
    struct Case {
        const char* name;
        Bytes data;
        std::uint64_t rate;  // 0: the default
        double msPerPacket;
    } cases[] = {
        {"no PCR", MakeStream(30, nullptr, 1000), 1504000, 1.0},
        {"one PCR", MakeStream(9), 1504000, 1.0},
        {"one PCR after the start", MakeStream(9, nullptr, 4), 1504000, 1.0},
        {"no PCR, default rate", MakeStream(30, nullptr, 1000), 0, 0.3008},
    };
    for (const Case& c : cases) {
        ts::PacedTsReader reader;
        if (c.rate != 0)
            reader.SetFallbackRate(c.rate);
        std::string error;
        ASSERT_TRUE(reader.OpenMemory(c.data.data(), c.data.size(), error)) << c.name << ": " << error;
        EXPECT_TRUE(reader.pacedByFallback()) << c.name;
        // A lone PCR does not count as a clock, so its PID is not reported either.
        EXPECT_EQ(0, reader.pcrPid()) << c.name;
        reader.SetLooping(false);
        std::vector<Group> groups = ReadGroups(reader, 1, 100);
        ASSERT_EQ(c.data.size() / ts::PacketSize, groups.size()) << c.name;
        for (std::size_t i = 0; i < groups.size(); ++i)
            ASSERT_NEAR(double(i) * c.msPerPacket, groups[i].dueMs, 1e-3) << c.name << ", packet " << i;
    }
    // Two PCRs of one clock pace the file by themselves.
    Bytes twoPcrs = MakeStream(20);
    ts::PacedTsReader reader;
    // So slow a rate that a packet would take about 1.5 s; it must stay unused.
    reader.SetFallbackRate(1000);
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(twoPcrs.data(), twoPcrs.size(), error)) << error;
    EXPECT_FALSE(reader.pacedByFallback());
    EXPECT_EQ(PcrPid, reader.pcrPid());
}

TEST(ParseBitRate, DecimalWithKOrMSuffix)
{
    // 10000M is the highest rate accepted and 10001M is refused. The suffixes are case-sensitive,
    // with a small k and a large M. The last text is beyond 64 bits and has to fail rather than
    // wrap to some smaller rate.
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t rate;
    } cases[] = {
        {"5000000", true, 5000000},
        {"5M", true, 5000000},
        {"750k", true, 750000},
        {"1", true, 1},
        {"10000M", true, 10000000000ULL},
        {"0", false, 0},
        {"0k", false, 0},
        {"", false, 0},
        {"M", false, 0},
        {"5m", false, 0},
        {"5 M", false, 0},
        {"-5", false, 0},
        {"5.5M", false, 0},
        {"10001M", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // A value no row expects, to show that a refused text leaves the caller's rate as it was.
        std::uint64_t rate = 7;
        EXPECT_EQ(c.ok, ts::ParseBitRate(c.text, rate)) << c.text;
        EXPECT_EQ(c.ok ? c.rate : 7, rate) << c.text;
    }
}

TEST(PacedTsReader, OpensFilesAndNamesThemInErrors)
{
    // The process id in the name keeps test runs at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("ts-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Bytes stream = MakeStream(40);
    auto good = dir / "good.ts", bad = dir / "bad.ts";
    // The temporary stream is destroyed at the end of the statement, which writes the file out
    // before the reader opens it.
    std::ofstream(good, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    std::ofstream(bad, std::ios::binary) << "#EXTM3U\nnot a stream\n";

    ts::PacedTsReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(good.string(), error)) << error;
    reader.SetLooping(false);
    // 40 packets make five groups of 7 and a last one of 5.
    EXPECT_EQ(40u / 7 + 1, ReadGroups(reader, 7, 100).size());
    EXPECT_FALSE(reader.Open(bad.string(), error));
    EXPECT_NE(std::string::npos, error.find(bad.string() + ": not an MPEG-2 transport stream")) << error;
    EXPECT_FALSE(reader.Open((dir / "missing.ts").string(), error));
    EXPECT_NE(std::string::npos, error.find("missing.ts: No such file")) << error;
    // A directory exists and yet must be refused, as it has no packets to read.
    EXPECT_FALSE(reader.Open(dir.string(), error));
    std::filesystem::remove_all(dir);
}

TEST(PlayPaced, SendsEverythingInOrderAndStopsOnFailure)
{
    Bytes stream = MakeStream(30);  // 30 ms of stream
    ts::PacedTsReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(stream.data(), stream.size(), error)) << error;
    reader.SetLooping(false);
    std::atomic<bool> stop{false};
    Bytes sent;
    // The reader does not loop, so playing ends with the last packet, and that counts as success.
    // `stop` stays false in both runs and does not end either.
    EXPECT_TRUE(ts::PlayPaced(
        reader, 7,
        [&](const std::uint8_t* data, std::size_t size) {
            sent.insert(sent.end(), data, data + size);
            return true;
        },
        stop));
    EXPECT_TRUE(SameBytes("sent", stream, sent));

    // The first run has used the reader up, so the stream is opened again. Looping now rules out
    // an end of file as the reason for stopping.
    reader.SetLooping(true);
    ASSERT_TRUE(reader.OpenMemory(stream.data(), stream.size(), error));
    int calls = 0;
    // The callback fails on its third call; PlayPaced must return false then and not call it
    // again.
    EXPECT_FALSE(ts::PlayPaced(
        reader, 7, [&](const std::uint8_t*, std::size_t) { return ++calls < 3; }, stop));
    EXPECT_EQ(3, calls);
}

}  // namespace
