/*
 * Feeds packets to ts::PesAssembler and compares the PES packets it hands out with the data they
 * were made from. MakePes and PacketizePes build the input, a test may damage it, and Collected
 * pushes it and records what the callback receives. A PES with a declared length is delivered when
 * that length is complete, one without at the next unit start or on Flush. After a loss the
 * damaged PES is dropped and the next one delivered is marked. ParsePesPacket is also tested
 * alone, on headers with wrong fields.
 */
#include "ts/pes_assembler.h"

#include "tests/support/byte_diff.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fixtures;

namespace {

constexpr std::uint16_t StreamPid = 0x101;

struct Received {
    // A copy, so that it can still be compared after more packets have been pushed.
    Bytes payload;
    bool hasPts, hasDts;
    std::uint64_t pts, dts;
    bool randomAccess, afterLoss;
};

struct Collected {
    std::vector<Received> pes;
    // The callback captures `this`, so a Collected must stay where it was made: a copy would go on
    // filling the list of the original. `pes` is declared first so that it exists before the
    // assembler and outlasts it.
    ts::PesAssembler assembler{StreamPid, [this](const ts::PesPacket& p) {
                                   pes.push_back({Bytes(p.payload, p.payload + p.payloadSize), p.hasPts, p.hasDts,
                                                  p.pts, p.dts, p.randomAccess, p.afterLoss});
                               }};
    void Push(const std::vector<Bytes>& packets)
    {
        for (const Bytes& packet : packets)
            assembler.Push(packet.data(), packet.size());
    }
};

Bytes Pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    // The step 7 is odd, so the values repeat only after 256 bytes. A packet's worth of bytes
    // lost, doubled or moved therefore changes the pattern.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(seed + i * 7);
    return bytes;
}

void ExpectPayload(const std::string& name, const Bytes& expected, const Received& actual)
{
    EXPECT_TRUE(SameBytes(name, expected, actual.payload));
}

TEST(PesAssembler, BoundedPesAcrossPacketsWithAdaptationFields)
{
    const Bytes data = Pattern(1000, 3);
    // Just below the 33-bit wrap, so a PTS cut to 32 bits would show.
    const std::uint64_t pts = (1ULL << 33) - 3600, dts = 123456789;
    std::uint8_t counter = 5;
    std::vector<Bytes> packets =
        PacketizePes(StreamPid, MakePes(data, {.streamId = 0xE0, .pts = pts, .dts = dts}), counter, 27000000);
    // 1000 bytes need at least six packets of 184; fewer would mean that the PES does not cross
    // packets as intended.
    ASSERT_GT(packets.size(), 5u);
    Collected collected;
    collected.Push(packets);
    // Delivered as soon as the declared length is complete, without waiting.
    ASSERT_EQ(1u, collected.pes.size());
    const Received& pes = collected.pes[0];
    ExpectPayload("bounded", data, pes);
    EXPECT_TRUE(pes.hasPts);
    EXPECT_EQ(pts, pes.pts);
    EXPECT_TRUE(pes.hasDts);
    EXPECT_EQ(dts, pes.dts);
    EXPECT_TRUE(pes.randomAccess);
    EXPECT_FALSE(pes.afterLoss);
}

TEST(PesAssembler, UnboundedPesEndsAtTheNextUnitStartOrFlush)
{
    const Bytes first = Pattern(700, 1), second = Pattern(300, 9);
    // One counter runs through both PES, so their seam does not look like a loss.
    std::uint8_t counter = 0;
    auto a = PacketizePes(StreamPid, MakePes(first, {.streamId = 0xE0, .pts = 9000, .bounded = false}), counter);
    auto b = PacketizePes(StreamPid, MakePes(second, {.streamId = 0xE0, .bounded = false}), counter);
    Collected collected;
    collected.Push(a);
    // All the data of the first PES is in, but without a length the assembler cannot know that.
    EXPECT_TRUE(collected.pes.empty());
    collected.Push(b);
    ASSERT_EQ(1u, collected.pes.size());
    ExpectPayload("ended by unit start", first, collected.pes[0]);
    EXPECT_EQ(9000u, collected.pes[0].pts);
    collected.assembler.Flush();
    ASSERT_EQ(2u, collected.pes.size());
    ExpectPayload("ended by flush", second, collected.pes[1]);
    // The second PES has no PTS, and the 9000 of the first must not be carried over to it.
    EXPECT_FALSE(collected.pes[1].hasPts);
}

// Four PES in a row, the second one broken in each way; the others always arrive whole,
// and the first one after a loss is marked as such.
TEST(PesAssembler, FaultTable)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<Bytes>& middle)> change;
        bool middleDelivered;
        bool lastAfterLoss;
    } cases[] = {
        {"good", [](auto&) {}, true, false},
        {"duplicate packet", [](auto& p) { p.insert(p.begin() + 2, p[2]); }, true, false},
        {"packet lost", [](auto& p) { p.erase(p.begin() + 2); }, false, true},
        {"counter jumps", [](auto& p) { p[2][3] = (p[2][3] & 0xF0) | ((p[2][3] + 5) & 0x0F); }, false, true},
        {"transport error", [](auto& p) { p[1][1] |= 0x80; }, false, true},
        {"lost sync", [](auto& p) { p[1][0] = 0x00; }, false, true},
        {"scrambled", [](auto& p) { p[1][3] |= 0xC0; }, false, true},
        {"bad start code", [](auto& p) { p[0][4 + 8 + 2] = 0x02; }, false, true},
        {"PES_packet_length + 1", [](auto& p) { p[0][4 + 8 + 5]++; }, false, true},
        {"first packet lost", [](auto& p) { p.erase(p.begin()); }, false, true},
    };
    const Bytes one = Pattern(500, 1), two = Pattern(600, 2), three = Pattern(400, 3);
    for (const Case& c : cases) {
        std::uint8_t counter = 0;
        auto a = PacketizePes(StreamPid, MakePes(one, {.streamId = 0xC0, .pts = 1000}), counter);
        auto b = PacketizePes(StreamPid, MakePes(two, {.streamId = 0xC0, .pts = 2000}), counter);
        auto d = PacketizePes(StreamPid, MakePes(three, {.streamId = 0xC0, .pts = 3000}), counter);
        auto e = PacketizePes(StreamPid, MakePes(one, {.streamId = 0xC0, .pts = 4000}), counter);
        // All four are packetized before the damage is done, so the counters of the later ones
        // still include a packet that is removed here.
        c.change(b);
        Collected collected;
        for (const auto* packets : {&a, &b, &d, &e})
            collected.Push(*packets);
        std::vector<Bytes> expected{one};
        if (c.middleDelivered)
            expected.push_back(two);
        expected.push_back(three);
        expected.push_back(one);
        ASSERT_EQ(expected.size(), collected.pes.size()) << c.name;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ExpectPayload(c.name, expected[i], collected.pes[i]);
        // Second from the end is `three` in both outcomes: index 2 of four, or index 1 of three
        // when the middle one is dropped.
        const Received& third = collected.pes[collected.pes.size() - 2];
        EXPECT_EQ(3000u, third.pts) << c.name;
        EXPECT_EQ(c.lastAfterLoss, third.afterLoss) << c.name;
        // The mark belongs to one PES only and is cleared with its delivery.
        EXPECT_FALSE(collected.pes.back().afterLoss) << c.name;
    }
}

TEST(PesAssembler, IgnoresOtherPidsAndHeaderlessStreamsKeepTheirBytes)
{
    // A padding stream has no optional header: its payload starts after the length.
    Bytes padding{0x00, 0x00, 0x01, 0xBE, 0x00, 0x04, 0xAA, 0xBB, 0xCC, 0xDD};
    std::uint8_t counter = 0;
    auto packets = PacketizePes(StreamPid, padding, counter);
    std::uint8_t otherCounter = 0;
    auto other = PacketizePes(0x102, MakePes(Pattern(50, 4), {.streamId = 0xE0, .pts = 1}), otherCounter);
    Collected collected;
    collected.Push(other);
    collected.Push(packets);
    // The PES on the other PID was complete too and would have been delivered if the PID were not
    // checked. The padding ends by its declared 4 bytes, without a Flush.
    ASSERT_EQ(1u, collected.pes.size());
    ExpectPayload("padding", {0xAA, 0xBB, 0xCC, 0xDD}, collected.pes[0]);
    EXPECT_FALSE(collected.pes[0].hasPts);
}

TEST(ParsePesPacket, HeaderLengthsStayInside)
{
    // 9 bytes of header, 5 of PTS and 20 of data: 34 in all. A header length of 200 would put the
    // payload at byte 209.
    Bytes good = MakePes(Pattern(20, 5), {.streamId = 0xE0, .pts = 77});
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        bool parses;
    } cases[] = {
        {"good", [](Bytes&) {}, true},
        {"PES_header_data_length past the end", [](Bytes& p) { p[8] = 200; }, false},
        {"PTS marker bit cleared", [](Bytes& p) { p[9] &= 0xFE; }, false},
        {"forbidden PTS_DTS_flags 01", [](Bytes& p) { p[7] = 0x40; }, false},
        {"marker bits of the header not 10", [](Bytes& p) { p[6] = 0x44; }, false},
        {"only the fixed header",
         [](Bytes& p) {
             // A length of 0 means unbounded and is no error in itself. What fails is that stream
             // 0xE0 needs the optional header, and the data ends before it.
             p.resize(6);
             p[4] = 0;
             p[5] = 0;
         },
         false},
    };
    for (const Case& c : cases) {
        Bytes pes = good;
        c.change(pes);
        ts::PesPacket parsed;
        EXPECT_EQ(c.parses, ts::ParsePesPacket(pes.data(), pes.size(), parsed)) << c.name;
        if (c.parses) {
            EXPECT_EQ(77u, parsed.pts);
            EXPECT_EQ(20u, parsed.payloadSize);
        }
    }
}

}  // namespace
