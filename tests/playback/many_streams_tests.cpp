// Thirty-six streams of the demo multiplex play at once through the program's
// own graph assembly, and a thirty-seventh start is refused with its message.
#include "tests/platform/dshow/media_test_support.h"
#include "tests/platform/dshow/network_test_support.h"

#include "graph/decoders.h"
#include "graph/stream_graph.h"
#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"
#include "settings/settings.h"
#include "tools/demo/demo_programs.h"

#include <string>
#include <vector>

namespace {

// Builds and runs thirty video graphs and six sound graphs on one multicast group, then checks
// that one more build fails with a single message box. The receiver address, port and decoder
// choices are globals, set before the first build. Afterwards it waits until the video windows
// show their programmes' colours, and releases the slots.
TEST(ManyStreams, ThirtySixPlayAndTheThirtySeventhIsRefused)
{
    REQUIRE_PRIVATE_NETWORK();
    UseDecoderModule();
    RegisterModule(QUOVANEL_RECEIVER_PATH);
    RegisterModule(QUOVANEL_DEMUX_PATH);
    SinkRecorder sink;  // the DirectSound renderers play to a null sink of this test
    // In place before the first build, so a message during the thirty-six good starts is caught
    // too.
    MessageBoxRecorder boxes;

    const Group group = TestGroup(0);
    Sender sender(group);
    MulticastAddress = inet_addr(group.address.c_str());
    AdapterAddress = inet_addr("127.0.0.1");
    Port = group.port;
    VideoDecoderChoice = 0;
    AudioDecoderChoice = 0;

    std::vector<const demo::DemoProgram*> television;
    std::vector<const demo::DemoAudio*> sounds;
    // By reference, since the lists keep pointers into the demo table.
    for (const demo::DemoProgram& program : demo::kPrograms) {
        if (program.videoPid != 0)
            television.push_back(&program);
        for (int a = 0; a < program.audioCount; ++a)
            sounds.push_back(&program.audio[a]);
    }
    // The sounds are not reused: i from 30 to 35 takes sounds 0 to 5, while the videos wrap round
    // the programmes.
    ASSERT_GE(sounds.size(), 6u);

    constexpr int VideoStreams = 30;
    for (int i = 0; i < 36; ++i) {
        const bool video = i < VideoStreams;
        const demo::DemoProgram& programme = *television[i % television.size()];
        // For a video, sounds[0] only gives the reference something to bind to.
        const demo::DemoAudio& sound = *sounds[video ? 0 : i - VideoStreams];
        const WORD pid = video ? programme.videoPid : sound.pid;
        const BYTE coding = demo::CodingStreamTypeOf(video ? programme.videoCoding : sound.coding);
        ASSERT_EQ(BuildStreamGraph(pid, video ? 0 : 1, coding), S_OK) << "stream " << i;
        // Reads the slot of the graph just built, before another build can change it.
        StreamSlotTable[LastAllocatedSlot]->Run();
    }
    EXPECT_TRUE(boxes.boxes().empty());

    EXPECT_EQ(BuildStreamGraph(television[0]->videoPid, 0), E_FAIL);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "In version 0.98 more than 37 streams  is impossible");
    EXPECT_EQ(boxes.boxes()[0].caption, "Attention!");

    // Every video window shows its programme's picture.
    const std::vector<HWND> windows = FindWindows(nullptr, "ActiveMovie Window");
    // Sounds open no such window, so thirty are expected, not thirty-six.
    ASSERT_EQ(windows.size(), static_cast<size_t>(VideoStreams));
    int showing = 0;
    PumpUntil(
        [&] {
            // The condition runs repeatedly; without the reset, counts from earlier passes would
            // add up.
            showing = 0;
            // Pairs window w with the programme of video start w, so it relies on FindWindows
            // listing the windows in the order they were started.
            for (size_t w = 0; w < windows.size(); ++w)
                showing += ColourNear(DrawnPixel(windows[w], 0.5, 0.6), television[w % television.size()]->colour, 30);
            return showing == VideoStreams;
        },
        40000);
    // After a timeout this reports how many windows had their picture.
    EXPECT_EQ(showing, VideoStreams);

    ReleaseAllSlots();
    EXPECT_TRUE(FindWindows(nullptr, "ActiveMovie Window").empty());
}

}  // namespace
