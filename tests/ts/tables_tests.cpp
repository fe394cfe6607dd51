// The core's read-only values of PAT, PMT, SDT and EIT sections, its descriptor loop
// and the one classification of codings, over sections from the fixture builder. Each
// fault table changes one good section and lists what is still read.
#include "ts/coding.h"
#include "ts/tables.h"

#include "tests/support/byte_diff.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace fixtures;

// Section byte 3 is data byte 0.
constexpr std::size_t DataOffset = 3;

// The reader points into the bytes of `section` and does not copy them; where the data ends is
// taken from the section_length in the header.
ts::ByteReader DataOf(const Bytes& section)
{
    return ts::SectionData(section.data(), section.size());
}

std::string Text(const ts::LanguageCode& code)
{
    return std::string(code.begin(), code.end());
}

std::vector<std::uint8_t> Tags(const ts::DescriptorLoop& loop)
{
    std::vector<std::uint8_t> tags;
    for (const ts::Descriptor& descriptor : loop)
        tags.push_back(descriptor.tag);
    return tags;
}

// Writes a 12-bit length, high byte first, and keeps the upper four bits of the first byte, which
// belong to other fields. `length` must not exceed 0xFFF, or its upper bits would run into them.
// The CRC_32 is left as it was; the section values are read all the same.
void SetLength12(Bytes& section, std::size_t offset, std::uint16_t length)
{
    section[offset] = static_cast<std::uint8_t>((section[offset] & 0xF0) | (length >> 8));
    section[offset + 1] = static_cast<std::uint8_t>(length);
}

// A PAT of one program has 16 bytes: 3 of header, 5 fixed, 4 for the program and 4 of CRC_32,
// which leaves 9 of data. A section_length passed as third argument takes the place of the one in
// the header: 0x0FFF is cut at the last byte and so takes in the CRC_32, while 3 is less than the
// CRC_32 alone and gives nothing. SectionLengthOf keeps the low 12 bits: 0xB00D gives 13, the
// length of this PAT.
TEST(SectionData, RunsFromTheExtensionToTheCrcAndIsCutAtTheBytesThereAre)
{
    const Bytes pat = MakePat({{1, 0x100}});
    ts::ByteReader data = DataOf(pat);
    EXPECT_EQ(data.remaining(), pat.size() - DataOffset - 4);
    EXPECT_EQ(data.current(), pat.data() + DataOffset);
    EXPECT_EQ(ts::SectionData(pat.data(), pat.size(), 0x0FFF).remaining(), pat.size() - DataOffset);
    EXPECT_EQ(ts::SectionData(pat.data(), pat.size(), 3).remaining(), 0u);
    EXPECT_EQ(ts::SectionData(pat.data(), 2).remaining(), 0u);
    EXPECT_EQ(ts::SectionLengthOf(0xB00D), 0x00D);
}

// program_number 0 names the network PID, not a program. It stays in the list at its place, so a
// caller has to tell it apart.
TEST(PatSection, ListsEveryProgramNetworkPidIncluded)
{
    const ts::PatSection pat(DataOf(MakePat({{0, 0x010}, {1, 0x100}, {2, 0x1FFE}})));
    EXPECT_EQ(pat.transportStreamId(), 1);
    ASSERT_EQ(pat.programs().size(), 3u);
    const ts::PatProgram expected[] = {{0, 0x010}, {1, 0x100}, {2, 0x1FFE}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pat.programs()[i].programNumber, expected[i].programNumber) << i;
        EXPECT_EQ(pat.programs()[i].pid, expected[i].pid) << i;
    }
}

struct PatCase {
    const char* name;
    std::function<void(Bytes&)> change;
    std::size_t programs;
};

TEST(PatSection, ReadsTheWholeItemsBeforeAFault)
{
    // The good section_length is 5 + 2 * 4 + 4 = 17. At 16 the second item lacks one byte and is
    // dropped. Cut to 14 bytes, the data ends 2 bytes into that item. With 0xFFF there are 17
    // bytes of data, the fixed 5 and three items. With 8 only 4 are left before the CRC_32, fewer
    // than the fixed 5.
    const PatCase cases[] = {
        {"good", [](Bytes&) {}, 2},
        {"section_length one item short", [](Bytes& s) { SetSectionLength(s, 5 + 4 + 4 + 3); }, 1},
        {"cut in the second item", [](Bytes& s) { s.resize(DataOffset + 5 + 4 + 2); }, 1},
        // The CRC_32 then reads as a third item.
        {"section_length past the bytes", [](Bytes& s) { SetSectionLength(s, 0xFFF); }, 3},
        {"section_length below the fixed part", [](Bytes& s) { SetSectionLength(s, 8); }, 0},
        {"two bytes", [](Bytes& s) { s.resize(2); }, 0},
    };
    for (const PatCase& c : cases) {
        Bytes section = MakePat({{1, 0x100}, {2, 0x200}});
        c.change(section);
        const ts::PatSection pat(DataOf(section));
        EXPECT_EQ(pat.programs().size(), c.programs) << c.name << "\n" << HexDump(section);
        if (c.programs > 0) {
            EXPECT_EQ(pat.programs()[0].pid, 0x100) << c.name;
        }
    }
}

// The program's own descriptors stay apart from those of the streams, and a loop keeps the order
// of its bytes: 0x6A, then 0x0A. A stream without descriptors has an empty loop.
TEST(PmtSection, ReadsThePcrPidProgramInfoAndEveryStreamWithItsDescriptors)
{
    const Bytes pmt =
        MakePmt(7, 0x1FF, {{0x02, 0x101}, {0x06, 0x102, Descriptor(0x6A, {0x00}) + LanguageDescriptor("eng")}},
                Descriptor(0x09, {0x01, 0x00, 0xE1, 0x00}));
    const ts::PmtSection section(DataOf(pmt));
    EXPECT_EQ(section.programNumber(), 7);
    EXPECT_EQ(section.pcrPid(), 0x1FF);
    EXPECT_EQ(Tags(section.programInfo()), std::vector<std::uint8_t>{0x09});
    ASSERT_EQ(section.streams().size(), 2u);
    EXPECT_EQ(section.streams()[0].streamType, 0x02);
    EXPECT_EQ(section.streams()[0].pid, 0x101);
    EXPECT_TRUE(Tags(section.streams()[0].descriptors).empty());
    EXPECT_EQ(section.streams()[1].streamType, 0x06);
    EXPECT_EQ(section.streams()[1].pid, 0x102);
    EXPECT_EQ(Tags(section.streams()[1].descriptors), (std::vector<std::uint8_t>{0x6A, 0x0A}));
}

struct PmtCase {
    const char* name;
    std::function<void(Bytes&)> change;
    bool pcrPid;
    std::size_t streams;
    std::size_t lastStreamTags;  // descriptors of the last stream read
};

// Offsets in the good PMT below: its second stream has a language descriptor.
constexpr std::size_t PmtFirstStream = DataOffset + 9;
// The first stream is only its 5 bytes of head; the second adds a language descriptor of 6. The
// three streams thus start at bytes 12, 17 and 28, and a change to the PMT's streams has to be
// followed here.
constexpr std::size_t PmtSecondStream = PmtFirstStream + 5;
constexpr std::size_t PmtThirdStream = PmtSecondStream + 5 + 6;

TEST(PmtSection, ReadsWhatComesBeforeAFault)
{
    // PCR_PID is in data bytes 5 and 6, so 6 bytes of data are one too few; 7 are enough, but then
    // program_info_length is missing. A program_info_length past the end leaves nothing for
    // streams. With the false ES_info_length the second stream's loop takes in the third stream's
    // 5 bytes, which read as one more descriptor: 2 tags. The last case leaves 3 of those 5 bytes,
    // so the third stream is dropped.
    const PmtCase cases[] = {
        {"good", [](Bytes&) {}, true, 3, 0},
        {"too short for PCR_PID", [](Bytes& s) { SetSectionLength(s, 6 + 4); }, false, 0, 0},
        {"too short for program_info_length", [](Bytes& s) { SetSectionLength(s, 7 + 4); }, true, 0, 0},
        {"program_info_length past the end", [](Bytes& s) { SetLength12(s, DataOffset + 7, 0xFFF); }, true, 0, 0},
        // The second stream keeps its loop, cut at the end; nothing follows.
        {"ES_info_length past the end", [](Bytes& s) { SetLength12(s, PmtSecondStream + 3, 0xFFF); }, true, 2, 2},
        {"cut in the third stream's head",
         [](Bytes& s) { SetSectionLength(s, static_cast<std::uint16_t>(PmtThirdStream + 3 - DataOffset + 4)); }, true,
         2, 1},
    };
    for (const PmtCase& c : cases) {
        Bytes pmt = MakePmt(1, 0x101, {{2, 0x101}, {3, 0x102, LanguageDescriptor("eng")}, {4, 0x103}});
        c.change(pmt);
        SCOPED_TRACE(std::string(c.name) + "\n" + HexDump(pmt));
        const ts::PmtSection section(DataOf(pmt));
        EXPECT_EQ(section.pcrPid().has_value(), c.pcrPid);
        ASSERT_EQ(section.streams().size(), c.streams);
        if (c.streams > 0) {
            EXPECT_EQ(Tags(section.streams().back().descriptors).size(), c.lastStreamTags);
        }
    }
}

TEST(SdtSection, ReadsEveryServiceWithItsFlagsAndDescriptors)
{
    const Bytes sdt = MakeSdt({{.serviceId = 1, .descriptors = ServiceDescriptor(1, "Provider", "One")},
                               {.serviceId = 2, .scrambled = true, .presentFollowing = true}});
    const ts::SdtSection section(DataOf(sdt));
    EXPECT_EQ(section.transportStreamId(), 1);
    EXPECT_EQ(section.originalNetworkId(), 1);
    ASSERT_EQ(section.services().size(), 2u);
    const ts::SdtService& one = section.services()[0];
    EXPECT_EQ(one.serviceId, 1);
    EXPECT_FALSE(one.freeCaMode);
    EXPECT_FALSE(one.eitPresentFollowing);
    EXPECT_FALSE(one.eitSchedule);
    EXPECT_EQ(one.runningStatus, 4);
    EXPECT_EQ(Tags(one.descriptors), std::vector<std::uint8_t>{0x48});
    const ts::SdtService& two = section.services()[1];
    EXPECT_EQ(two.serviceId, 2);
    EXPECT_TRUE(two.freeCaMode);
    EXPECT_TRUE(two.eitPresentFollowing);
    EXPECT_TRUE(Tags(two.descriptors).empty());
}

TEST(SdtSection, AServiceCutInItsHeadEndsTheServices)
{
    Bytes sdt = MakeSdt({{1}, {2}});
    // The sum is 5 fixed bytes, 3 more before the services, 5 for the first service, 4 of the
    // second's 5 bytes of head and the CRC_32. One missing byte is enough to drop the second
    // service.
    SetSectionLength(sdt, static_cast<std::uint16_t>(5 + 3 + 5 + 4 + 4));
    EXPECT_EQ(ts::SdtSection(DataOf(sdt)).services().size(), 1u);
}

// The service descriptor of the first service of a one-service SDT.
std::optional<ts::ServiceDescriptor> FirstServiceDescriptor(const Bytes& sdt)
{
    const ts::SdtSection section(DataOf(sdt));
    const std::optional<ts::Descriptor> found = section.services().at(0).descriptors.Find(0x48);
    // The result is empty both when the service has no 0x48 descriptor and when that descriptor is
    // too short to be read.
    return found ? ts::ReadServiceDescriptor(*found) : std::nullopt;
}

TEST(ServiceDescriptor, ReadsTypeProviderAndName)
{
    const auto service = FirstServiceDescriptor(MakeSdt({{1, false, ServiceDescriptor(0x19, "Provider", "One HD")}}));
    ASSERT_TRUE(service);
    EXPECT_EQ(service->serviceType, 0x19);
    EXPECT_EQ(service->providerName, "Provider");
    ASSERT_TRUE(service->serviceName);
    EXPECT_EQ(*service->serviceName, "One HD");
}

struct ServiceCase {
    const char* name;
    std::function<void(Bytes&)> change;  // of the service descriptor "Two" of provider "P"
    bool read;
    std::string provider;
    const char* serviceName;  // null: none
};

constexpr std::size_t SdtFirstDescriptor = DataOffset + 8 + 5;

TEST(ServiceDescriptor, ReadsItsFieldsUpToTheEndOfTheLoop)
{
    // In the good descriptor d[3] is the provider's length, 1, and d[5] the name's, 3. A provider
    // length of 0xFF takes all 5 bytes left, the name's length byte 3 among them, and leaves no
    // name. A name length of 0xFF still gives the 3 bytes there are. With only tag and length
    // left, nothing is read.
    const ServiceCase cases[] = {
        // descriptor_length is not trusted: the fields run on to the end of the loop.
        {"descriptor_length 1", [](Bytes& d) { d[1] = 1; }, true, "P", "Two"},
        {"service_name_length past the loop", [](Bytes& d) { d[5] = 0xFF; }, true, "P", "Two"},
        {"provider name past the loop", [](Bytes& d) { d[3] = 0xFF; }, true, "P\x03Two", nullptr},
        {"no fields", [](Bytes& d) { d.resize(2); }, false, "", nullptr},
    };
    for (const ServiceCase& c : cases) {
        Bytes descriptor = ServiceDescriptor(2, "P", "Two");
        c.change(descriptor);
        const Bytes sdt = MakeSdt({{1, false, descriptor}});
        SCOPED_TRACE(std::string(c.name) + "\n" + HexDump(sdt, SdtFirstDescriptor));
        const auto service = FirstServiceDescriptor(sdt);
        ASSERT_EQ(service.has_value(), c.read);
        if (!c.read)
            continue;
        EXPECT_EQ(service->serviceType, 2);
        EXPECT_EQ(service->providerName, c.provider);
        ASSERT_EQ(service->serviceName.has_value(), c.serviceName != nullptr);
        if (c.serviceName != nullptr) {
            EXPECT_EQ(*service->serviceName, c.serviceName);
        }
    }
}

TEST(TimeShiftedServiceDescriptor, GivesTheReferencedService)
{
    const ts::SdtSection section(DataOf(MakeSdt({{5, false, TimeShiftedServiceDescriptor(0x1234)}})));
    const auto found = section.services()[0].descriptors.Find(0x4C);
    ASSERT_TRUE(found);
    EXPECT_EQ(ts::ReadTimeShiftedService(*found), 0x1234);
    const ts::SdtSection cut(DataOf(MakeSdt({{5, false, Descriptor(0x4C, {0x12})}})));
    EXPECT_FALSE(ts::ReadTimeShiftedService(*cut.services()[0].descriptors.Find(0x4C)));
}

// A descriptor whose length runs past the loop is still given, with the bytes that are there: 0x59
// announces 16 and has 1. A head takes 2 bytes, so a single one ends the walk. A default-made loop
// is empty and can be searched like the others.
TEST(DescriptorLoop, GivesEachDescriptorCutAtTheLoopsEnd)
{
    const Bytes loop = Descriptor(0x52, {0x01}) + Descriptor(0x0A, {'x'}) + LanguageDescriptor("swe") +
                       Bytes{0x59, 0x10, 'e'};  // the last one cut: 1 of its 16 bytes
    const ts::DescriptorLoop descriptors(ts::ByteReader(loop.data(), loop.size()));
    EXPECT_EQ(Tags(descriptors), (std::vector<std::uint8_t>{0x52, 0x0A, 0x0A, 0x59}));
    EXPECT_EQ(descriptors.Find(0x59)->payload.remaining(), 1u);
    EXPECT_FALSE(descriptors.Find(0x48));
    // The first language descriptor that holds a code, after one too short.
    EXPECT_EQ(Text(*ts::FindLanguage(descriptors)), "swe");
    const Bytes head = {0x0A};  // a lone byte is no descriptor
    EXPECT_TRUE(Tags(ts::DescriptorLoop(ts::ByteReader(head.data(), head.size()))).empty());
    EXPECT_FALSE(ts::FindLanguage(ts::DescriptorLoop()));
}

constexpr std::uint16_t Mjd20250301 = 60735;  // 2025-03-01
// MJD 40587 is 1970-01-01, so this is (60735 - 40587) * 86400, midnight UTC.
constexpr std::int64_t Unix20250301 = 1740787200;

// Start and duration are given in BCD, two digits each for hours, minutes and seconds: 0x203000 is
// 20:30:00 and 0x014530 is 1:45:30, or 6330 seconds. The start comes out in seconds since 1970,
// with the day taken from the MJD.
TEST(EitSection, ReadsEveryEventWithItsTimesInSeconds)
{
    const Bytes eit = MakeEitPresentFollowing(9,
                                              {{.eventId = 0x0102,
                                                .mjd = Mjd20250301,
                                                .start = 0x203000,
                                                .duration = 0x014530,
                                                .descriptors = ShortEventDescriptor("eng", {'N', 'e', 'w', 's'})},
                                               {.eventId = 3, .runningStatus = 1}},
                                              {.number = 0, .last = 0});
    const ts::EitSection section(DataOf(eit));
    EXPECT_EQ(section.serviceId(), 9);
    EXPECT_EQ(section.transportStreamId(), 1);
    EXPECT_EQ(section.originalNetworkId(), 1);
    ASSERT_EQ(section.events().size(), 2u);
    const ts::EitEvent& now = section.events()[0];
    EXPECT_EQ(now.eventId, 0x0102);
    EXPECT_EQ(now.start, Unix20250301 + 20 * 3600 + 30 * 60);
    EXPECT_EQ(now.duration, 3600u + 45 * 60 + 30);
    EXPECT_EQ(now.runningStatus, 4);
    const auto title = ts::ReadShortEvent(*now.descriptors.Find(0x4D));
    ASSERT_TRUE(title && title->eventName);
    EXPECT_EQ(Text(title->language), "eng");
    EXPECT_EQ(*title->eventName, "News");
    EXPECT_EQ(section.events()[1].runningStatus, 1);
}

struct TimeCase {
    const char* name;
    std::uint16_t mjd;
    std::uint32_t start, duration;
    bool startDefined, durationDefined;
};

TEST(EitSection, TimesOfAllOnesOrNoValidBcdAreUndefined)
{
    // Start and duration are judged apart. Hour 24 is no time of day, yet a duration of 99 hours
    // is valid and one of 0 is defined, not missing. A digit above 9 spoils either of them.
    const TimeCase cases[] = {
        {"valid", Mjd20250301, 0x235959, 0x990000, true, true},
        {"all ones", 0xFFFF, 0xFFFFFF, 0xFFFFFF, false, false},
        {"hour 24", Mjd20250301, 0x240000, 0x000000, false, true},
        {"minute digit A", Mjd20250301, 0x20A000, 0x00A000, false, false},
    };
    for (const TimeCase& c : cases) {
        const Bytes eit = MakeEitPresentFollowing(1, {{.mjd = c.mjd, .start = c.start, .duration = c.duration}});
        const ts::EitEvent event = ts::EitSection(DataOf(eit)).events().at(0);
        EXPECT_EQ(event.start.has_value(), c.startDefined) << c.name;
        EXPECT_EQ(event.duration.has_value(), c.durationDefined) << c.name;
    }
}

// A service name too long for its loop is cut, but an event name that does not fit is dropped
// whole, and the language before it is kept. Byte 5 comes after the tag, the length and three
// bytes of language. With only two of those three bytes there is no value at all.
TEST(ShortEventDescriptor, AnEventNamePastTheDescriptorIsNone)
{
    Bytes descriptor = ShortEventDescriptor("deu", {'A', 'B'});
    descriptor[5] = 9;  // event_name_length
    const ts::DescriptorLoop loop(ts::ByteReader(descriptor.data(), descriptor.size()));
    const auto event = ts::ReadShortEvent(*loop.begin());
    ASSERT_TRUE(event);
    EXPECT_EQ(Text(event->language), "deu");
    EXPECT_FALSE(event->eventName);
    const Bytes cut = Descriptor(0x4D, {'d', 'e'});
    EXPECT_FALSE(ts::ReadShortEvent(*ts::DescriptorLoop(ts::ByteReader(cut.data(), cut.size())).begin()));
}

struct CodingCase {
    std::uint8_t streamType;
    Bytes descriptors;
    ts::Coding coding;
    // The stream_type that StreamTypeOf gives for the coding, 0 for None. It differs from
    // streamType where a descriptor names the coding: AC-3 in a 0x06 stream gives 0x81.
    std::uint8_t namedBy;  // StreamTypeOf
};

TEST(Coding, OneClassificationFromStreamTypeAndDescriptors)
{
    using C = ts::Coding;
    // Descriptors decide for stream_type 0x06 but not for 0x05, which stays None even with an AC-3
    // descriptor. The coding descriptor need not come first: 0x7A is found after a language
    // descriptor.
    const CodingCase cases[] = {
        {0x01, {}, C::Mpeg1Video, 0x01},
        {0x02, {}, C::Mpeg2Video, 0x02},
        {0x10, {}, C::Mpeg4Visual, 0x10},
        {0x1B, {}, C::H264, 0x1B},
        {0x24, {}, C::Hevc, 0x24},
        {0x03, {}, C::Mpeg1Audio, 0x03},
        {0x04, LanguageDescriptor("eng"), C::Mpeg2Audio, 0x04},
        {0x0F, {}, C::AacAdts, 0x0F},
        {0x11, {}, C::AacLatm, 0x11},
        {0x81, {}, C::Ac3, 0x81},
        {0x87, {}, C::Eac3, 0x87},
        {0x06, Descriptor(0x6A, {0x00}), C::Ac3, 0x81},
        {0x06, LanguageDescriptor("pol") + Descriptor(0x7A, {0x00}), C::Eac3, 0x87},
        {0x06, Descriptor(0x7C, {0x58}), C::AacAdts, 0x0F},
        {0x06, Descriptor(0x56, {'e', 'n', 'g', 0x09, 0x00}), C::None, 0},  // teletext
        {0x06, {}, C::None, 0},
        {0x05, Descriptor(0x6A, {0x00}), C::None, 0},  // a coding descriptor on no private stream
        {0x00, {}, C::None, 0},
    };
    for (const CodingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stream_type " << int(c.streamType) << "\n" << HexDump(c.descriptors));
        const ts::DescriptorLoop loop(ts::ByteReader(c.descriptors.data(), c.descriptors.size()));
        EXPECT_EQ(ts::ClassifyCoding(c.streamType, loop), c.coding);
        // Both overloads have to agree: one is given the whole loop, the other the coding
        // descriptor already found in it, if there is one.
        EXPECT_EQ(ts::ClassifyCoding(c.streamType, ts::FindCodingDescriptor(loop)), c.coding);
        EXPECT_EQ(ts::StreamTypeOf(c.coding), c.namedBy);
        EXPECT_EQ(ts::ClassifyCoding(c.namedBy), c.coding) << "the stream_type that names it";
        // Worked out from stream_type and not from the coding under test. This holds as long as no
        // 0x06 case is video; a case with a new video type has to be added to the list.
        const bool video = c.streamType == 0x01 || c.streamType == 0x02 || c.streamType == 0x10 ||
                           c.streamType == 0x1B || c.streamType == 0x24;
        EXPECT_EQ(ts::IsVideo(c.coding), video);
        EXPECT_EQ(ts::IsAudio(c.coding), !video && c.coding != C::None);
    }
}

}  // namespace
