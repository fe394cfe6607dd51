// How the video renderer's pictures reach the screen, read back from an X
// server of these tests' own. Where the server shares memory with the
// program, the renderer's streaming thread puts every picture (and the
// overlay over it) on the window itself: pictures arrive while the
// user-interface thread runs no main loop. With QUOVANEL_X_WITHOUT_SHM set the
// server is started without MIT-SHM, and the user-interface thread paints.
#include "media_test_support.h"

#include "platform/dshow/alarm_frame.h"
#include "platform/dshow/base/picture_counters.h"
#include "platform/dshow/stream_looks.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/user.h"
#include "tests/support/private_x_server.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

bool ServerSharesMemory()
{
    return std::getenv("QUOVANEL_X_WITHOUT_SHM") == nullptr;
}

// The X server of the whole run, with or without shared memory.
const auto* const Display_ = ::testing::AddGlobalTestEnvironment(new PrivateDisplayEnvironment(
    500, 540, ServerSharesMemory() ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"}));

// Polls the X server's pixels without running the main loop.
bool ScreenShowsWithoutMainLoop(HWND window, double fx, double fy, unsigned colour, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (ColourNear(ScreenPixel(window, fx, fy), colour, 24))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Runs the main loop until the X server shows the pattern's colours at the
// two points across the window's middle.
::testing::AssertionResult ScreenShowsPattern(HWND window, double leftFx, double rightFx, int timeoutMs)
{
    unsigned left = 0, right = 0;
    if (PumpUntil(
            [&] {
                left = ScreenPixel(window, leftFx, 0.5);
                right = ScreenPixel(window, rightFx, 0.5);
                return ColourNear(left, LeftColour, 24) && ColourNear(right, RightColour, 24);
            },
            timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "left 0x" << left << ", right 0x" << right;
}

class RendererOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(OtherVideoStreamFile().empty()) << "ffmpeg could not make the fixture";
        ASSERT_NO_FATAL_FAILURE(chain.Build(0));
        // The decoder hands on a stream's last picture only when more follows.
        ASSERT_TRUE(chain.source->Push(ReadWholeFile(VideoStreamFile())));
        ASSERT_TRUE(chain.source->Push(ReadWholeFile(VideoStreamFile())));
        ASSERT_TRUE(ScreenShowsPattern(chain.window, 0.25, 0.75, 15000));
    }

    void PushOtherPicture()
    {
        ASSERT_TRUE(chain.source->Push(ReadWholeFile(OtherVideoStreamFile())));
        ASSERT_TRUE(chain.source->Push(ReadWholeFile(OtherVideoStreamFile())));
    }

    RenderedVideoChain chain;
};

TEST_F(RendererOnScreen, PicturesReachTheScreenFromTheStreamingThreadWhereTheServerSharesMemory)
{
    ASSERT_NO_FATAL_FAILURE(PushOtherPicture());
    const bool withoutMainLoop = ScreenShowsWithoutMainLoop(chain.window, 0.5, 0.5, OtherColour, 4000);
    if (ServerSharesMemory()) {
        EXPECT_TRUE(withoutMainLoop) << std::hex << "0x" << ScreenPixel(chain.window, 0.5, 0.5);
    } else {
        EXPECT_FALSE(withoutMainLoop) << "without shared memory only the user-interface thread paints";
        EXPECT_TRUE(PumpUntil([&] { return ColourNear(ScreenPixel(chain.window, 0.5, 0.5), OtherColour, 24); }, 5000));
    }
    // Shown is what reached the screen: the pictures of both streams at least.
    IGstPictureCounters* counters = nullptr;
    ASSERT_EQ(chain.renderer->QueryInterface(IID_IGstPictureCounters, reinterpret_cast<void**>(&counters)), S_OK);
    PictureCounts counts;
    counters->GetPictureCounts(&counts);
    EXPECT_GE(counts.shown, 2u);
    EXPECT_LE(counts.shown + counts.dropped, counts.decoded);
    counters->Release();
}

// The overlay's dark box lies over every picture put on the screen, and the
// picture shows around it.
TEST_F(RendererOnScreen, TheOverlayGoesOverEachPicturePutOnTheScreen)
{
    if (!ServerSharesMemory())
        GTEST_SKIP() << "only pictures put by the streaming thread carry the box themselves";
    SendMessageA(chain.window, WM_KEYDOWN, 'I', 0);
    PumpFor(100);
    ASSERT_NO_FATAL_FAILURE(PushOtherPicture());
    ASSERT_TRUE(ScreenShowsWithoutMainLoop(chain.window, 0.5, 0.5, OtherColour, 4000));
    // 0x20C040 under black at 65 %.
    EXPECT_TRUE(ScreenShowsWithoutMainLoop(chain.window, 0.014, 0.07, 0x0B4316, 2000))
        << std::hex << "0x" << ScreenPixel(chain.window, 0.014, 0.07);
    SendMessageA(chain.window, WM_KEYDOWN, 'I', 0);
    PumpFor(100);
    EXPECT_TRUE(PumpUntil([&] { return ColourNear(ScreenPixel(chain.window, 0.014, 0.07), OtherColour, 24); }, 5000))
        << std::hex << "0x" << ScreenPixel(chain.window, 0.014, 0.07);
}

// Each converted picture is judged: the fixture's still pattern, in colour,
// is the same picture over and over and not black.
TEST_F(RendererOnScreen, EachPictureIsJudgedForTheFrozenAndBlackAlarms)
{
    ComPtr<IGstPictureLooks> renderer;
    ASSERT_EQ(chain.renderer->QueryInterface(IID_IGstPictureLooks, renderer.put_void()), S_OK);
    PictureLooks looks{};
    EXPECT_TRUE(PumpUntil(
        [&] { return SUCCEEDED(renderer->GetPictureLooks(&looks)) && looks.judged >= 3 && looks.unchangedSeconds > 0; },
        5000))
        << looks.judged << " pictures, unchanged for " << looks.unchangedSeconds << " s";
    EXPECT_EQ(looks.blackSeconds, 0);
}

// An alarm's border reaches the screen with no picture coming (a stream that
// stopped), and goes with the next picture once it has been taken away.
TEST_F(RendererOnScreen, TheAlarmFrameShowsWithNoPictureComing)
{
    const auto send = [&](BOOL raised) {
        ALARM_FRAME frame{raised, 0x000000E0, "no-data: no datagram for 1.0 s"};
        COPYDATASTRUCT data{AlarmFrameCopyData, sizeof frame, &frame};
        return SendMessageA(chain.window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    const auto edge = [&] { return ScreenPixel(chain.window, 0.002, 0.5); };
    ASSERT_TRUE(ColourNear(edge(), LeftColour, 24)) << std::hex << "0x" << edge();
    EXPECT_EQ(send(TRUE), TRUE);
    EXPECT_TRUE(PumpUntil([&] { return ColourNear(edge(), 0xE00000, 24); }, 3000)) << std::hex << "0x" << edge();
    EXPECT_TRUE(ColourNear(ScreenPixel(chain.window, 0.25, 0.5), LeftColour, 24)) << "the picture inside";
    send(FALSE);
    ASSERT_NO_FATAL_FAILURE(PushOtherPicture());
    EXPECT_TRUE(PumpUntil([&] { return ColourNear(edge(), OtherColour, 24); }, 5000)) << std::hex << "0x" << edge();
}

}  // namespace

namespace {

// With no picture coming, a window that has changed size shows the last
// picture again over the whole of it, until the next one comes at its size.
TEST_F(RendererOnScreen, TheLastPictureFillsTheWindowsNewSize)
{
    ASSERT_TRUE(SetWindowPos(chain.window, nullptr, 0, 0, 1000, 576, SWP_NOZORDER));
    EXPECT_TRUE(ScreenShowsPattern(chain.window, 0.25, 0.9, 5000));
}

}  // namespace
