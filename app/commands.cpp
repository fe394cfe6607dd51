// The main window's commands and input.
#include "app/commands.h"

#include "app/command_line.h"
#include "app/main_window.h"
#include "graph/decoders.h"
#include "graph/stream_slot_table.h"
#include "playback/live_streams.h"
#include "playback/standby_groups.h"
#include "playback/stream_toggling.h"
#include "playback/video_windows.h"

#include <iterator>
#include "platform/win32/win32.h"
#include "settings/network_dialog.h"
#include "si/channel_list_reader.h"

BYTE KeepVideoOnDesktop = 1;

namespace {

constexpr const char* AboutText = "Quovanel Player version 1.0 beta.\r\n    (c) 2026 Quovanel Player developers";
constexpr int FirstVideoSlot = 1;
constexpr int LastVideoSlot = MaxStreamGraphs;

// Each group in the order its marks are removed.
constexpr UINT VideoDecoderItems[] = {VideoCyberLinkCommand, VideoElecardCommand, VideoInterVideoCommand};
constexpr UINT AudioDecoderItems[] = {AudioCyberLinkCommand, AudioMoonlightCommand, AudioInterVideoCommand};
constexpr UINT VideoGridItems[] = {VideoGrid1Command, VideoGrid4Command, VideoGrid9Command, VideoGrid16Command,
                                   VideoGrid36Command};
// The cells per row and per column of each grid command, in the same order.
constexpr SHORT VideoGridSides[] = {1, 2, 3, 4, LargestVideoGridSide};
// ChooseGrid uses one index for both tables, so a command added without its side has to fail the
// build.
static_assert(std::size(VideoGridSides) == std::size(VideoGridItems));

template <std::size_t N> void CheckGroupItem(UINT command, const UINT (&group)[N])
{
    // Relies on at most one mark in the group: if this item has it, the others need no change. The
    // command must belong to the group, or the group would end up with no mark at all.
    if (GetMenuState(MainMenu, command, MF_BYCOMMAND) & MF_CHECKED)
        return;
    CheckMenuItem(MainMenu, command, MF_BYCOMMAND | MF_CHECKED);
    for (UINT other : group)
        if (other != command)
            CheckMenuItem(MainMenu, other, MF_BYCOMMAND | MF_UNCHECKED);
}

// The six decoder commands: the choice each makes in its group.
struct DecoderCommand {
    UINT command;
    bool video;
    SHORT choice;
};
// The choice numbers follow neither the command ids nor the order of the item tables above:
// VideoCyberLinkCommand comes first in VideoDecoderItems, yet its choice is 2.
constexpr DecoderCommand DecoderCommands[] = {
    {VideoElecardCommand, true, 0},    {VideoInterVideoCommand, true, 1},  {VideoCyberLinkCommand, true, 2},
    {AudioMoonlightCommand, false, 0}, {AudioInterVideoCommand, false, 1}, {AudioCyberLinkCommand, false, 2},
};

void MinimiseMainWindow(HWND window)
{
    // CloseWindow minimises a window and does not destroy it, so the video windows below stay in
    // their slots and OnMainWindowSize can show them again.
    CloseWindow(window);
    if (KeepVideoOnDesktop != 0)
        return;
    for (int slot = FirstVideoSlot; slot <= LastVideoSlot; ++slot)
        if (VideoWindowTable.window[slot] != nullptr)
            CloseWindow(VideoWindowTable.window[slot]);
}

// An extension: "Keep Channels Ready", marked at start; unmarked, no group is
// kept joined beside those that play.
void ToggleKeepChannelsReady()
{
    // The menu mark is the state that gets switched; KeepChannelsReady is set from it and must
    // change together with it.
    const bool marked = GetMenuState(MainMenu, KeepChannelsReadyCommand, MF_BYCOMMAND) & MF_CHECKED;
    CheckMenuItem(MainMenu, KeepChannelsReadyCommand, MF_BYCOMMAND | (marked ? MF_UNCHECKED : MF_CHECKED));
    KeepChannelsReady = marked ? 0 : 1;
    // Setting the flag does not leave groups that are already joined, so an empty set is passed to
    // drop them. Marking the item joins nothing here.
    if (marked)
        KeepGroupsJoined({});
}

void ToggleVideoDesktop()
{
    // As above, the mark decides the new state, and KeepVideoOnDesktop follows it for the next
    // minimise.
    if (GetMenuState(MainMenu, VideoDesktopCommand, MF_BYCOMMAND) & MF_CHECKED) {
        CheckMenuItem(MainMenu, VideoDesktopCommand, MF_BYCOMMAND | MF_UNCHECKED);
        KeepVideoOnDesktop = 0;
    } else {
        CheckMenuItem(MainMenu, VideoDesktopCommand, MF_BYCOMMAND | MF_CHECKED);
        KeepVideoOnDesktop = 1;
    }
}

}  // namespace

void CheckVideoDecoderItem(UINT command)
{
    CheckGroupItem(command, VideoDecoderItems);
}

void CheckAudioDecoderItem(UINT command)
{
    CheckGroupItem(command, AudioDecoderItems);
}

void CheckVideoGridItem(UINT command)
{
    CheckGroupItem(command, VideoGridItems);
}

namespace {

// A decoder command sets its group's choice and moves the group's mark to its
// item; false for any other command.
bool ChooseDecoder(UINT command)
{
    for (const DecoderCommand& entry : DecoderCommands) {
        if (entry.command != command)
            continue;
        if (entry.video) {
            // The choice is just stored; this function does not touch graphs that are already
            // running.
            VideoDecoderChoice = entry.choice;
            CheckVideoDecoderItem(command);
        } else {
            AudioDecoderChoice = entry.choice;
            CheckAudioDecoderItem(command);
        }
        return true;
    }
    return false;
}

// A grid command lays the video windows out in its grid and moves the
// submenu's mark to its item; false for any other command.
bool ChooseGrid(UINT command)
{
    for (std::size_t i = 0; i < std::size(VideoGridItems); ++i) {
        if (VideoGridItems[i] != command)
            continue;
        // The shared index gives the side: VideoGrid9Command is at index 2, whose side is 3, for 3
        // x 3 cells.
        ChooseVideoGrid(VideoGridSides[i]);
        CheckVideoGridItem(command);
        return true;
    }
    return false;
}

}  // namespace

LRESULT OnMainWindowCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    // WM_COMMAND carries the menu or control id in the low word and, for a control, its
    // notification code in the high word.
    const WORD command = LOWORD(wParam);
    const WORD notification = HIWORD(wParam);
    switch (command) {
    case MinimiseButtonId:
        // The buttons are static controls with SS_NOTIFY, which report more than clicks; other
        // notifications are consumed without effect.
        if (notification == STN_CLICKED)
            MinimiseMainWindow(window);
        return 0;
    case CloseButtonId:
        if (notification == STN_CLICKED)
            DestroyWindow(window);
        return 0;
    case NetworkSettingsCommand:
        DialogBoxParamA(AppInstance, "#129", window, NetworkSettingsDialogProc, 0);
        return 0;
    case OpenChannelListCommand:
        ChooseChannelList(window);
        return 0;
    case KeepChannelsReadyCommand:
        ToggleKeepChannelsReady();
        return 0;
    case ExitCommand:
        // Destroys the window directly, because a WM_CLOSE would end in OnMainWindowClose, which
        // just beeps. WM_DESTROY then runs the shutdown.
        DestroyWindow(window);
        return 0;
    case VideoDesktopCommand:
        ToggleVideoDesktop();
        return 0;
    case AboutCommand:
        MessageBoxA(window, AboutText, "About", MB_OK);
        return 0;
    case ReleaseRetiredVideoCommand:
        // For this command and the two programme commands, lParam carries a window handle, so
        // whoever sends them has to fill it in.
        ReleaseRetiredVideo(reinterpret_cast<HWND>(lParam));
        return 0;
    case PreviousProgrammeCommand:
    case NextProgrammeCommand:
        // Both commands share this call; the step is 1 for the next programme and -1 for the
        // previous one.
        SwitchVideoWindowProgramme(reinterpret_cast<HWND>(lParam), command == NextProgrammeCommand ? 1 : -1);
        return 0;
    default:
        // ChooseGrid is tried only when ChooseDecoder does not know the command, and an id that
        // neither knows goes to the default handling.
        if (ChooseDecoder(command) || ChooseGrid(command))
            return 0;
        return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
    }
}

LRESULT OnMainWindowContextMenu(HWND window, WPARAM, LPARAM lParam)
{
    // The signed macros matter: on a monitor left of or above the primary one, screen coordinates
    // are negative, and LOWORD would make them large positive numbers.
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    // Both coordinates are -1 when the menu is called from the keyboard. It then opens 5 pixels
    // inside the window's corner, at (105, 55) for a window at (100, 50).
    if (x == -1 && y == -1) {
        RECT rect;
        GetWindowRect(window, &rect);
        x = rect.left + 5;
        y = rect.top + 5;
    }
    // The item picked comes back to this window as a WM_COMMAND and is handled by
    // OnMainWindowCommand.
    TrackPopupMenu(GetSubMenu(MainMenu, 0), TPM_RIGHTBUTTON, x, y, 0, window, nullptr);
    return 0;
}

LRESULT OnMainWindowKeyDown(HWND window, WPARAM wParam, LPARAM)
{
    // Escape ends the program at once, by the same route as the exit command.
    if (wParam == VK_ESCAPE)
        DestroyWindow(window);
    return 0;
}

LRESULT OnMainWindowChar(HWND, WPARAM, LPARAM)
{
    return 0;
}

LRESULT OnMainWindowLButtonDown(HWND window, WPARAM, LPARAM)
{
    // Clicking the bare window takes the keyboard focus back from a child such as the channel
    // tree, so that Escape reaches OnMainWindowKeyDown again.
    SetFocus(window);
    return 0;
}

// The close request (Alt+F4, the window manager) does not end the program.
LRESULT OnMainWindowClose(HWND, WPARAM, LPARAM)
{
    Beep(100, 100);
    return 0;
}

LRESULT OnMainWindowSize(HWND, WPARAM wParam, LPARAM)
{
    // The counterpart of MinimiseMainWindow. It does not look at KeepVideoOnDesktop, so video
    // windows the user minimised one by one are shown again as well.
    if (wParam != SIZE_RESTORED)
        return 0;
    for (int slot = FirstVideoSlot; slot <= LastVideoSlot; ++slot)
        if (VideoWindowTable.window[slot] != nullptr)
            ShowWindow(VideoWindowTable.window[slot], SW_SHOWNORMAL);
    return 0;
}

LRESULT OnMainWindowNotify(HWND, WPARAM wParam, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The header is checked for null before its code is read. Tree view codes are negative while
    // NMHDR's field is unsigned, hence the cast to int.
    if (wParam == static_cast<WPARAM>(ChannelTreeId) && header != nullptr &&
        static_cast<int>(header->code) == TVN_SELCHANGEDA) {
        ToggleSelectedStream();
        ReadSelectedChannelAgain();
    }
    return 0;
}

bool OnMainWindowInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // *result is written only for the messages listed here; on false, MainWindowProc passes the
    // message to DefWindowProcA.
    switch (message) {
    case WM_COMMAND:
        *result = OnMainWindowCommand(window, wParam, lParam);
        return true;
    case WM_CONTEXTMENU:
        *result = OnMainWindowContextMenu(window, wParam, lParam);
        return true;
    case WM_KEYDOWN:
        *result = OnMainWindowKeyDown(window, wParam, lParam);
        return true;
    case WM_CHAR:
        *result = OnMainWindowChar(window, wParam, lParam);
        return true;
    case WM_LBUTTONDOWN:
        *result = OnMainWindowLButtonDown(window, wParam, lParam);
        return true;
    case WM_CLOSE:
        *result = OnMainWindowClose(window, wParam, lParam);
        return true;
    case WM_SIZE:
        *result = OnMainWindowSize(window, wParam, lParam);
        return true;
    case WM_NOTIFY:
        *result = OnMainWindowNotify(window, wParam, lParam);
        return true;
    default:
        return false;
    }
}
