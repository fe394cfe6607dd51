/*
 * Drives ts::LiveTables with hand-built sections and reads back what it holds. Head cuts the
 * sections into packets and pushes them into the tables; Find then gives the sections of one table
 * by PID, table_id and optional extension, or null, and generation() counts the changes taken in.
 * Order matters: a PMT is collected only after a PAT has named its PID, so the tests that need a
 * PMT send the PAT first.
 */
#include "ts/live_tables.h"

#include "tests/support/byte_diff.h"
#include "tests/support/ts_builder.h"
#include "ts/vocabulary.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace fixtures;

// Sends sections on their PIDs, each PID with a continuity_counter of its own.
class Head {
public:
    // Keeps a reference only, so the tables are declared before the Head and have to outlive it.
    explicit Head(ts::LiveTables& tables)
        : tables_(tables)
    { }

    void Send(std::uint16_t pid, const Bytes& section)
    {
        // The first section on a PID creates its map entry, which starts the counter at 0.
        const Bytes packets = Concat(PacketizeSections(pid, {section}, counters_[pid]));
        tables_.Push(packets.data(), packets.size());
    }

private:
    ts::LiveTables& tables_;
    std::map<std::uint16_t, std::uint8_t> counters_;
};

// Programme 1 with one video and one audio stream. The version is a parameter so that a test can
// move the PIDs with or without raising it.
Bytes TwoStreamPmt(std::uint16_t video, std::uint16_t audio, std::uint8_t version)
{
    return MakePmt(1, video, {{0x02, video}, {0x03, audio, LanguageDescriptor("eng")}}, {}, {.version = version});
}

// The section of a table that has exactly one. A missing table or one of several sections gives
// empty bytes, so the comparison with a real section fails with a message instead of dereferencing
// null.
Bytes Only(const ts::LiveTable& table)
{
    return table && table->size() == 1 ? table->front() : Bytes{};
}

TEST(LiveTables, HoldsThePatThePmtsItNamesTheSdtAndThePresentFollowing)
{
    ts::LiveTables tables;
    Head head(tables);
    const Bytes pat = MakePat({{1, 0x100}, {2, 0x200}});
    const Bytes pmt1 = TwoStreamPmt(0x101, 0x102, 0);
    const Bytes pmt2 = MakePmt(2, 0x201, {{0x1B, 0x201}});
    const Bytes sdt = MakeSdt({{.serviceId = 1, .descriptors = ServiceDescriptor(1, "P", "One")}});
    const Bytes eit = MakeEitPresentFollowing(1, {{.eventId = 7}}, {.number = 0, .last = 0});
    head.Send(ts::PatPid, pat);
    head.Send(0x100, pmt1);
    head.Send(0x200, pmt2);
    head.Send(ts::SdtPid, sdt);
    head.Send(ts::EitPid, eit);

    EXPECT_TRUE(SameBytes("PAT", pat, Only(tables.Find(ts::PatPid, ts::PatTableId, std::nullopt))));
    EXPECT_TRUE(SameBytes("PMT 1", pmt1, Only(tables.Find(0x100, ts::PmtTableId, 1))));
    EXPECT_TRUE(SameBytes("PMT 2", pmt2, Only(tables.Find(0x200, ts::PmtTableId, std::nullopt))));
    EXPECT_TRUE(SameBytes("SDT", sdt, Only(tables.Find(ts::SdtPid, ts::SdtActualTableId, std::nullopt))));
    EXPECT_TRUE(SameBytes("EIT", eit, Only(tables.Find(ts::EitPid, ts::EitActualPresentFollowingTableId, 1))));
    // One PAT, two PMTs, one SDT and one EIT, each complete in a single section: five changes.
    EXPECT_EQ(tables.generation(), 5u);
    // Programme 2 is held, but under PID 0x200; the PID is part of the key, so asking for it on
    // 0x100 finds nothing.
    EXPECT_EQ(tables.Find(0x100, ts::PmtTableId, 2), nullptr);
}

TEST(LiveTables, CountsAGenerationOnlyForWhatChanged)
{
    ts::LiveTables tables;
    Head head(tables);
    head.Send(ts::PatPid, MakePat({{1, 0x100}}));
    head.Send(0x100, TwoStreamPmt(0x101, 0x102, 0));
    const std::uint64_t before = tables.generation();

    struct Case {
        const char* name;
        Bytes pmt;
        std::uint64_t generations;
        std::uint16_t videoPid;
    };
    // The cases run on one LiveTables and build on each other: the generation goes to before + 0,
    // then + 1, then + 2. The last case falls back from version 1 to 0 and still has to replace
    // the table, so a lower version must not be taken for an old one.
    const Case cases[] = {
        {"the same PMT again", TwoStreamPmt(0x101, 0x102, 0), 0, 0x101},
        {"a new version: the video moved", TwoStreamPmt(0x111, 0x102, 1), 1, 0x111},
        {"a head-end started again: version 0, other PIDs", TwoStreamPmt(0x121, 0x122, 0), 1, 0x121},
    };
    std::uint64_t expected = before;
    for (const Case& c : cases) {
        head.Send(0x100, c.pmt);
        expected += c.generations;
        EXPECT_EQ(tables.generation(), expected) << c.name;
        EXPECT_TRUE(SameBytes(c.name, c.pmt, Only(tables.Find(0x100, ts::PmtTableId, 1))));
    }
}

TEST(LiveTables, ATableOfSeveralSectionsCompletesWithItsLast)
{
    ts::LiveTables tables;
    Head head(tables);
    // With last = 1 the table consists of sections 0 and 1; one of them alone must not become
    // visible through Find.
    const Bytes first = MakeSdt({{.serviceId = 1}}, {.version = 2, .number = 0, .last = 1});
    const Bytes second = MakeSdt({{.serviceId = 2}}, {.version = 2, .number = 1, .last = 1});
    head.Send(ts::SdtPid, first);
    EXPECT_EQ(tables.Find(ts::SdtPid, ts::SdtActualTableId, std::nullopt), nullptr);
    head.Send(ts::SdtPid, second);
    const ts::LiveTable sdt = tables.Find(ts::SdtPid, ts::SdtActualTableId, std::nullopt);
    ASSERT_NE(sdt, nullptr);
    ASSERT_EQ(sdt->size(), 2u);
    EXPECT_TRUE(SameBytes("section 1", second, (*sdt)[1]));
    // A section of the next version starts a new collection; the held table stays.
    head.Send(ts::SdtPid, MakeSdt({{.serviceId = 3}}, {.version = 3, .number = 0, .last = 1}));
    EXPECT_TRUE(SameBytes("kept", first, (*tables.Find(ts::SdtPid, ts::SdtActualTableId, std::nullopt))[0]));
}

TEST(LiveTables, FollowsThePmtPidsOfTheLatestPat)
{
    ts::LiveTables tables;
    Head head(tables);
    // A PMT on a PID no PAT names is not collected.
    head.Send(0x300, MakePmt(3, 0x301, {{0x02, 0x301}}));
    // Programme 0 in a PAT names the network PID, not a PMT, so 0x10 adds no programme to follow.
    head.Send(ts::PatPid, MakePat({{1, 0x100}, {0, 0x10}}));
    head.Send(0x100, TwoStreamPmt(0x101, 0x102, 0));
    head.Send(0x300, MakePmt(3, 0x301, {{0x02, 0x301}}));
    EXPECT_EQ(tables.Find(0x300, ts::PmtTableId, std::nullopt), nullptr);
    EXPECT_NE(tables.Find(0x100, ts::PmtTableId, std::nullopt), nullptr);

    // Programme 1 leaves, programme 3 comes: the old PMT goes with its PID.
    head.Send(ts::PatPid, MakePat({{3, 0x300}}, {.version = 1}));
    // Checked before any PMT of the new programme arrives: the new PAT alone removes the old
    // table.
    EXPECT_EQ(tables.Find(0x100, ts::PmtTableId, std::nullopt), nullptr);
    head.Send(0x300, MakePmt(3, 0x301, {{0x02, 0x301}}));
    EXPECT_NE(tables.Find(0x300, ts::PmtTableId, 3), nullptr);
}

TEST(LiveTables, APatOfAnotherTransportStreamForgetsTheSdtOfTheOldOne)
{
    ts::LiveTables tables;
    Head head(tables);
    head.Send(ts::PatPid, MakePat({{1, 0x100}}));  // transport_stream_id 1
    head.Send(ts::SdtPid, MakeSdt({{.serviceId = 1}}));
    ASSERT_NE(tables.Find(ts::SdtPid, ts::SdtActualTableId, std::nullopt), nullptr);
    Bytes other = MakePat({{1, 0x100}}, {.version = 1});
    other[4] = 2;  // transport_stream_id 2
    // The changed byte is covered by the section's CRC, which has to be computed anew or the PAT
    // would count as damaged.
    WriteCrc(other);
    head.Send(ts::PatPid, other);
    EXPECT_EQ(tables.Find(ts::SdtPid, ts::SdtActualTableId, std::nullopt), nullptr);
    EXPECT_EQ(tables.Find(ts::SdtPid, ts::SdtActualTableId, 1), nullptr);
}

TEST(LiveTables, KeepsOnlyTheTablesItReadsAndAtMostItsBound)
{
    ts::LiveTables tables;
    Head head(tables);
    // Of the SDT PID the actual SDT only, of the EIT PID the actual present/following.
    head.Send(ts::SdtPid, MakeSection(ts::BatTableId, 1, {}));
    head.Send(ts::EitPid, MakeSection(0x50, 1, {}));
    EXPECT_EQ(tables.generation(), 0u);
    // The service is the extension of the EIT, so each round offers a new table. The 16-bit loop
    // variable needs MaxLiveTables + 10 to stay below 65535, or the loop would not end.
    for (std::uint16_t service = 1; service <= ts::MaxLiveTables + 10; ++service)
        head.Send(ts::EitPid, MakeEitPresentFollowing(service, {}, {.number = 0, .last = 0}));
    // The ten tables beyond the bound count no generation: they are turned away and do not push
    // out older ones.
    EXPECT_EQ(tables.generation(), ts::MaxLiveTables);
    EXPECT_EQ(tables.Find(ts::EitPid, ts::EitActualPresentFollowingTableId, ts::MaxLiveTables + 5), nullptr);
}

}  // namespace
