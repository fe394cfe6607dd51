// The command line: split as the Windows shell's line is split, what the
// arguments ask for, and "Open Channel List..." with the file chooser
// answered by the test.
#include "app/command_line.h"
#include "app/commands.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/win32/comdlg.h"
#include "platform/win32/iphlpapi.h"
#include "platform/win32/win32.h"
#include "playback/standby_groups.h"
#include "resources/resources.h"
#include "state/shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

struct SplitCase {
    const char* line;
    std::vector<std::string> arguments;
};

TEST(CommandLine, SplitsAsTheShellFormsIt)
{
    const SplitCase cases[] = {
        {"\"/opt/quovanel/quovanel\"", {}},
        {"\"/opt/quovanel/quovanel\" list.m3u", {"list.m3u"}},
        {"\"/opt/q u/quovanel\"   --adapter  10.0.0.5 \"My Lists/tv list.m3u\"",
         {"--adapter", "10.0.0.5", "My Lists/tv list.m3u"}},
        {"\"/q\" \"say \\\"hi\\\"\" a\\\\b \"ends in\\\\\"", {"say \"hi\"", "a\\\\b", "ends in\\"}},
        {"\"/q\" \"\"", {""}},
        {"/q udp://@239.1.1.1:1234\trtp://@239.1.1.2:5000", {"udp://@239.1.1.1:1234", "rtp://@239.1.1.2:5000"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
}

TEST(CommandLine, TakesAListFileOrUrlsAndAnAdapter)
{
    const std::string here = std::filesystem::current_path().string();
    StartArguments start = ReadStartArguments({"--adapter", "localhost", "lists/../tv.m3u"});
    EXPECT_TRUE(start.problem.empty()) << start.problem;
    EXPECT_EQ(start.adapter, inet_addr("127.0.0.1"));
    EXPECT_EQ(start.listFile, here + "/tv.m3u") << "relative to the starting folder";

    // The scheme goes and %20 becomes a space; the result is a plain path.
    start = ReadStartArguments({"file:///home/user/My%20Lists/tv.m3u"});
    EXPECT_EQ(start.listFile, "/home/user/My Lists/tv.m3u") << "as a desktop passes it";

    start = ReadStartArguments({"udp://@239.1.1.1:1234", "udp://10.0.0.1@232.1.1.1:1234", "http://example.com/x"});
    EXPECT_TRUE(start.listFile.empty());
    EXPECT_EQ(start.urls.size(), 3u) << "what cannot be played is told when the list opens";
    EXPECT_FALSE(start.adapter.has_value());
}

TEST(CommandLine, NamesWhatItCannotTake)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--adapter"}, "--adapter needs the IPv4 address of an adapter (or localhost)"},
        {{"--adapter", "eth0"}, "--adapter needs the IPv4 address of an adapter (or localhost)"},
        {{"--fullscreen"}, "Unknown option --fullscreen"},
        {{"a.m3u", "b.m3u"}, "Give one channel list file, or URLs"},
        {{"a.m3u", "udp://@239.1.1.1:1234"}, "Give one channel list file, or URLs"},
        {{"file://server/share/a.m3u"}, "Cannot open file://server/share/a.m3u"},
    };
    for (const auto& [arguments, problem] : cases)
        EXPECT_EQ(ReadStartArguments(arguments).problem, problem);
}

// "Open Channel List..." with the chooser answered by the test.
std::string ChosenPath;
// Takes the place of the file dialog: an empty ChosenPath acts as Cancel, any other is handed back
// as the chosen file.
BOOL AnswerChooser(OPENFILENAMEA* choice)
{
    if (ChosenPath.empty())
        return FALSE;
    // At most nMaxFile - 1 characters are written, so the last byte of the caller's buffer stays
    // as it was.
    std::strncpy(choice->lpstrFile, ChosenPath.c_str(), choice->nMaxFile - 1);
    return TRUE;
}

// Gives the command a real menu and a plain dialog window as the process-wide MainMenu and
// MainWindow. Both are cleared again afterwards, so that no later test meets a handle already
// destroyed.
class OpenChannelListCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallProgramResources();
        MainMenu = LoadMenuA(AppInstance, MAKEINTRESOURCEA(132));
        MainWindow =
            CreateWindowExA(0, "#32770", "Quovanel", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        SetOpenFileNameHook(AnswerChooser);
    }
    void TearDown() override
    {
        SetOpenFileNameHook(nullptr);
        DestroyWindow(MainWindow);
        DestroyMenu(MainMenu);
        MainWindow = nullptr;
        MainMenu = nullptr;
    }
    // The recorder lives for this one command, so the boxes returned are those of this choice and
    // none from an earlier one.
    std::vector<RecordedMessageBox> Choose(const std::string& path)
    {
        ChosenPath = path;
        MessageBoxRecorder boxes;
        OnMainWindowCommand(MainWindow, OpenChannelListCommand, 0);
        return boxes.boxes();
    }
};

TEST_F(OpenChannelListCommandTest, IsInThePopUpMenuAndTellsWhatTheChosenListCannotGive)
{
    // GetMenuState answers 0xFFFFFFFF for an item the menu does not have.
    EXPECT_NE(GetMenuState(MainMenu, OpenChannelListCommand, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_TRUE(Choose("").empty()) << "cancelled: nothing happens";

    const std::string missing = testing::TempDir() + "/no such list.m3u";
    std::vector<RecordedMessageBox> boxes = Choose(missing);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot read channel list " + missing);
    EXPECT_EQ(boxes[0].caption, "Attention!");

    const std::string web = testing::TempDir() + "/web.m3u";
    std::ofstream(web) << "#EXTM3U\n#EXTINF:-1,Web\nhttp://example.com/live.m3u8\n";
    boxes = Choose(web);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The channel list has entries that cannot be played; they are left out:\r\n"
                             "line 3: http://example.com/live.m3u8");
    EXPECT_FALSE(ChannelListOpen()) << "nothing to play: the tree stays as it was";
}

TEST_F(OpenChannelListCommandTest, KeepChannelsReadyIsMarkedAtStartAndSwitchesOff)
{
    EXPECT_TRUE(GetMenuState(MainMenu, KeepChannelsReadyCommand, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(KeepChannelsReady, 1);
    OnMainWindowCommand(MainWindow, KeepChannelsReadyCommand, 0);
    EXPECT_FALSE(GetMenuState(MainMenu, KeepChannelsReadyCommand, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(KeepChannelsReady, 0);
    EXPECT_TRUE(GroupsKeptJoined().empty());
    // Switched on again because KeepChannelsReady is process-wide and the fixture does not reset
    // it; the check at the start of this test counts on 1.
    OnMainWindowCommand(MainWindow, KeepChannelsReadyCommand, 0);
    EXPECT_EQ(KeepChannelsReady, 1);
}

}  // namespace
