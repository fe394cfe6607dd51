#include "graph/decoders.h"
#include "playback/stream_toggling.h"
#include "playback/video_windows.h"
#include "playback/volume.h"
#include "platform/dshow/volume_display.h"
#include "state/shell.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<UINT> RendererMessages;
std::vector<VOLUME_DISPLAY> VolumeDisplays;  // what the renderer window was told to show

LRESULT CALLBACK TestRendererProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    RendererMessages.push_back(message);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (message == WM_COPYDATA && data->dwData == VolumeDisplayCopyData && data->cbData == sizeof(VOLUME_DISPLAY))
        VolumeDisplays.push_back(*static_cast<const VOLUME_DISPLAY*>(data->lpData));
    return DefWindowProcA(window, message, wParam, lParam);
}

// Like the video renderer's, with a caption and a sizing frame.
HWND CreateRendererWindow(DWORD style = WS_POPUP)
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
    return CreateWindowExA(0, "TestRenderer", "ActiveMovie Window", style, 0, 0, 100, 80, nullptr, nullptr, nullptr,
                           nullptr);
}

class VideoWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        VideoWindowTable = {};
        VideoQuadrants = {};
        ComputeVideoCellsFor(1024, 768, 19, DefaultVideoGridSide, &VideoQuadrants);
        VideoDecoderChoice = 2;
        RendererMessages.clear();
        VolumeDisplays.clear();
    }
    void TearDown() override
    {
        for (HWND w : created)
            DestroyWindow(w);
    }
    // A renderer window placed for the slot, as a started video stream gets it.
    HWND Place(SHORT slot, SHORT preferredCell = AnyFreeCell, DWORD style = WS_POPUP)
    {
        HWND w = CreateRendererWindow(style);
        created.push_back(w);
        PlaceVideoWindow(slot, static_cast<SHORT>(slot * 10), ("Program " + std::to_string(slot)).c_str(),
                         preferredCell);
        return w;
    }
    static RECT WindowRect(HWND w)
    {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    }
    // The window reaches the rectangle (x, y, width, height).
    static bool Reaches(HWND w, LONG x, LONG y, LONG width, LONG height)
    {
        return PumpMessagesUntil(
            [&] {
                const RECT r = WindowRect(w);
                return r.left == x && r.top == y && r.right - r.left == width && r.bottom - r.top == height;
            },
            2000);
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
    // 4 is no cell but marks a window without one of its own. It lies over cell 3, and freeing it
    // leaves the cells alone.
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
    // Slot 3 takes cell 0, given back by slot 1, rather than the untouched cell 2.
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
    // If the old 2 stayed, freeing slot 7 would give away a cell that another window holds.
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
        // Read before the move, as handling the move changes the counter. A value below 4 means a
        // pin is left: choice 0 starts at 3, so the placement's own move already brings it to 4.
        const bool pinned = VideoMovePinCounter < 4;
        // Each target differs from the last and from the placement, so every call is a real move
        // and sends WM_MOVE.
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
    // The window's state may change only after messages have run, so the wait goes on for up to
    // two seconds.
    PumpMessagesUntil([&] { return IsZoomed(w) != 0; }, 2000);
    EXPECT_TRUE(IsZoomed(w));
    SendMessageA(w, WM_LBUTTONDBLCLK, 0, 0);
    PumpMessagesUntil([&] { return IsZoomed(w) == 0; }, 2000);
    EXPECT_FALSE(IsZoomed(w));
}

TEST_F(VideoWindows, APreferredFreeCellIsTakenElseTheFirstFree)
{
    Place(1);
    Place(2, 3);
    EXPECT_EQ(VideoWindowTable.cell[2], 3);
    EXPECT_EQ(VideoQuadrants.placementRect.left, 642);
    EXPECT_EQ(VideoQuadrants.placementRect.top, 338);
    Place(3, 0);  // held: the first free
    EXPECT_EQ(VideoWindowTable.cell[3], 1);
    Place(4, 4);  // no such cell: the first free
    EXPECT_EQ(VideoWindowTable.cell[4], 2);
}

// Five windows in the four cells, the fifth over cell 3; nine cells take all
// five in the order of their cells; one cell keeps the first.
TEST_F(VideoWindows, AnotherGridLaysThePlayingWindowsOutInTheOrderOfTheirCells)
{
    for (SHORT slot = 1; slot <= 5; ++slot)
        Place(slot);
    FreeVideoCell(1);
    VideoWindowTable.window[1] = nullptr;  // stopped
    Place(6);                              // takes cell 0
    ClientRect = RECT{0, 0, 1024, 768};

    ChooseVideoGrid(3);
    EXPECT_EQ(VideoQuadrants.gridSide, 3);
    EXPECT_EQ(VideoCellCount(), 9);
    EXPECT_EQ(VideoMovePinCounter, 4);  // nothing puts the windows back
    const int order[] = {6, 2, 3, 4, 5};
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(order[n]);
        EXPECT_EQ(VideoWindowTable.cell[order[n]], n);
        EXPECT_EQ(VideoQuadrants.cellOccupied[n], 1);
        const LONG x = 260 + (n % 3) * (VideoQuadrants.cellWidth + 10);
        const LONG y = 30 + (n / 3) * (VideoQuadrants.cellHeight + 10);
        EXPECT_TRUE(
            Reaches(VideoWindowTable.window[order[n]], x, y, VideoQuadrants.cellWidth, VideoQuadrants.cellHeight));
    }
    EXPECT_EQ(VideoQuadrants.cellOccupied[5], 0);

    ChooseVideoGrid(1);
    EXPECT_EQ(VideoWindowTable.cell[6], 0);
    for (int slot : {2, 3, 4, 5}) {
        EXPECT_EQ(VideoWindowTable.cell[slot], 1) << slot;  // no cell: over the one cell
        EXPECT_TRUE(
            Reaches(VideoWindowTable.window[slot], 260, 30, VideoQuadrants.cellWidth, VideoQuadrants.cellHeight));
    }
    FreeVideoCell(3);
    EXPECT_EQ(VideoQuadrants.cellOccupied[0], 1);
    ChooseVideoGrid(DefaultVideoGridSide);
}

// "f" shows the window over the whole screen without its frame styles; "f"
// again puts it back in its cell with them.
TEST_F(VideoWindows, FShowsTheWindowFullScreenAndBackInItsCell)
{
    Place(1);
    HWND w = Place(2, AnyFreeCell, WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(Reaches(w, 642, 30, 372, 298));
    SendMessageA(w, WM_KEYDOWN, 'F', 0);
    EXPECT_TRUE(IsVideoFullScreen(2));
    EXPECT_TRUE(Reaches(w, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
    EXPECT_EQ(VideoWindowTable.cell[2], 1);  // it keeps its cell
    SendMessageA(w, WM_KEYDOWN, 'F', 0);
    EXPECT_FALSE(IsVideoFullScreen(2));
    EXPECT_TRUE(Reaches(w, 642, 30, 372, 298));
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), WS_CAPTION | WS_THICKFRAME);
    // The renderer sees the keys too.
    EXPECT_EQ(std::count(RendererMessages.begin(), RendererMessages.end(), static_cast<UINT>(WM_KEYDOWN)), 2);
}

std::vector<MSG> MainWindowMessages;

LRESULT CALLBACK RecordingMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        MainWindowMessages.push_back(MSG{window, message, wParam, lParam, 0, {}});
    return DefWindowProcA(window, message, wParam, lParam);
}

// Page Up and Page Down are posted to the main window as commands naming the
// window: switching stops the window's own stream, which takes the window.
TEST_F(VideoWindows, PageUpAndPageDownAskTheMainWindowForAnotherProgramme)
{
    MainWindow = CreateStandInWindow("RecordingMain", RecordingMainProc);
    created.push_back(MainWindow);
    MainWindowMessages.clear();
    HWND w = Place(1);
    SendMessageA(w, WM_KEYDOWN, VK_NEXT, 0);
    SendMessageA(w, WM_KEYDOWN, VK_PRIOR, 0);
    SendMessageA(w, WM_KEYDOWN, 'X', 0);
    EXPECT_TRUE(MainWindowMessages.empty());  // posted, not sent
    PumpMessagesUntil([] { return MainWindowMessages.size() >= 2; }, 2000);
    PumpMessages(50);
    ASSERT_EQ(MainWindowMessages.size(), 2u);
    EXPECT_EQ(LOWORD(MainWindowMessages[0].wParam), NextProgrammeCommand);
    EXPECT_EQ(LOWORD(MainWindowMessages[1].wParam), PreviousProgrammeCommand);
    for (const MSG& m : MainWindowMessages)
        EXPECT_EQ(reinterpret_cast<HWND>(m.lParam), w);
    // The renderer sees the keys too.
    EXPECT_EQ(std::count(RendererMessages.begin(), RendererMessages.end(), static_cast<UINT>(WM_KEYDOWN)), 3);
    MainWindow = nullptr;
}

DWORD DeviceVolume()
{
    DWORD volume = 0;
    waveOutGetVolume(nullptr, &volume);
    return volume;
}

// "M" mutes and unmutes, a wheel turn steps (and unmutes); each shows the
// volume in the window that had the key or the wheel.
TEST_F(VideoWindows, TheKeyMMutesAndTheWheelStepsEachShowingTheVolume)
{
    HWND w = Place(1);
    VolumeCapable = 1;
    VolumeMuted = 0;
    VolumeLeft = VolumeRight = 32000;
    VolumeSetting = 32000u * 65536 + 32000;
    waveOutSetVolume(nullptr, VolumeSetting);

    SendMessageA(w, WM_KEYDOWN, 'M', 0);
    EXPECT_EQ(DeviceVolume(), 0u);
    ASSERT_EQ(VolumeDisplays.size(), 1u);
    EXPECT_TRUE(VolumeDisplays.back().muted);
    EXPECT_EQ(VolumeDisplays.back().volume, VolumeSetting) << "the level it comes back to";

    SendMessageA(w, WM_KEYDOWN, 'M', 0);
    EXPECT_EQ(DeviceVolume(), VolumeSetting);
    ASSERT_EQ(VolumeDisplays.size(), 2u);
    EXPECT_FALSE(VolumeDisplays.back().muted);

    SendMessageA(w, WM_KEYDOWN, 'M', 0);
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(VolumeMuted, 0) << "a wheel turn ends muting";
    EXPECT_EQ(DeviceVolume(), 33200u * 65536 + 33200);
    ASSERT_EQ(VolumeDisplays.size(), 4u);
    EXPECT_FALSE(VolumeDisplays.back().muted);
    EXPECT_EQ(VolumeDisplays.back().volume, 33200u * 65536 + 33200);

    SendMessageA(w, WM_KEYDOWN, 'X', 0);
    EXPECT_EQ(VolumeDisplays.size(), 4u) << "other keys are not the volume's";
    EXPECT_EQ(DeviceVolume(), 33200u * 65536 + 33200);
}

TEST_F(VideoWindows, WithoutVolumeControlTheKeyMDoesNothing)
{
    HWND w = Place(1);
    VolumeCapable = 0;
    VolumeMuted = 0;
    waveOutSetVolume(nullptr, 0x12341234u);
    SendMessageA(w, WM_KEYDOWN, 'M', 0);
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(DeviceVolume(), 0x12341234u);
    EXPECT_EQ(VolumeMuted, 0);
    EXPECT_TRUE(VolumeDisplays.empty());
}

}  // namespace
