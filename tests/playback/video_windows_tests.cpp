#include "graph/decoders.h"
#include "playback/video_windows.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<UINT> RendererMessages;

LRESULT CALLBACK TestRendererProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    RendererMessages.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateRendererWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = TestRendererProc;
        wc.lpszClassName = "TestRenderer";
        RegisterClassExA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "TestRenderer", "ActiveMovie Window", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr, nullptr,
                           nullptr);
}

class VideoWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        VideoWindowTable = {};
        VideoQuadrants = {};
        ComputeVideoCellsFor(1024, 19, &VideoQuadrants);
        VideoDecoderChoice = 2;
        RendererMessages.clear();
    }
    void TearDown() override
    {
        for (HWND w : created)
            DestroyWindow(w);
    }
    // A renderer window placed for the slot, as a started video stream gets it.
    HWND Place(SHORT slot)
    {
        HWND w = CreateRendererWindow();
        created.push_back(w);
        PlaceVideoWindow(slot, static_cast<SHORT>(slot * 10), ("Program " + std::to_string(slot)).c_str());
        return w;
    }
    std::vector<HWND> created;
};

TEST_F(VideoWindows, FirstFourTakeCellsInOrderAndAFifthGoesOverTheLast)
{
    for (SHORT slot = 1; slot <= 4; ++slot) {
        HWND w = Place(slot);
        EXPECT_EQ(VideoWindowTable.window[slot], w);
        EXPECT_EQ(VideoWindowTable.cell[slot], slot - 1);
        EXPECT_EQ(VideoWindowTable.treeItem[slot], slot * 10);
        char title[64] = {};
        GetWindowTextA(w, title, sizeof(title));
        EXPECT_EQ(std::string(title), "Program " + std::to_string(slot));
    }
    EXPECT_EQ(VideoQuadrants.placementRect.left, 642);
    EXPECT_EQ(VideoQuadrants.placementRect.top, 338);

    Place(5);
    EXPECT_EQ(VideoWindowTable.cell[5], 4);
    EXPECT_EQ(VideoQuadrants.placementRect.left, 642);
    EXPECT_EQ(VideoQuadrants.placementRect.top, 338);
    // Stopping the fifth frees no cell.
    FreeVideoCell(5);
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_EQ(VideoQuadrants.cellOccupied[cell], 1) << cell;
}

TEST_F(VideoWindows, LowestFreeCellIsReused)
{
    for (SHORT slot = 1; slot <= 2; ++slot)
        Place(slot);
    FreeVideoCell(1);
    FreeVideoCell(1);  // a second freeing changes nothing
    Place(3);
    EXPECT_EQ(VideoWindowTable.cell[3], 0);
    EXPECT_EQ(VideoQuadrants.placementRect.left, 260);
    EXPECT_EQ(VideoQuadrants.placementRect.top, 30);
    EXPECT_EQ(VideoQuadrants.cellOccupied[1], 1);
}

TEST_F(VideoWindows, NoRendererWindowHoldsNoCell)
{
    VideoWindowTable.cell[7] = 2;  // left over from an earlier stream of the slot
    VideoQuadrants.cellOccupied[2] = 1;
    PlaceVideoWindow(7, 3, "Radio");
    EXPECT_EQ(VideoWindowTable.window[7], nullptr);
    EXPECT_EQ(VideoWindowTable.cell[7], 4);
    FreeVideoCell(7);
    EXPECT_EQ(VideoQuadrants.cellOccupied[2], 1);
    EXPECT_EQ(VideoQuadrants.cellOccupied[0], 0);
}

class MovePins : public VideoWindows, public ::testing::WithParamInterface<SHORT> { };

// Moves of a freshly placed window are undone while pins remain; every move
// that reaches the subclass procedure uses one, the placement's own included.
TEST_P(MovePins, EarlyMovesAreUndoneLaterOnesStay)
{
    VideoDecoderChoice = GetParam();
    HWND w = Place(1);
    ASSERT_EQ(GetWindowLongA(w, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(VideoWindowProc));
    PumpMessages(50);
    const SHORT afterPlacement = VideoMovePinCounter;
    int undoneCount = 0;
    for (int move = 0; move < 6; ++move) {
        const bool pinned = VideoMovePinCounter < 4;
        SetWindowPos(w, nullptr, 700 + move, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        PumpMessages(30);
        RECT r{};
        GetWindowRect(w, &r);
        const bool undone = r.left == VideoQuadrants.placementRect.left && r.top == VideoQuadrants.placementRect.top;
        EXPECT_EQ(undone, pinned) << "move " << move;
        undoneCount += undone;
    }
    // A window put back moves again, which uses a pin too; with Elecard the
    // placement's own move used the only pin.
    EXPECT_EQ(undoneCount > 0, afterPlacement < 4);
    EXPECT_GE(VideoMovePinCounter, 4);
    int movesSeen = 0;
    for (UINT m : RendererMessages)
        movesSeen += (m == WM_MOVE);
    EXPECT_GE(movesSeen, 6);  // the renderer sees every move too
}

INSTANTIATE_TEST_SUITE_P(Decoders, MovePins, ::testing::Values(SHORT{0}, SHORT{1}, SHORT{2}));

TEST_F(VideoWindows, PinStartsFromTheDecoderChoice)
{
    const SHORT expected[] = {3, 2, 0};
    for (SHORT choice = 0; choice < 3; ++choice) {
        VideoDecoderChoice = choice;
        PlaceVideoWindow(9, 0, "x");  // no renderer window: only the counter is set
        EXPECT_EQ(VideoMovePinCounter, expected[choice]) << choice;
    }
}

TEST_F(VideoWindows, DoubleClickMaximisesAndRestores)
{
    HWND w = Place(1);
    ShowWindow(w, SW_SHOWNORMAL);
    PumpMessages(50);
    SendMessageA(w, WM_LBUTTONDBLCLK, 0, 0);
    PumpMessagesUntil([&] { return IsZoomed(w) != 0; }, 2000);
    EXPECT_TRUE(IsZoomed(w));
    SendMessageA(w, WM_LBUTTONDBLCLK, 0, 0);
    PumpMessagesUntil([&] { return IsZoomed(w) == 0; }, 2000);
    EXPECT_FALSE(IsZoomed(w));
}

}  // namespace
