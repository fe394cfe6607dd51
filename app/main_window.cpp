// The entry point, the main window, its start-up sequence and its shutdown.
#include "app/main_window.h"

#include <cstring>

#include "app/command_line.h"
#include "app/commands.h"
#include "painting/painting.h"
#include "graph/stream_slot_table.h"
#include "platform/dshow/dshow.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/menu.h"
#include "platform/win32/resources.h"
#include "platform/win32/user.h"
#include "playback/channel_tree.h"
#include "playback/standby_groups.h"
#include "playback/stream_alarms.h"
#include "playback/video_windows.h"
#include "playback/volume.h"
#include "settings/channel_list_file.h"
#include "settings/network_dialog.h"
#include "settings/settings.h"
#include "settings/volume_file.h"
#include "si/channel_list_reader.h"
#include "si/program_table.h"

namespace {

constexpr char MainWindowClass[] = "QUL";
constexpr char MainWindowTitle[] = "Quovanel";
constexpr char SettingsFileName[] = "quol.ini";
constexpr char VolumeFileName[] = "quol.vol";
constexpr DWORD BitmapButtonStyle = WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BITMAP;  // 0x5000010E
// A COLORREF is laid out as 0x00BBGGRR, so this is red 0x30, green 0x80, blue 0xDC. The colours
// below read the same way.
constexpr COLORREF TitleColour = 0x00DC8030;
constexpr COLORREF ChannelTreeBackground = 0x001E0000;
constexpr COLORREF ChannelTreeText = 0x00F0DCC8;

// The shutdown sequence, run when the main window is destroyed.
LRESULT ShutDown()
{
    // The menu belongs to no window, so destroying the main window does not free it.
    DestroyMenu(MainMenu);
    if (CurrentProgramTable) {
        delete CurrentProgramTable;
        CurrentProgramTable = nullptr;
    }
    // An extension: the open channel list is remembered for the next start.
    SaveOpenChannelList(RememberedListFileName);
    // Has to follow the save above, which needs the list still open.
    CloseChannelList();
    // The alarm watch refers to streams by slot, so it ends before the loop below deletes what the
    // slots hold.
    EndWatchingStreamAlarms();
    for (int slot = 0; slot < StreamSlotCount; ++slot) {
        if (StreamSlotTable[slot]) {
            // A graph is stopped before it is deleted, and its slot is cleared so that no later
            // look at the table finds a dead pointer.
            StreamSlotTable[slot]->Stop();
            delete StreamSlotTable[slot];
            StreamSlotTable[slot] = nullptr;
        }
    }
    KeepGroupsJoined({});
    if (FrameFillBrush)
        DeleteObject(FrameFillBrush);
    if (DialogFillBrush)
        DeleteObject(DialogFillBrush);
    // Balances the CoInitialize in InitMainWindow and comes after the graphs are gone, since COM
    // objects must be released while COM is still up.
    CoUninitialize();
    SaveSettings(SettingsFileName);
    SaveVolume(VolumeFileName);
    ReleaseDC(MainWindow, MainDC);
    // Makes GetMessageA in WinMain return 0, which ends the loop; the 0 given here becomes the
    // exit code.
    PostQuitMessage(0);
    return 0;
}

}  // namespace

std::string ProgramDirectoryOf(const char* commandLine)
{
    std::size_t length = std::strlen(commandLine);
    for (std::size_t p = length; p-- > 1;)
        if (commandLine[p] == '/')
            return std::string(commandLine + 1, p - 1);
    // The length test keeps the unsigned subtraction from wrapping: an empty or one-character text
    // gives an empty string.
    return length >= 2 ? std::string(commandLine + 1, length - 2) : std::string();
}

void ChangeToProgramDirectory()
{
    SetCurrentDirectoryA(ProgramDirectoryOf(GetCommandLineA()).c_str());
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand)
{
    // An extension: a channel list to start on; a relative path is the
    // starting folder's.
    CommandLineArguments = ReadStartArguments(SplitCommandLine(commandLine));
    ChangeToProgramDirectory();

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // CS_OWNDC gives the window a device context of its own, so MainDC can be held until shutdown
    // and keeps the text mode and colour set in InitMainWindow.
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(159));
    windowClass.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(159));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = MainWindowClass;
    // A failure here is only signalled by the beep; the null result of CreateWindowExA is what
    // ends the program.
    if (!RegisterClassExA(&windowClass))
        Beep(200, 200);

    AppInstance = instance;
    // For now ClientRect holds the work area in screen coordinates, which the borderless window is
    // to cover; InitMainWindow replaces it with the real client area.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &ClientRect, 0);
    // Messages sent during creation reach MainWindowProc before MainWindow is assigned, so
    // handlers for them must use their window parameter.
    MainWindow = CreateWindowExA(0, MainWindowClass, MainWindowTitle, WS_POPUP, ClientRect.left, ClientRect.top,
                                 ClientRect.right - ClientRect.left, ClientRect.bottom - ClientRect.top, nullptr,
                                 nullptr, instance, nullptr);
    if (!MainWindow)
        return 0;
    MainDC = GetDC(MainWindow);
    // Not attached to the window: OnMainWindowContextMenu shows its first submenu as a pop-up, and
    // the check marks are kept in it.
    MainMenu = LoadMenuA(instance, MAKEINTRESOURCEA(132));
    ShowWindow(MainWindow, showCommand);
    // May stay inside the modal settings dialog for a long time; the dialog runs its own message
    // loop until it closes.
    InitMainWindow();
    UpdateWindow(MainWindow);

    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

int InitMainWindow()
{
    // Empty slots must be null before anything looks at the table, as ShutDown deletes whatever is
    // not null.
    for (int slot = 0; slot < StreamSlotCount; ++slot)
        StreamSlotTable[slot] = nullptr;

    // ClientRect still holds the work area, whose width is the window's.
    LONG width = ClientRect.right - ClientRect.left;
    // The buttons are placed from the right edge: at a width of 1280, this one covers x 1242 to
    // 1265, and the minimise button covers 1215 to 1238, leaving a gap of 4.
    CloseButton = CreateWindowExA(0, "STATIC", "#154", BitmapButtonStyle, width - 38, 3, 23, 20, MainWindow,
                                  ControlId(CloseButtonId), AppInstance, nullptr);
    MinimiseButton = CreateWindowExA(0, "STATIC", "#155", BitmapButtonStyle, width - 65, 3, 23, 20, MainWindow,
                                     ControlId(MinimiseButtonId), AppInstance, nullptr);

    SetBkMode(MainDC, TRANSPARENT);
    SetTextColor(MainDC, TitleColour);
    CoInitialize(nullptr);
    GetClientRect(MainWindow, &ClientRect);
    FrameFillBrush = CreateSolidBrush(0x00000000);
    DialogFillBrush = CreateSolidBrush(0x00A06030);
    // Has to come before OpenStartChannelList, which falls back on the saved AdapterAddress when
    // no --adapter was given.
    LoadSettings(SettingsFileName);
    // Needs the client area fetched above. The panel starts at y 26, below the buttons, which end
    // at 3 + 20 = 23.
    SetRect(&TreePanelRect, 0, 26, 256, ClientRect.bottom);

    CreateChannelTree(&ChannelTree, MainWindow, ChannelTreeId, static_cast<SHORT>(TreePanelRect.left + 16),
                      static_cast<SHORT>(TreePanelRect.top + 16), 224, static_cast<SHORT>(TreePanelRect.bottom - 57));
    SendMessageA(ChannelTree, TVM_SETBKCOLOR, 0, ChannelTreeBackground);
    SendMessageA(ChannelTree, TVM_SETTEXTCOLOR, 0, ChannelTreeText);
    ComputeVideoCells();
    ProbeVolumeControl();
    LoadVolume(VolumeFileName);

    // An extension: a channel list, when one is given or was open at the last
    // exit, takes the dialog's place.
    if (!OpenStartChannelList())
        DialogBoxParamA(AppInstance, "#129", MainWindow, NetworkSettingsDialogProc, 0);
    return 1;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        // Runs for every way of closing, since the close button, the exit command and Escape all
        // call DestroyWindow.
        return ShutDown();
    case WM_PAINT:
        return PaintMainWindow(window);
    case WM_MOUSEWHEEL:
        StepVolume(wParam);
        return 0;
    case WM_CHANNEL_GROUPS_READ:
        TakeChannelGroupReadings();
        return 0;
    default: {
        LRESULT result = 0;
        // Input and commands are tried after the cases above; result is meaningful only when this
        // returns true.
        if (OnMainWindowInput(window, message, wParam, lParam, &result))
            return result;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    }
}
