// The service scan against the real layer: the information graph of the
// carried demultiplexer and sections filter, fed by the demo multiplex played
// from its file as if from the network (or by the real receiver on a group
// that carries nothing), a main window with its own device context and the
// channel tree.

#include "si/service_scan.h"

#include "app/main_window.h"
#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "platform/com/registry.h"
#include "platform/dshow/builtin.h"
#include "platform/dshow/dshow.h"
#include "filters/receiver/file_source.h"
#include "ts/packet.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"
#include "playback/channel_tree.h"
#include "resources/resources.h"
#include "settings/settings.h"
#include "tests/filters/private_network.h"
#include "tests/si/fake_mpeg2_data.h"
#include "tests/si/message_capture.h"
#include "tests/support/test_environment.h"
#include "tools/demo/demo_programs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// The main window stands in the lower right corner of the screen, away from
// where the windows of other tests running beside this one appear.
constexpr int MainX = 840;
constexpr int MainY = 584;
constexpr int MainWidth = 420;
constexpr int MainHeight = 420;
constexpr COLORREF ConnectingColour = 0x00F0E6C8;

bool MainWindowDestroyed = false;

LRESULT CALLBACK TestMainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        MainWindowDestroyed = true;
    return DefWindowProcA(window, message, wParam, lParam);
}

std::string TempPath(const std::string& name)
{
    return testing::TempDir() + "/si_scan_" + std::to_string(getpid()) + "_" + name;
}

// The demo multiplex without the packets of one PID.
std::string DemoWithout(uint16_t pid)
{
    std::ifstream in(QUOVANEL_DEMO_TS, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = TempPath("without_" + std::to_string(pid) + ".ts");
    std::ofstream out(path, std::ios::binary);
    for (size_t at = 0; at + ts::PacketSize <= bytes.size(); at += ts::PacketSize) {
        if (ts::PacketPid(reinterpret_cast<const uint8_t*>(&bytes[at])) != pid)
            out.write(&bytes[at], ts::PacketSize);
    }
    return path;
}

// Pixels of the colour the X server shows in a rectangle of the screen, read
// while the user-interface thread is blocked.
int ScreenPixelsOfColour(int x, int y, int width, int height, COLORREF colour)
{
    char command[256];
    std::snprintf(command, sizeof command,
                  "import -window root png:- 2>/dev/null | convert png:- -crop %dx%d+%d+%d txt:-", width, height, x, y);
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr)
        return -1;
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    int count = 0;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        if (std::strstr(line, hex) != nullptr)
            ++count;
    pclose(pipe);
    return count;
}

// Pixels of the scan's text colour in rows of the main window's surface.
int TextPixels(int top, int rows)
{
    int coloured = 0;
    for (int y = top; y < top + rows; ++y)
        for (int x = 0; x < MainWidth; ++x)
            coloured += WindowPixel(MainWindow, x, y) == ConnectingColour;
    return coloured;
}

// The rows under "Connecting . . ." where the scan tells what it waits for,
// and what came when no PAT did.
constexpr int ProgressTop = MainHeight / 2 + 20;
constexpr int LineRows = 20;

class ServiceScanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ClearTestRegistry();
        InstallProgramResources();
        CoInitialize(nullptr);
        ASSERT_EQ(RegisterClassModule(CLSID_MPEG2Demultiplexer, QUOVANEL_DEMUX_MODULE), S_OK);
        ASSERT_EQ(RegisterClassModule(CLSID_Mpeg2Data, QUOVANEL_SECTIONS_MODULE), S_OK);
        ASSERT_EQ(RegisterClassModule(CLSID_MulticastReceiver, QUOVANEL_RECEIVER_MODULE), S_OK);
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = TestMainWindowProc;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = "ScanTestMain";
        RegisterClassExA(&windowClass);
    }

    void SetUp() override
    {
        MainWindowDestroyed = false;
        MainWindow = CreateWindowExA(0, "ScanTestMain", "Quovanel", WS_POPUP, MainX, MainY, MainWidth, MainHeight,
                                     nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(MainWindow, nullptr);
        AppInstance = GetModuleHandleA(nullptr);
        MainDC = GetDC(MainWindow);
        ShowWindow(MainWindow, SW_SHOW);
        SetBkMode(MainDC, TRANSPARENT);
        GetClientRect(MainWindow, &ClientRect);
        CreateChannelTree(&ChannelTree, MainWindow, 113, 16, 42, 180, 360);
        PumpMessages(200);
        MulticastAddress = inet_addr("239.77.0.1");
        AdapterAddress = inet_addr("127.0.0.1");
        Port = static_cast<DWORD>(20000 + getpid() % 20000);
    }

    void TearDown() override
    {
        ReleaseAllSlots();
        DestroyCurrentProgramTable();
        if (IsWindow(MainWindow)) {
            ClearChannelTree();
            DestroyWindow(MainWindow);
        }
        ChannelTree = nullptr;
        MainWindow = nullptr;
        RegisterBuiltinClass(CLSID_MulticastReceiver, nullptr);
    }

    static void PlayFile(const std::string& path)
    {
        std::string error;
        ASSERT_TRUE(RegisterTsFileSourceAsReceiver(path, &error)) << error;
    }

    static int TakenSlots()
    {
        int taken = 0;
        for (StreamGraph* graph : StreamSlotTable)
            taken += graph != nullptr;
        return taken;
    }

    MessageCapture messages;
};

// The tree the demo must give: free television, scrambled television, free
// radio, scrambled radio, each run in PAT order; videos before audios.
struct ExpectedItem {
    std::string text;
    SHORT imageSlot;
    bool program;
};

// What items of the further codings add to their first word.
std::string CodingSuffix(demo::Coding coding)
{
    switch (coding) {
    case demo::Coding::H264:
        return " H.264";
    case demo::Coding::Hevc:
        return " HEVC";
    case demo::Coding::AacAdts:
        return " AAC";
    case demo::Coding::Ac3:
        return " AC-3";
    case demo::Coding::Eac3:
        return " E-AC-3";
    default:
        return "";
    }
}

std::vector<ExpectedItem> DemoTree()
{
    struct Group {
        bool television;
        bool scrambled;
        SHORT image;
    };
    const Group groups[] = {{true, false, 0}, {true, true, 1}, {false, false, 2}, {false, true, 3}};
    std::vector<ExpectedItem> items;
    for (const Group& group : groups) {
        for (const demo::DemoProgram& program : demo::kPrograms) {
            const bool television = program.serviceType != demo::kServiceTypeRadio;
            if (television != group.television || program.freeCaMode != group.scrambled)
                continue;
            items.push_back({program.name, group.image, true});
            if (television && program.videoPid != 0)
                items.push_back({"video" + CodingSuffix(program.videoCoding), 4, false});
            for (int a = 0; a < program.audioCount; ++a)
                items.push_back({program.audio[a].language + CodingSuffix(program.audio[a].coding), 5, false});
        }
    }
    return items;
}

void ExpectDemoTree()
{
    const std::vector<ExpectedItem> expected = DemoTree();
    ASSERT_EQ(TreeItemTable.count, static_cast<SHORT>(expected.size()));
    HTREEITEM program = nullptr;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i) + " " + expected[i].text);
        const TVINSERTSTRUCTA& record = TreeItemTable.records[i];
        EXPECT_EQ(std::string(record.itemex.pszText), expected[i].text);
        EXPECT_EQ(record.itemex.iImage, TreeImages[expected[i].imageSlot]);
        ASSERT_NE(TreeItemTable.handles[i], nullptr);
        if (expected[i].program) {
            EXPECT_EQ(record.hParent, TVI_ROOT);
            program = TreeItemTable.handles[i];
        } else {
            EXPECT_EQ(record.hParent, program);
        }
    }
}

TEST_F(ServiceScanTest, DemoMultiplexFillsTheTreeInFourGroups)
{
    PlayFile(QUOVANEL_DEMO_TS);
    EXPECT_EQ(ScanServices(nullptr), TRUE);
    EXPECT_TRUE(messages.Texts().empty());
    ASSERT_NE(CurrentProgramTable, nullptr);
    ASSERT_EQ(CurrentProgramTable->entryCount, demo::kProgramCount);
    for (int i = 0; i < demo::kProgramCount; ++i) {
        const ProgramEntry& entry = CurrentProgramTable->entries[i];
        const demo::DemoProgram& program = demo::kPrograms[i];
        SCOPED_TRACE(program.name);
        EXPECT_EQ(entry.programNumber, program.programNumber);
        EXPECT_EQ(entry.pmtPid, program.pmtPid);
        EXPECT_EQ(std::string(entry.name), program.name);
        EXPECT_EQ(entry.serviceType, program.serviceType);
        EXPECT_EQ(entry.freeCaMode, program.freeCaMode ? 1 : 0);
        EXPECT_EQ(entry.streamPid[0], program.videoPid);
        for (int a = 0; a < program.audioCount; ++a) {
            EXPECT_EQ(entry.streamPid[FirstAudioStreamIndex + a], program.audio[a].pid);
            EXPECT_EQ(std::string(entry.audioLanguage[a], 3), program.audio[a].language);
        }
    }
    ExpectDemoTree();
    // The iGraph is gone: no slot stays taken after a completed scan.
    EXPECT_EQ(TakenSlots(), 0);
    // "Connecting . . ." stays at the centre of the client area in its colour.
    int coloured = 0;
    for (int y = MainHeight / 2; y < MainHeight / 2 + 16; ++y)
        for (int x = MainWidth / 2; x < MainWidth / 2 + 140; ++x)
            coloured += WindowPixel(MainWindow, x, y) == ConnectingColour;
    EXPECT_GT(coloured, 30);
    EXPECT_EQ(GetTextColor(MainDC), ConnectingColour);
    EXPECT_EQ(TextPixels(ProgressTop, 4 * LineRows), 0) << "what the scan waited for is gone";
}

TEST_F(ServiceScanTest, ConnectWhileStreamsPlayReleasesThemBeforeTheBuild)
{
    SHORT slot = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AllocateSlot(&slot), S_OK);
    ASSERT_EQ(StreamSlotTable[2]->CreateGraph(), S_OK);
    StreamSlotTable[2]->Run();
    PlayFile(QUOVANEL_DEMO_TS);
    EXPECT_EQ(ScanServices(nullptr), TRUE);
    // The iGraph took the lowest slot: every earlier graph was gone by then.
    EXPECT_EQ(LastAllocatedSlot, 1);
    EXPECT_EQ(TakenSlots(), 0);
    // A fresh table: every stream item shows as not playing.
    ASSERT_GT(TreeItemTable.count, 0);
    for (int i = 0; i < TreeItemTable.count; ++i) {
        const TVINSERTSTRUCTA& record = TreeItemTable.records[i];
        if (record.hParent != TVI_ROOT) {
            EXPECT_NE(record.itemex.iImage, TreeImages[6]) << i;
        }
    }
}

// A machine without a filter graph manager: the build fails with its own
// messages.
HRESULT CreateNoFilterGraph(REFIID, void** object)
{
    *object = nullptr;
    return REGDB_E_CLASSNOTREG;
}

TEST_F(ServiceScanTest, BuildFailureShowsItsMessageThenEndsTheProgram)
{
    FakeMpeg2Data data;
    FakeSectionsFilter filter(&data);
    ProgramTable* earlier = new ProgramTable(&filter);
    CurrentProgramTable = earlier;
    RegisterBuiltinClass(CLSID_FilterGraph, CreateNoFilterGraph);

    const BOOL result = ScanServices(nullptr);
    RegisterBuiltinMediaClasses();
    EXPECT_EQ(result, FALSE);
    const std::vector<CapturedMessage> shown = messages.All();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Cannot create filter graph");
    EXPECT_EQ(shown[1].text, "Cannot create filter graph manager");
    EXPECT_EQ(shown[2].text, "Cannot create iGraph");
    EXPECT_EQ(shown[2].caption, "Error");
    EXPECT_EQ(shown[2].owner, nullptr);
    EXPECT_TRUE(MainWindowDestroyed);
    EXPECT_EQ(TakenSlots(), 0);
    // The table is left for the shutdown to destroy.
    EXPECT_EQ(CurrentProgramTable, earlier);
    DestroyCurrentProgramTable();
}

TEST_F(ServiceScanTest, StreamWithoutSdtListsProgramsByTheirStreamsAndShowsConnectingMeanwhile)
{
    PlayFile(DemoWithout(0x0011));
    // While the scan waits for the SDT, the text is on the screen (looked at
    // a few times, should a window of another test pass over it).
    std::atomic<int> onScreen{-1};
    std::thread look([&] {
        for (int attempt = 0; attempt < 3 && onScreen <= 30; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            onScreen = ScreenPixelsOfColour(MainX + MainWidth / 2, MainY + MainHeight / 2, 140, 16, ConnectingColour);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ScanServices(nullptr), TRUE);
    const auto took = std::chrono::steady_clock::now() - start;
    look.join();
    EXPECT_GT(onScreen.load(), 30);
    EXPECT_GE(took, std::chrono::milliseconds(SdtTimeLimit));
    EXPECT_TRUE(messages.Texts().empty());
    ASSERT_NE(CurrentProgramTable, nullptr);
    EXPECT_EQ(CurrentProgramTable->entryCount, demo::kProgramCount);
    EXPECT_EQ(CurrentProgramTable->entries[0].streamPid[0], demo::kPrograms[0].videoPid);
    EXPECT_EQ(CurrentProgramTable->entries[0].serviceType, 0);
    EXPECT_EQ(CurrentProgramTable->entries[0].nameLength, 0);
    // Programs with video as free television, the others as free radio, in
    // PAT order, each named by its program_number.
    std::vector<std::string> programs;
    std::vector<int> images;
    for (int i = 0; i < TreeItemTable.count; ++i) {
        if (TreeItemTable.records[i].hParent != TVI_ROOT)
            continue;
        programs.push_back(TreeItemTable.records[i].itemex.pszText);
        images.push_back(TreeItemTable.records[i].itemex.iImage);
    }
    EXPECT_EQ(programs,
              (std::vector<std::string>{"Program 1", "Program 2", "Program 3", "Program 6", "Program 7", "Program 8",
                                        "Program 9", "Program 10", "Program 11", "Program 4", "Program 5"}));
    EXPECT_EQ(images, (std::vector<int>{TreeImages[0], TreeImages[0], TreeImages[0], TreeImages[0], TreeImages[0],
                                        TreeImages[0], TreeImages[0], TreeImages[0], TreeImages[0], TreeImages[2],
                                        TreeImages[2]}));
    EXPECT_EQ(TreeItemTable.count, 33);
    EXPECT_EQ(TakenSlots(), 0);
}

// Needs the private network of the test environment: the real receiver joins
// a group on the loopback where nothing is sent.
TEST_F(ServiceScanTest, GroupWithoutStreamLeavesTheIGraphRunningUntilTheNextScan)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ScanServices(nullptr), TRUE);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(PatTimeLimit));
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{"Cannot get PAT table"});
    EXPECT_EQ(messages.All()[0].caption, "Attention!");
    ASSERT_NE(StreamSlotTable[LastAllocatedSlot], nullptr);
    EXPECT_EQ(StreamSlotTable[LastAllocatedSlot]->running, 1);
    ASSERT_NE(CurrentProgramTable, nullptr);
    EXPECT_EQ(CurrentProgramTable->entryCount, 0);
    EXPECT_EQ(TreeItemTable.count, 0);
    ReceivedCounts counts;
    ASSERT_TRUE(ReadReceivedCounts(StreamSlotTable[LastAllocatedSlot]->filters[ReceiverPosition].get(), &counts));
    EXPECT_EQ(counts.datagrams, 0u);
    EXPECT_GT(TextPixels(ProgressTop, 3 * LineRows), 100) << "the main window tells that nothing came";

    // The next Connect releases it first and replaces the table.
    PlayFile(QUOVANEL_DEMO_TS);
    messages.Clear();
    EXPECT_EQ(ScanServices(nullptr), TRUE);
    EXPECT_EQ(LastAllocatedSlot, 1);
    EXPECT_EQ(TakenSlots(), 0);
    ASSERT_NE(CurrentProgramTable, nullptr);
    EXPECT_EQ(CurrentProgramTable->entryCount, demo::kProgramCount);
    ExpectDemoTree();
}

// Datagrams that carry no transport stream, and the screen meanwhile: the
// thread's timers run all through the waits, the countdown of the PAT's
// seconds changes what the main window shows, and when no PAT has come the
// main window tells what the receiver counted.
std::vector<int> ProgressSnapshots;
int Ticks = 0;

void CALLBACK LookAtProgress(HWND, UINT, UINT_PTR, DWORD)
{
    ++Ticks;
    const int pixels = TextPixels(ProgressTop, LineRows);
    if (ProgressSnapshots.empty() || ProgressSnapshots.back() != pixels)
        ProgressSnapshots.push_back(pixels);
}

TEST_F(ServiceScanTest, DatagramsWithoutAStreamAreToldWhileTheScreenGoesOn)
{
    REQUIRE_PRIVATE_NETWORK();
    const TestGroup to{MulticastAddress, htons(static_cast<std::uint16_t>(Port)), AdapterAddress};
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        LoopbackSender socket;
        const char text[] = "not a transport stream";
        while (sending) {
            socket.Send(to, text, sizeof text);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    Ticks = 0;
    ProgressSnapshots.clear();
    constexpr UINT Period = 100;
    const UINT_PTR timer = SetTimer(nullptr, 0, Period, LookAtProgress);
    EXPECT_EQ(ScanServices(nullptr), TRUE);
    KillTimer(nullptr, timer);
    sending = false;
    sender.join();

    ASSERT_EQ(messages.Texts(), std::vector<std::string>{"Cannot get PAT table"});
    EXPECT_GT(Ticks, static_cast<int>(PatTimeLimit / Period / 2)) << "the wait kept the thread's timers going";
    EXPECT_GE(ProgressSnapshots.size(), 10u) << "the seconds left were counted down on the main window";
    ReceivedCounts counts;
    ASSERT_TRUE(ReadReceivedCounts(StreamSlotTable[LastAllocatedSlot]->filters[ReceiverPosition].get(), &counts));
    EXPECT_GT(counts.datagrams, 0u);
    EXPECT_EQ(counts.pids, 0u);
    EXPECT_GT(TextPixels(ProgressTop, 3 * LineRows), 100);
}

}  // namespace
