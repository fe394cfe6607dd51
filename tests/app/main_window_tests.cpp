// The main window from start-up to the close button: in-process through the
// entry point, one run whose steps each test looks at (the layout, the settings
// read, pixels of the backing surfaces and of what GTK shows, the close request,
// the buttons, the shutdown, the settings written back), and as the real program
// started from a folder of its own.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "graph/stream_slot_table.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/menu.h"
#include "platform/win32/user.h"
#include "platform/win32/window_internal.h"
#include "resources/resources.h"
#include "settings/settings.h"
#include "si/program_table.h"
#include "tests/support/drawn_widget.h"
#include "tests/support/private_x_server.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr COLORREF Black = 0x00000000;
constexpr COLORREF TitleColour = 0x00DC8030;
constexpr COLORREF SeparatorColour = 0x00B06030;
constexpr COLORREF ButtonSign = 0x00F0DCC8;
constexpr COLORREF ButtonFace = 0x00784218;
constexpr COLORREF ConnectingColour = 0x00F0E6C8;
constexpr COLORREF DialogFill = 0x00A06030;
constexpr COLORREF DialogLabel = 0x00F0DCC8;
const Bytes DefaultBytes = {0xEB, 0x0A, 0x0A, 0x0A, 0x7F, 0x00, 0x00, 0x01, 0x09, 0x81, 0x00, 0x00};
// A settings file of the tests' own: 239.1.2.3, adapter 127.0.0.1, port 12345.
const Bytes StoredSettings = {239, 1, 2, 3, 127, 0, 0, 1, 0x39, 0x30, 0x00, 0x00};

COLORREF Ramp0(int i)
{
    return RGB(48 - 3 * i, 96 - 6 * i, 176 - 10 * i);
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path ProgramFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// Pixels of a window copied at one moment, as COLORREF (0xFFFFFFFF outside):
// its backing surface, or the window as GTK shows it, its backing surface with
// the child windows' widgets on top.
struct Picture {
    static Picture BackingSurface(HWND window) { return {DrawnPixels::OfSurface(WindowFromHandle(window)->surface)}; }
    static Picture Shown(HWND window) { return {DrawnPixels::OfWidget(WindowFromHandle(window)->widget)}; }
    COLORREF At(int x, int y) const
    {
        const std::uint32_t rgb = drawn.Rgb(x, y);
        return rgb == 0xFFFFFFFFu ? rgb : RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    int Count(RECT area, COLORREF colour) const
    {
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                count += At(x, y) == colour;
        return count;
    }
    DrawnPixels drawn;
};

struct PixelCase {
    const char* where;
    int x;
    int y;
    COLORREF expected;
};

void ExpectPixels(const Picture& picture, const std::vector<PixelCase>& cases)
{
    for (const PixelCase& c : cases)
        EXPECT_EQ(picture.At(c.x, c.y), c.expected) << c.where << " at " << c.x << ", " << c.y;
}

// Pixels that would be wrong if a frame, a colour or a coordinate were.
void ExpectMainWindowLook(const Picture& window, int width, int height)
{
    std::vector<PixelCase> cases;
    for (int i = 0; i < 16; ++i) {
        cases.push_back({"window frame, right edge", width - 1 - i, height / 2, Ramp0(i)});
        cases.push_back({"window frame, top edge", 600, i, Ramp0(i)});
        cases.push_back({"window frame, bottom edge", 600, height - 1 - i, Ramp0(i)});
        cases.push_back({"tree panel frame, top edge", 128, 26 + i, Ramp0(i)});
        cases.push_back({"tree panel frame, right edge", 255 - i, height / 2, Ramp0(i)});
    }
    cases.insert(cases.end(), {
                                  {"window frame, inner pixel of the last step", width - 17, height / 2, Ramp0(15)},
                                  {"window fill inside the right edge", width - 18, height / 2, Black},
                                  {"window fill below the top edge", 600, 17, Black},
                                  {"tree panel fill", 128, 43, Black},
                                  {"tree panel fill, right", 238, height / 2, Black},
                                  {"window fill right of the tree panel", 300, height / 2, Black},
                                  {"separator start, row 25", 260, 25, SeparatorColour},
                                  {"separator start, row 26", 260, 26, SeparatorColour},
                                  {"separator middle", 700, 26, SeparatorColour},
                                  {"separator end", width - 17, 25, SeparatorColour},
                                  {"before the separator", 259, 25, Black},
                                  {"16 pixels short of the right edge", width - 16, 25, Ramp0(15)},
                                  {"above the separator", 700, 24, Black},
                                  {"below the separator", 700, 27, Black},
                              });
    ExpectPixels(window, cases);

    // The title: in the title colour, from x 20 and y 7 on, within one line.
    RECT ink{INT_MAX, INT_MAX, -1, -1};
    int count = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 400; ++x)
            if (window.At(x, y) == TitleColour) {
                ++count;
                ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
                       std::max<LONG>(ink.bottom, y + 1)};
            }
    EXPECT_GT(count, 150) << "the title is drawn in 0x00DC8030";
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.left, 22);
    EXPECT_GE(ink.top, 7);
    EXPECT_LE(ink.top, 10);
    EXPECT_LE(ink.bottom, 7 + 16);
    EXPECT_GT(ink.right, 150) << "the letter-spaced title runs past x 150";
    EXPECT_LT(ink.right, 260) << "and ends before the separator starts";
}

void ExpectButtonsShown(const Picture& picture, int width)
{
    ExpectPixels(picture, {
                              // in the main window's client area
                              {"close button: X upper-left arm", width - 38 + 7, 3 + 5, ButtonSign},
                              {"close button: centre of the X", width - 38 + 11, 3 + 9, ButtonSign},
                              {"close button: face under the X's arms", width - 38 + 11, 3 + 4, ButtonFace},
                              {"minimise button: face where the X would be", width - 65 + 7, 3 + 5, ButtonFace},
                              {"minimise button: the bar", width - 65 + 7, 3 + 9, ButtonSign},
                              {"between the buttons: the frame band of row 12", width - 41, 3 + 9, Ramp0(12)},
                              {"window frame", width - 1, 300, Ramp0(0)},
                              {"separator", 700, 25, SeparatorColour},
                          });
}

// The dialog's frame (black outside, shading to the blue of its fill) and
// its labels, on its own backing surface.
void ExpectDialogLook(const Picture& dialog)
{
    const RECT client{0, 0, dialog.drawn.width, dialog.drawn.height};
    int y = client.bottom / 2;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dialog.At(i, y), RGB(3 * i, 6 * i, 10 * i)) << "left edge " << i;
    EXPECT_EQ(dialog.At(0, 0), Black) << "square corner";
    EXPECT_EQ(dialog.At(client.right - 1, client.bottom - 1), Black);
    EXPECT_EQ(dialog.At(17, y), DialogFill);
    EXPECT_EQ(dialog.At(client.right - 18, 20), DialogFill);
    const struct {
        const char* text;
        RECT cell;
    } labels[] = {{"Network Adapter", {34, 30, 200, 46}},
                  {"Multicast Address", {34, 90, 200, 106}},
                  {"Port", {34, 150, 80, 166}}};
    for (const auto& label : labels) {
        EXPECT_GT(dialog.Count(label.cell, DialogLabel), 40) << label.text;
        RECT above{label.cell.left, label.cell.top - 6, label.cell.right, label.cell.top};
        EXPECT_EQ(dialog.Count(above, DialogLabel), 0) << label.text << " starts at its y";
    }
}

// An X server of its own, so that the windows of the program under test
// neither cover those of other tests on the shared display nor get their
// clicks; with the X clients the tests run on it.
class PrivateDisplay {
public:
    PrivateDisplay()
        : server(340, 400)
        , name(server.name())
    { }
    // Runs an X client on this display and gives its output.
    std::string Run(const std::string& command) const
    {
        std::string output;
        if (FILE* pipe = popen(("DISPLAY=" + name + " " + command + " 2>/dev/null").c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe))
                output += buffer;
            pclose(pipe);
        }
        return output;
    }
    // The visible top-level windows: x, y, width, height each.
    std::vector<RECT> Windows() const
    {
        std::vector<RECT> windows;
        std::istringstream ids(Run("xdotool search --onlyvisible --maxdepth 1 --class ''"));
        for (std::string id; ids >> id;) {
            std::istringstream shell(Run("xdotool getwindowgeometry --shell " + id));
            RECT r{};
            for (std::string line; std::getline(shell, line);) {
                auto value = [&](const char* key) { return std::atoi(line.c_str() + std::strlen(key)); };
                if (line.rfind("X=", 0) == 0)
                    r.left = value("X=");
                if (line.rfind("Y=", 0) == 0)
                    r.top = value("Y=");
                if (line.rfind("WIDTH=", 0) == 0)
                    r.right = value("WIDTH=");
                if (line.rfind("HEIGHT=", 0) == 0)
                    r.bottom = value("HEIGHT=");
            }
            windows.push_back({r.left, r.top, r.left + r.right, r.top + r.bottom});
        }
        return windows;
    }
    void Click(int x, int y) const
    {
        Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    PrivateXServer server;
    std::string name;
};

std::vector<std::pair<DWORD, DWORD>> Beeps;
void HearBeep(DWORD frequency, DWORD duration)
{
    Beeps.emplace_back(frequency, duration);
}

HWND StartUpDialog()
{
    for (HWND window : FindWindows("#32770", nullptr))
        if (IsWindowVisible(window))
            return window;
    return nullptr;
}

// One run of the program through its entry point, from the start-up dialog to
// the close button, and what was seen on the way: inside the dialog's modal
// loop; after Cancel, in the message loop (the close request, the buttons, the
// title repainted in another colour); and after the entry point returned.
// Each step is taken only when the one before it came about.
struct MainWindowRecord {
    // Inside the start-up dialog's modal loop.
    bool dialogSeen = false;
    int width = 0, height = 0;  // the main window's client area
    RECT clientRect{}, treePanelRect{};
    COLORREF textColour = 0;
    int backgroundMode = 0;
    Bytes addressesInMemory;  // MulticastAddress and AdapterAddress as stored
    DWORD portInMemory = 0;
    Picture painted, dialog;
    // In the message loop, after Cancel.
    bool dialogGoneAfterCancel = false;
    bool closeRequested = false;
    bool aliveAfterCloseRequest = false;
    std::vector<std::pair<DWORD, DWORD>> beepsAfterCloseRequest;
    RECT windowRect{}, closeRect{}, minimiseRect{}, workArea{};
    DWORD style = 0;
    int closeId = 0, minimiseId = 0;
    Picture shown;
    Picture recoloured;  // after SetTextColor(MainDC, ConnectingColour) and a repaint
    // After the entry point returned.
    bool returned = false;
    int exitCode = -1;
    bool windowLeft = true, buttonLeft = true, menuLeft = true;
    bool frameBrushLeft = true, dialogBrushLeft = true;  // DeleteObject still succeeded
    bool programTableLeft = true;
    std::vector<int> slotsLeft;
    std::vector<std::string> messageBoxes;
    Bytes settingsWritten;
};

MainWindowRecord RunMainWindow()
{
    MainWindowRecord run;
    // The window system connects to this display for the rest of the process:
    // the server stays until the process ends.
    auto* display = new PrivateDisplay;
    if (display->name.empty()) {
        ADD_FAILURE() << "Xvfb did not start";
        return run;
    }
    setenv("DISPLAY", display->name.c_str(), 1);
    const fs::path settingsFile = ProgramFolder() / "quol.ini";
    WriteFile(settingsFile, StoredSettings);
    InstallProgramResources();
    MessageBoxRecorder boxes;
    Beeps.clear();
    SetBeepObserver(HearBeep);

    // Should a step not come about, the program still ends.
    RunLater(60000, [] {
        if (IsWindow(MainWindow))
            DestroyWindow(MainWindow);
    });
    RunLater(200, [&] {
        run.dialogSeen = PumpMessagesUntil([] { return StartUpDialog() != nullptr; }, 10000);
        if (!run.dialogSeen)
            return;
        PumpMessages(300);
        RECT client{};
        GetClientRect(MainWindow, &client);
        run.width = client.right;
        run.height = client.bottom;
        run.clientRect = ClientRect;
        run.treePanelRect = TreePanelRect;
        run.textColour = GetTextColor(MainDC);
        run.backgroundMode = GetBkMode(MainDC);
        run.addressesInMemory.resize(8);
        std::memcpy(run.addressesInMemory.data(), &MulticastAddress, 4);
        std::memcpy(run.addressesInMemory.data() + 4, &AdapterAddress, 4);
        run.portInMemory = Port;
        run.painted = Picture::BackingSurface(MainWindow);
        run.painted.drawn.Save(ProgramFolder() / "main-window.png");
        if (HWND dialog = StartUpDialog())
            run.dialog = Picture::BackingSurface(dialog);
        SendMessageA(StartUpDialog(), WM_COMMAND, 1009, 0);  // Cancel
        RunLater(300, [&] {
            run.dialogGoneAfterCancel = StartUpDialog() == nullptr;
            if (!IsWindow(MainWindow))
                return;
            SendMessageA(MainWindow, WM_CLOSE, 0, 0);
            run.closeRequested = true;
            run.aliveAfterCloseRequest = IsWindow(MainWindow);
            run.beepsAfterCloseRequest = Beeps;
            GetWindowRect(MainWindow, &run.windowRect);
            GetWindowRect(CloseButton, &run.closeRect);
            GetWindowRect(MinimiseButton, &run.minimiseRect);
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &run.workArea, 0);
            run.style = static_cast<DWORD>(GetWindowLongA(MainWindow, GWL_STYLE));
            run.closeId = GetDlgCtrlID(CloseButton);
            run.minimiseId = GetDlgCtrlID(MinimiseButton);
            run.shown = Picture::Shown(MainWindow);
            run.shown.drawn.Save(ProgramFolder() / "main-window-shown.png");

            SetTextColor(MainDC, ConnectingColour);
            InvalidateRect(MainWindow, nullptr, TRUE);
            UpdateWindow(MainWindow);
            run.recoloured = Picture::BackingSurface(MainWindow);

            Port = 4321;  // what memory holds at exit is what the file gets
            ClickWindow(CloseButton, 11, 10);
        });
    });

    // Started without arguments: the test's own (gtest's) would name a channel list.
    std::string commandLine = GetCommandLineA();
    commandLine.erase(commandLine.find('"', 1) + 1);
    run.exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
    run.returned = true;
    SetBeepObserver(nullptr);
    run.windowLeft = IsWindow(MainWindow);
    run.buttonLeft = IsWindow(CloseButton);
    run.menuLeft = IsMenu(MainMenu);
    run.frameBrushLeft = DeleteObject(FrameFillBrush);
    run.dialogBrushLeft = DeleteObject(DialogFillBrush);
    run.programTableLeft = CurrentProgramTable != nullptr;
    for (int slot = 0; slot < StreamSlotCount; ++slot)
        if (StreamSlotTable[slot] != nullptr)
            run.slotsLeft.push_back(slot);
    for (const RecordedMessageBox& box : boxes.boxes())
        run.messageBoxes.push_back(box.text);
    run.settingsWritten = ReadFile(settingsFile);
    return run;
}

// The tests share one run of the program in each process; each looks at one
// thing it did.
class MainWindowRun : public ::testing::Test {
protected:
    static const MainWindowRecord& Run()
    {
        static const MainWindowRecord run = RunMainWindow();
        return run;
    }
    static void SetUpTestSuite() { Run(); }
};

TEST_F(MainWindowRun, OpensTheStartUpDialogOverTheWindowLaidOutOverTheWorkArea)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.dialogSeen);
    EXPECT_EQ(run.clientRect.right, run.width);
    EXPECT_EQ(run.clientRect.bottom, run.height);
    EXPECT_EQ(run.treePanelRect.left, 0);
    EXPECT_EQ(run.treePanelRect.top, 26);
    EXPECT_EQ(run.treePanelRect.right, 256);
    EXPECT_EQ(run.treePanelRect.bottom, run.height);
    EXPECT_EQ(run.textColour, TitleColour);
    EXPECT_EQ(run.backgroundMode, TRANSPARENT);
}

TEST_F(MainWindowRun, TakesTheSettingsFileAsItIs)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.dialogSeen);
    EXPECT_EQ(run.addressesInMemory, Bytes(StoredSettings.begin(), StoredSettings.begin() + 8));
    EXPECT_EQ(run.portInMemory, 12345u);
}

TEST_F(MainWindowRun, PaintsItsFrameTreePanelSeparatorAndTitle)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.dialogSeen);
    ExpectMainWindowLook(run.painted, run.width, run.height);
}

TEST_F(MainWindowRun, PaintsTheStartUpDialogsFrameAndLabels)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.dialogSeen);
    ASSERT_GT(run.dialog.drawn.width, 0) << "the dialog was gone";
    ExpectDialogLook(run.dialog);
}

TEST_F(MainWindowRun, CancelClosesTheDialogAndLeavesTheWindow)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.dialogSeen);
    EXPECT_TRUE(run.dialogGoneAfterCancel);
    EXPECT_TRUE(run.closeRequested) << "the main window was gone after Cancel";
}

TEST_F(MainWindowRun, TheCloseRequestOnlyBeeps)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.closeRequested);
    EXPECT_TRUE(run.aliveAfterCloseRequest);
    EXPECT_EQ(run.beepsAfterCloseRequest, (std::vector<std::pair<DWORD, DWORD>>{{100, 100}}));
}

TEST_F(MainWindowRun, IsAPopUpWithoutCaptionOrBorderOverTheWorkArea)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.closeRequested);
    EXPECT_EQ(run.windowRect.right - run.windowRect.left, run.width) << "no border";
    EXPECT_EQ(run.windowRect.left, run.workArea.left) << "over the work area";
    EXPECT_EQ(run.windowRect.top, run.workArea.top);
    EXPECT_EQ(run.windowRect.right, run.workArea.right);
    EXPECT_EQ(run.windowRect.bottom, run.workArea.bottom);
    EXPECT_EQ(run.style & ~WS_VISIBLE, WS_POPUP) << "a pop-up window without caption or border";
}

TEST_F(MainWindowRun, HasItsCloseAndMinimiseButtonsAtTheTopRight)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.closeRequested);
    EXPECT_EQ(run.closeRect.left - run.windowRect.left, run.width - 38);
    EXPECT_EQ(run.closeRect.top - run.windowRect.top, 3);
    EXPECT_EQ(run.closeRect.right - run.closeRect.left, 23);
    EXPECT_EQ(run.closeRect.bottom - run.closeRect.top, 20);
    EXPECT_EQ(run.minimiseRect.left - run.windowRect.left, run.width - 65);
    EXPECT_EQ(run.closeId, 115);
    EXPECT_EQ(run.minimiseId, 114);
    ExpectButtonsShown(run.shown, run.width);
}

// As after the first Connect, which leaves MainDC in the colour of "Connecting . . .".
TEST_F(MainWindowRun, TheTitleTakesWhateverTextColourMainDcHolds)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.closeRequested);
    EXPECT_GT(run.recoloured.Count({18, 5, 260, 25}, ConnectingColour), 150);
    EXPECT_EQ(run.recoloured.Count({18, 5, 260, 25}, TitleColour), 0);
}

TEST_F(MainWindowRun, TheCloseButtonEndsItAndTheShutdownReleasesEverything)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.returned);
    ASSERT_TRUE(run.closeRequested) << "the run did not reach the close button";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.windowLeft) << "the close button destroyed the main window";
    EXPECT_FALSE(run.buttonLeft) << "and its children";
    EXPECT_FALSE(run.menuLeft) << "the menu is destroyed";
    EXPECT_FALSE(run.frameBrushLeft) << "the brushes are deleted";
    EXPECT_FALSE(run.dialogBrushLeft);
    EXPECT_FALSE(run.programTableLeft);
    EXPECT_EQ(run.slotsLeft, std::vector<int>{});
    EXPECT_EQ(run.messageBoxes, std::vector<std::string>{});
}

TEST_F(MainWindowRun, WritesWhatMemoryHoldsAtExitBackToTheFile)
{
    const MainWindowRecord& run = Run();
    ASSERT_TRUE(run.closeRequested) << "the run did not reach the close button";
    Bytes expected = StoredSettings;
    expected[8] = 4321 & 0xFF;
    expected[9] = 4321 >> 8;
    EXPECT_EQ(run.settingsWritten, expected);
}

// The real program, copied into a folder of its own and started from
// elsewhere: it finds its folder and keeps its settings file there.
class RealProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quovanel-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::copy_file(QUOVANEL_PROGRAM, folder / "quovanel");
    }
    void TearDown() override
    {
        Stop();
        fs::remove_all(folder);
    }
    void Start(const std::string& display)
    {
        child = fork();
        if (child == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            if (chdir("/") != 0)
                _exit(127);
            std::string program = (folder / "quovanel").string();
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    bool Running()
    {
        int status = 0;
        return child > 0 && waitpid(child, &status, WNOHANG) == 0;
    }
    bool Ended(int* status, int milliseconds)
    {
        return WaitFor([&] { return waitpid(child, status, WNOHANG) == child; }, milliseconds) && (child = -1, true);
    }
    void Stop()
    {
        if (child <= 0)
            return;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        child = -1;
    }
    template <typename Condition> bool WaitFor(Condition condition, int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 50) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return condition();
    }
    fs::path folder;
    pid_t child = -1;
};

TEST_F(RealProgram, FreshFolderGetsTheDefaultSettingsFileBesideTheProgram)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
    Start(display.name);
    const fs::path settingsFile = folder / "quol.ini";
    ASSERT_TRUE(WaitFor([&] { return fs::exists(settingsFile) && fs::file_size(settingsFile) == 12; }, 15000));
    EXPECT_EQ(ReadFile(settingsFile), DefaultBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(Running()) << "the program runs on with its dialog";
}

TEST_F(RealProgram, CancelThenTheCloseButtonEndItWithExitCodeZeroAndTheSettingsWritten)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
    const fs::path settingsFile = folder / "quol.ini";
    WriteFile(settingsFile, StoredSettings);
    const auto before = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(settingsFile, before);
    Start(display.name);

    // The start-up dialog, centred over the main window (the full screen).
    auto findDialog = [&](RECT* found) {
        for (const RECT& window : display.Windows())
            if (window.right - window.left < 1024 && window.right - window.left > 100) {
                *found = window;
                return true;
            }
        return false;
    };
    RECT dialog{};
    ASSERT_TRUE(WaitFor([&] { return findDialog(&dialog); }, 15000));
    // Cancel: 18, 108 and 40 x 12 of the dialog's 153 x 135 dialog units.
    // A click can come before the program has its widgets on the screen, or
    // has centred the dialog (on a busy machine): it is repeated, where the
    // dialog is then, until it has done its work, which a second click on
    // the same place would not undo.
    bool closed = false;
    for (int attempt = 0; attempt < 20 && !closed; ++attempt) {
        int width = dialog.right - dialog.left, height = dialog.bottom - dialog.top;
        display.Click(dialog.left + (18 + 20) * width / 153, dialog.top + (108 + 6) * height / 135);
        closed = WaitFor([&] { return !findDialog(&dialog); }, 1000);
    }
    ASSERT_TRUE(closed) << "Cancel closed the dialog";
    EXPECT_TRUE(Running());

    int status = 0;
    bool ended = false;
    for (int attempt = 0; attempt < 20 && !ended; ++attempt) {
        display.Click(1024 - 38 + 11, 3 + 10);  // the close button
        ended = Ended(&status, 1000);
    }
    ASSERT_TRUE(ended) << "the close button ends the program";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(settingsFile), StoredSettings) << "Cancel changed nothing";
    EXPECT_GT(fs::last_write_time(settingsFile), before) << "the settings were written at exit";
}

TEST_F(RealProgram, FolderThatCannotHoldTheFileDoesNotStopIt)
{
    fs::create_directory(folder / "quol.ini");
    PrivateDisplay display;
    ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
    Start(display.name);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(Running()) << "no crash when the file can be neither read nor created";
    EXPECT_TRUE(fs::is_directory(folder / "quol.ini"));
}

}  // namespace
