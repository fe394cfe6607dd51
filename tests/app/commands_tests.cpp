// The main window's commands and input: the decoder check marks and choices,
// "Video Desctop " with minimising and restoring the video windows, the
// pop-up menu from the mouse and the keyboard, Escape only with the main
// window focused, the close request's beep, and the About box.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "app/main_window.h"
#include "graph/decoders.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/controls/controls.h"
#include "platform/win32/win32.h"
#include "platform/win32/window_internal.h"
#include "playback/video_windows.h"
#include "resources/resources.h"
#include "settings/network_dialog.h"

namespace {

// Set by the test procedure at WM_DESTROY and read by the tests in place of the real shutdown.
bool MainWindowDestroyed = false;
// Each beep as frequency and duration, in the order heard.
std::vector<std::pair<DWORD, DWORD>> Beeps;

void HearBeep(DWORD frequency, DWORD duration)
{
    Beeps.emplace_back(frequency, duration);
}

// The branches as MainWindowProc hands them over; the shutdown of the real
// procedure is not wanted here.
LRESULT CALLBACK CommandsTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        MainWindowDestroyed = true;
        return 0;
    }
    LRESULT result = 0;
    // `result` counts just when the input handler says it took the message; everything else gets
    // the default handling, as in a real window procedure.
    if (OnMainWindowInput(window, message, wParam, lParam, &result))
        return result;
    return DefWindowProcA(window, message, wParam, lParam);
}

bool Checked(UINT command)
{
    // For commands that are in the menu: the 0xFFFFFFFF given for an absent item has the
    // MF_CHECKED bit set as well.
    return GetMenuState(MainMenu, command, MF_BYCOMMAND) & MF_CHECKED;
}

// Runs the commands against a visible main window with the program's real menu and a small window
// procedure. The choices, the beeps and the destroyed flag are globals, so SetUp puts each back to
// its starting value; TearDown removes the hooks and windows that a test left.
class MainWindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallProgramResources();
        // A window class stays registered for the whole process, and a second registration under
        // the same name fails, so the first test's SetUp does it for all.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.style = CS_DBLCLKS | CS_OWNDC;
            windowClass.lpfnWndProc = CommandsTestProc;
            windowClass.lpszClassName = "QUL";
            windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            ASSERT_NE(RegisterClassExA(&windowClass), 0);
            registered = true;
        }
        MainMenu = LoadMenuA(AppInstance, MAKEINTRESOURCEA(132));
        ASSERT_NE(MainMenu, nullptr);
        // The position 20, 10 comes back in the pop-up menu test, which expects screen
        // coordinates.
        MainWindow = CreateWindowExA(0, "QUL", "Quovanel", WS_POPUP | WS_VISIBLE, 20, 10, 700, 500, nullptr, nullptr,
                                     AppInstance, nullptr);
        ASSERT_NE(MainWindow, nullptr);
        // Needed for each test: the previous TearDown destroys its window through the same
        // procedure and so leaves the flag true.
        MainWindowDestroyed = false;
        KeepVideoOnDesktop = 1;
        VideoDecoderChoice = 0;
        AudioDecoderChoice = 0;
        Beeps.clear();
        SetBeepObserver(HearBeep);
        PumpMessages(30);
    }
    void TearDown() override
    {
        SetBeepObserver(nullptr);
        SetPopupMenuChooserForTesting(nullptr);
        // The slots are emptied too, so that the next test does not find dead windows in the
        // process-wide table.
        for (HWND& window : VideoWindowTable.window) {
            if (window)
                DestroyWindow(window);
            window = nullptr;
        }
        DestroyWindow(MainWindow);
        DestroyMenu(MainMenu);
        MainWindow = nullptr;
        MainMenu = nullptr;
        PumpMessages(10);
    }
    // Sends what a menu item or button sends: the id in the low word, the notification code in the
    // high word, 0 for a plain choice or click. The command has run when SendMessageA returns; the
    // pumping is for messages it posted.
    void Command(WORD id, WORD code = 0)
    {
        SendMessageA(MainWindow, WM_COMMAND, MAKEWPARAM(id, code), 0);
        PumpMessages(20);
    }
    // Puts a bare window into the slot, with no playback behind it. Each slot is 10 pixels further
    // right: slot 1 at x = 270, slot 36 at 620. TearDown destroys it by way of the table.
    HWND VideoWindow(int slot)
    {
        HWND window = CreateWindowExA(0, "#32770", "Program", WS_POPUP | WS_VISIBLE, 260 + 10 * slot, 30, 200, 150,
                                      nullptr, nullptr, nullptr, nullptr);
        VideoWindowTable.window[slot] = window;
        return window;
    }

    // As a member it records for the whole test, so a box opened while messages are pumped is
    // caught too.
    MessageBoxRecorder boxes;
};

TEST_F(MainWindowCommandsTest, MenuStartsWithTheMarksOfTheInitialChoices)
{
    // Both decoder choices are 0 at the start, and the marks in the menu as loaded have to agree
    // with that.
    EXPECT_TRUE(Checked(VideoDesktopCommand));
    EXPECT_TRUE(Checked(VideoElecardCommand));
    EXPECT_TRUE(Checked(AudioMoonlightCommand));
    EXPECT_FALSE(Checked(VideoCyberLinkCommand));
    EXPECT_FALSE(Checked(AudioInterVideoCommand));
}

TEST_F(MainWindowCommandsTest, DecoderCommandsSetTheChoiceAndMoveTheMark)
{
    // Each step names both choices, so a video command that touched the audio choice, or the other
    // way round, would show. The repeated commands check that choosing the marked item again
    // changes nothing.
    struct Step {
        WORD command;
        SHORT video;
        SHORT audio;
    } const steps[] = {
        {VideoCyberLinkCommand, 2, 0}, {VideoInterVideoCommand, 1, 0}, {VideoInterVideoCommand, 1, 0},
        {VideoElecardCommand, 0, 0},   {AudioCyberLinkCommand, 0, 2},  {AudioInterVideoCommand, 0, 1},
        {AudioMoonlightCommand, 0, 0}, {AudioMoonlightCommand, 0, 0},
    };
    const WORD video[] = {VideoCyberLinkCommand, VideoElecardCommand, VideoInterVideoCommand};
    const WORD audio[] = {AudioCyberLinkCommand, AudioMoonlightCommand, AudioInterVideoCommand};
    for (const Step& step : steps) {
        Command(step.command);
        EXPECT_EQ(VideoDecoderChoice, step.video) << step.command;
        EXPECT_EQ(AudioDecoderChoice, step.audio) << step.command;
        // The video commands have the higher ids, so the comparison tells which group of three the
        // step belongs to. Just the item chosen may be marked in it.
        const WORD* group = step.command >= VideoCyberLinkCommand ? video : audio;
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(Checked(group[n]), group[n] == step.command) << step.command << " item " << group[n];
    }
}

// An extension: each grid command lays the cells out and moves the mark of
// the "Video Grid" submenu to its item.
TEST_F(MainWindowCommandsTest, GridCommandsChooseTheGridAndMoveTheMark)
{
    EXPECT_TRUE(Checked(VideoGrid4Command));
    // The side is the root of the cell count: 36 cells give 6. The last step goes back to 4 cells,
    // because the fixture does not reset VideoQuadrants and would leave another grid to the tests
    // after this one.
    const std::pair<WORD, SHORT> steps[] = {{VideoGrid36Command, 6},
                                            {VideoGrid1Command, 1},
                                            {VideoGrid9Command, 3},
                                            {VideoGrid16Command, 4},
                                            {VideoGrid4Command, 2}};
    const WORD grids[] = {VideoGrid1Command, VideoGrid4Command, VideoGrid9Command, VideoGrid16Command,
                          VideoGrid36Command};
    for (const auto& [command, side] : steps) {
        Command(command);
        EXPECT_EQ(VideoQuadrants.gridSide, side) << command;
        for (WORD grid : grids)
            EXPECT_EQ(Checked(grid), grid == command) << command << " item " << grid;
    }
}

TEST_F(MainWindowCommandsTest, AMarkedItemIsLeftAsItIs)
{
    // With the given item already marked nothing else is touched either.
    CheckMenuItem(MainMenu, VideoCyberLinkCommand, MF_BYCOMMAND | MF_CHECKED);
    // The call finds its item marked and stops, so the mark of the initial choice stays and two
    // items are marked at once. The next call is for an unmarked item and clears both.
    CheckVideoDecoderItem(VideoCyberLinkCommand);
    EXPECT_TRUE(Checked(VideoCyberLinkCommand));
    EXPECT_TRUE(Checked(VideoElecardCommand));
    CheckVideoDecoderItem(VideoInterVideoCommand);
    EXPECT_TRUE(Checked(VideoInterVideoCommand));
    EXPECT_FALSE(Checked(VideoCyberLinkCommand));
    EXPECT_FALSE(Checked(VideoElecardCommand));
}

TEST_F(MainWindowCommandsTest, VideoDesktopDecidesWhetherMinimisingTakesTheVideoWindows)
{
    HWND first = VideoWindow(1);
    HWND last = VideoWindow(36);
    PumpMessages(30);

    Command(MinimiseButtonId, 1);  // a double click does nothing
    EXPECT_FALSE(IsIconic(MainWindow));
    // The setting is 1 from SetUp, so the main window goes down alone and both video windows stay.
    Command(MinimiseButtonId);
    EXPECT_TRUE(IsIconic(MainWindow));
    EXPECT_FALSE(IsIconic(first));
    EXPECT_FALSE(IsIconic(last));
    // The main window has to be up again, or the next minimising would prove nothing.
    ShowWindow(MainWindow, SW_RESTORE);
    PumpMessages(30);

    Command(VideoDesktopCommand);
    EXPECT_FALSE(Checked(VideoDesktopCommand));
    EXPECT_EQ(KeepVideoOnDesktop, 0);
    Command(MinimiseButtonId);
    EXPECT_TRUE(IsIconic(MainWindow));
    EXPECT_TRUE(IsIconic(first));
    EXPECT_TRUE(IsIconic(last));

    // Restoring brings every video window back in its normal state, a
    // maximised one included.
    ShowWindow(last, SW_RESTORE);
    // One video window is now maximised while the other is still minimised, so restoring the main
    // window meets both states and has to bring both to normal.
    ShowWindow(last, SW_MAXIMIZE);
    ShowWindow(MainWindow, SW_RESTORE);
    PumpMessages(50);
    EXPECT_FALSE(IsIconic(MainWindow));
    EXPECT_FALSE(IsIconic(first));
    EXPECT_FALSE(IsIconic(last));
    EXPECT_FALSE(IsZoomed(last));
    EXPECT_TRUE(IsWindowVisible(first));

    Command(VideoDesktopCommand);
    EXPECT_TRUE(Checked(VideoDesktopCommand));
    EXPECT_EQ(KeepVideoOnDesktop, 1);
}

TEST_F(MainWindowCommandsTest, EscapeEndsOnlyWithTheMainWindowFocused)
{
    HWND control = CreateWindowExA(0, "EDIT", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 16, 42, 100, 20, MainWindow,
                                   reinterpret_cast<HMENU>(113), nullptr, nullptr);
    // With the focus in the edit control the Escape that follows must not end the program.
    SetFocus(control);
    PumpMessages(20);
    PressKey(MainWindow, VK_ESCAPE, 0, 0x1B);
    PumpMessages(30);
    EXPECT_FALSE(MainWindowDestroyed);
    // The point 400, 300 lies outside the control, which covers 16 to 116 across and 42 to 62
    // down; the click on the bare surface brings the focus to the main window.
    ClickWindow(MainWindow, 400, 300);
    PumpMessages(30);
    EXPECT_EQ(GetFocus(), MainWindow);
    PressKey(MainWindow, 'A', 0, 'a');  // other keys are consumed
    PumpMessages(20);
    EXPECT_FALSE(MainWindowDestroyed);
    PressKey(MainWindow, VK_ESCAPE, 0, 0x1B);
    PumpMessages(30);
    EXPECT_TRUE(MainWindowDestroyed);
}

TEST_F(MainWindowCommandsTest, CloseRequestOnlyBeeps)
{
    // Alt+F4 is the system's way to ask a window to close. The answer expected is a single beep of
    // 100 Hz for 100 ms, with the window still there.
    PressKey(MainWindow, VK_F4, KeyAlt);
    PumpMessages(30);
    EXPECT_FALSE(MainWindowDestroyed);
    EXPECT_TRUE(IsWindow(MainWindow));
    EXPECT_EQ(Beeps, (std::vector<std::pair<DWORD, DWORD>>{{100, 100}}));
}

TEST_F(MainWindowCommandsTest, ExitAndCloseButtonEndTheWindow)
{
    // A code other than 0 is no plain click, so the close button is passed over here; the Exit
    // command that follows ends the window.
    Command(CloseButtonId, 1);
    EXPECT_FALSE(MainWindowDestroyed);
    Command(ExitCommand);
    EXPECT_TRUE(MainWindowDestroyed);
}

TEST_F(MainWindowCommandsTest, AboutNamesTheVersionAndTheMaker)
{
    Command(AboutCommand);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const RecordedMessageBox box = boxes.boxes()[0];
    EXPECT_EQ(box.owner, MainWindow);
    EXPECT_EQ(box.caption, "About");
    EXPECT_EQ(box.type, MB_OK);
    const std::string first = "Quovanel Player version 1.0 beta.\r\n    ";
    // Makes sure there is text after the first part, since the checks below read the character at
    // that place.
    ASSERT_GT(box.text.size(), first.size());
    EXPECT_EQ(box.text.substr(0, first.size()), first);
    // No fifth space and no further line break: the box has exactly two lines, the second indented
    // by four.
    EXPECT_NE(box.text[first.size()], ' ');
    EXPECT_EQ(box.text.find("\r\n", first.size()), std::string::npos);
}

TEST_F(MainWindowCommandsTest, PopUpMenuOpensAtThePointerOrInsideTheCorner)
{
    std::vector<POINT> shownAt;
    std::vector<std::vector<PopupMenuEntry>> shown;
    // Takes the place of the user at the menu: it notes the items and the point, then returns the
    // command chosen. The first opening chooses About, the later ones return 0, which chooses
    // nothing.
    SetPopupMenuChooserForTesting([&](const std::vector<PopupMenuEntry>& items, POINT at) {
        shownAt.push_back(at);
        shown.push_back(items);
        return shownAt.size() == 1 ? UINT{AboutCommand} : UINT{0};
    });
    // A right click on the window's surface.
    ClickWindow(MainWindow, 300, 200, 3);
    // Waits for the box, not for the menu: the box comes after the choice, so it shows that the
    // returned command was carried out. After 2000 ms the checks below fail instead of hanging.
    PumpMessagesUntil([&] { return !boxes.boxes().empty(); }, 2000);
    ASSERT_EQ(shownAt.size(), 1u);
    // The window is a WS_POPUP without a frame at 20, 10, so the client point 300, 200 is 320, 210
    // on the screen.
    EXPECT_EQ(shownAt[0].x, 20 + 300);
    EXPECT_EQ(shownAt[0].y, 10 + 200);
    ASSERT_FALSE(shown[0].empty());
    EXPECT_EQ(shown[0][0].text, "Video Desctop ");
    EXPECT_TRUE(shown[0][0].checked);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "About");

    // Shift+F10 from the keyboard.
    SetFocus(MainWindow);
    PressKey(MainWindow, VK_F10, MK_SHIFT);
    // This opening chooses nothing and gives no box, so the count of openings is what there is to
    // wait for.
    PumpMessagesUntil([&] { return shownAt.size() == 2; }, 2000);
    ASSERT_EQ(shownAt.size(), 2u);
    RECT rect;
    GetWindowRect(MainWindow, &rect);
    // From the keyboard there is no pointer position to use; the menu opens 5 pixels inside the
    // corner, at 25, 15 for this window.
    EXPECT_EQ(shownAt[1].x, rect.left + 5);
    EXPECT_EQ(shownAt[1].y, rect.top + 5);
}

TEST_F(MainWindowCommandsTest, NetworkSettingsOpensTheDialogOwnedByTheMainWindow)
{
    HWND owner = nullptr;
    // Arranged beforehand because Command does not return while the dialog is open: the step runs
    // from the message loop meanwhile, notes the owner and presses Cancel, which lets Command go
    // on. The captured locals are still alive then.
    RunLater(50, [&] {
        HWND dialog = GetParent(AdapterList);
        owner = WindowFromHandle(dialog) ? WindowFromHandle(dialog)->owner : nullptr;
        SendMessageA(GetDlgItem(dialog, CancelButtonId), BM_CLICK, 0, 0);
    });
    // Cleared before the dialog opens, so a handle found afterwards, here and in the delayed step,
    // comes from this opening.
    AdapterList = nullptr;
    Command(NetworkSettingsCommand);
    EXPECT_NE(AdapterList, nullptr);
    EXPECT_EQ(owner, MainWindow);
}

}  // namespace
