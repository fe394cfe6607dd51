// The sections and tables filter fed through the demultiplexer's sections
// pin: complete tables, host-order header words, damaged sections, time limits.
#include "filters/sections/mpeg2_sections_filter.h"
#include "platform/dshow/dshow.h"
#include "platform/win32/user.h"
#include "tests/filters/test_graph.h"
#include "tests/support/byte_diff.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace fixtures;
using Clock = std::chrono::steady_clock;

TEST(Mpeg2SectionsFilter, ReturnsEverySectionOfATableWithTheHeaderWordInHostOrder)
{
    SectionsChain chain;
    Bytes first = MakePat({{1, 0x100}, {2, 0x200}}, {.number = 0, .last = 1});
    Bytes second = MakePat({{3, 0x300}}, {.number = 1, .last = 1});
    std::uint8_t counter = 0;
    // The second section first: the table is complete whatever the order.
    chain.feeder->Feed(Concat(PacketizeSections(0, {second}, counter)));
    chain.feeder->Feed(Concat(PacketizeSections(0, {first}, counter)));
    ISectionList* list = nullptr;
    ASSERT_EQ(chain.data->GetTable(0x0000, 0x00, nullptr, 2000, &list), S_OK);
    std::vector<Bytes> got = SectionsOf(list);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(SameBytes("first section", first, got[0]));
    EXPECT_TRUE(SameBytes("second section", second, got[1]));
    DWORD size = 0;
    SECTION* section = nullptr;
    ASSERT_EQ(list->GetSectionData(0, &size, &section), S_OK);
    WORD header = section->Header;
    EXPECT_EQ(header & 0x0FFFu, first.size() - 3);
    EXPECT_NE(list->GetSectionData(2, &size, &section), S_OK);
    list->Release();
}

TEST(Mpeg2SectionsFilter, NeverReturnsASectionWithOneFlippedBit)
{
    SectionsChain chain;
    Bytes good = MakePat({{1, 0x100}});
    std::uint8_t counter = 0;
    // Every bit of the section flipped in turn, each in a fresh packet.
    for (std::size_t bit = 0; bit < 8 * good.size(); ++bit) {
        Bytes bad = good;
        bad[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        chain.feeder->Feed(Concat(PacketizeSections(0, {bad}, counter)));
    }
    ISectionList* list = nullptr;
    EXPECT_EQ(chain.data->GetTable(0x0000, 0x00, nullptr, 300, &list), E_TABLE_TIMEOUT);
    EXPECT_EQ(list, nullptr);
    chain.feeder->Feed(Concat(PacketizeSections(0, {good}, counter)));
    const TableRead read = chain.ReadTable(0x0000, 0x00, 2000);
    ASSERT_EQ(read.result, S_OK);
    ASSERT_EQ(read.sections.size(), 1u);
    EXPECT_TRUE(SameBytes("good section", good, read.sections[0]));
}

// One known-good PAT and malformed packets of it, each fault in a chain of its
// own and then all of them in a row: what the faults leave gives no table, and
// the good PAT sent after them is found whole.
TEST(Mpeg2SectionsFilter, SurvivesMalformedSectionsAndStillFindsTheGoodOne)
{
    const Bytes good = MakePat({{1, 0x100}});
    using Fault = std::function<Bytes(std::uint8_t & counter)>;
    const Fault longer = [&](std::uint8_t& counter) {
        Bytes section = good;  // section_length beyond the section
        section[2] = 0xFF;
        return Concat(PacketizeSections(0, {section}, counter));
    };
    const Fault pointer = [&](std::uint8_t& counter) {
        Bytes packets = Concat(PacketizeSections(0, {good}, counter));  // pointer_field past the payload
        packets[4] = 190;
        return packets;
    };
    const Fault truncated = [&](std::uint8_t& counter) {
        return Concat(PacketizeSections(0, {Bytes(good.begin(), good.end() - 3)}, counter));
    };
    const struct {
        const char* name;
        std::vector<Fault> faults;
    } cases[] = {
        {"section_length beyond the section", {longer}},
        {"pointer_field past the payload", {pointer}},
        {"truncated by three bytes", {truncated}},
        {"all three in a row", {longer, pointer, truncated}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SectionsChain chain;
        std::uint8_t counter = 0;
        for (const Fault& fault : c.faults)
            chain.feeder->Feed(fault(counter));
        EXPECT_EQ(chain.ReadTable(0x0000, 0x00, 300).result, E_TABLE_TIMEOUT);
        chain.feeder->Feed(Concat(PacketizeSections(0, {good}, counter)));
        const TableRead read = chain.ReadTable(0x0000, 0x00, 2000);
        ASSERT_EQ(read.result, S_OK);
        ASSERT_EQ(read.sections.size(), 1u);
        EXPECT_TRUE(SameBytes(c.name, good, read.sections[0]));
    }
}

// Each refusal counts under its PID, its table_id and what the envelope check
// found (as quovanel-scan --verbose lists them), in that order.
TEST(Mpeg2SectionsFilter, CountsTheRefusedSectionsByPidTableIdAndCheck)
{
    SectionsChain chain;
    Bytes badCrc = MakePat({{1, 0x100}});
    badCrc.back() ^= 0x01;
    Bytes badNumber = MakePat({{1, 0x100}}, {.number = 1, .last = 0});
    Bytes badSdt = MakeSdt({{1}});
    badSdt.back() ^= 0x01;
    std::uint8_t patCounter = 0;
    std::uint8_t sdtCounter = 0;
    chain.feeder->Feed(Concat(PacketizeSections(0x0000, {badCrc}, patCounter)));
    chain.feeder->Feed(Concat(PacketizeSections(0x0011, {badSdt}, sdtCounter)));
    chain.feeder->Feed(Concat(PacketizeSections(0x0000, {badNumber}, patCounter)));
    chain.feeder->Feed(Concat(PacketizeSections(0x0000, {badCrc}, patCounter)));
    // The good PAT, sent last, has everything before it handled once it is held.
    chain.feeder->Feed(Concat(PacketizeSections(0x0000, {MakePat({{1, 0x100}})}, patCounter)));
    ASSERT_EQ(chain.ReadTable(0x0000, 0x00, 2000).result, S_OK);

    ISectionRejections* refusals = nullptr;
    ASSERT_EQ(chain.sections->QueryInterface(IID_ISectionRejections, reinterpret_cast<void**>(&refusals)), S_OK);
    ULONG count = 0;
    ASSERT_EQ(refusals->GetRejections(nullptr, 0, &count), S_OK);
    ASSERT_EQ(count, 3u);
    SectionRejection got[3] = {};
    SectionRejection first[1] = {};
    EXPECT_EQ(refusals->GetRejections(first, 1, &count), S_OK);
    EXPECT_EQ(count, 3u) << "the number held, whatever the room";
    ASSERT_EQ(refusals->GetRejections(got, 3, &count), S_OK);
    EXPECT_EQ(refusals->GetRejections(nullptr, 3, &count), E_POINTER);
    refusals->Release();
    const struct {
        WORD pid;
        BYTE tableId;
        ts::SectionCheck check;
        ULONG count;
    } expected[] = {
        {0x0000, 0x00, ts::SectionCheck::Crc, 2},
        {0x0000, 0x00, ts::SectionCheck::SectionNumber, 1},
        {0x0011, 0x42, ts::SectionCheck::Crc, 1},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].pid, expected[i].pid);
        EXPECT_EQ(got[i].tableId, expected[i].tableId);
        EXPECT_EQ(got[i].check, static_cast<BYTE>(expected[i].check));
        EXPECT_EQ(got[i].count, expected[i].count);
    }
    EXPECT_EQ(first[0].pid, 0x0000);
    EXPECT_EQ(first[0].count, 2u);
}

TEST(Mpeg2SectionsFilter, HasThePidOfATableDeliveredOnceAsked)
{
    SectionsChain chain;
    Bytes table = MakeSection(0x80, 7, Bytes(40, 0x5A), {.version = 3});
    std::uint8_t counter = 0, patCounter = 0;
    // Not asked for yet: of a PID nobody wants only the PSI tables are kept. The
    // PAT behind them is wanted from the start: once it is held, they have passed.
    chain.feeder->Feed(Concat(PacketizeSections(0x0123, {table}, counter)) +
                       Concat(PacketizeSections(0x0000, {MakePat({})}, patCounter)));
    ASSERT_EQ(chain.ReadTable(0x0000, 0x00, 2000).result, S_OK);
    EXPECT_EQ(chain.ReadTable(0x0123, 0x80, 100).result, E_TABLE_TIMEOUT);
    // Asked for once, the table is delivered the next time it comes.
    chain.feeder->Feed(Concat(PacketizeSections(0x0123, {table}, counter)));
    const TableRead read = chain.ReadTable(0x0123, 0x80, 2000);
    ASSERT_EQ(read.result, S_OK);
    ASSERT_EQ(read.sections.size(), 1u);
    EXPECT_TRUE(SameBytes("private section", table, read.sections[0]));
}

TEST(Mpeg2SectionsFilter, FailsAtItsTimeLimitWhenNothingArrives)
{
    SectionsChain chain;
    for (DWORD limit : {100u, 400u}) {
        const TableRead read = chain.ReadTable(0x0011, 0x42, limit);
        EXPECT_EQ(read.result, E_TABLE_TIMEOUT);
        EXPECT_GE(read.took.count(), limit);
        EXPECT_LT(read.took.count(), limit + 200);
    }
}

// A channel list's groups are read side by side; closing the list stops
// their graphs, which must not wait out their tables' time limits.
TEST(Mpeg2SectionsFilter, AStopEndsTheWaitsUnderWayAtOnce)
{
    SectionsChain chain;
    constexpr DWORD limit = 5000;
    HRESULT result = S_OK;
    long long waited = 0;
    std::thread reader([&] {
        ISectionList* list = nullptr;
        const auto start = Clock::now();
        result = chain.data->GetTable(0x0011, 0x42, nullptr, limit, &list);
        waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    chain.pipeline.Stop();
    reader.join();
    EXPECT_EQ(result, E_TABLE_TIMEOUT);
    EXPECT_LT(waited, limit / 2);
}

MPEG2_FILTER ExtensionFilter(WORD extension)
{
    MPEG2_FILTER filter{};
    filter.bVersionNumber = 1;
    filter.wFilterSize = sizeof filter;
    filter.fSpecifyTableIdExtension = TRUE;
    filter.TableIdExtension = extension;
    return filter;
}

// The sections of the table of one table_id_extension; none when GetTable fails.
std::vector<Bytes> TableSections(SectionsChain& chain, PID pid, TID tableId, WORD extension, DWORD timeout)
{
    MPEG2_FILTER filter = ExtensionFilter(extension);
    return chain.ReadTable(pid, tableId, timeout, &filter).sections;
}

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Two programs whose PMTs share one PID.
TEST(Mpeg2SectionsFilter, TablesOfOtherExtensionsOnOnePidAreKeptApart)
{
    SectionsChain chain;
    const Bytes pat = MakePat({{1, 0x100}, {2, 0x100}});
    const Bytes first = MakePmt(1, 0x101, {{0x1B, 0x101}});
    const Bytes second = MakePmt(2, 0x201, {{0x02, 0x201}});
    std::uint8_t patCounter = 0, pmtCounter = 0;
    chain.feeder->Feed(Concat(PacketizeSections(0, {pat}, patCounter)));
    ASSERT_EQ(chain.ReadTable(0x0000, 0x00, 2000).result, S_OK);
    chain.feeder->Feed(Concat(PacketizeSections(0x100, {first, second, first, second}, pmtCounter)));

    std::vector<Bytes> got = TableSections(chain, 0x100, 0x02, 1, 2000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(SameBytes("program 1", first, got[0]));
    got = TableSections(chain, 0x100, 0x02, 2, 2000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(SameBytes("program 2", second, got[0]));
    // Without a filter: the table completed last.
    const TableRead last = chain.ReadTable(0x100, 0x02, 2000);
    ASSERT_EQ(last.result, S_OK);
    ASSERT_EQ(last.sections.size(), 1u);
    EXPECT_TRUE(SameBytes("last", second, last.sections[0]));

    MPEG2_FILTER own = ExtensionFilter(3);
    EXPECT_EQ(chain.ReadTable(0x100, 0x02, 100, &own).result, E_TABLE_TIMEOUT);
    own.fSpecifyVersion = TRUE;
    EXPECT_EQ(chain.ReadTable(0x100, 0x02, 100, &own).result, E_NOTIMPL);
}

// The time limit of each PMT runs from the PAT's arrival: forty PMTs that
// never come cost one limit, not forty.
TEST(Mpeg2SectionsFilter, PmtsOfThePatAreAwaitedFromItsArrival)
{
    SectionsChain chain;
    constexpr int Programs = 40;
    constexpr DWORD Limit = 500;
    std::vector<PatItem> programs;
    for (int n = 1; n <= Programs; ++n)
        programs.push_back({std::uint16_t(n), std::uint16_t(0x100 + n)});
    std::uint8_t counter = 0;
    chain.feeder->Feed(Concat(PacketizeSections(0, {MakePat(programs)}, counter)));
    ASSERT_EQ(chain.ReadTable(0x0000, 0x00, 2000).result, S_OK);
    const Clock::time_point patRead = Clock::now();
    for (const PatItem& program : programs) {
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(chain.ReadTable(program.pid, 0x02, Limit).result, E_TABLE_TIMEOUT);
        EXPECT_LE(MillisecondsSince(start), Limit + 100) << program.pid;
    }
    const long long all = MillisecondsSince(patRead);
    EXPECT_GE(all, Limit - 100);
    EXPECT_LT(all, 2 * Limit);
    // A PID that the PAT does not name gets its whole limit from the call.
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(chain.ReadTable(0x1FF0, 0x02, Limit).result, E_TABLE_TIMEOUT);
    EXPECT_GE(MillisecondsSince(start), Limit);
}

// A PMT sent before the PAT that names its PID, in the same datagram or in
// the one before, is held once the PAT is: the multiplex may not send it again
// for a long time.
TEST(Mpeg2SectionsFilter, APmtThatComesBeforeThePatIsHeld)
{
    for (const bool sameDatagram : {true, false}) {
        SCOPED_TRACE(sameDatagram ? "in the PAT's datagram" : "in the datagram before");
        SectionsChain chain;
        const Bytes pmt = MakePmt(1, 0x101, {{0x02, 0x101}, {0x03, 0x102, LanguageDescriptor("eng")}});
        std::uint8_t pmtCounter = 0, patCounter = 0, videoCounter = 0;
        const Bytes before = Concat(PacketizePes(0x101, MakePes(Bytes(100, 0x00)), videoCounter)) +
                             Concat(PacketizeSections(0x100, {pmt}, pmtCounter));
        const Bytes pat = Concat(PacketizeSections(0, {MakePat({{1, 0x100}})}, patCounter));
        if (sameDatagram) {
            chain.feeder->Feed(before + pat);
        } else {
            chain.feeder->Feed(before);
            chain.feeder->Feed(pat);
        }
        ASSERT_EQ(chain.ReadTable(0x0000, 0x00, 2000).result, S_OK);
        const std::vector<Bytes> got = TableSections(chain, 0x100, 0x02, 1, 0);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(SameBytes("PMT", pmt, got[0]));
    }
}

void ExpectOneSectionTable(SectionsChain& chain, PID pid, TID tableId)
{
    const TableRead read = chain.ReadTable(pid, tableId, 10000);
    ASSERT_EQ(read.result, S_OK) << pid;
    ASSERT_EQ(read.sections.size(), 1u) << pid;
    EXPECT_EQ(read.sections[0][0], tableId) << pid;
}

// The present/following of every service is collected from the start, unasked,
// by service_id; the EIT PID's other tables (a schedule, another transport
// stream's present/following) are not kept.
TEST(Mpeg2SectionsFilter, EitPresentFollowingIsCollectedFromTheStart)
{
    SectionsChain chain;
    const EitEvent event{.mjd = 60735,
                         .start = 0x200000,
                         .duration = 0x010000,
                         .descriptors = ShortEventDescriptor("eng", {'N', 'o', 'w'})};
    const Bytes one = MakeEitPresentFollowing(1, {event}, {.number = 0, .last = 1});
    const Bytes oneNext = MakeEitPresentFollowing(1, {}, {.number = 1, .last = 1});
    const Bytes two = MakeEitPresentFollowing(2, {event}, {.number = 0, .last = 0});
    Bytes schedule = MakeEitPresentFollowing(1, {event}, {.number = 0, .last = 0});
    schedule[0] = 0x50;
    WriteCrc(schedule);
    Bytes other = two;
    other[0] = 0x4F;
    WriteCrc(other);
    std::uint8_t eitCounter = 0, patCounter = 0;
    chain.feeder->Feed(Concat(PacketizeSections(0x0012, {schedule, other, two, one, oneNext}, eitCounter)) +
                       Concat(PacketizeSections(0x0000, {MakePat({})}, patCounter)));
    ASSERT_EQ(chain.ReadTable(0x0000, 0x00, 2000).result, S_OK);

    // Held already: no wait.
    std::vector<Bytes> got = TableSections(chain, 0x0012, 0x4E, 1, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(SameBytes("service 1 present", one, got[0]));
    EXPECT_TRUE(SameBytes("service 1 following", oneNext, got[1]));
    got = TableSections(chain, 0x0012, 0x4E, 2, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(SameBytes("service 2 present", two, got[0]));
    EXPECT_EQ(chain.ReadTable(0x0012, 0x50, 0).result, E_TABLE_TIMEOUT);
    EXPECT_EQ(chain.ReadTable(0x0012, 0x4F, 0).result, E_TABLE_TIMEOUT);
}

// The stream is sent twice, as a live stream repeats its tables: every table is
// held, whichever pass brought it.
TEST(Mpeg2SectionsFilter, ReadsEveryTableOfTheFixtureStream)
{
    SectionsChain chain;
    const Bytes stream = ReadFile(std::string(FILTERS_FIXTURE_DIR) + "/fixture.ts");
    chain.feeder->Feed(stream);
    ExpectOneSectionTable(chain, 0x0000, 0x00);
    ExpectOneSectionTable(chain, 0x0011, 0x42);
    chain.feeder->Feed(stream);
    ExpectOneSectionTable(chain, 0x1000, 0x02);
    ExpectOneSectionTable(chain, 0x1001, 0x02);
}

}  // namespace

// A wait calls its whileWaiting every slice, with the store unlocked (a PAT
// pushed from inside it ends the wait at once), until its limit when nothing
// comes.
TEST(SectionTables, AWaitCallsWhileWaitingEverySliceUntilTheTableComes)
{
    SectionTables tables;
    std::uint8_t counter = 0;
    const Bytes pat = Concat(PacketizeSections(0x0000, {MakePat({{1, 0x100}})}, counter));
    int calls = 0;
    ::TableSections sections;
    EXPECT_TRUE(tables.WaitForTable(0x0000, 0x00, std::nullopt, std::chrono::milliseconds(5000), &sections, [&] {
        if (++calls == 3)
            tables.PushPackets(pat.data(), pat.size());
    }));
    EXPECT_EQ(calls, 3) << "no call once the table is held";

    constexpr auto Limit = std::chrono::milliseconds(300);
    calls = 0;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(tables.WaitForTable(0x0011, 0x42, std::nullopt, Limit, &sections, [&] { ++calls; }));
    EXPECT_GE(Clock::now() - start, Limit);
    EXPECT_GE(calls, 2);
    EXPECT_LE(calls, Limit / SectionTables::WaitSlice) << "at most one call a slice";
}

// In a graph of the graph manager, GetTable on the user-interface thread
// keeps the thread's screen going: its timers run while the table is awaited.
TEST(Mpeg2SectionsFilter, AWaitInAGraphRunsTheUserInterfaceThreadsTimers)
{
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    IBaseFilter* sections = nullptr;
    ASSERT_EQ(CreateMpeg2SectionsFilter(IID_IBaseFilter, reinterpret_cast<void**>(&sections)), S_OK);
    ASSERT_EQ(graph->AddFilter(sections, L"MPEG-2 Sections and Tables"), S_OK);
    IMpeg2Data* data = nullptr;
    ASSERT_EQ(sections->QueryInterface(IID_IMpeg2Data, reinterpret_cast<void**>(&data)), S_OK);
    ASSERT_GT(GetSystemMetrics(SM_CXSCREEN), 0) << "needs an X server";

    static int Ticks = 0;
    Ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++Ticks; });
    ISectionList* list = nullptr;
    EXPECT_EQ(data->GetTable(0x0011, 0x42, nullptr, 400, &list), E_TABLE_TIMEOUT);
    EXPECT_GE(Ticks, 2);
    KillTimer(nullptr, timer);

    data->Release();
    sections->Release();
    graph->Release();
    CoUninitialize();
}
