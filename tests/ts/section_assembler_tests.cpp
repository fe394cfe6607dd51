#include "ts/section_assembler.h"

#include "tests/support/byte_diff.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace fixtures;

namespace {

constexpr std::uint16_t SectionPid = 0x0000;

struct Collected {
    std::vector<Bytes> sections;
    ts::SectionAssembler assembler{
        SectionPid, [this](const std::uint8_t* data, std::size_t size) { sections.emplace_back(data, data + size); }};
    void Push(const std::vector<Bytes>& packets)
    {
        for (const Bytes& packet : packets)
            assembler.Push(packet.data(), packet.size());
    }
};

void ExpectSections(const std::string& name, const std::vector<Bytes>& expected, const std::vector<Bytes>& actual)
{
    ASSERT_EQ(expected.size(), actual.size()) << name << ": number of sections";
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(SameBytes(name + ": section " + std::to_string(i), expected[i], actual[i]));
}

// A PAT of `count` programs: 60 run over two packets, 120 over three, so that faults
// inside and between packets can be shown.
Bytes LongPat(std::uint16_t count = 60)
{
    std::vector<PatItem> programs;
    for (std::uint16_t i = 1; i <= count; ++i)
        programs.push_back({i, std::uint16_t(0x1000 + i)});
    return MakePat(programs);
}

Bytes ShortPat()
{
    return MakePat({{1, 0x100}, {2, 0x200}});
}

struct FaultCase {
    const char* name;
    std::function<void(Bytes& packet)> change;  // on the first packet
    bool delivered;                             // whether the changed section still arrives
    // Whole sections refused by the envelope check, each with what it found (all of
    // table_id 0x00); faults of packets and of lengths past the limits refuse none.
    std::vector<ts::SectionCheck> rejected = {};
};

constexpr std::size_t SectionStart = 5;  // after the packet header and the pointer_field

// Gives the section in `packet` a new section_length and a CRC_32 that is right for it,
// so that only the envelope rule under test can reject it.
void Resection(Bytes& packet, std::uint16_t sectionLength)
{
    SetSectionLength(packet.data() + SectionStart, sectionLength);
    WriteCrc(packet.data() + SectionStart);
}

void Recrc(Bytes& packet)
{
    WriteCrc(packet.data() + SectionStart);
}

// One good fixture (a one-packet PAT followed by its repetition) and one-byte changes
// of the first packet, each with its outcome. The repetition must always come through: a
// fault never takes the next unit with it.
TEST(SectionAssembler, FaultTable)
{
    const Bytes pat = ShortPat();
    const std::size_t crcEnd = SectionStart + pat.size() - 1;
    const FaultCase cases[] = {
        {"good", [](Bytes&) {}, true},
        {"good after CRC recomputed", [](Bytes& p) { Recrc(p); }, true},
        {"CRC + 1", [&](Bytes& p) { p[crcEnd]++; }, false, {ts::SectionCheck::Crc}},
        {"one bit flipped in the loop", [](Bytes& p) { p[SectionStart + 9] ^= 0x10; }, false, {ts::SectionCheck::Crc}},
        {"section_length + 1", [](Bytes& p) { p[SectionStart + 2]++; }, false, {ts::SectionCheck::Crc}},
        {"section_length - 1", [](Bytes& p) { p[SectionStart + 2]--; }, false, {ts::SectionCheck::Crc}},
        {"section_length past 1021",
         [](Bytes& p) {
             p[SectionStart + 1] = 0xB3;
             p[SectionStart + 2] = 0xFE;
         },
         false},
        // The rest of the old section then reads as a section of table_id 0x00 in
        // the short form.
        {"section_length below minimum, CRC right",
         [](Bytes& p) { Resection(p, 8); },
         false,
         {ts::SectionCheck::TooShort, ts::SectionCheck::Syntax}},
        {"pointer_field past payload", [](Bytes& p) { p[4] = 184; }, false},
        {"pointer_field at last byte", [](Bytes& p) { p[4] = 183; }, false},
        {"pointer_field skips the section", [](Bytes& p) { p[4] = 40; }, false},
        {"lost sync", [](Bytes& p) { p[0] = 0x48; }, false},
        {"transport error", [](Bytes& p) { p[1] |= 0x80; }, false},
        {"scrambled", [](Bytes& p) { p[3] |= 0x80; }, false},
        {"no unit start", [](Bytes& p) { p[1] &= ~0x40; }, false},
        {"stuffing table_id",
         [](Bytes& p) {
             p[SectionStart] = 0xFF;
             Recrc(p);
         },
         false},
        {"short form of a PAT, CRC right",
         [](Bytes& p) {
             p[SectionStart + 1] &= 0x7F;
             Recrc(p);
         },
         false,
         {ts::SectionCheck::Syntax}},
        {"section_number above last, CRC right",
         [](Bytes& p) {
             p[SectionStart + 6] = 1;
             Recrc(p);
         },
         false,
         {ts::SectionCheck::SectionNumber}},
    };
    for (const FaultCase& c : cases) {
        Collected collected;
        std::uint8_t counter = 0;
        std::vector<Bytes> packets = PacketizeSections(SectionPid, {pat, pat}, counter);
        c.change(packets[0]);
        collected.Push(packets);
        std::vector<Bytes> expected;
        if (c.delivered)
            expected.push_back(pat);
        expected.push_back(pat);
        ExpectSections(c.name, expected, collected.sections);
        std::map<std::pair<ts::SectionCheck, std::uint8_t>, std::uint64_t> rejections;
        for (ts::SectionCheck check : c.rejected)
            ++rejections[{check, 0x00}];
        EXPECT_EQ(collected.assembler.counters().rejections, rejections) << c.name;
        EXPECT_EQ(collected.assembler.counters().rejected, c.rejected.size()) << c.name;
    }
}

// Two sections of three packets each; each change is to the first section.
TEST(SectionAssembler, ContinuityFaultsAcrossPackets)
{
    const Bytes pat = LongPat(120);
    struct Case {
        const char* name;
        std::function<void(std::vector<Bytes>&)> change;
        std::size_t expected;  // sections delivered out of the two sent
    } cases[] = {
        {"good", [](auto&) {}, 2},
        {"duplicate packet", [](auto& p) { p.insert(p.begin() + 1, p[1]); }, 2},
        {"continuity gap (packet lost)", [](auto& p) { p.erase(p.begin() + 1); }, 1},
        {"continuity gap (counter jumps)", [](auto& p) { p[1][3] = (p[1][3] & 0xF0) | 9; }, 1},
        {"section_length past what arrives",
         [](auto& p) {
             p[0][6] = 0xB3;
             p[0][7] = 0x00;
         },
         1},
        {"first packet missing", [](auto& p) { p.erase(p.begin()); }, 1},
    };
    for (const Case& c : cases) {
        Collected collected;
        std::uint8_t counter = 0;
        std::vector<Bytes> packets = PacketizeSections(SectionPid, {pat, pat}, counter);
        ASSERT_EQ(6u, packets.size());
        c.change(packets);
        collected.Push(packets);
        ExpectSections(c.name, std::vector<Bytes>(c.expected, pat), collected.sections);
    }
}

// Three sections in one packet, then a fourth that starts in the same packet and ends in
// the next one, whose pointer_field skips that tail to a fifth section.
TEST(SectionAssembler, SeveralSectionsPerPacketAndPointerField)
{
    Bytes a = MakePat({{1, 0x100}});
    Bytes b = MakeSection(0x02, 1, {0xE1, 0x00, 0xF0, 0x00});
    Bytes c = MakeSection(0x42, 7, {0x00, 0x01, 0xFF, 0x00, 0x01, 0x80, 0x00}, {.version = 3});
    Bytes d = MakeSection(0x02, 2, Bytes(170, 0xAB));
    Bytes e = MakePat({{9, 0x900}}, {.version = 1});

    Bytes first{0};  // pointer_field
    for (const Bytes* s : {&a, &b, &c, &d})
        first.insert(first.end(), s->begin(), s->end());
    std::size_t inFirst = 184;
    Bytes second(first.begin() + long(inFirst), first.end());
    first.resize(inFirst);
    Bytes secondPayload{std::uint8_t(second.size())};
    secondPayload.insert(secondPayload.end(), second.begin(), second.end());
    secondPayload.insert(secondPayload.end(), e.begin(), e.end());
    secondPayload.resize(184, 0xFF);

    Collected collected;
    collected.Push({MakePacket({.pid = SectionPid, .unitStart = true, .counter = 0, .payload = first}),
                    MakePacket({.pid = SectionPid, .unitStart = true, .counter = 1, .payload = secondPayload})});
    ExpectSections("several per packet", {a, b, c, d, e}, collected.sections);
}

TEST(SectionAssembler, StuffingEndsTheUnitAndOtherPidsAreIgnored)
{
    Bytes pat = ShortPat();
    std::uint8_t counter = 0;
    std::vector<Bytes> packets = PacketizeSections(SectionPid, {pat}, counter);
    // Bytes after the stuffing that look like a section are not one.
    Bytes fake = ShortPat();
    std::copy(fake.begin(), fake.end(), packets[0].begin() + 5 + long(pat.size()) + 1);
    std::vector<Bytes> other = PacketizeSections(0x0011, {pat}, counter);
    Collected collected;
    collected.Push({other[0], packets[0]});
    ExpectSections("stuffing", {pat}, collected.sections);
    EXPECT_EQ(1u, collected.assembler.counters().packets);
}

// A section that ends with its packet closes the unit: what follows in packets without
// payload_unit_start is not read as a new section, however well formed.
TEST(SectionAssembler, NoSectionStartsWithoutUnitStart)
{
    Bytes exact = MakeSection(0x02, 1, Bytes(171, 0x22));  // 183 bytes
    Bytes pat = ShortPat();
    Bytes stray = pat;
    stray.resize(184, 0xFF);
    std::uint8_t counter = 0;
    std::vector<Bytes> packets = PacketizeSections(SectionPid, {exact}, counter);
    ASSERT_EQ(1u, packets.size());
    packets.push_back(MakePacket({.pid = SectionPid, .counter = 1, .payload = stray}));
    Collected collected;
    collected.Push(packets);
    ExpectSections("after an exact end", {exact}, collected.sections);
}

// A section over three packets that also carry adaptation fields (one with a PCR, one
// with a discontinuity flag that restarts the counter): the payload starts after them.
TEST(SectionAssembler, PacketsWithAdaptationFields)
{
    Bytes pat = LongPat();
    Bytes payload{0};
    payload.insert(payload.end(), pat.begin(), pat.end());
    std::vector<Bytes> packets;
    const std::size_t sizes[] = {100, 120, payload.size() - 220};
    std::size_t offset = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        PacketSpec spec{.pid = SectionPid,
                        .unitStart = i == 0,
                        .counter = std::uint8_t(i == 2 ? 9 : i),
                        .adaptation = true,
                        .discontinuity = i == 2,
                        .hasPcr = i == 0,
                        .pcr = 12345,
                        .payload = {}};
        spec.payload.assign(payload.begin() + long(offset), payload.begin() + long(offset + sizes[i]));
        offset += sizes[i];
        packets.push_back(MakePacket(spec));
    }
    Collected collected;
    collected.Push(packets);
    ExpectSections("adaptation fields", {pat}, collected.sections);
    EXPECT_EQ(0u, collected.assembler.counters().gaps);
}

TEST(CheckSection, TableLimits)
{
    struct Case {
        const char* name;
        std::uint8_t tableId;
        std::size_t dataSize;
        ts::SectionCheck expected;
    } cases[] = {
        {"PAT, empty loop", 0x00, 0, ts::SectionCheck::Ok},
        {"PMT without its fixed part", 0x02, 2, ts::SectionCheck::TooShort},
        {"PMT with its fixed part", 0x02, 4, ts::SectionCheck::Ok},
        {"SDT without original_network_id", 0x42, 2, ts::SectionCheck::TooShort},
        {"PAT of 1021", 0x00, 1021 - 9, ts::SectionCheck::Ok},
        {"PAT of 1022", 0x00, 1022 - 9, ts::SectionCheck::TooLong},
        {"private section of 4093", 0x80, 4093 - 9, ts::SectionCheck::Ok},
        {"EIT of 4093", 0x50, 4093 - 9, ts::SectionCheck::Ok},
        {"SDT of 1022", 0x42, 1022 - 9, ts::SectionCheck::TooLong},
    };
    for (const Case& c : cases) {
        Bytes section = MakeSection(c.tableId, 1, Bytes(c.dataSize, 0x11));
        EXPECT_EQ(c.expected, ts::CheckSection(section.data(), section.size())) << c.name;
    }
    Bytes pat = ShortPat();
    EXPECT_EQ(ts::SectionCheck::Truncated, ts::CheckSection(pat.data(), pat.size() - 1));
    EXPECT_EQ(ts::SectionCheck::Truncated, ts::CheckSection(pat.data(), 2));
}

}  // namespace
