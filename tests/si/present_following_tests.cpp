// The EIT present/following reader over hand-built sections.

#include "si/present_following.h"
#include "tests/si/fake_mpeg2_data.h"
#include "tests/si/message_capture.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace fixtures;

// 1993-10-13 (the example date of the DVB time coding) and 2025-03-01.
constexpr std::uint16_t Mjd19931013 = 0xC079;
// The Unix epoch is day 40587, so this day begins at (60735 - 40587) * 86400 = 1740787200 seconds.
constexpr std::uint16_t Mjd20250301 = 60735;

// The section must have at least 7 bytes, or the size subtraction wraps round.
std::optional<ProgrammeEvent> ReadSection(const Bytes& section)
{
    // The data bytes: from section byte 3 up to the CRC_32.
    return ReadEitEvent(ts::ByteReader(section.data() + 3, section.size() - 3 - 4));
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The description is fixed and differs from the names used here, so a reader that took the wrong
// text field would fail the title checks.
Bytes Title(const Bytes& name)
{
    return ShortEventDescriptor("eng", name, Text("About it"));
}

TEST(ReadEitEvent, TableOfSections)
{
    struct Case {
        const char* name;
        // An empty list builds a section without an event, for which no event is expected back.
        std::vector<EitEvent> events;
        bool hasEvent;
        // Day 0xC079 is 49273, which begins at 750470400; 12:45:00 adds 45900 and gives 750516300.
        // It is empty when the start is undefined or is no valid BCD time, as with hour 24 and
        // minute 60, but the event itself is still returned.
        std::optional<std::int64_t> start;  // seconds since 1970 UTC, from date(1) -u
        // The BCD digits read hhmmss: 0x013000 is 1 h 30 min, or 5400 seconds. A digit such as A
        // leaves it empty.
        std::optional<DWORD> duration;
        // Cases that set no running status expect 4.
        BYTE runningStatus;
        // One expected title is split into two literals because a hex escape would otherwise take
        // the following letter e as another digit.
        std::string title;  // UTF-8
    } cases[] = {
        {"running",
         {{.eventId = 7,
           .mjd = Mjd19931013,
           .start = 0x124500,
           .duration = 0x013000,
           .descriptors = Title(Text("News"))}},
         true,
         750516300,
         5400,
         4,
         "News"},
        {"not running",
         {{.mjd = Mjd19931013,
           .start = 0x124500,
           .duration = 0x000500,
           .runningStatus = 1,
           .descriptors = Title(Text("Later"))}},
         true,
         750516300,
         300,
         1,
         "Later"},
        {"starts in a few seconds",
         {{.mjd = Mjd19931013, .start = 0x000000, .duration = 0x000030, .runningStatus = 2}},
         true,
         750470400,
         30,
         2,
         ""},
        {"no event: the following one is missing", {}, false, {}, {}, 0, ""},
        {"across midnight",
         {{.mjd = Mjd20250301, .start = 0x233000, .duration = 0x011500, .descriptors = Title(Text("Late Film"))}},
         true,
         1740871800,
         4500,
         4,
         "Late Film"},
        {"character table ISO/IEC 8859-9",
         {{.mjd = Mjd20250301,
           .start = 0x200000,
           .duration = 0x010000,
           .descriptors = Title({0x05, 'T', 0xFC, 'r', 'k', 0xE7, 'e'})}},
         true,
         1740859200,
         3600,
         4,
         "T\xC3\xBCrk\xC3\xA7"
         "e"},
        {"default table ISO/IEC 6937, a diacritic before its letter",
         {{.mjd = Mjd20250301,
           .start = 0x200000,
           .duration = 0x010000,
           .descriptors = Title({'C', 'a', 'f', 0xC2, 'e'})}},
         true,
         1740859200,
         3600,
         4,
         "Caf\xC3\xA9"},
        {"title after another descriptor",
         {{.mjd = Mjd20250301,
           .start = 0x200000,
           .duration = 0x010000,
           .descriptors = Descriptor(0x54, {0x10, 0x00}) + Title(Text("Match"))}},
         true,
         1740859200,
         3600,
         4,
         "Match"},
        {"undefined start time",
         {{.mjd = 0xFFFF, .start = 0xFFFFFF, .duration = 0x003000, .descriptors = Title(Text("Soon"))}},
         true,
         {},
         1800,
         4,
         "Soon"},
        {"no BCD in the time of day or the duration",
         {{.mjd = Mjd20250301, .start = 0x246000, .duration = 0x00A000}},
         true,
         {},
         {},
         4,
         ""},
    };
    for (const Case& c : cases) {
        const std::optional<ProgrammeEvent> event = ReadSection(MakeEitPresentFollowing(1, c.events));
        // Fatal, so a mismatch ends the whole loop, while the checks below go on to the next case.
        ASSERT_EQ(c.hasEvent, event.has_value()) << c.name;
        if (!event)
            continue;
        EXPECT_EQ(c.start, event->start) << c.name;
        EXPECT_EQ(c.duration, event->duration) << c.name;
        EXPECT_EQ(c.runningStatus, event->runningStatus) << c.name;
        EXPECT_EQ(c.title, event->title) << c.name;
    }
}

TEST(ReadEitEvent, DescriptorLoopPastTheSectionIsCutAtItsEnd)
{
    Bytes section = MakeEitPresentFollowing(
        1, {{.mjd = Mjd20250301, .start = 0x200000, .duration = 0x010000, .descriptors = Title(Text("Cut"))}});
    // Counts 3 bytes up to the section length, 11 of fixed EIT fields, then event_id (2), start
    // (5) and duration (3). Offset 24 is thus the high byte of the 12-bit length.
    const size_t loopLengthAt = 3 + 11 + 10;  // the event's descriptors_loop_length
    // Sets the top four bits of the length, which then claims at least 3840 bytes. The running
    // status in the upper bits of this byte is unchanged.
    section[loopLengthAt] |= 0x0F;
    const std::optional<ProgrammeEvent> event = ReadSection(section);
    ASSERT_TRUE(event.has_value());
    // The real descriptor lies wholly before the cut, so its title is still found.
    EXPECT_EQ("Cut", event->title);
    // A name longer than the descriptor that holds it gives no title.
    Bytes longName = MakeEitPresentFollowing(1, {{.descriptors = Title(Text("Cut"))}});
    // Skips the loop length (2), the descriptor's tag and length (2) and the language code (3).
    // The new value claims 64 bytes of name.
    longName[loopLengthAt + 2 + 2 + 3] = 0x40;  // event_name_length
    EXPECT_EQ("", ReadSection(longName)->title);
}

class PresentFollowingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Program order in the PAT is the order in which the tests expect the records and the EIT
        // requests.
        data.SetTable(0x0000, 0x00, {MakePat({{1, 0x100}, {2, 0x200}, {3, 0x300}})});
        ASSERT_EQ(S_OK, table.ReadPat());
    }

    // Declaration order matters here: the filter points to the data and the table to the filter,
    // so each is built after what it uses and destroyed before it.
    MessageCapture messages;
    FakeMpeg2Data data;
    FakeSectionsFilter filter{&data};
    ProgramTable table{&filter};
};

TEST_F(PresentFollowingTest, EachProgramGetsItsServicesSections)
{
    const EitEvent one{.eventId = 11,
                       .mjd = Mjd20250301,
                       .start = 0x200000,
                       .duration = 0x013000,
                       .descriptors = Title(Text("One now"))};
    const EitEvent oneNext{.eventId = 12,
                           .mjd = Mjd20250301,
                           .start = 0x213000,
                           .duration = 0x020000,
                           .runningStatus = 1,
                           .descriptors = Title(Text("One next"))};
    const EitEvent two{.eventId = 21,
                       .mjd = Mjd20250301,
                       .start = 0x190000,
                       .duration = 0x050000,
                       .descriptors = Title(Text("Two now"))};
    // Service 2 comes before service 1, so taking sections in table order instead of by service_id
    // would fail. Section 0 carries the present event and section 1 the following one; service 2
    // has an empty section 1, and service 3 has no section at all.
    data.SetTable(ts::EitPid, ts::EitActualPresentFollowingTableId,
                  {MakeEitPresentFollowing(2, {two}, {.number = 0, .last = 1}),
                   MakeEitPresentFollowing(2, {}, {.number = 1, .last = 1}),
                   MakeEitPresentFollowing(1, {one}, {.number = 0, .last = 1}),
                   MakeEitPresentFollowing(1, {oneNext}, {.number = 1, .last = 1})});
    // Programs 1 and 2 are announced with a present/following, 3 is not.
    data.SetTable(0x0011, 0x42,
                  {MakeSdt({{.serviceId = 1, .presentFollowing = true},
                            {.serviceId = 2, .presentFollowing = true},
                            {.serviceId = 3}})});
    ReadPresentFollowing(&table);

    // Fatal, since the indexes below rely on one record per program in the PAT.
    ASSERT_EQ(3u, CurrentPresentFollowing.size());
    const PresentFollowing& first = CurrentPresentFollowing[0];
    ASSERT_TRUE(first.present && first.following);
    EXPECT_EQ("One now", first.present->title);
    EXPECT_EQ(11, first.present->eventId);
    EXPECT_EQ("One next", first.following->title);
    EXPECT_EQ(1, first.following->runningStatus);
    const PresentFollowing& second = CurrentPresentFollowing[1];
    ASSERT_TRUE(second.present);
    EXPECT_EQ("Two now", second.present->title);
    EXPECT_FALSE(second.following);
    // For service 3 the extension filter leaves nothing, so GetTable fails and both halves of its
    // record stay empty.
    EXPECT_FALSE(CurrentPresentFollowing[2].present || CurrentPresentFollowing[2].following);

    // One request per service, by its service_id, with the EIT's time limit
    // where the SDT announces the table, else none.
    std::vector<int> asked;
    std::vector<DWORD> limits;
    for (const GetTableCall& call : data.calls) {
        // The log also holds the requests for other tables, which are not under test here.
        if (call.pid != ts::EitPid)
            continue;
        EXPECT_EQ(ts::EitActualPresentFollowingTableId, call.tableId);
        asked.push_back(call.extension);
        limits.push_back(call.timeout);
    }
    // Comparing whole vectors also fixes the order and rules out a repeated request.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), asked);
    EXPECT_EQ((std::vector<DWORD>{EitTimeLimit, EitTimeLimit, 0}), limits);
}

// SetUp serves nothing but the PAT, so any EIT request fails in GetTable.
TEST_F(PresentFollowingTest, WithoutEitEveryRecordIsEmpty)
{
    // Without an SDT no service is announced: nothing is waited for.
    ReadPresentFollowing(&table);
    for (const GetTableCall& call : data.calls)
        EXPECT_TRUE(call.pid != ts::EitPid || call.timeout == 0) << call.extension;
    // Programs without events still get a record, which keeps the list in step with the PAT.
    ASSERT_EQ(3u, CurrentPresentFollowing.size());
    for (const PresentFollowing& events : CurrentPresentFollowing)
        EXPECT_FALSE(events.present || events.following);
    // A missing table must not bring up a message box.
    EXPECT_TRUE(messages.Texts().empty());
}

}  // namespace
