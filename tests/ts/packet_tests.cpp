/*
 * Tests the lowest layer: the CRC over sections, the bounded byte reader, the parsing of one
 * packet and the continuity check. The packet tests build a valid packet with MakePacket, change
 * single header bytes and look at the PacketHeader that ParsePacket fills. ContinuityChecker works
 * on such headers and keeps state from one to the next, so its steps form one sequence and cannot
 * be reordered.
 */
#include "ts/byte_reader.h"
#include "ts/crc32.h"
#include "ts/packet.h"

#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fixtures;

namespace {

TEST(Crc32Mpeg2, CheckValueAndWholeSection)
{
    const char* check = "123456789";
    // The published check value of CRC-32/MPEG-2 for these nine digits.
    EXPECT_EQ(0x0376E6E7u, ts::Crc32Mpeg2(reinterpret_cast<const std::uint8_t*>(check), std::strlen(check)));
    Bytes pat = MakePat({{1, 0x100}});
    // This CRC has no final inversion, so running it over a section including its own CRC field
    // gives 0. A receiver can check a section this way without cutting the field off.
    EXPECT_EQ(0u, ts::Crc32Mpeg2(pat.data(), pat.size()));
    pat[8] ^= 1;
    EXPECT_NE(0u, ts::Crc32Mpeg2(pat.data(), pat.size()));
}

TEST(ByteReader, StopsAtTheEndWithAStickyError)
{
    const std::uint8_t data[] = {0x12, 0x34, 0xF5, 0x67, 0x89};
    ts::ByteReader reader(data, sizeof data);
    EXPECT_EQ(0x1234, reader.u16());
    // The upper three bits are masked off: 0xF567 & 0x1FFF is 0x1567.
    EXPECT_EQ(0x1567, reader.pid13());
    EXPECT_EQ(0u, reader.u16());  // one byte left
    EXPECT_TRUE(reader.error());
    EXPECT_EQ(0u, reader.u8());  // the byte that was left is not read after the error
    EXPECT_EQ(nullptr, reader.bytes(1));

    ts::ByteReader outer(data, sizeof data);
    // The inner reader takes 12 34 F5 and the outer one moves past them, so its next two bytes are
    // 67 89, of which len12 keeps the lower 12 bits. From here on each has its own position.
    ts::ByteReader inner = outer.sub(3);
    EXPECT_EQ(0x0789, outer.len12());
    EXPECT_EQ(0x12, inner.u8());
    EXPECT_EQ(2u, inner.remaining());
    // Asking for too much sets the error on the outer reader and gives an empty inner one, so a
    // loop over the inner reader ends at once.
    ts::ByteReader clamped = outer.sub(10);  // nothing left, ten declared
    EXPECT_TRUE(outer.error());
    EXPECT_EQ(0u, clamped.remaining());
    EXPECT_EQ(0u, outer.u8());
}

TEST(ParsePacket, HeaderFieldsAndPcr)
{
    // A PCR is a 33-bit base times 300 plus an extension from 0 to 299. These values need the full
    // width of both parts, so a base cut to 32 bits would show.
    const std::uint64_t pcr = ((1ULL << 33) - 5) * 300 + 299;  // near the wrap, extension 299
    Bytes packet = MakePacket({.pid = 0x1ABC,
                               .unitStart = true,
                               .counter = 13,
                               .scrambling = 2,
                               .discontinuity = true,
                               .randomAccess = true,
                               .hasPcr = true,
                               .pcr = pcr,
                               .payload = Bytes(100, 0x5A)});
    ts::PacketHeader header;
    ASSERT_TRUE(ts::ParsePacket(packet.data(), packet.size(), header));
    EXPECT_EQ(0x1ABC, header.pid);
    EXPECT_TRUE(header.unitStart);
    EXPECT_FALSE(header.transportError);
    EXPECT_EQ(13, header.continuityCounter);
    EXPECT_EQ(2, header.scrambling);
    EXPECT_EQ(3, header.adaptationFieldControl);
    EXPECT_TRUE(header.discontinuity);
    EXPECT_TRUE(header.randomAccess);
    ASSERT_TRUE(header.hasPcr);
    EXPECT_EQ(pcr, header.pcr);
    // 188 bytes less 100 of payload: 4 of header and 84 of adaptation field, its length byte
    // included.
    EXPECT_EQ(88, header.payloadOffset);
    EXPECT_EQ(100, header.payloadSize);
}

TEST(ParsePacket, RejectsWhatIsNotAPacket)
{
    // 150 bytes of payload leave 34 for the adaptation field, so byte 4 is its length.
    Bytes good = MakePacket({.pid = 0x100, .payload = Bytes(150, 1)});
    struct Case {
        const char* name;
        std::size_t size;
        std::function<void(Bytes&)> change;
        bool parses;
        std::uint8_t payloadSize;
    } cases[] = {
        {"good", 188, [](Bytes&) {}, true, 150},
        {"no sync", 188, [](Bytes& p) { p[0] = 0x00; }, false, 0},
        {"187 bytes", 187, [](Bytes&) {}, false, 0},
        {"adaptation field past the packet", 188, [](Bytes& p) { p[4] = 184; }, false, 0},
        {"adaptation field leaves no payload", 188, [](Bytes& p) { p[4] = 183; }, false, 0},
        {"adaptation only, 183 bytes", 188,
         [](Bytes& p) {
             p[3] = (p[3] & 0xCF) | 0x20;
             p[4] = 183;
         },
         true, 0},
        {"reserved adaptation_field_control", 188, [](Bytes& p) { p[3] &= 0xCF; }, true, 0},
    };
    for (const Case& c : cases) {
        Bytes packet = good;
        c.change(packet);
        ts::PacketHeader header;
        EXPECT_EQ(c.parses, ts::ParsePacket(packet.data(), c.size, header)) << c.name;
        if (c.parses) {
            EXPECT_EQ(c.payloadSize, header.payloadSize) << c.name;
        }
    }
}

TEST(ContinuityChecker, DuplicatesGapsAndDiscontinuity)
{
    using R = ts::ContinuityChecker::Result;
    // After 0 the counter 1 is missing, hence the gap at 2. The checker then goes on from 2, so
    // one loss is reported once and 3 is in order again.
    struct Step {
        std::uint8_t counter;
        bool payload;
        bool discontinuity;
        R expected;
    } steps[] = {
        {14, true, false, R::Next},  // first packet
        {14, true, false, R::Duplicate}, {15, true, false, R::Next},
        {15, false, false, R::Next},  // adaptation only: counter does not advance
        {0, true, false, R::Next},    // wraps
        {2, true, false, R::Gap},        {3, true, false, R::Next},
        {9, true, true, R::Next},  // flagged discontinuity
        {10, true, false, R::Next},
    };
    ts::ContinuityChecker checker;
    int index = 0;
    for (const Step& step : steps) {
        ts::PacketHeader header;
        header.continuityCounter = step.counter;
        // The checker learns from the payload size whether the counter should have advanced.
        header.payloadSize = step.payload ? 184 : 0;
        header.discontinuity = step.discontinuity;
        EXPECT_EQ(step.expected, checker.Check(header)) << "step " << index;
        ++index;
    }
}

}  // namespace
