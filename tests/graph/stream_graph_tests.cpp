// The stream graph object and the stream slot table, over fake filters.
#include "graph/stream_graph.h"
#include "graph/stream_slot_table.h"
#include "tests/graph/fake_filters.h"
#include "tests/graph/shown_messages.h"

#include <gtest/gtest.h>

namespace {

// Exercises StreamGraph by itself, from creating the graph through adding filters, finding and
// connecting pins to destruction, and then the slot table that owns such graphs. The fixture
// installs fresh fakes and a message recorder for each test, and the fakes log calls and count
// references in World. Tests that check what destruction releases create the graph with new, so
// that they can delete it and look at World before the test ends.
class StreamGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallFakeClasses();
        StartRecordingMessages();
    }
    void TearDown() override
    {
        // Slots are emptied while the fakes are still installed, and badReleases is read last so
        // that it covers these releases too.
        ReleaseAllSlots();
        StopRecordingMessages();
        RemoveFakeClasses();
        EXPECT_EQ(World.badReleases, 0);
    }
};

TEST_F(StreamGraphTest, CreateGraphTakesBuilderAndMediaControlAndDestructionReleasesThem)
{
    auto* graph = new StreamGraph();
    ASSERT_EQ(graph->CreateGraph(), S_OK);
    EXPECT_NE(graph->graphBuilder, nullptr);
    EXPECT_NE(graph->mediaControl, nullptr);
    EXPECT_EQ(graph->running, 0);
    delete graph;
    EXPECT_EQ(World.liveObjects, 0);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(StreamGraphTest, CreateGraphReportsAMissingGraphManager)
{
    World.graphRegistered = false;
    StreamGraph graph;
    // CreateGraph hands back the code of the failing call; it is BuildStreamGraph that turns it
    // into E_FAIL.
    EXPECT_EQ(graph.CreateGraph(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(RecordedMessages(), (std::vector<ShownMessage>{{nullptr, "Cannot create filter graph", "Error"}}));
    EXPECT_EQ(graph.graphBuilder, nullptr);
}

TEST_F(StreamGraphTest, CreateGraphReportsAMissingMediaControlAndKeepsTheBuilder)
{
    World.graphHasMediaControl = false;
    auto* graph = new StreamGraph();
    EXPECT_EQ(graph->CreateGraph(), E_NOINTERFACE);
    EXPECT_EQ(RecordedMessages(), (std::vector<ShownMessage>{{nullptr, "Cannot create media control", "Error"}}));
    // The failure leaves a half-built graph: the builder stays until destruction, which must cope
    // with an absent media control.
    EXPECT_NE(graph->graphBuilder, nullptr);
    EXPECT_EQ(graph->mediaControl, nullptr);
    delete graph;
    EXPECT_EQ(World.liveObjects, 0);
}

TEST_F(StreamGraphTest, AddFilterAtRefusesAnOccupiedPositionAndKeepsTheFirstFilter)
{
    StreamGraph graph;
    ASSERT_EQ(graph.CreateGraph(), S_OK);
    ASSERT_EQ(graph.AddFilterAt(2, CLSID_DSoundRender, L"first"), S_OK);
    // Holds its own reference, so the comparison after the refused call is made against a filter
    // that surely still exists.
    const ComPtr<IBaseFilter> first = graph.filters[2];
    EXPECT_EQ(graph.AddFilterAt(2, CLSID_Mpeg2Data, L"second"), E_FAIL);
    EXPECT_EQ(graph.filters[2], first);
    // Still one entry: the refusal comes before the graph is asked to add anything.
    ASSERT_EQ(World.addFilters.size(), 1u);
    EXPECT_EQ(World.addFilters[0].name, std::wstring(L"first"));
}

TEST_F(StreamGraphTest, AddFilterAtLeavesThePositionEmptyWhenCreationFails)
{
    World.sections.registered = false;
    StreamGraph graph;
    ASSERT_EQ(graph.CreateGraph(), S_OK);
    EXPECT_EQ(graph.AddFilterAt(2, CLSID_Mpeg2Data, L"MPEG-2 Sections and Tables"), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(graph.filters[2], nullptr);
    EXPECT_TRUE(World.addFilters.empty());
}

TEST_F(StreamGraphTest, AddFilterAtKeepsTheFilterWhenAddFilterFailsAndPassesAnAbsentName)
{
    // The filter can be created, but the graph refuses to take it.
    World.addFilterResult = VFW_E_NOT_IN_GRAPH;
    auto* graph = new StreamGraph();
    ASSERT_EQ(graph->CreateGraph(), S_OK);
    EXPECT_EQ(graph->AddFilterAt(0, CLSID_MulticastReceiver, nullptr), VFW_E_NOT_IN_GRAPH);
    // The position is filled before the result of AddFilter is known, so the filter stays there
    // and the destructor releases it.
    EXPECT_NE(graph->filters[0], nullptr);
    ASSERT_EQ(World.addFilters.size(), 1u);
    EXPECT_FALSE(World.addFilters[0].name.has_value());
    delete graph;
    EXPECT_EQ(World.liveObjects, 0);
}

// FindPin takes the filter position, the pin position to fill, the index among pins of the wanted
// direction and that direction. The failing enumerator of filter 0 shows whether the filter was
// asked: E_FAIL means it was not, E_UNEXPECTED that it was.
TEST_F(StreamGraphTest, FindPinIntoAnOccupiedPinPositionFailsBeforeAskingTheFilter)
{
    StreamGraph graph;
    graph.filters[0] = NewFakeFilter("f", {PINDIR_OUTPUT}, E_UNEXPECTED);  // EnumPins answers E_UNEXPECTED
    graph.filters[1] = NewFakeFilter("g", {PINDIR_INPUT});
    EXPECT_EQ(graph.FindPin(2, 0, 0, PINDIR_INPUT), E_FAIL);  // empty filter position
    ASSERT_EQ(graph.FindPin(1, 0, 0, PINDIR_INPUT), S_OK);
    EXPECT_EQ(graph.FindPin(0, 0, 0, PINDIR_OUTPUT), E_FAIL);        // occupied: the filter is not asked
    EXPECT_EQ(graph.FindPin(0, 1, 0, PINDIR_OUTPUT), E_UNEXPECTED);  // asked: its own failure code
    EXPECT_EQ(graph.pins[1], nullptr);
}

TEST_F(StreamGraphTest, FindPinBeyondTheLastPinOfADirectionFailsAndReleasesEveryPinTaken)
{
    StreamGraph graph;
    graph.filters[0] = NewFakeFilter("f", {PINDIR_INPUT, PINDIR_OUTPUT});
    const int live = World.liveObjects;
    // The index counts from 0, so 1 asks for a second output, and this filter has just one.
    EXPECT_EQ(graph.FindPin(0, 3, 1, PINDIR_OUTPUT), E_FAIL);
    EXPECT_EQ(graph.pins[3], nullptr);
    // One reference is the filter's own; a second would mean that the search kept a pin it had
    // passed over.
    EXPECT_EQ(FakePinReferences(graph.filters[0], 0), 1u);
    EXPECT_EQ(FakePinReferences(graph.filters[0], 1), 1u);
    EXPECT_EQ(World.liveObjects, live);  // the enumerator is gone too
}

TEST_F(StreamGraphTest, PinsOfTheOtherDirectionDoNotCount)
{
    StreamGraph graph;
    graph.filters[1] = NewFakeFilter("f", {PINDIR_INPUT, PINDIR_OUTPUT, PINDIR_OUTPUT});
    // Index 1 among the outputs is pin 2 of the filter: pin 0 is an input and is skipped, pin 1 is
    // output 0, pin 2 is output 1.
    ASSERT_EQ(graph.FindPin(1, 2, 1, PINDIR_OUTPUT), S_OK);
    EXPECT_EQ(FakePinIndex(graph.pins[2]), 2);
    EXPECT_EQ(FakePinReferences(graph.filters[1], 0), 1u);
    EXPECT_EQ(FakePinReferences(graph.filters[1], 1), 1u);
    EXPECT_EQ(FakePinReferences(graph.filters[1], 2), 2u);  // the filter's and the position's
    ASSERT_EQ(graph.FindPin(1, 1, 0, PINDIR_INPUT), S_OK);
    EXPECT_EQ(FakePinIndex(graph.pins[1]), 0);
}

// A failed direction query must count as no match. If the pin were taken for either direction, one
// of the two searches would succeed.
TEST_F(StreamGraphTest, APinWhoseDirectionCannotBeQueriedMatchesNeitherDirection)
{
    StreamGraph graph;
    graph.filters[0] = NewFakeFilterWithSilentPin();
    EXPECT_EQ(graph.FindPin(0, 0, 0, PINDIR_INPUT), E_FAIL);
    EXPECT_EQ(graph.FindPin(0, 0, 0, PINDIR_OUTPUT), E_FAIL);
    EXPECT_EQ(FakePinReferences(graph.filters[0], 0), 1u);
}

TEST_F(StreamGraphTest, ConnectAndRenderNeedFilledPinPositions)
{
    StreamGraph graph;
    ASSERT_EQ(graph.CreateGraph(), S_OK);
    graph.filters[0] = NewFakeFilter("a", {PINDIR_OUTPUT});
    ASSERT_EQ(graph.FindPin(0, 4, 0, PINDIR_OUTPUT), S_OK);
    // Position 4 is filled and 5 is empty, so the two calls check a missing pin at either end.
    // Neither may reach the graph.
    EXPECT_EQ(graph.ConnectPins(4, 5), E_FAIL);
    EXPECT_EQ(graph.ConnectPins(5, 4), E_FAIL);
    EXPECT_EQ(graph.RenderPin(5), E_FAIL);
    EXPECT_TRUE(World.connects.empty());
    EXPECT_EQ(World.renderCalls, 0);
    World.renderResult = VFW_E_CANNOT_RENDER;
    // With a filled position the call goes through, and the graph's own code comes back.
    EXPECT_EQ(graph.RenderPin(4), VFW_E_CANNOT_RENDER);
}

// The flag records what was last asked for and not what the graph answered: it is 1 after a failed
// Run and 0 after a failed Stop.
TEST_F(StreamGraphTest, RunAndStopSetTheFlagBeforeTheCallWhateverItsResult)
{
    StreamGraph graph;
    ASSERT_EQ(graph.CreateGraph(), S_OK);
    World.runResult = E_FAIL;
    EXPECT_EQ(graph.Run(), E_FAIL);
    EXPECT_EQ(graph.running, 1);
    World.stopResult = E_UNEXPECTED;
    EXPECT_EQ(graph.Stop(), E_UNEXPECTED);
    EXPECT_EQ(graph.running, 0);
    EXPECT_EQ(World.runCalls, 1);
    EXPECT_EQ(World.stopCalls, 1);
}

TEST_F(StreamGraphTest, DestructionReleasesMediaControlPinsFiltersThenTheBuilder)
{
    auto* graph = new StreamGraph();
    ASSERT_EQ(graph->CreateGraph(), S_OK);
    ASSERT_EQ(graph->AddFilterAt(0, CLSID_MulticastReceiver, nullptr), S_OK);
    ASSERT_EQ(graph->AddFilterAt(3, CLSID_DSoundRender, nullptr), S_OK);
    // The pins are found in the opposite order of their positions, 5 before 0, so the log can tell
    // release by position from release by time of finding.
    ASSERT_EQ(graph->FindPin(3, 5, 0, PINDIR_INPUT), S_OK);
    ASSERT_EQ(graph->FindPin(0, 0, 0, PINDIR_OUTPUT), S_OK);
    // Drops the releases made while building, so that the log starts with the destructor.
    World.releaseLog.clear();
    delete graph;
    // An assertion, because the range below would reach past the end of a shorter log.
    ASSERT_GE(World.releaseLog.size(), 6u);
    // The first "graph" is the media control and the last one the builder, two interfaces of the
    // same object. Between them come the pins of positions 0 and 5, then the filters of positions
    // 0 and 3.
    EXPECT_EQ(std::vector<std::string>(World.releaseLog.begin(), World.releaseLog.begin() + 6),
              (std::vector<std::string>{"graph", "receiver pin 0", "dsound pin 0", "receiver", "dsound", "graph"}));
    EXPECT_EQ(World.liveObjects, 0);
}

TEST_F(StreamGraphTest, DestroyingAnUnbuiltGraphReleasesNothing)
{
    delete new StreamGraph();
    EXPECT_TRUE(World.releaseLog.empty());
}

// --- Slot table ---------------------------------------------------------------

class StreamSlotTableTest : public StreamGraphTest { };

TEST_F(StreamSlotTableTest, HandsOutSlotsOneToThirtySixThenRefusesTheThirtySeventh)
{
    // Slots count from 1; entry 0 of the table is never handed out.
    for (SHORT expected = 1; expected <= MaxStreamGraphs; ++expected) {
        SHORT slot = 0;
        ASSERT_EQ(AllocateSlot(&slot), S_OK);
        EXPECT_EQ(slot, expected);
        EXPECT_EQ(LastAllocatedSlot, expected);
    }
    EXPECT_EQ(StreamSlotTable[0], nullptr);
    // A value no allocation gives, to show that a refused call leaves the caller's variable alone.
    SHORT slot = 99;
    EXPECT_EQ(AllocateSlot(&slot), E_FAIL);
    EXPECT_EQ(slot, 99);
    EXPECT_EQ(LastAllocatedSlot, 36);
    EXPECT_EQ(StreamSlotTable[0], nullptr);
}

TEST_F(StreamSlotTableTest, ReusesTheLowestFreeSlot)
{
    SHORT slot = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(AllocateSlot(&slot), S_OK);
    // Slots 1 to 4 are taken, so the next allocation must give the gap at 3 and not 5.
    ReleaseSlot(3);
    EXPECT_EQ(StreamSlotTable[3], nullptr);
    ASSERT_EQ(AllocateSlot(&slot), S_OK);
    EXPECT_EQ(slot, 3);
    ReleaseSlot(1);
    ASSERT_EQ(AllocateSlot(&slot), S_OK);
    EXPECT_EQ(slot, 1);
    // The latest slot handed out, not the highest one in use: it goes from 3 down to 1 while slot
    // 4 is still taken.
    EXPECT_EQ(LastAllocatedSlot, 1);
}

TEST_F(StreamSlotTableTest, ReleasingStopsOnlyRunningGraphs)
{
    SHORT idle = 0, running = 0;
    ASSERT_EQ(AllocateSlot(&idle), S_OK);
    ASSERT_EQ(StreamSlotTable[idle]->CreateGraph(), S_OK);
    ASSERT_EQ(AllocateSlot(&running), S_OK);
    ASSERT_EQ(StreamSlotTable[running]->CreateGraph(), S_OK);
    // Only the second graph runs, so releasing the idle one must leave stopCalls at 0 and
    // releasing the rest must raise it to 1.
    StreamSlotTable[running]->Run();
    ReleaseSlot(idle);
    EXPECT_EQ(World.stopCalls, 0);
    EXPECT_EQ(ReleaseAllSlots(), S_OK);
    EXPECT_EQ(World.stopCalls, 1);
    for (StreamGraph* graph : StreamSlotTable)
        EXPECT_EQ(graph, nullptr);
    EXPECT_EQ(World.liveObjects, 0);
}

TEST_F(StreamSlotTableTest, ReleasingAnEmptyTableOrAnOddSlotNumberDoesNothing)
{
    EXPECT_EQ(ReleaseAllSlots(), S_OK);
    SHORT slot = 0;
    ASSERT_EQ(AllocateSlot(&slot), S_OK);
    // Below the table, the unused entry 0, an empty slot, the first number past the last slot, and
    // one far beyond. Slot 1 must survive them all.
    for (SHORT odd : {SHORT(-1), SHORT(0), SHORT(2), SHORT(37), SHORT(1000)})
        ReleaseSlot(odd);
    EXPECT_NE(StreamSlotTable[1], nullptr);
}

}  // namespace
