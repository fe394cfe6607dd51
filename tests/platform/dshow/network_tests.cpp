// The media layer with the carried filters on the network: the sender plays
// the demo multiplex to a group of the test's own on loopback (inside the
// private network namespace of the test environment); receiver, demultiplexer,
// each decoder and the renderers put the programmes' pictures into the
// "ActiveMovie Window" and their tones on the sound server.
#include "demux_chain.h"
#include "media_test_support.h"
#include "network_test_support.h"

#include "platform/dshow/media_classes.h"
#include "platform/dshow/stream_health.h"
#include "platform/win32/winmm.h"
#include "platform/win32/window_internal.h"
#include "tools/demo/demo_programs.h"

#include <arpa/inet.h>

namespace {

// The receiver joined to the group, then the demultiplexer and a decoder.
struct NetworkGraph : DemuxChain {
    bool Build(const Group& group, int decoder, int pinKind, ULONG pid)
    {
        RegisterModule(QUOVANEL_RECEIVER_PATH);
        IBaseFilter* receiver = Create(CLSID_MulticastReceiver);
        IReceiverAddressConfig* address = nullptr;
        if (receiver == nullptr ||
            FAILED(receiver->QueryInterface(IID_IReceiverAddressConfig, reinterpret_cast<void**>(&address))))
            return false;
        address->SetGroupAddress(inet_addr(group.address.c_str()), htons(static_cast<USHORT>(group.port)));
        address->SetAdapterAddress(inet_addr("127.0.0.1"));
        address->Release();
        return DemuxChain::Build(receiver, decoder, pinKind, pid);
    }
};

class NetworkVideo : public ::testing::TestWithParam<int> { };

TEST_P(NetworkVideo, ProgrammePictureReachesTheWindow)
{
    REQUIRE_PRIVATE_NETWORK();
    const int decoder = GetParam();
    const int kinds[3] = {0, 1, 3};
    const demo::DemoProgram& programme = demo::kPrograms[decoder];  // one colour per decoder
    Group group = TestGroup(static_cast<unsigned>(decoder));
    Sender sender(group);
    NetworkGraph chain;
    ASSERT_TRUE(chain.Build(group, decoder, kinds[decoder], programme.videoPid));
    HWND window = chain.RenderVideo();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(chain.control->Run(), S_OK);
    unsigned seen = 0;
    EXPECT_TRUE(PumpUntil(
        [&] {
            seen = DrawnPixel(window, 0.5, 0.6);  // below the moving mark at the top
            return ColourNear(seen, programme.colour, 24);
        },
        20000))
        << programme.colourName << ": seen 0x" << std::hex << seen;
}

INSTANTIATE_TEST_SUITE_P(Decoders, NetworkVideo, ::testing::Values(0, 1, 2));

// A stream started on a group that is joined already begins from the shared
// socket's cache of its latest group of pictures and goes on live: its
// demultiplexer counts no continuity error where the two meet.
TEST(NetworkCache, AStreamStartedFromTheCacheGoesOnWithoutAContinuityError)
{
    REQUIRE_PRIVATE_NETWORK();
    Group group = TestGroup(7);
    Sender sender(group);
    NetworkGraph first;
    ASSERT_TRUE(first.Build(group, 0, 0, demo::kPrograms[0].videoPid));
    ASSERT_NE(first.RenderVideo(), nullptr);
    ASSERT_EQ(first.control->Run(), S_OK);
    PumpFor(1500);  // the cache holds a whole group of pictures of every video PID
    const USHORT pid = demo::kPrograms[1].videoPid;
    NetworkGraph second;
    ASSERT_TRUE(second.Build(group, 0, 0, pid));
    ASSERT_NE(second.RenderVideo(), nullptr);
    ASSERT_EQ(second.control->Run(), S_OK);
    PumpFor(2500);  // inside the sender's first pass over the file, which breaks continuity once
    IGstStreamHealth* health = nullptr;
    ASSERT_EQ(second.demux->QueryInterface(IID_IGstStreamHealth, reinterpret_cast<void**>(&health)), S_OK);
    ts::PidHealth counts;
    EXPECT_EQ(health->GetPidHealth(pid, &counts), S_OK);
    health->Release();
    EXPECT_GT(counts.packets, 100u);
    EXPECT_EQ(counts.continuityErrors, 0u);
    EXPECT_EQ(counts.duplicates, 0u);
}

class NetworkAudio : public ::testing::TestWithParam<int> { };

TEST_P(NetworkAudio, ProgrammeToneReachesTheSoundServer)
{
    REQUIRE_PRIVATE_NETWORK();
    const int choice = GetParam();
    const int kinds[3] = {2, 4, 4};
    const demo::DemoAudio& audio = demo::kPrograms[choice].audio[0];
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Ok()) << "no sound server";
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFFu), MMSYSERR_NOERROR);
    Group group = TestGroup(static_cast<unsigned>(4 + choice));
    Sender sender(group);
    NetworkGraph chain;
    ASSERT_TRUE(chain.Build(group, 3 + choice, kinds[choice], audio.pid));
    ASSERT_TRUE(chain.RenderAudio());
    ASSERT_EQ(chain.control->Run(), S_OK);
    double level = 0.0, frequency = 0.0;
    EXPECT_TRUE(HearTone(recorder, audio.frequencyHz, 15000, &level, &frequency))
        << audio.language << ": level " << level << ", frequency " << frequency;
}

INSTANTIATE_TEST_SUITE_P(Decoders, NetworkAudio, ::testing::Values(0, 1, 2));

}  // namespace
