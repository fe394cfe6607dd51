// Thirty-six streams of the demo multiplex play at once through the program's
// own graph assembly, and a thirty-seventh start is refused with its message.
#include "../media/media_test_support.h"

#include "graph/decoders.h"
#include "graph/stream_graph.h"
#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"
#include "settings/settings.h"
#include "tools/demo/demo_programs.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool InPrivateNetwork()
{
    const char* flag = std::getenv("QUOVANEL_IN_NETNS");
    return flag != nullptr && std::string(flag) == "1";
}

void RegisterModule(const char* path)
{
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<DllRegisterServerFunction>(dlsym(module, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
}

// quovanel-send playing the demo multiplex while the object lives.
class Sender {
public:
    Sender(const std::string& group, unsigned port)
    {
        const std::string portText = std::to_string(port);
        pid_ = fork();
        if (pid_ == 0) {
            execl(QUOVANEL_SEND_PATH, "quovanel-send", QUOVANEL_DEMO_TS, group.c_str(), portText.c_str(), "127.0.0.1",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Sender()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

TEST(ManyStreams, ThirtySixPlayAndTheThirtySeventhIsRefused)
{
    if (!InPrivateNetwork())
        GTEST_SKIP() << "multicast tests run only under scripts/test-env.sh";
    UseDecoderModule();
    RegisterModule(QUOVANEL_RECEIVER_PATH);
    RegisterModule(QUOVANEL_DEMUX_PATH);
    SinkRecorder sink;  // the DirectSound renderers play to a null sink of this test
    MessageBoxRecorder boxes;

    const std::string group = "239.77." + std::to_string((getpid() >> 8) & 0xFF) + "." + std::to_string(getpid() & 0xFF);
    const unsigned port = 40000 + getpid() % 5000;
    Sender sender(group, port);
    MulticastAddress = inet_addr(group.c_str());
    AdapterAddress = inet_addr("127.0.0.1");
    Port = port;
    VideoDecoderChoice = 0;
    AudioDecoderChoice = 0;

    std::vector<const demo::DemoProgram*> television;
    std::vector<WORD> audioPids;
    for (const demo::DemoProgram& program : demo::kPrograms) {
        if (program.videoPid != 0)
            television.push_back(&program);
        for (int a = 0; a < program.audioCount; ++a)
            audioPids.push_back(program.audio[a].pid);
    }
    ASSERT_GE(audioPids.size(), 6u);

    constexpr int VideoStreams = 30;
    for (int i = 0; i < 36; ++i) {
        const bool video = i < VideoStreams;
        const WORD pid = video ? television[i % television.size()]->videoPid : audioPids[i - VideoStreams];
        ASSERT_EQ(BuildStreamGraph(pid, video ? 0 : 1), S_OK) << "stream " << i;
        StreamSlotTable[LastAllocatedSlot]->Run();
    }
    EXPECT_TRUE(boxes.boxes().empty());

    EXPECT_EQ(BuildStreamGraph(television[0]->videoPid, 0), E_FAIL);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "In version 0.98 more than 37 streams  is impossible");
    EXPECT_EQ(boxes.boxes()[0].caption, "Attention!");

    // Every video window shows its programme's picture.
    const std::vector<HWND> windows = FindWindows(nullptr, "ActiveMovie Window");
    ASSERT_EQ(windows.size(), static_cast<size_t>(VideoStreams));
    int showing = 0;
    PumpUntil(
        [&] {
            showing = 0;
            for (size_t w = 0; w < windows.size(); ++w)
                showing += ColourNear(DrawnPixel(windows[w], 0.5, 0.6), television[w % television.size()]->colour, 30);
            return showing == VideoStreams;
        },
        40000);
    EXPECT_EQ(showing, VideoStreams);

    ReleaseAllSlots();
    EXPECT_TRUE(FindWindows(nullptr, "ActiveMovie Window").empty());
}

}  // namespace
