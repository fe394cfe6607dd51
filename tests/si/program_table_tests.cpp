// The program table reader over hand-built sections served by a fake IMpeg2Data.

#include "si/program_table.h"
#include "state/service_name.h"
#include "state/stream_coding.h"
#include "tests/si/fake_mpeg2_data.h"
#include "tests/si/message_capture.h"
#include "tests/support/byte_diff.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace fixtures;

constexpr PID SdtPid = 0x0011;
// Data byte n of a section is its byte DataOffset + n.
constexpr size_t DataOffset = 3;

std::string NameOf(const ProgramEntry& entry)
{
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // not read past its end.
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

std::string LanguageOf(const ProgramEntry& entry, int audio)
{
    // The array has no terminator, so a fixed count is copied. A slot never filled in compares
    // equal to three zero bytes, not to an empty string.
    return std::string(entry.audioLanguage[audio], AudioLanguageBytes);
}

Bytes TvService(const std::string& name)
{
    return ServiceDescriptor(1, "Provider", name);
}

// Member order matters here: the table is declared last and so destroyed first, which lets it
// release its interface while the fake filter and data still exist. The message capture comes
// first, so it is in place before a table can report anything.
class ProgramTableTest : public ::testing::Test {
protected:
    // The table is built on first use, so a test can still change the filter before the
    // constructor runs. After table.reset() the next call builds a fresh one.
    ProgramTable& Table()
    {
        if (!table)
            table = std::make_unique<ProgramTable>(&filter);
        return *table;
    }
    void SetPat(std::vector<Bytes> sections) { data.SetTable(0x0000, 0x00, std::move(sections)); }
    void SetSdt(std::vector<Bytes> sections) { data.SetTable(SdtPid, 0x42, std::move(sections)); }
    void SetPmt(PID pid, std::vector<Bytes> sections) { data.SetTable(pid, 0x02, std::move(sections)); }
    // The scan's order of reads.
    void ReadAll()
    {
        // The PAT comes first because it creates the records that the SDT and PMT reads fill in. A
        // failed assertion here leaves only this helper, not the calling test.
        ASSERT_EQ(Table().ReadPat(), S_OK);
        // The results of the SDT and PMT reads are ignored, since many tests leave those tables
        // out on purpose.
        Table().ReadSdt();
        for (int i = 0; i < Table().entryCount; ++i)
            Table().ReadPmt(Table().entries[i].pmtPid, static_cast<WORD>(i));
    }

    MessageCapture messages;
    FakeMpeg2Data data;
    FakeSectionsFilter filter{&data};
    std::unique_ptr<ProgramTable> table;
};

// Records follow the order of the sections and, within one, of its items. No section list may be
// left unreleased, which the count of live lists shows.
TEST_F(ProgramTableTest, PatInSeveralSectionsGivesRecordsInSectionOrder)
{
    SetPat({MakePat({{10, 0x100}, {11, 0x110}}, {.number = 0, .last = 1}),
            MakePat({{12, 0x120}}, {.number = 1, .last = 1})});
    ASSERT_EQ(Table().ReadPat(), S_OK);
    ASSERT_EQ(Table().entryCount, 3);
    const WORD numbers[] = {10, 11, 12};
    const WORD pids[] = {0x100, 0x110, 0x120};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Table().entries[i].programNumber, numbers[i]) << i;
        EXPECT_EQ(Table().entries[i].pmtPid, pids[i]) << i;
    }
    EXPECT_EQ(data.liveLists, 0);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(ProgramTableTest, PatWithoutSectionsGivesNoRecords)
{
    // A PAT that is present but has no sections is a success with no records; a PAT that cannot be
    // got at all is a failure with a message, as MissingPatIsReportedAndDropsEarlierRecords shows.
    SetPat({});
    EXPECT_EQ(Table().ReadPat(), S_OK);
    EXPECT_EQ(Table().entryCount, 0);
    EXPECT_EQ(data.liveLists, 0);
}

// Program number 0 in a PAT gives the PID of the network information, not of a PMT. The reader
// keeps it as a record all the same, so record indexes match PAT positions and program 1 lands at
// index 1.
TEST_F(ProgramTableTest, NetworkPidEntryBecomesAnUnnamedRecordWithoutStreams)
{
    SetPat({MakePat({{0, 0x010}, {1, 0x100}})});
    SetSdt({MakeSdt({{1, false, TvService("One")}})});
    SetPmt(0x100, {MakePmt(1, 0x101, {{2, 0x101, {}}})});
    ReadAll();
    ASSERT_EQ(Table().entryCount, 2);
    const ProgramEntry& network = Table().entries[0];
    EXPECT_EQ(network.programNumber, 0);
    EXPECT_EQ(network.pmtPid, 0x010);
    EXPECT_EQ(NameOf(network), "Unknown");
    EXPECT_EQ(network.nameLength, 7);
    EXPECT_EQ(network.serviceType, 0);
    for (WORD pid : network.streamPid)
        EXPECT_EQ(pid, 0);
    // Nothing is served on PID 0x010, so the read fails and the record keeps its zero stream PIDs.
    EXPECT_EQ(Table().ReadPmt(0x010, 0), E_FAIL);
    EXPECT_EQ(NameOf(Table().entries[1]), "One");
}

// A service is matched to the first record with its number. The second record with number 5 gets
// nothing from the SDT entry and ends up like a program that the SDT does not describe.
TEST_F(ProgramTableTest, DuplicateProgramNumberNamesOnlyTheFirstRecord)
{
    SetPat({MakePat({{5, 0x100}, {5, 0x200}})});
    SetSdt({MakeSdt({{5, true, TvService("Five")}})});
    ReadAll();
    EXPECT_EQ(NameOf(Table().entries[0]), "Five");
    EXPECT_EQ(Table().entries[0].freeCaMode, 1);
    EXPECT_EQ(Table().entries[0].serviceType, 1);
    EXPECT_EQ(NameOf(Table().entries[1]), "Unknown");
    EXPECT_EQ(Table().entries[1].freeCaMode, 0);
    EXPECT_EQ(Table().entries[1].serviceType, 0);
}

// The SDT lists service 3 first and services 1 and 2 in a later section, so a match by position
// instead of by number would mix up the names.
TEST_F(ProgramTableTest, SdtInSeveralSectionsMatchesEveryService)
{
    SetPat({MakePat({{1, 0x100}, {2, 0x200}, {3, 0x300}})});
    SetSdt({MakeSdt({{3, false, ServiceDescriptor(2, "P", "Radio")}}, {.number = 0, .last = 1}),
            MakeSdt({{1, false, TvService("One")}, {2, true, TvService("Two")}}, {.number = 1, .last = 1})});
    ReadAll();
    EXPECT_EQ(NameOf(Table().entries[0]), "One");
    EXPECT_EQ(NameOf(Table().entries[1]), "Two");
    EXPECT_EQ(Table().entries[1].freeCaMode, 1);
    EXPECT_EQ(NameOf(Table().entries[2]), "Radio");
    EXPECT_EQ(Table().entries[2].serviceType, 2);
}

// Service 9 has no record. Its name and its free_CA_mode of 1 must not spill onto program 1, which
// is described right after it.
TEST_F(ProgramTableTest, ServiceNotInPatChangesNothing)
{
    SetPat({MakePat({{1, 0x100}})});
    SetSdt({MakeSdt({{9, true, TvService("Nine")}, {1, false, TvService("One")}})});
    ReadAll();
    ASSERT_EQ(Table().entryCount, 1);
    EXPECT_EQ(NameOf(Table().entries[0]), "One");
    EXPECT_EQ(Table().entries[0].freeCaMode, 0);
}

TEST_F(ProgramTableTest, EmptyNameAndUndescribedProgramAreNamedUnknown)
{
    SetPat({MakePat({{1, 0x100}, {2, 0x200}})});
    SetSdt({MakeSdt({{1, false, TvService("")}})});
    ReadAll();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Table().entries[i].nameLength, 7) << i;
        EXPECT_EQ(NameOf(Table().entries[i]), "Unknown") << i;
        // The rest of the name stays zero.
        for (int b = 7; b < ProgramNameBytes; ++b)
            EXPECT_EQ(Table().entries[i].name[b], 0) << i;
    }
    // Service 1 did have a service descriptor, only with an empty name, so its type is kept.
    // Program 2 is not in the SDT and stays at type 0.
    EXPECT_EQ(Table().entries[0].serviceType, 1);
    EXPECT_EQ(Table().entries[1].serviceType, 0);
}

// Records are named "Unknown" only by an SDT read that succeeds. When it fails the name stays
// empty with length 0, so the two states can be told apart.
TEST_F(ProgramTableTest, WithoutSdtNamesStayEmptyAndNoMessageIsShown)
{
    SetPat({MakePat({{1, 0x100}})});
    ASSERT_EQ(Table().ReadPat(), S_OK);
    EXPECT_EQ(Table().ReadSdt(), E_FAIL);
    EXPECT_EQ(Table().entries[0].nameLength, 0);
    EXPECT_EQ(Table().entries[0].serviceType, 0);
    // The second way to fail: the table is there but its section count is not to be had. The list
    // that was handed out must still be released.
    data.SetTable(SdtPid, 0x42, {}, E_UNEXPECTED);
    EXPECT_EQ(Table().ReadSdt(), E_FAIL);
    EXPECT_EQ(Table().entries[0].nameLength, 0);
    EXPECT_EQ(data.liveLists, 0);
    EXPECT_TRUE(messages.Texts().empty());
}

// The service descriptor need not come first in the loop: a service whose
// first descriptor is another one is still named and typed from the service
// descriptor further on; without any, it keeps only its free_CA_mode.
TEST_F(ProgramTableTest, ServiceDescriptorAfterAnotherDescriptorIsFound)
{
    // Both services begin with the same descriptor of tag 0x53. Only service 1 has a service
    // descriptor behind it, so a reader that looked at the first descriptor alone would leave both
    // unnamed.
    SetPat({MakePat({{1, 0x100}, {2, 0x200}})});
    const Bytes caIdentifier = Descriptor(0x53, {0x0B, 0x00});
    SetSdt({MakeSdt({{1, true, caIdentifier + TvService("Pay")}, {2, true, caIdentifier}})});
    ReadAll();
    EXPECT_EQ(NameOf(Table().entries[0]), "Pay");
    EXPECT_EQ(Table().entries[0].serviceType, 1);
    EXPECT_EQ(Table().entries[1].freeCaMode, 1);
    EXPECT_EQ(Table().entries[1].serviceType, 0);
    EXPECT_EQ(NameOf(Table().entries[1]), "Unknown");
}

// A service described by a time-shifted service descriptor in place of a
// service descriptor (a copy of another service, sent later) is listed with
// the service type of the service it copies, wherever in the SDT that one is
// described; it has no name of its own.
TEST_F(ProgramTableTest, TimeShiftedServiceTakesTheTypeOfTheServiceItCopies)
{
    // Service 2 refers to service 1, which comes only in the next section, so the copied types can
    // be settled only after all sections are read. Service 4 copies service 7, which has no
    // record, so types have to be remembered for services outside the PAT too.
    SetPat({MakePat({{1, 0x100}, {2, 0x200}, {3, 0x300}, {4, 0x400}})});
    SetSdt({MakeSdt({{2, true, TimeShiftedServiceDescriptor(1)},
                     {3, false, TimeShiftedServiceDescriptor(9)},
                     {4, false, TimeShiftedServiceDescriptor(7)}},
                    {.number = 0, .last = 1}),
            // 7 is described but not in the PAT.
            MakeSdt({{1, false, TvService("One")}, {7, false, ServiceDescriptor(2, "P", "Radio")}},
                    {.number = 1, .last = 1})});
    ReadAll();
    EXPECT_EQ(Table().entries[0].serviceType, 1);
    EXPECT_EQ(Table().entries[1].serviceType, 1) << "a copy of service 1";
    EXPECT_EQ(Table().entries[1].freeCaMode, 1) << "its own entry's";
    EXPECT_EQ(NameOf(Table().entries[1]), "Unknown");
    EXPECT_EQ(Table().entries[2].serviceType, 0) << "service 9 is not described";
    EXPECT_EQ(Table().entries[3].serviceType, 2) << "a copy of service 7";
}

// The limit is checked from both sides: behind 255 fillers the named service is the 256th and is
// read, behind 256 it is the 257th and is not.
TEST_F(ProgramTableTest, ServicesAfterThe256thOfASectionAreNotRead)
{
    struct Case {
        int before;
        bool read;
    };
    for (Case c : {Case{255, true}, Case{256, false}}) {
        SCOPED_TRACE(c.before);
        // A new table for each case, so the second does not see records left by the first.
        table.reset();
        // The fillers carry service number 7, which the PAT lacks, and no descriptors. Each takes
        // 5 bytes, so 256 of them need 1280 bytes, which a 12-bit section_length can still
        // express.
        std::vector<SdtService> services(c.before, SdtService{7, false, {}});
        services.push_back({1, false, TvService("Late")});
        SetPat({MakePat({{1, 0x100}})});
        SetSdt({MakeSdt(services)});
        ReadAll();
        EXPECT_EQ(NameOf(Table().entries[0]), c.read ? "Late" : "Unknown");
    }
}

TEST_F(ProgramTableTest, NameLongerThanTheRecordIsCutTo34BytesAndKeptWholeBesideIt)
{
    const std::string longName(40, 'N');
    SetPat({MakePat({{1, 0x100}, {2, 0x200}})});
    SetSdt({MakeSdt({{1, false, TvService(longName)}, {2, false, TvService("Two")}})});
    ReadAll();
    EXPECT_EQ(Table().entries[0].nameLength, 34);
    EXPECT_EQ(NameOf(Table().entries[0]), longName.substr(0, 34));
    // The byte after the 34 kept ones is zero, so a cut name is still a terminated C string.
    EXPECT_EQ(Table().entries[0].name[34], 0);
    // CurrentServiceNames runs parallel to the records: index i holds the uncut name of record i.
    // The second program shows that the long name does not shift its neighbour.
    ASSERT_EQ(CurrentServiceNames.size(), 2u);
    EXPECT_EQ(CurrentServiceNames[0], longName);
    EXPECT_EQ(CurrentServiceNames[1], "Two");
}

// A UTF-8 Cyrillic name of 38 bytes: the record's 34 lose the last word's end.
TEST_F(ProgramTableTest, ANameLongerThanTheRecordIsShownWhole)
{
    const std::string longName = "\x15\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9 "  // Первый
                                 "\xD0\xBA\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB. "             // канал.
                                 "\xD0\x95\xD0\xB2\xD1\x80\xD0\xBE\xD0\xBF\xD0\xB0";      // Европа
    // The sum is 1 byte for the 0x15 that selects UTF-8, 13 for the first word and its space, 12
    // for the second with its full stop and space, and 12 for the last. The record's 34 bytes thus
    // end after the fourth letter of the last word.
    ASSERT_EQ(longName.size(), 38u);
    SetPat({MakePat({{1, 0x100}})});
    SetSdt({MakeSdt({{1, false, TvService(longName)}})});
    ReadAll();
    // The expected text has 37 bytes: the leading character table byte is not part of what is
    // displayed. The index 0 picks the whole name kept beside the record.
    EXPECT_EQ(ProgramDisplayName(Table().entries[0], 0), longName.substr(1));
}

// The names of an earlier scan go with its table.
TEST_F(ProgramTableTest, EachSdtReadReplacesTheWholeNames)
{
    // Three stale names against one program: appending would leave four, and overwriting by index
    // would leave two old ones behind the new one.
    CurrentServiceNames = {"Old one", "Old two", "Old three"};
    SetPat({MakePat({{1, 0x100}})});
    SetSdt({MakeSdt({{1, false, TvService("New")}})});
    ReadAll();
    EXPECT_EQ(CurrentServiceNames, std::vector<std::string>{"New"});
}

// The first section gives 200 records and the second only 55 more, so the limit of 255 falls in
// the middle of a section and not at its end.
TEST_F(ProgramTableTest, MoreThan255PatProgramsKeepsTheFirst255)
{
    std::vector<PatItem> first, second;
    for (int i = 0; i < 200; ++i) {
        first.push_back({static_cast<uint16_t>(i + 1), static_cast<uint16_t>(0x100 + i)});
        second.push_back({static_cast<uint16_t>(i + 201), static_cast<uint16_t>(0x400 + i)});
    }
    SetPat({MakePat(first, {.number = 0, .last = 1}), MakePat(second, {.number = 1, .last = 1})});
    ASSERT_EQ(Table().ReadPat(), S_OK);
    ASSERT_EQ(Table().entryCount, 255);
    EXPECT_EQ(Table().entries[199].programNumber, 200);
    EXPECT_EQ(Table().entries[200].programNumber, 201);
    EXPECT_EQ(Table().entries[254].programNumber, 255);
    // Record 254 is item 54 of the second section: 200 + 54 = 254, with program number 54 + 201 =
    // 255.
    EXPECT_EQ(Table().entries[254].pmtPid, 0x400 + 54);
}

// Video streams fill the indexes from 0 and audio streams those from 2, each in PMT order. The
// language of the audio stream at index s is at s - 2. The private stream without descriptors
// takes no index.
TEST_F(ProgramTableTest, PmtFillsVideoFromIndex0AndAudioFromIndex2)
{
    SetPat({MakePat({{1, 0x100}})});
    SetPmt(0x100, {MakePmt(1, 0x1FF,
                           {{2, 0x101, {}},
                            {6, 0x150, {}},  // private data between video and audio
                            {4, 0x102, LanguageDescriptor("deu")},
                            {3, 0x103, Descriptor(0x52, {0x01}) + LanguageDescriptor("fra")},
                            {3, 0x104, {}}})});
    ReadAll();
    const ProgramEntry& entry = Table().entries[0];
    EXPECT_EQ(entry.pcrPid, 0x1FF);
    // The elements not written out are zero, so the loop also checks that all the indexes behind
    // the last audio stream stay unused.
    const WORD expected[ProgramStreamCount] = {0x101, 0, 0x102, 0x103, 0x104};
    for (int s = 0; s < ProgramStreamCount; ++s)
        EXPECT_EQ(entry.streamPid[s], expected[s]) << "stream index " << s;
    EXPECT_EQ(LanguageOf(entry, 0), "deu");
    // A language descriptor after another descriptor; no descriptor at all.
    EXPECT_EQ(LanguageOf(entry, 1), "fra");
    // An audio stream without a language gets the placeholder "aud"; a slot without a stream keeps
    // its zero bytes.
    EXPECT_EQ(LanguageOf(entry, 2), "aud");
    EXPECT_EQ(LanguageOf(entry, 3), std::string(3, '\0'));
}

// Every coding the player lists, and streams it passes over, each as the one
// stream of a PMT.
struct CodingCase {
    const char* name;
    PmtStream stream;
    int streamIndex;  // -1: passed over
    // The stream_type as the PMT gives it, so 0x06 for a private stream whatever it carries.
    BYTE streamType;
    // The tag of the descriptor that told the coding of a private stream; 0 where stream_type
    // alone tells it.
    BYTE codingDescriptor;
    // The language expected for the first audio slot; null where that slot must stay zero, as for
    // video and passed-over streams.
    const char* language;
    // The single value that StreamCoding derives from the two fields above. Private AC-3, type
    // 0x06 with descriptor 0x6A, gives 0x81, the same as a stream of type 0x81.
    BYTE coding;  // StreamCoding
};

// A conditional access descriptor: a two-byte system id, then three reserved bits and the 13-bit
// PID 0x100. It stands in front of the language descriptor to show that the reader looks past it.
Bytes CaDescriptor()
{
    return Descriptor(0x09, {0x01, 0x00, 0xE1, 0x00});
}

// Listed video expects stream index 0 and listed audio index 2. A private stream is listed only
// when a descriptor names a coding the player knows, at any place in its loop; the same descriptor
// on a stream of type 0x05 does not count.
const CodingCase CodingCases[] = {
    {"MPEG-1 video", {0x01, 0x101, {}}, 0, 0x01, 0, nullptr, 0x01},
    {"MPEG-2 video", {0x02, 0x101, {}}, 0, 0x02, 0, nullptr, 0x02},
    {"H.264 video", {0x1B, 0x101, {}}, 0, 0x1B, 0, nullptr, 0x1B},
    {"HEVC video", {0x24, 0x101, {}}, 0, 0x24, 0, nullptr, 0x24},
    {"MPEG-1 audio", {0x03, 0x102, LanguageDescriptor("eng")}, 2, 0x03, 0, "eng", 0x03},
    {"MPEG-2 audio without descriptors", {0x04, 0x102, {}}, 2, 0x04, 0, "aud", 0x04},
    {"AAC ADTS", {0x0F, 0x102, LanguageDescriptor("deu")}, 2, 0x0F, 0, "deu", 0x0F},
    {"AAC LATM", {0x11, 0x102, LanguageDescriptor("fra")}, 2, 0x11, 0, "fra", 0x11},
    {"AC-3", {0x81, 0x102, LanguageDescriptor("spa")}, 2, 0x81, 0, "spa", 0x81},
    {"E-AC-3", {0x87, 0x102, LanguageDescriptor("ita")}, 2, 0x87, 0, "ita", 0x87},
    {"private AC-3", {0x06, 0x102, Descriptor(0x6A, {0x00}) + LanguageDescriptor("eng")}, 2, 0x06, 0x6A, "eng", 0x81},
    {"private E-AC-3 after its language",
     {0x06, 0x102, LanguageDescriptor("pol") + Descriptor(0x7A, {0x00})},
     2,
     0x06,
     0x7A,
     "pol",
     0x87},
    {"private AAC", {0x06, 0x102, Descriptor(0x7C, {0x58})}, 2, 0x06, 0x7C, "aud", 0x0F},
    {"scrambled audio: CA descriptor first",
     {0x04, 0x102, CaDescriptor() + LanguageDescriptor("nld")},
     2,
     0x04,
     0,
     "nld",
     0x04},
    {"language descriptor too short, a whole one later",
     {0x03, 0x102, Descriptor(0x0A, {'x'}) + LanguageDescriptor("swe")},
     2,
     0x03,
     0,
     "swe",
     0x03},
    {"private teletext", {0x06, 0x103, Descriptor(0x56, {'e', 'n', 'g', 0x09, 0x00})}, -1, 0, 0, nullptr, 0},
    {"private subtitles", {0x06, 0x103, Descriptor(0x59, {'e', 'n', 'g', 0x10, 0, 1, 0, 1})}, -1, 0, 0, nullptr, 0},
    {"private without descriptors", {0x06, 0x103, {}}, -1, 0, 0, nullptr, 0},
    {"MPEG-4 part 2 video", {0x10, 0x103, {}}, -1, 0, 0, nullptr, 0},
    {"coding descriptor on a non-private stream", {0x05, 0x103, Descriptor(0x6A, {0x00})}, -1, 0, 0, nullptr, 0},
};

TEST(ProgramTableCodings, EveryListedCodingIsRecordedAndOthersPassedOver)
{
    // Fakes and table are built anew for each row, so a slot filled by one row cannot make the
    // next one pass.
    for (const CodingCase& c : CodingCases) {
        SCOPED_TRACE(c.name);
        MessageCapture messages;
        FakeMpeg2Data data;
        FakeSectionsFilter filter(&data);
        data.SetTable(0x0000, 0x00, {MakePat({{1, 0x100}})});
        data.SetTable(0x0100, 0x02, {MakePmt(1, 0x101, {c.stream})});
        ProgramTable table(&filter);
        ASSERT_EQ(table.ReadPat(), S_OK);
        ASSERT_EQ(table.ReadPmt(0x100, 0), S_OK);
        const ProgramEntry& entry = table.entries[0];
        // All slots are compared, not only the expected one, so a stream that is recorded twice or
        // at the wrong index fails. For a passed-over stream the index is -1, no slot matches and
        // zeros are expected throughout.
        for (int s = 0; s < ProgramStreamCount; ++s) {
            const bool listed = s == c.streamIndex;
            EXPECT_EQ(entry.streamPid[s], listed ? c.stream.pid : 0) << "stream index " << s;
            EXPECT_EQ(entry.streamType[s], listed ? c.streamType : 0) << "stream index " << s;
            EXPECT_EQ(entry.codingDescriptor[s], listed ? c.codingDescriptor : 0) << "stream index " << s;
            EXPECT_EQ(StreamCoding(entry, s), listed ? c.coding : 0) << "stream index " << s;
        }
        const std::string language = c.language != nullptr ? c.language : std::string(3, '\0');
        EXPECT_EQ(LanguageOf(entry, 0), language);
    }
}

// The limit of 22 applies to the streams of the PMT, not to those recorded. With 21 passed over,
// the video stream is still within it and the audio stream behind it is not.
TEST_F(ProgramTableTest, EveryStreamCountsTowardsThe22Read)
{
    // Subtitle and teletext streams are passed over, yet counted.
    std::vector<PmtStream> streams;
    // Even positions get tag 0x56, teletext, and odd ones 0x59, subtitles, so both kinds are
    // counted.
    for (int s = 0; s < 21; ++s)
        streams.push_back(
            {6, static_cast<uint16_t>(0x150 + s), Descriptor(s % 2 ? 0x59 : 0x56, {'e', 'n', 'g', 0x10, 0, 1, 0, 1})});
    streams.push_back({2, 0x101, {}});  // the 22nd: read
    streams.push_back({3, 0x102, {}});  // the 23rd: not read
    SetPat({MakePat({{1, 0x100}})});
    SetPmt(0x100, {MakePmt(1, 0x101, streams)});
    ReadAll();
    EXPECT_EQ(Table().entries[0].streamPid[0], 0x101);
    EXPECT_EQ(Table().entries[0].streamPid[2], 0);
}

// 3 video and 19 audio streams make 22, so the limit on streams read drops none of them. What is
// dropped is the third video stream, because only indexes 0 and 1 are for video.
TEST_F(ProgramTableTest, StreamsBeyondTheRecordsRoomAreDropped)
{
    std::vector<PmtStream> streams;
    for (int v = 0; v < 3; ++v)
        streams.push_back({2, static_cast<uint16_t>(0x200 + v), {}});
    for (int a = 0; a < 19; ++a)
        streams.push_back({3, static_cast<uint16_t>(0x300 + a), LanguageDescriptor("eng")});
    SetPat({MakePat({{1, 0x100}})});
    SetPmt(0x100, {MakePmt(1, 0x200, streams)});
    ReadAll();
    const ProgramEntry& entry = Table().entries[0];
    EXPECT_EQ(entry.streamPid[0], 0x200);
    EXPECT_EQ(entry.streamPid[1], 0x201);
    // The audio streams sit at indexes 2 to 20. Had the third video stream run on into index 2, it
    // would have displaced the first of them.
    for (int a = 0; a < 19; ++a)
        EXPECT_EQ(entry.streamPid[2 + a], 0x300 + a) << a;
    EXPECT_EQ(entry.streamPid[21], 0);
}

// In the data after the 3 header bytes, the PCR PID takes bytes 5 and 6 and program_info_length
// bytes 7 and 8. With at most 7 bytes of data that length is never complete, so the place where
// the streams begin is unknown.
TEST_F(ProgramTableTest, PmtTooShortForProgramInfoLengthYieldsNoStreams)
{
    for (uint16_t dataLength : {5, 6, 7}) {
        SCOPED_TRACE(dataLength);
        table.reset();
        Bytes pmt = MakePmt(1, 0x1AB, {{2, 0x101, {}}, {3, 0x102, {}}});
        // section_length also counts the 4 bytes of the CRC, so 7 bytes of data need the value 11.
        // The buffer keeps its full size; only the declared length shrinks.
        SetSectionLength(pmt, dataLength + 4);
        SetPat({MakePat({{1, 0x100}})});
        SetPmt(0x100, {pmt});
        ReadAll();
        for (WORD pid : Table().entries[0].streamPid)
            EXPECT_EQ(pid, 0);
        // The PCR PID is used as soon as both of its bytes are inside the data, which 7 bytes
        // allow and 5 or 6 do not.
        EXPECT_EQ(Table().entries[0].pcrPid, dataLength >= 7 ? 0x1AB : 0);
    }
}

// Both sections carry program number 1, so asking by number does not tell them apart. The reader
// warns, goes on with the first and still reports success.
TEST_F(ProgramTableTest, PmtInSeveralSectionsWarnsAndReadsSection0)
{
    SetPat({MakePat({{1, 0x100}})});
    SetPmt(0x100, {MakePmt(1, 0x101, {{2, 0x101, {}}}), MakePmt(1, 0x101, {{2, 0x105, {}}})});
    ASSERT_EQ(Table().ReadPat(), S_OK);
    EXPECT_EQ(Table().ReadPmt(0x100, 0), S_OK);
    EXPECT_EQ(Table().entries[0].streamPid[0], 0x101);
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{"Sections count > 1"});
    EXPECT_EQ(messages.All()[0].owner, nullptr);
    EXPECT_EQ(messages.All()[0].caption, "Attention!");
    EXPECT_EQ(data.liveLists, 0);
}

// Time limits are in milliseconds. No table is set for PID 0x1234, so its first request fails and
// the one without a number follows. The PMT on 0x0200 is found at once, which is why it has no
// second request.
TEST_F(ProgramTableTest, ReadsAskForTheirTablesWithTheirTimeLimits)
{
    SetPat({MakePat({{1, 0x1234}, {0x0102, 0x0200}})});
    SetPmt(0x0200, {MakePmt(0x0102, 0x201, {{2, 0x201}})});
    ReadAll();
    struct Call {
        PID pid;
        TID tableId;
        DWORD timeout;
        int extension;
    };
    // A PMT is asked for by its program_number first; when the PID has no
    // table of that number, whatever table of id 0x02 it carries.
    const Call expected[] = {{0x0000, 0x00, 20000, NoFilter},
                             {0x0011, 0x42, 10000, NoFilter},
                             {0x1234, 0x02, 500, 0x0001},
                             {0x1234, 0x02, 500, NoFilter},
                             {0x0200, 0x02, 500, 0x0102}};
    // An assertion and not an expectation, because the loop below indexes the expected calls by
    // the number of actual ones.
    ASSERT_EQ(data.calls.size(), std::size(expected));
    for (size_t i = 0; i < data.calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.calls[i].pid, expected[i].pid);
        EXPECT_EQ(data.calls[i].tableId, expected[i].tableId);
        EXPECT_EQ(data.calls[i].timeout, expected[i].timeout);
        EXPECT_EQ(data.calls[i].extension, expected[i].extension);
    }
}

// Programs 1 and 2 share PID 0x100, and each must get the streams of the section with its own
// number. Program 3 finds only a section numbered 9 and takes that one, by the second request
// without a number.
TEST_F(ProgramTableTest, ProgramsSharingAPmtPidTakeTheirOwnSection)
{
    SetPat({MakePat({{1, 0x100}, {2, 0x100}, {3, 0x300}})});
    SetPmt(0x100, {MakePmt(1, 0x101, {{0x1B, 0x101}, {0x0F, 0x102, LanguageDescriptor("eng")}}),
                   MakePmt(2, 0x201, {{0x02, 0x201}, {0x03, 0x202, LanguageDescriptor("fra")}})});
    // Program 3's PID carries the PMT of another program_number only.
    SetPmt(0x300, {MakePmt(9, 0x301, {{0x24, 0x301}})});
    ReadAll();
    const ProgramEntry* entries = Table().entries;
    EXPECT_EQ(entries[0].pcrPid, 0x101);
    EXPECT_EQ(entries[0].streamPid[0], 0x101);
    EXPECT_EQ(entries[0].streamType[0], 0x1B);
    EXPECT_EQ(entries[0].streamPid[2], 0x102);
    EXPECT_EQ(LanguageOf(entries[0], 0), "eng");
    EXPECT_EQ(entries[1].pcrPid, 0x201);
    EXPECT_EQ(entries[1].streamPid[0], 0x201);
    EXPECT_EQ(entries[1].streamType[0], 0x02);
    EXPECT_EQ(entries[1].streamPid[2], 0x202);
    EXPECT_EQ(LanguageOf(entries[1], 0), "fra");
    EXPECT_EQ(entries[2].streamPid[0], 0x301);
    EXPECT_EQ(entries[2].streamType[0], 0x24);
    // Two sections lie on PID 0x100, yet there is no warning about their count: a request by
    // program number yields one section each time.
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(data.liveLists, 0);
}

TEST_F(ProgramTableTest, MissingPatIsReportedAndDropsEarlierRecords)
{
    SetPat({MakePat({{1, 0x100}})});
    ASSERT_EQ(Table().ReadPat(), S_OK);
    // The same table object reads again, now with nothing served. The records of the first read
    // must go, or the caller would see programs of a PAT that is no longer there.
    data.tables.clear();
    EXPECT_EQ(Table().ReadPat(), E_FAIL);
    EXPECT_EQ(Table().entryCount, 0);
    EXPECT_EQ(Table().entries, nullptr);
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{"Cannot get PAT table"});
    EXPECT_EQ(messages.All()[0].owner, nullptr);
    EXPECT_EQ(messages.All()[0].caption, "Attention!");
}

// A good PAT section is served, but its count fails. The caller gets the code of that failure and
// not the E_FAIL of a missing table, and the message differs as well.
TEST_F(ProgramTableTest, PatSectionCountFailureReturnsItsCode)
{
    data.SetTable(0x0000, 0x00, {MakePat({{1, 0x100}})}, E_UNEXPECTED);
    EXPECT_EQ(Table().ReadPat(), E_UNEXPECTED);
    EXPECT_EQ(Table().entryCount, 0);
    EXPECT_EQ(data.liveLists, 0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Cannot get PAT table sections count"});
}

TEST_F(ProgramTableTest, MissingPmtLeavesTheRecordWithoutStreams)
{
    SetPat({MakePat({{1, 0x100}})});
    ASSERT_EQ(Table().ReadPat(), S_OK);
    EXPECT_EQ(Table().ReadPmt(0x100, 0), E_FAIL);
    // The PMT now exists but its section count fails. To the caller this looks the same as no PMT:
    // E_FAIL, no message and an untouched record.
    data.SetTable(0x100, 0x02, {}, E_UNEXPECTED);
    EXPECT_EQ(Table().ReadPmt(0x100, 0), E_FAIL);
    EXPECT_EQ(Table().entries[0].streamPid[0], 0);
    EXPECT_EQ(LanguageOf(Table().entries[0], 0), std::string(3, '\0'));
    EXPECT_EQ(data.liveLists, 0);
    EXPECT_TRUE(messages.Texts().empty());
    // An entry index outside the table reads nothing.
    SetPmt(0x100, {MakePmt(1, 0x101, {{2, 0x101, {}}})});
    // A good PMT is served by now and there is one record, so only the index 1 can be what makes
    // this read fail.
    EXPECT_EQ(Table().ReadPmt(0x100, 1), E_FAIL);
}

TEST_F(ProgramTableTest, FilterWithoutMpeg2DataGivesTheFailedState)
{
    // This has to come before the first call of Table(), since the constructor asks the filter for
    // its data interface.
    filter.yieldsData = false;
    SetPat({MakePat({{1, 0x100}})});
    EXPECT_EQ(Table().configFailed, 1);
    EXPECT_EQ(Table().mpeg2Data, nullptr);
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{"Cannot configure information filter"});
    EXPECT_EQ(messages.All()[0].owner, nullptr);
    EXPECT_EQ(messages.All()[0].caption, "Attention!");
    EXPECT_EQ(Table().ReadPat(), E_FAIL);
    EXPECT_EQ(Table().ReadPmt(0x100, 0), E_FAIL);
    // Later reads fail quietly: the constructor has already shown its message, and no request
    // reaches the fake.
    EXPECT_EQ(messages.Texts().size(), 1u);
    EXPECT_TRUE(data.calls.empty());
}

TEST_F(ProgramTableTest, DestructionReleasesTheInterface)
{
    SetPat({MakePat({{1, 0x100}})});
    ASSERT_EQ(Table().ReadPat(), S_OK);
    // One reference belongs to the fake itself and one to the table, which holds it from
    // construction to destruction.
    EXPECT_EQ(data.references, 2u);
    table.reset();
    EXPECT_EQ(data.references, 1u);
}

// One table of malformed sections: each case changes one good section; every
// read stays within the section's bytes (the fake keeps each section in a
// buffer of exactly its size) and what lies before the fault is used.
struct MalformedCase {
    const char* name;
    PID pid;  // which table is changed: 0 PAT, 0x11 SDT, 0x100 PMT
    // Applied to a fresh copy of the good section of the table chosen by pid; the other two tables
    // stay good.
    std::function<void(Bytes&)> change;
    // Run after all the reads. Cases that change the SDT or PMT may index records 0 and 1 freely,
    // as the good PAT gives two.
    std::function<void(const ProgramTable&)> check;
};

Bytes GoodPat()
{
    // After the 3 header bytes come 5 fixed bytes and 4 for each program. The cases below count
    // their cuts from that.
    return MakePat({{1, 0x100}, {2, 0x200}});
}
Bytes GoodSdt()
{
    // The second service has free_CA_mode set and type 2, so a check can tell values read from it
    // from the defaults of 0.
    return MakeSdt({{1, false, TvService("One")}, {2, true, ServiceDescriptor(2, "P", "Two")}});
}
Bytes GoodPmt()
{
    // Each stream has a 5-byte header, and each language descriptor takes 6 bytes: tag, length,
    // three letters and the audio type.
    return MakePmt(1, 0x101,
                   {{2, 0x101, {}}, {3, 0x102, LanguageDescriptor("eng")}, {4, 0x103, LanguageDescriptor("fra")}});
}

// Byte offsets in the good fixtures.
constexpr size_t SdtFirstService = DataOffset + 8;
// The first service: its 5 bytes, then a service descriptor of 16 bytes.
constexpr size_t SdtSecondService = SdtFirstService + 5 + 16;
// These work out to 12, 17 and 28: the first stream has no descriptors, the second has its 6-byte
// language descriptor.
constexpr size_t PmtFirstStream = DataOffset + 9;
constexpr size_t PmtSecondStream = PmtFirstStream + 5;
constexpr size_t PmtThirdStream = PmtSecondStream + 5 + 6;

// The bytes go but section_length stays, so the section declares more than it has.
// SetSectionLength makes the opposite fault when the value is small.
void Truncate(Bytes& section, size_t size)
{
    section.resize(size);
}
void SetLength12(Bytes& section, size_t offset, uint16_t length)
{
    // Only the low 12 bits are replaced; length must not exceed 0xFFF. The upper four bits hold
    // other fields, in an SDT service running_status and free_CA_mode, and one case below still
    // expects that flag to be 1.
    section[offset] = static_cast<uint8_t>((section[offset] & 0xF0) | (length >> 8));
    section[offset + 1] = static_cast<uint8_t>(length);
}

void ExpectNoStreams(const ProgramEntry& entry)
{
    for (WORD pid : entry.streamPid)
        EXPECT_EQ(pid, 0);
}

// The number of data bytes is section_length less 4 for the CRC. So 8 leaves 4 bytes, less than
// the 5 fixed ones of a PAT, and there are no records.
const MalformedCase MalformedCases[] = {
    {"PAT section_length 0", 0x0000, [](Bytes& s) { SetSectionLength(s, 0); },
     [](const ProgramTable& t) { EXPECT_EQ(t.entryCount, 0); }},
    {"PAT section_length 3", 0x0000, [](Bytes& s) { SetSectionLength(s, 3); },
     [](const ProgramTable& t) { EXPECT_EQ(t.entryCount, 0); }},
    {"PAT section_length below the fixed part", 0x0000, [](Bytes& s) { SetSectionLength(s, 8); },
     [](const ProgramTable& t) { EXPECT_EQ(t.entryCount, 0); }},
    {"PAT section_length one item short", 0x0000, [](Bytes& s) { SetSectionLength(s, 5 + 4 + 4 + 3); },
     [](const ProgramTable& t) {
         // The length 16 leaves 12 data bytes: 5 fixed, 4 for the first item and 3 of the second.
         // An incomplete item gives no record.
         ASSERT_EQ(t.entryCount, 1);
         EXPECT_EQ(t.entries[0].programNumber, 1);
     }},
    {"PAT section_length past the bytes", 0x0000, [](Bytes& s) { SetSectionLength(s, 0xFFF); },
     [](const ProgramTable& t) {
         // At least two, because with the declared length past the buffer the 4 CRC bytes may be
         // taken for a third item.
         ASSERT_GE(t.entryCount, 2);
         EXPECT_EQ(t.entries[1].pmtPid, 0x200);
     }},
    {"PAT cut in the second item", 0x0000, [](Bytes& s) { Truncate(s, DataOffset + 5 + 4 + 2); },
     [](const ProgramTable& t) {
         // The buffer ends after 14 bytes, two into the second item, while section_length still
         // claims both.
         ASSERT_EQ(t.entryCount, 1);
         EXPECT_EQ(t.entries[0].pmtPid, 0x100);
     }},
    {"PAT of two bytes", 0x0000, [](Bytes& s) { Truncate(s, 2); },
     [](const ProgramTable& t) { EXPECT_EQ(t.entryCount, 0); }},
    {"SDT section_length below the fixed part", 0x0011, [](Bytes& s) { SetSectionLength(s, 10); },
     [](const ProgramTable& t) {
         // A length of 10 leaves 6 data bytes, fewer than the 8 fixed ones, so no service is
         // reached. The read still counts as done, hence the name "Unknown".
         EXPECT_EQ(t.entries[0].serviceType, 0);
         EXPECT_EQ(std::string(t.entries[0].name), "Unknown");
     }},
    {"SDT descriptors_loop_length past the end", 0x0011, [](Bytes& s) { SetLength12(s, SdtSecondService + 3, 0xFFF); },
     [](const ProgramTable& t) {
         // The loop is cut at the end of the section. The second service is the last, so nothing
         // is lost.
         EXPECT_EQ(std::string(t.entries[0].name), "One");
         EXPECT_EQ(std::string(t.entries[1].name), "Two");
         EXPECT_EQ(t.entries[1].freeCaMode, 1);
     }},
    {"SDT first loop covers the second service", 0x0011, [](Bytes& s) { SetLength12(s, SdtFirstService + 3, 0xFFF); },
     [](const ProgramTable& t) {
         // The overlong loop takes in the second service as descriptors of the first. The first
         // keeps the name from its own descriptor; the second is never seen as a service.
         EXPECT_EQ(std::string(t.entries[0].name), "One");
         EXPECT_EQ(t.entries[1].serviceType, 0);
     }},
    {"SDT cut in the second service's header", 0x0011,
     [](Bytes& s) { SetSectionLength(s, static_cast<uint16_t>(SdtSecondService + 3 - DataOffset + 4)); },
     [](const ProgramTable& t) {
         // Three of the five header bytes are left. The free_CA_mode bit is in the fourth, so the
         // flag must stay 0.
         EXPECT_EQ(std::string(t.entries[0].name), "One");
         EXPECT_EQ(t.entries[1].freeCaMode, 0);
     }},
    {"SDT service_name_length past the end", 0x0011, [](Bytes& s) { s[SdtSecondService + 5 + 5] = 0xFF; },
     [](const ProgramTable& t) {
         // The changed byte follows tag, length, type, provider length and the one-letter
         // provider. The name is cut to the 3 bytes the descriptor still has, which is the whole
         // of it.
         EXPECT_EQ(t.entries[1].nameLength, 3);
         EXPECT_EQ(std::string(t.entries[1].name), "Two");
     }},
    {"SDT provider name length past the end", 0x0011, [](Bytes& s) { s[SdtSecondService + 5 + 3] = 0xFF; },
     [](const ProgramTable& t) {
         // The type stands before the provider name and is used. The service name behind it cannot
         // be located, so the record is treated as unnamed.
         EXPECT_EQ(t.entries[1].serviceType, 2);
         EXPECT_EQ(std::string(t.entries[1].name), "Unknown");
     }},
    {"SDT section_length past the bytes", 0x0011, [](Bytes& s) { SetSectionLength(s, 0xFFF); },
     [](const ProgramTable& t) { EXPECT_EQ(std::string(t.entries[1].name), "Two"); }},
    {"SDT of three bytes", 0x0011, [](Bytes& s) { Truncate(s, 3); },
     [](const ProgramTable& t) { EXPECT_EQ(std::string(t.entries[0].name), "Unknown"); }},
    {"PMT section_length below the fixed part", 0x0100, [](Bytes& s) { SetSectionLength(s, 6); },
     [](const ProgramTable& t) {
         ExpectNoStreams(t.entries[0]);
         EXPECT_EQ(t.entries[0].pcrPid, 0);
     }},
    {"PMT program_info_length past the end", 0x0100, [](Bytes& s) { SetLength12(s, DataOffset + 7, 0xFFF); },
     [](const ProgramTable& t) {
         // The PCR PID lies before the bad length and is kept; the streams lie behind it and
         // cannot be found.
         ExpectNoStreams(t.entries[0]);
         EXPECT_EQ(t.entries[0].pcrPid, 0x101);
     }},
    {"PMT ES_info_length past the end", 0x0100, [](Bytes& s) { SetLength12(s, PmtSecondStream + 3, 0xFFF); },
     [](const ProgramTable& t) {
         // The second stream's loop swallows the third stream. Its own language descriptor comes
         // first in it and still gives "eng".
         EXPECT_EQ(t.entries[0].streamPid[0], 0x101);
         EXPECT_EQ(t.entries[0].streamPid[2], 0x102);
         EXPECT_EQ(std::string(t.entries[0].audioLanguage[0], 3), "eng");
         EXPECT_EQ(t.entries[0].streamPid[3], 0);
     }},
    {"PMT last stream's ES_info_length past the end", 0x0100,
     [](Bytes& s) { SetSectionLength(s, static_cast<uint16_t>(PmtThirdStream + 5 + 3 - DataOffset + 4)); },
     [](const ProgramTable& t) {
         // The third stream's header is whole, but only the tag, the length and one letter of its
         // descriptor are left. The stream is listed, with the placeholder in place of "fra".
         EXPECT_EQ(std::string(t.entries[0].audioLanguage[0], 3), "eng");
         EXPECT_EQ(t.entries[0].streamPid[3], 0x103);
         EXPECT_EQ(std::string(t.entries[0].audioLanguage[1], 3), "aud");
     }},
    {"PMT language descriptor cut by the stream's loop", 0x0100,
     [](Bytes& s) { SetLength12(s, PmtSecondStream + 3, 3); },
     [](const ProgramTable& t) {
         // The loop of 3 bytes ends after the first letter. What follows is then read as stream
         // headers out of step, so nothing beyond this stream is checked.
         EXPECT_EQ(t.entries[0].streamPid[2], 0x102);
         EXPECT_EQ(std::string(t.entries[0].audioLanguage[0], 3), "aud");
     }},
    {"PMT cut in the third stream's header", 0x0100,
     [](Bytes& s) { SetSectionLength(s, static_cast<uint16_t>(PmtThirdStream + 4 - DataOffset + 4)); },
     [](const ProgramTable& t) {
         // Four of the five header bytes are left, so the third stream is not recorded even though
         // its PID is complete.
         EXPECT_EQ(t.entries[0].streamPid[2], 0x102);
         EXPECT_EQ(t.entries[0].streamPid[3], 0);
     }},
    {"PMT section_length past the bytes", 0x0100, [](Bytes& s) { SetSectionLength(s, 0xFFF); },
     [](const ProgramTable& t) {
         EXPECT_EQ(t.entries[0].streamPid[0], 0x101);
         EXPECT_EQ(t.entries[0].streamPid[3], 0x103);
     }},
    {"PMT of three bytes", 0x0100, [](Bytes& s) { Truncate(s, 3); },
     [](const ProgramTable& t) { ExpectNoStreams(t.entries[0]); }},
    {"PMT of no bytes", 0x0100, [](Bytes& s) { s.clear(); },
     [](const ProgramTable& t) { ExpectNoStreams(t.entries[0]); }},
};

TEST(ProgramTableMalformed, ReadsStayWithinTheSection)
{
    for (const MalformedCase& c : MalformedCases) {
        Bytes pat = GoodPat(), sdt = GoodSdt(), pmt = GoodPmt();
        // A reference to the local copy, so the change is what gets served below. Every pid other
        // than the first two selects the PMT.
        Bytes& changed = c.pid == 0x0000 ? pat : c.pid == 0x0011 ? sdt : pmt;
        c.change(changed);
        // The dump is taken after the change, so a failure shows the very bytes that were read.
        SCOPED_TRACE(std::string(c.name) + "\n" + fixtures::HexDump(changed));
        MessageCapture messages;
        FakeMpeg2Data data;
        FakeSectionsFilter filter(&data);
        data.SetTable(0x0000, 0x00, {pat});
        data.SetTable(0x0011, 0x42, {sdt});
        data.SetTable(0x0100, 0x02, {pmt});
        ProgramTable table(&filter);
        // A malformed PAT is still a successful read, only with fewer records or none.
        ASSERT_EQ(table.ReadPat(), S_OK);
        table.ReadSdt();
        // In the good PAT the second program's PID 0x200 has no PMT, so that read fails by design
        // and its result is not looked at.
        for (int i = 0; i < table.entryCount; ++i)
            table.ReadPmt(table.entries[i].pmtPid, static_cast<WORD>(i));
        // An assertion that fails inside the check returns from its lambda only, so the count of
        // live lists is still tested for the case.
        c.check(table);
        EXPECT_EQ(data.liveLists, 0);
    }
}

}  // namespace
