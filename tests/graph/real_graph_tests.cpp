// BuildStreamGraph over the real layer: the carried modules and the decoder
// module registered as at set-up, the real graph manager and renderers. Every
// decoder choice of both kinds builds without a message and stays stopped.
#include "graph/decoders.h"
#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "platform/com/registry.h"
#include "platform/win32/user.h"
#include "tests/graph/graph_test_support.h"

namespace {

// Builds stream graphs from the real filters and checks their shape, once for each of six pairs of
// stream kind and decoder choice, then for an information graph and for three video graphs running
// together. The fixture swaps the fakes for the real classes. The tests set the global decoder
// choice before building and reach the new graph through LastAllocatedSlot.
struct Choice {
    SHORT kind;
    SHORT choice;
};

class RealGraphs : public GraphTestFolder, public ::testing::WithParamInterface<Choice> {
protected:
    void SetUp() override
    {
        GraphTestFolder::SetUp();
        UseRealClasses({RECEIVER_MODULE, DEMUX_MODULE, SECTIONS_MODULE, DECODERS_MODULE});
    }
    void TearDown() override
    {
        // The graphs go first, so that their filters are released before the base class takes its
        // set-up down.
        ReleaseAllSlots();
        GraphTestFolder::TearDown();
    }
};

TEST_P(RealGraphs, EveryDecoderChoiceBuildsAndStaysStopped)
{
    const Choice c = GetParam();
    if (c.kind == VideoStreamKind)
        VideoDecoderChoice = c.choice;
    else
        AudioDecoderChoice = c.choice;
    ASSERT_EQ(BuildStreamGraph(0x100, c.kind), S_OK);
    EXPECT_TRUE(RecordedMessages().empty());
    StreamGraph* graph = StreamSlotTable[LastAllocatedSlot];
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->running, 0);
    for (int position = 0; position < 3; ++position)
        EXPECT_NE(graph->filters[position], nullptr) << position;
    // Position 3 is filled for audio alone; for video, Render brings in the renderer outside these
    // positions.
    EXPECT_EQ(graph->filters[3] != nullptr, c.kind == AudioStreamKind);
    if (c.kind == VideoStreamKind) {
        EXPECT_NE(FindWindowA(nullptr, "ActiveMovie Window"), nullptr) << "Render did not reach the video renderer";
    }
}

INSTANTIATE_TEST_SUITE_P(Decoders, RealGraphs,
                         ::testing::Values(Choice{VideoStreamKind, 0}, Choice{VideoStreamKind, 1},
                                           Choice{VideoStreamKind, 2}, Choice{AudioStreamKind, 0},
                                           Choice{AudioStreamKind, 1}, Choice{AudioStreamKind, 2}),
                         [](const ::testing::TestParamInfo<Choice>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ: Video0 to Audio2.
                             return std::string(info.param.kind == VideoStreamKind ? "Video" : "Audio") +
                                    std::to_string(info.param.choice);
                         });

TEST_F(RealGraphs, InformationGraphBuildsWithTheSectionsFilter)
{
    // GetParam must not be called here, since TEST_F gives the fixture no parameter.
    ASSERT_EQ(BuildStreamGraph(0, InformationStreamKind), S_OK);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_NE(StreamSlotTable[LastAllocatedSlot]->filters[2], nullptr);
}

}  // namespace

namespace {

// FindWindowA gives just the first match, so each window found is renamed to let the next search
// reach another, and the old title is put back afterwards. The title must not be "counted", or the
// search would not end.
int CountWindowsTitled(const char* title)
{
    int count = 0;
    std::vector<HWND> renamed;
    for (HWND window = FindWindowA(nullptr, title); window != nullptr; window = FindWindowA(nullptr, title)) {
        ++count;
        SetWindowTextA(window, "counted");
        renamed.push_back(window);
    }
    for (HWND window : renamed)
        SetWindowTextA(window, title);
    return count;
}

// Streams play side by side: every video graph has its own renderer window.
TEST_F(RealGraphs, SeveralVideoGraphsLiveTogether)
{
    for (SHORT choice = 0; choice < 3; ++choice) {
        VideoDecoderChoice = choice;
        ASSERT_EQ(BuildStreamGraph(0x100 + choice, VideoStreamKind), S_OK) << choice;
        EXPECT_EQ(StreamSlotTable[LastAllocatedSlot]->Run(), S_OK);
    }
    EXPECT_TRUE(RecordedMessages().empty());
    // One window for each graph still held in its slot; one left by an earlier test would raise
    // the count.
    EXPECT_EQ(CountWindowsTitled("ActiveMovie Window"), 3);
}

}  // namespace
