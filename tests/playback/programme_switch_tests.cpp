// Page Up and Page Down in a video window, and the alarms of the playing
// streams on the screen: real graphs on the demo multiplex, the tree filled
// with its programmes (as the scan leaves them), the keys sent to the window
// and the main window's commands carried out.
#include "tests/platform/dshow/media_test_support.h"
#include "tests/platform/dshow/network_test_support.h"
#include "tests/playback/stand_in_player.h"

#include "app/commands.h"
#include "graph/decoders.h"
#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/sound_meters.h"
#include "playback/stream_alarms.h"
#include "playback/stream_toggling.h"
#include "playback/video_windows.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"
#include "settings/settings.h"
#include "si/program_table.h"
#include "state/shell.h"
#include "tools/demo/demo_programs.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The demo's programmes as the program table reader leaves them.
ProgramEntry EntryOf(const demo::DemoProgram& program)
{
    ProgramEntry entry{};
    entry.programNumber = program.programNumber;
    entry.nameLength = static_cast<BYTE>(std::strlen(program.name));
    std::memcpy(entry.name, program.name, entry.nameLength);
    entry.serviceType = program.serviceType;
    entry.freeCaMode = program.freeCaMode;
    if (program.videoPid != 0) {
        entry.streamPid[0] = program.videoPid;
        entry.streamType[0] = demo::StreamTypeOf(program.videoCoding);
    }
    for (int a = 0; a < program.audioCount; ++a) {
        const int e = FirstAudioStreamIndex + a;
        entry.streamPid[e] = program.audio[a].pid;
        entry.streamType[e] = demo::StreamTypeOf(program.audio[a].coding);
        entry.codingDescriptor[e] = demo::CodingDescriptorOf(program.audio[a].coding);
        std::memcpy(entry.audioLanguage[a], program.audio[a].language, AudioLanguageBytes);
    }
    return entry;
}

class ProgrammeSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        // The alarm log of this test's own.
        stateFolder_ = std::filesystem::temp_directory_path() / ("quovanel-alarms-" + std::to_string(getpid()));
        std::filesystem::remove_all(stateFolder_);
        setenv("XDG_STATE_HOME", stateFolder_.c_str(), 1);
        const Group group = TestGroup(0);
        sender_ = std::make_unique<Sender>(group);
        SetUpStandInPlayer(group, "SwitchMain");

        MessageBoxRecorder quiet;  // a table without a sections filter says so
        CurrentProgramTable = new ProgramTable(nullptr);
        CurrentProgramTable->entryCount = demo::kProgramCount;
        CurrentProgramTable->entries = new ProgramEntry[demo::kProgramCount]();
        for (int p = 0; p < demo::kProgramCount; ++p)
            CurrentProgramTable->entries[p] = EntryOf(demo::kPrograms[p]);
        FillChannelTree();
    }
    void TearDown() override
    {
        EndWatchingStreamAlarms();
        TearDownStandInPlayer();
        std::filesystem::remove_all(stateFolder_);
        DestroyCurrentProgramTable();
    }

    static int Item(const char* programme, int streamIndex = -1) { return TreeItemOf(programme, streamIndex); }
    static const ProgramEntry& Entry(int programNumber)
    {
        return CurrentProgramTable->entries[programNumber - 1];  // the demo's programme n is entry n - 1
    }
    static void Select(int item) { SelectTreeItem(item); }
    static HTREEITEM Selected()
    {
        return reinterpret_cast<HTREEITEM>(SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    }
    // The window playing the programme's video, or null.
    static HWND WindowOf(int programNumber)
    {
        const int slot = Entry(programNumber).playingSlot[0];
        return slot != 0 ? VideoWindowTable.window[slot] : nullptr;
    }
    static int SlotOf(HWND window) { return FindVideoSlot(window); }
    static std::string Title(HWND window) { return WindowTitle(window); }
    // Sends the key and carries out what the window posted.
    static void Press(HWND window, WPARAM key)
    {
        SendMessageA(window, WM_KEYDOWN, key, 0);
        PumpMessages(300);
    }
    static bool ShowsColour(HWND window, unsigned colour)
    {
        return PumpUntil([&] { return ColourNear(DrawnPixel(window, 0.5, 0.6), colour, 30); }, 15000);
    }

    std::unique_ptr<Sender> sender_;
    SinkRecorder sink_;  // the sounds play to a null sink of this test
    std::filesystem::path stateFolder_;
};

class PlayingAlarms : public ProgrammeSwitch {
protected:
    // One's video and first sound, its pictures on the screen.
    void PlayOneWithItsFirstSound(HWND& window)
    {
        Select(Item("Quovanel One", 0));
        Select(Item("Quovanel One", 2));
        window = WindowOf(1);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ShowsColour(window, demo::kPrograms[0].colour));
    }
};

// The text the tree shows for an item.
std::string ShownText(int item)
{
    char text[TreeItemTextBytes + 8] = {};
    TVITEMEXA fields{};
    fields.mask = TVIF_TEXT;
    fields.hItem = TreeItemTable.handles[item];
    fields.pszText = text;
    fields.cchTextMax = sizeof text;
    SendMessageA(ChannelTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
    return text;
}

bool Marked(int item)
{
    return ShownText(item).starts_with(AlarmMark);
}

// The window's left edge, half-way down its picture, in the colour of a lost stream.
bool ShowsLostBorder(HWND window)
{
    const DrawnImage image = DrawnPicture(window);
    if (image.width == 0)
        return false;
    for (int x = 0; x < image.width / 20; ++x)
        if (ColourNear(image.at(x, image.height / 2), 0xE00000, 30))
            return true;
    return false;
}

std::string LogText(const std::filesystem::path& folder)
{
    std::ifstream file(folder / "quovanel" / "alarms.jsonl");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Tree order: One, Two, Three, Four, HD, HEVC (free TV), Pay (scrambled TV),
// then the two radios. One plays in cell 0 with both its sounds, Two in cell
// 1, Three in cell 2.
TEST_F(ProgrammeSwitch, PageDownAndUpStopTheWindowsStreamsAndStartTheNextIdleProgrammeInItsCell)
{
    Select(Item("Quovanel One", 0));
    Select(Item("Quovanel One", 2));
    Select(Item("Quovanel One", 3));
    Select(Item("Quovanel Two", 0));
    Select(Item("Quovanel Three", 0));
    HWND one = WindowOf(1);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(VideoWindowTable.cell[SlotOf(one)], 0);
    ASSERT_NE(Entry(1).playingSlot[3], 0);

    Press(one, VK_NEXT);
    // Two and Three play already: the next is Four.
    for (int e : {0, 2, 3}) {
        EXPECT_EQ(Entry(1).playingSlot[e], 0) << e;
        EXPECT_EQ(TreeItemTable.records[Item("Quovanel One", e)].itemex.iImage, TreeImages[e == 0 ? 4 : 5]) << e;
    }
    EXPECT_NE(Entry(2).playingSlot[0], 0);  // untouched
    HWND four = WindowOf(7);
    ASSERT_NE(four, nullptr);
    EXPECT_NE(Entry(7).playingSlot[2], 0);  // its first sound
    EXPECT_EQ(TreeItemTable.records[Item("Quovanel Four", 0)].itemex.iImage, TreeImages[6]);
    EXPECT_EQ(Title(four), "Quovanel Four");
    EXPECT_EQ(VideoWindowTable.cell[SlotOf(four)], 0);  // the cell One had
    EXPECT_EQ(Selected(), TreeItemTable.handles[Item("Quovanel Four")]);
    EXPECT_TRUE(ShowsColour(four, demo::kPrograms[6].colour));

    // Cell 0 free, Page Up in cell 2: before Three, Two plays, One is idle
    // again; it comes in cell 2 with its first sound only.
    Select(Item("Quovanel Four", 0));
    ASSERT_EQ(VideoQuadrants.cellOccupied[0], 0);
    HWND three = WindowOf(6);
    Press(three, VK_PRIOR);
    EXPECT_EQ(Entry(6).playingSlot[0], 0);
    HWND again = WindowOf(1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(Entry(1).playingSlot[2], 0);
    EXPECT_EQ(Entry(1).playingSlot[3], 0);
    EXPECT_EQ(VideoWindowTable.cell[SlotOf(again)], 2);
    EXPECT_EQ(VideoQuadrants.cellOccupied[0], 0);
    EXPECT_TRUE(ShowsColour(again, demo::kPrograms[0].colour));
}

// From the first programme Page Up goes round to the last one with a video:
// past the radios to the scrambled-flagged Pay. A window shown full screen is
// followed by one shown full screen.
TEST_F(ProgrammeSwitch, PageUpFromTheFirstGoesRoundPastTheRadiosAndKeepsFullScreen)
{
    Select(Item("Quovanel One", 0));
    HWND one = WindowOf(1);
    ASSERT_NE(one, nullptr);
    Press(one, 'F');
    ASSERT_TRUE(IsVideoFullScreen(SlotOf(one)));

    Press(one, VK_PRIOR);
    HWND pay = WindowOf(3);
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(Entry(1).playingSlot[0], 0);
    EXPECT_EQ(Title(pay), "Quovanel Pay");
    EXPECT_TRUE(IsVideoFullScreen(SlotOf(pay)));
    EXPECT_TRUE(PumpMessagesUntil(
        [&] {
            RECT r{};
            GetWindowRect(pay, &r);
            return r.left == 0 && r.top == 0 && r.right == GetSystemMetrics(SM_CXSCREEN) &&
                   r.bottom == GetSystemMetrics(SM_CYSCREEN);
        },
        3000));
    EXPECT_TRUE(ShowsColour(pay, demo::kPrograms[2].colour));
}

// With every other television programme playing, there is nothing to switch
// to: the window plays on.
TEST_F(ProgrammeSwitch, NoIdleProgrammeLeavesTheWindowAsItIs)
{
    for (const char* name : {"Quovanel One", "Quovanel Two", "Quovanel Three", "Quovanel Four", "Quovanel HD",
                             "Quovanel HEVC", "Quovanel 576i", "Quovanel 1080i"})
        Select(Item(name, 0));
    Select(Item("Quovanel Pay", 0));
    HWND one = WindowOf(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(SwitchVideoWindowProgramme(one, 1), E_FAIL);
    EXPECT_EQ(WindowOf(1), one);
    EXPECT_EQ(SwitchVideoWindowProgramme(nullptr, 1), E_FAIL);
}

// The sender stops: the group's no-data alarm frames the window in red, marks
// the tree items of the programme and its playing streams, and is logged; the
// sender comes back and the red goes once `clear` has passed.
TEST_F(PlayingAlarms, AnOutageFramesTheWindowInRedMarksTheItemsAndIsLogged)
{
    HWND one = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayOneWithItsFirstSound(one));
    PumpMessages(1500);
    EXPECT_FALSE(ShowsLostBorder(one)) << "a stream that plays has no alarm";
    EXPECT_FALSE(Marked(Item("Quovanel One")));

    sender_.reset();
    EXPECT_TRUE(PumpMessagesUntil([&] { return ShowsLostBorder(one); }, 4000));
    EXPECT_TRUE(Marked(Item("Quovanel One")));
    EXPECT_TRUE(Marked(Item("Quovanel One", 0)));
    EXPECT_TRUE(Marked(Item("Quovanel One", 2)));
    EXPECT_FALSE(Marked(Item("Quovanel Two"))) << "nothing of it plays";
    EXPECT_EQ(ShownText(Item("Quovanel One")), std::string(AlarmMark) + "Quovanel One");
    EXPECT_NE(LogText(stateFolder_).find(R"("event":"start","alarm":"no-data")"), std::string::npos)
        << LogText(stateFolder_);

    // Back, it ends once `clear` has passed; the restarted sender's counters
    // start over, which raises continuity (amber) of its own.
    sender_ = std::make_unique<Sender>(TestGroup(0));
    EXPECT_TRUE(PumpMessagesUntil(
        [&] { return LogText(stateFolder_).find(R"("event":"end","alarm":"no-data")") != std::string::npos; }, 8000));
    PumpMessages(300);
    EXPECT_FALSE(ShowsLostBorder(one));
}

// The demo's programmes move and sound: longer than the thresholds of frozen
// (5 s), black (5 s) and silence (10 s), a programme raises no alarm.
TEST_F(PlayingAlarms, AProgrammeThatPlaysWellRaisesNone)
{
    HWND one = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayOneWithItsFirstSound(one));
    PumpMessages(11000);
    EXPECT_EQ(LogText(stateFolder_), "");
    EXPECT_FALSE(Marked(Item("Quovanel One")));
}

// Whether the box in the window's top-left corner shows a meter's green.
bool ShowsMeters(HWND window)
{
    const DrawnImage image = DrawnPicture(window);
    for (int y = 0; y < image.height / 3; ++y)
        for (int x = 0; x < image.width / 2; ++x)
            if (ColourNear(image.at(x, y), 0x33CC4D, 4))
                return true;
    return false;
}

// "a" shows the meters of the programme's playing sounds and hides them again.
TEST_F(PlayingAlarms, TheKeyAShowsTheMetersOfTheProgrammesSounds)
{
    HWND one = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayOneWithItsFirstSound(one));
    EXPECT_FALSE(ShowsMeters(one));
    Press(one, SoundMetersKey);
    EXPECT_TRUE(SoundMetersShown(FindVideoSlot(one)));
    EXPECT_TRUE(PumpMessagesUntil([&] { return ShowsMeters(one); }, 3000));
    Press(one, SoundMetersKey);
    EXPECT_TRUE(PumpMessagesUntil([&] { return !ShowsMeters(one); }, 3000));
}

// A stream that follows its programme to another PID (new service
// information) is watched there: the old PID's alarms end, the new PID's are
// judged (here a PID the group does not carry: no-data), and its items show them.
TEST_F(PlayingAlarms, AStreamThatFollowsItsProgrammeIsWatchedWhereItWent)
{
    HWND one = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayOneWithItsFirstSound(one));
    const SHORT slot = static_cast<SHORT>(FindVideoSlot(one));
    const WORD pid = Entry(1).streamPid[0];
    constexpr WORD Absent = 0x1F00;
    FollowStreamAlarms(slot, slot, 1, Absent);
    ASSERT_EQ(PlayingStreamIn(slot)->pid, Absent);
    EXPECT_TRUE(PumpMessagesUntil([&] { return Marked(Item("Quovanel One", 0)); }, 4000));
    EXPECT_NE(LogText(stateFolder_).find(R"("alarm":"no-data","group")"), std::string::npos);
    EXPECT_NE(LogText(stateFolder_).find(R"("pid":7936,"detail":"no packet)"), std::string::npos)
        << LogText(stateFolder_);
    FollowStreamAlarms(slot, slot, 1, pid);
    EXPECT_TRUE(PumpMessagesUntil([&] { return !Marked(Item("Quovanel One", 0)); }, 2000));
    EXPECT_NE(LogText(stateFolder_).find(R"("pid":7936,"detail":"the stream is no longer watched")"), std::string::npos)
        << LogText(stateFolder_);
}

// A programme stopped while its alarm is raised ends it at once, its items
// unmarked.
TEST_F(PlayingAlarms, StoppingTheStreamsEndsTheirAlarmsAtOnce)
{
    Select(Item("Quovanel One", 0));
    HWND one = WindowOf(1);
    ASSERT_NE(one, nullptr);
    ASSERT_TRUE(ShowsColour(one, demo::kPrograms[0].colour));
    sender_.reset();
    ASSERT_TRUE(PumpMessagesUntil([&] { return Marked(Item("Quovanel One", 0)); }, 4000));

    Select(Item("Quovanel One", 0));
    EXPECT_EQ(Entry(1).playingSlot[0], 0);
    EXPECT_FALSE(Marked(Item("Quovanel One", 0)));
    EXPECT_FALSE(Marked(Item("Quovanel One")));
    EXPECT_NE(LogText(stateFolder_).find(R"(,"detail":"the stream is no longer watched"})"), std::string::npos)
        << LogText(stateFolder_);
}

}  // namespace
