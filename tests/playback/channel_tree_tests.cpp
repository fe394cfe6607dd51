// The channel tree: the insertion plan from the program entries, the fill of
// a real tree control (order, texts, TreeItemParam, images, the item table),
// the tree images, and clearing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/controls/controls.h"
#include "platform/win32/win32.h"
#include "platform/win32/window_internal.h"
#include "playback/channel_tree.h"
#include "playback/list_tree.h"
#include "playback/video_windows.h"
#include "resources/resources.h"
#include "playback/sound_name.h"
#include "si/program_table.h"
#include "tests/support/drawn_widget.h"

namespace {

// A program entry as the reader leaves it.
struct Stream {
    // MakeEntry uses this index for the entry's per-stream arrays, and the plan's item param is
    // 1000 plus it: index 2 becomes 1002.
    int index;  // stream index
    WORD pid;
    // Must stay null for a video stream, because MakeEntry subtracts FirstAudioStreamIndex from
    // the index whenever a language is given. Exactly three bytes are read from it.
    const char* language;  // audio streams
    BYTE streamType = 0;
    BYTE codingDescriptor = 0;
};
// The entry starts zeroed, so a stream not given here has PID 0 and a playingSlot of 0. Tests that
// want a playing stream set playingSlot on the finished entry.
ProgramEntry MakeEntry(const char* name, BYTE serviceType, BYTE freeCaMode, std::vector<Stream> streams)
{
    ProgramEntry entry{};
    // Cuts a longer name at ProgramNameMaxLength bytes, which the whole-name tests rely on. In
    // that case strncpy writes no terminator, so the strlen below depends on a zero byte of the
    // zeroed entry following the name.
    std::strncpy(entry.name, name, ProgramNameMaxLength);
    entry.nameLength = static_cast<BYTE>(std::strlen(entry.name));
    entry.serviceType = serviceType;
    entry.freeCaMode = freeCaMode;
    for (const Stream& stream : streams) {
        entry.streamPid[stream.index] = stream.pid;
        entry.streamType[stream.index] = stream.streamType;
        entry.codingDescriptor[stream.index] = stream.codingDescriptor;
        // The language is stored as three bare bytes without a terminator, in an array that counts
        // from the first audio stream and not from stream 0.
        if (stream.language)
            std::memcpy(entry.audioLanguage[stream.index - FirstAudioStreamIndex], stream.language, 3);
    }
    return entry;
}

// One item as the tree should hold it. For a program, param is the index of its entry and parent
// is -1; for a stream, param is 1000 plus the stream index and parent is the position of its
// program in the item list, not its entry index.
struct Expected {
    std::string text;
    SHORT param;
    SHORT image;
    SHORT parent;
};

// Checks count apart from the number of items, because the two differ: a radio's video PID is
// counted but gets no item. The helper has to return void for ASSERT_EQ to compile, and a failed
// ASSERT_EQ leaves this helper, not the test that called it.
void ExpectPlan(const ChannelTreePlan& plan, SHORT count, const std::vector<Expected>& expected)
{
    EXPECT_EQ(plan.count, count);
    // Stops here on a size mismatch, since the loop indexes plan.items by the length of expected.
    ASSERT_EQ(plan.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plan.items[i].text, expected[i].text) << "item " << i;
        EXPECT_EQ(plan.items[i].param, expected[i].param) << "item " << i;
        EXPECT_EQ(plan.items[i].imageSlot, expected[i].image) << "item " << i;
        EXPECT_EQ(plan.items[i].parentIndex, expected[i].parent) << "item " << i;
    }
}

// Free TV entry 0 (video at stream index 0, audio at 2 and 3) and scrambled
// radio entry 1 (audio at 2).
std::vector<ProgramEntry> TwoPrograms()
{
    return {
        MakeEntry("First TV", 1, 0, {{0, 0x100, nullptr}, {2, 0x101, "eng"}, {3, 0x102, "deu"}}),
        MakeEntry("Radio One", 2, 1, {{2, 0x201, "fra"}}),
    };
}

TEST(ChannelTreePlanTest, TwoProgramExample)
{
    std::vector<ProgramEntry> entries = TwoPrograms();
    // The count is 2 programs plus 3 and 1 streams, so 6. Radio One lands at position 4 after
    // First TV and its three streams, which is why "fra" has parent 4 although the radio's entry
    // index is 1.
    ExpectPlan(PlanChannelTree(entries.data(), 2), 6,
               {
                   {"First TV", 0, TreeImageFreeTelevision, -1},
                   {"video", 1000, TreeImageIdleVideo, 0},
                   {"eng", 1002, TreeImageIdleAudio, 0},
                   {"deu", 1003, TreeImageIdleAudio, 0},
                   {"Radio One", 1, TreeImageScrambledRadio, -1},
                   {"fra", 1002, TreeImageIdleAudio, 4},
               });
}

TEST(ChannelTreePlanTest, FourRunsInEntryOrderAndUnlistedServicesLeftOut)
{
    // The entries are deliberately out of run order. "Unknown" has a stream and still stays out
    // because other entries here have a service type; when no entry has one, programs are listed
    // by their streams, as a later test shows.
    std::vector<ProgramEntry> entries = {
        MakeEntry("scrambled radio", 2, 1, {}),
        MakeEntry("free tv A", 1, 0, {}),
        MakeEntry("Unknown", 0, 0, {{0, 0x10, nullptr}}),  // the network entry, or not in the SDT
        MakeEntry("free radio", 2, 0, {}),
        MakeEntry("scrambled tv", 1, 1, {}),
        MakeEntry("data service", 0x0C, 0, {{2, 0x30, "eng"}}),
        MakeEntry("free tv B", 1, 0, {}),
    };
    // Seven entries give a count of 5: an entry that is left out adds nothing, not even for the
    // audio stream of "data service". The params 1, 6, 4, 3, 0 are entry indexes, so they do not
    // rise down the tree.
    ExpectPlan(PlanChannelTree(entries.data(), static_cast<int>(entries.size())), 5,
               {
                   {"free tv A", 1, TreeImageFreeTelevision, -1},
                   {"free tv B", 6, TreeImageFreeTelevision, -1},
                   {"scrambled tv", 4, TreeImageScrambledTelevision, -1},
                   {"free radio", 3, TreeImageFreeRadio, -1},
                   {"scrambled radio", 0, TreeImageScrambledRadio, -1},
               });
}

// Television and radio services of every listed service_type keep the four
// runs and entry order; other types stay out.
TEST(ChannelTreePlanTest, EveryListedServiceTypeJoinsItsRun)
{
    // The image does double duty: it is the expected picture of the program item, and it tells the
    // loop below whether a video item should follow.
    struct Service {
        BYTE serviceType;
        BYTE freeCaMode;
        SHORT image;  // -1: not listed
    };
    const Service services[] = {
        {0x02, 1, TreeImageScrambledRadio},
        {0x01, 0, TreeImageFreeTelevision},
        {0x11, 0, TreeImageFreeTelevision},
        {0x07, 0, TreeImageFreeRadio},
        {0x16, 1, TreeImageScrambledTelevision},
        {0x19, 0, TreeImageFreeTelevision},
        {0x0A, 1, TreeImageScrambledRadio},
        {0x1C, 0, TreeImageFreeTelevision},
        {0x1F, 1, TreeImageScrambledTelevision},
        {0x20, 0, TreeImageFreeTelevision},
        {0x0A, 0, TreeImageFreeRadio},
        {0x03, 0, -1},
        {0x04, 0, -1},
        {0x05, 0, -1},
        {0x0C, 0, -1},
        {0x10, 0, -1},
        {0x12, 0, -1},
        {0x17, 0, -1},
        {0x18, 0, -1},
        {0x1A, 0, -1},
        {0x1B, 0, -1},
        {0x1E, 0, -1},
        {0x21, 0, -1},
        {0x80, 0, -1},
    };
    std::vector<ProgramEntry> entries;
    for (const Service& service : services) {
        char name[8];
        // Five characters and the terminator fit the buffer of 8. The two services of type 0x0A
        // get the same name, so their param and image are what tell them apart in the comparison.
        std::snprintf(name, sizeof name, "0x%02X", service.serviceType);
        // Radio keeps its video PIDs out of the tree.
        entries.push_back(MakeEntry(name, service.serviceType, service.freeCaMode, {{0, 0x100, nullptr}}));
    }
    // Free TV, scrambled TV, free radio, scrambled radio, each in entry order.
    const int order[] = {1, 2, 5, 7, 9, 4, 8, 3, 10, 0, 6};
    std::vector<Expected> expected;
    for (int p : order) {
        // Taken before the program is appended, so it is the program's own position. The first
        // program is item 0 and its video item 1, which puts the second program at 2 and makes 2
        // the parent of the next video.
        const SHORT programItem = static_cast<SHORT>(expected.size());
        expected.push_back({entries[p].name, static_cast<SHORT>(p), services[p].image, -1});
        if (services[p].image == TreeImageFreeTelevision || services[p].image == TreeImageScrambledTelevision)
            expected.push_back({"video", 1000, TreeImageIdleVideo, programItem});
    }
    const SHORT listed = static_cast<SHORT>(std::size(order));
    // Each of the 11 listed services has one video PID, so the count is 22. The item list is
    // shorter: 11 programs and the videos of the 7 television services make 18, as the 4 radios
    // count their video without showing it.
    ExpectPlan(PlanChannelTree(entries.data(), static_cast<int>(entries.size())), 2 * listed, expected);
}

TEST(ChannelTreePlanTest, RadioVideoPidsTakeEntriesButNoItems)
{
    std::vector<ProgramEntry> entries = {
        MakeEntry("Radio with picture", 2, 0, {{0, 0x300, nullptr}, {2, 0x301, "aud"}, {3, 0x302, "eng"}}),
        MakeEntry("Two cameras", 1, 1, {{0, 0x400, nullptr}, {1, 0x401, nullptr}, {21, 0x402, "pol"}}),
    };
    // A playingSlot other than 0 turns the stream's picture into TreeImagePlaying. Stream 0 of the
    // same program keeps 0 and stays idle, so the test sees that the choice is made per stream.
    entries[1].playingSlot[1] = 5;
    entries[1].playingSlot[21] = 6;
    // The count of 8 is 2 programs plus 3 streams each, while 7 items are expected: the radio's
    // video at index 0 has none. The params keep the real stream index, so the last audio of "Two
    // cameras" is 1021 and not the next free number.
    ExpectPlan(PlanChannelTree(entries.data(), 2), 8,
               {
                   {"Two cameras", 1, TreeImageScrambledTelevision, -1},
                   {"video", 1000, TreeImageIdleVideo, 0},
                   {"video", 1001, TreeImagePlaying, 0},
                   {"pol", 1021, TreeImagePlaying, 0},
                   {"Radio with picture", 0, TreeImageFreeRadio, -1},
                   {"aud", 1002, TreeImageIdleAudio, 4},
                   {"eng", 1003, TreeImageIdleAudio, 4},
               });
}

TEST(ChannelTreePlanTest, StreamItemsOfNewCodingsAddTheCodingToTheirFirstWord)
{
    // Stream type 0x06 does not settle the coding by itself; the coding descriptor does. The
    // entries below give it 0x6A, 0x7A and 0x7C and expect AC-3, E-AC-3 and AAC. Types 0x02, 0x03
    // and 0x04 add no word, so those items read just "video" or the language.
    std::vector<ProgramEntry> entries = {
        MakeEntry("HD", 0x19, 0,
                  {{0, 0x100, nullptr, 0x1B},
                   {1, 0x101, nullptr, 0x02},
                   {2, 0x102, "eng", 0x0F},
                   {3, 0x103, "fra", 0x06, 0x6A},
                   {4, 0x104, "deu", 0x03},
                   {5, 0x105, "ita", 0x11}}),
        MakeEntry("UHD", 0x1F, 0,
                  {{0, 0x200, nullptr, 0x24},
                   {2, 0x201, "eng", 0x87},
                   {3, 0x202, "aud", 0x06, 0x7A},
                   {4, 0x203, "pol", 0x81},
                   {5, 0x204, "spa", 0x06, 0x7C},
                   {6, 0x205, "nld", 0x04}}),
    };
    // HD and its six streams fill positions 0 to 6, so UHD is item 7 and the parent of its own
    // streams. The count is 2 programs plus 6 and 6 streams, 14.
    ExpectPlan(PlanChannelTree(entries.data(), 2), 14,
               {
                   {"HD", 0, TreeImageFreeTelevision, -1},
                   {"video H.264", 1000, TreeImageIdleVideo, 0},
                   {"video", 1001, TreeImageIdleVideo, 0},
                   {"eng AAC", 1002, TreeImageIdleAudio, 0},
                   {"fra AC-3", 1003, TreeImageIdleAudio, 0},
                   {"deu", 1004, TreeImageIdleAudio, 0},
                   {"ita AAC", 1005, TreeImageIdleAudio, 0},
                   {"UHD", 1, TreeImageFreeTelevision, -1},
                   {"video HEVC", 1000, TreeImageIdleVideo, 7},
                   {"eng E-AC-3", 1002, TreeImageIdleAudio, 7},
                   {"aud E-AC-3", 1003, TreeImageIdleAudio, 7},
                   {"pol AC-3", 1004, TreeImageIdleAudio, 7},
                   {"spa AAC", 1005, TreeImageIdleAudio, 7},
                   {"nld", 1006, TreeImageIdleAudio, 7},
               });
}

TEST(ChannelTreePlanTest, WithoutSdtProgramsWithStreamsAreListedByTheirStreams)
{
    // No entry has a service type, so the streams decide: a program with video is placed with free
    // television, one with audio alone with free radio, and one without streams is left out.
    std::vector<ProgramEntry> entries = {
        MakeEntry("", 0, 0, {}),  // program_number 0: the network PID, no PMT
        MakeEntry("", 0, 0, {{0, 0x100, nullptr, 0x1B}, {2, 0x101, "eng", 0x0F}}),
        MakeEntry("", 0, 0, {{2, 0x201, "fra"}}),
        MakeEntry("", 0, 0, {}),  // its PMT never came
        MakeEntry("", 0, 0, {{1, 0x401, nullptr, 0x02}}),
    };
    // The last number differs from its entry index on purpose. The text takes the program number,
    // "Program 1000", while the param stays the entry index, 4.
    const WORD programNumbers[] = {0, 1, 2, 3, 1000};
    for (std::size_t p = 0; p < entries.size(); ++p)
        entries[p].programNumber = programNumbers[p];
    // Entry 4 comes before entry 2 because it has video and so joins the television run. The count
    // is 3 for entry 1, 2 for entry 4 and 2 for entry 2, which makes 7.
    ExpectPlan(PlanChannelTree(entries.data(), static_cast<int>(entries.size())), 7,
               {
                   {"Program 1", 1, TreeImageFreeTelevision, -1},
                   {"video H.264", 1000, TreeImageIdleVideo, 0},
                   {"eng AAC", 1002, TreeImageIdleAudio, 0},
                   {"Program 1000", 4, TreeImageFreeTelevision, -1},
                   {"video", 1001, TreeImageIdleVideo, 3},
                   {"Program 2", 2, TreeImageFreeRadio, -1},
                   {"fra", 1002, TreeImageIdleAudio, 5},
               });
    // The records keep what the reader left.
    EXPECT_EQ(entries[1].serviceType, 0);
    EXPECT_EQ(entries[1].nameLength, 0);
}

TEST(ChannelTreePlanTest, ProgramItemsShowTheNameDecodedFromItsCharacterTable)
{
    // A first byte below 0x20 selects the character table and is not part of the shown name. In
    // the second name, which has no such byte, 0xC2 is an accent put before its letter, so 0xC2
    // and "e" become one é. That literal is split because "e" is a hex digit and would otherwise
    // be read as part of the escape.
    std::vector<ProgramEntry> entries = {
        MakeEntry("\x05Rai 1", 0x19, 0, {}),
        MakeEntry("T\xC2"
                  "el\xC2"
                  "e",
                  1, 1, {}),
        MakeEntry("\x15\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9", 2, 0, {}),
    };
    ExpectPlan(PlanChannelTree(entries.data(), 3), 3,
               {
                   {"Rai 1", 0, TreeImageFreeTelevision, -1},
                   {"T\xC3\xA9l\xC3\xA9", 1, TreeImageScrambledTelevision, -1},
                   {"\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9", 2, TreeImageFreeRadio, -1},
               });
}

// The record keeps 34 bytes of a name; the tree shows the whole name kept
// beside it by entry index (the radio's entry 0 comes after the television's
// entry 1 in the tree).
TEST(ChannelTreePlanTest, ProgramItemsShowTheWholeNameOfTheirEntry)
{
    const std::string whole = "Channel with a name of more than thirty-four bytes";
    // MakeEntry cuts the 50-byte name to what the record holds, so the plan can match the full
    // text only by taking it from CurrentServiceNames.
    std::vector<ProgramEntry> entries = {MakeEntry("Radio", 2, 0, {}), MakeEntry(whole.c_str(), 1, 0, {})};
    CurrentServiceNames = {"Radio", whole};
    ExpectPlan(PlanChannelTree(entries.data(), 2), 2,
               {{whole, 1, TreeImageFreeTelevision, -1}, {"Radio", 0, TreeImageFreeRadio, -1}});
    // The names are global and are looked up by entry index, so leaving them would put "Radio" on
    // entry 0 of a later test. A failed check in ExpectPlan returns from the helper only, so this
    // line still runs.
    CurrentServiceNames.clear();
}

TEST(ChannelTreePlanTest, EmptyTablesAndProgramsWithoutStreams)
{
    // A null table is valid together with a count of 0. The second half shows that a program with
    // a service type is listed even when it has no streams.
    ExpectPlan(PlanChannelTree(nullptr, 0), 0, {});
    std::vector<ProgramEntry> entries = {MakeEntry("No PMT", 1, 0, {})};
    ExpectPlan(PlanChannelTree(entries.data(), 1), 1, {{"No PMT", 0, TreeImageFreeTelevision, -1}});
}

// Gives each test a real tree control in a real window, reached through the same globals the
// playback code uses. A test first calls UseEntries to supply the programs and then
// FillChannelTree; TearDown empties the tree again.
class ChannelTreeFillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallProgramResources();
        MainWindow = CreateWindowExA(0, "#32770", "Quovanel", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                     nullptr, nullptr);
        ASSERT_EQ(CreateChannelTree(&ChannelTree, MainWindow, ChannelTreeId, 16, 42, 224, 400), S_OK);
        ASSERT_NE(ChannelTree, nullptr);
        {
            MessageBoxRecorder quiet;  // a table without a sections filter says so
            CurrentProgramTable = new ProgramTable(nullptr);
        }
    }
    void TearDown() override
    {
        // Has to come before the window is destroyed, since clearing works on the live control and
        // fails once ChannelTree is null.
        ClearChannelTree();
        DestroyCurrentProgramTable();
        DestroyWindow(MainWindow);
        // Destroying the main window takes its child control with it, so both handles are dead
        // here and must not reach the next test.
        ChannelTree = nullptr;
        MainWindow = nullptr;
    }
    // Puts a copy of the entries into the current table, so later changes must go to
    // CurrentProgramTable->entries and not to the caller's vector. The count is stored in a BYTE,
    // which limits a fixture to 255 programs. Tests call this once, as a second call would replace
    // the pointer to the first array.
    void UseEntries(const std::vector<ProgramEntry>& entries)
    {
        CurrentProgramTable->entryCount = static_cast<BYTE>(entries.size());
        CurrentProgramTable->entries = new ProgramEntry[entries.size()]();
        std::copy(entries.begin(), entries.end(), CurrentProgramTable->entries);
    }
    // The caller's buffer must hold at least 64 bytes, because that is the limit given to the
    // control. Longer texts come back cut, so a test of a long name has to ask the control itself.
    // A failed read is reported, but the test goes on.
    TVITEMA Item(HTREEITEM handle, char* text)
    {
        TVITEMA item{};
        item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        item.hItem = handle;
        item.pszText = text;
        item.cchTextMax = 64;
        EXPECT_TRUE(SendMessageA(ChannelTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        return item;
    }
    // The items in the order the tree shows them, depth first.
    std::vector<HTREEITEM> ShownItems()
    {
        // Two nested loops are enough because the tree has two levels, programs at the root and
        // streams below them. Anything deeper would not be visited.
        std::vector<HTREEITEM> items;
        for (auto program = reinterpret_cast<HTREEITEM>(SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
             program; program = reinterpret_cast<HTREEITEM>(
                          SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(program)))) {
            items.push_back(program);
            for (auto child = reinterpret_cast<HTREEITEM>(
                     SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(program)));
                 child; child = reinterpret_cast<HTREEITEM>(
                            SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child))))
                items.push_back(child);
        }
        return items;
    }
};

TEST_F(ChannelTreeFillTest, FillInsertsThePlanAndKeepsTheRecords)
{
    std::vector<ProgramEntry> entries = TwoPrograms();
    entries.push_back(MakeEntry("Radio with picture", 2, 0, {{0, 0x300, nullptr}, {2, 0x301, "aud"}}));
    UseEntries(entries);
    ASSERT_EQ(FillChannelTree(), S_OK);

    const std::vector<Expected> expected = {
        {"First TV", 0, TreeImageFreeTelevision, -1},
        {"video", 1000, TreeImageIdleVideo, 0},
        {"eng", 1002, TreeImageIdleAudio, 0},
        {"deu", 1003, TreeImageIdleAudio, 0},
        {"Radio with picture", 2, TreeImageFreeRadio, -1},
        {"aud", 1002, TreeImageIdleAudio, 4},
        {"Radio One", 1, TreeImageScrambledRadio, -1},
        {"fra", 1002, TreeImageIdleAudio, 6},
    };
    // Three programs with 3, 1 and 2 streams take 9 entries, but 8 items are shown. The entry
    // without an item comes last, so positions 0 to 7 of the table match the shown order one to
    // one.
    ASSERT_EQ(TreeItemTable.count, 9);  // the radio's video PID takes the last entry
    EXPECT_EQ(TreeItemTable.handles[8], nullptr);
    std::vector<HTREEITEM> shown = ShownItems();
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i], TreeItemTable.handles[i]);
        char text[64] = {};
        TVITEMA item = Item(shown[i], text);
        EXPECT_EQ(std::string(text), expected[i].text);
        EXPECT_EQ(item.lParam, expected[i].param);
        // The plan names a picture by slot, while the control holds an image list index;
        // TreeImages maps one to the other.
        EXPECT_EQ(item.iImage, TreeImages[expected[i].image]);
        EXPECT_EQ(item.iSelectedImage, TreeImages[expected[i].image]);
        const TVINSERTSTRUCTA& record = TreeItemTable.records[i];
        EXPECT_EQ(record.hInsertAfter, TVI_ROOT);
        // TVIF_TEXT (1), TVIF_IMAGE (2), TVIF_PARAM (4) and TVIF_SELECTEDIMAGE (0x20) add up to
        // 0x27.
        EXPECT_EQ(record.itemex.mask, 0x27u);
        EXPECT_EQ(record.itemex.cchTextMax, 32);
        EXPECT_EQ(record.itemex.lParam, expected[i].param);
        EXPECT_STREQ(record.itemex.pszText, expected[i].text.c_str());
        // A stream's record must hold the handle its program got from the control, so the program
        // has to be inserted before its streams.
        EXPECT_EQ(record.hParent, expected[i].parent < 0 ? TVI_ROOT : TreeItemTable.handles[expected[i].parent]);
    }
}

// A name of 101 bytes in ISO/IEC 8859-15 ("\x0B", then 100 euro signs, three
// bytes each in UTF-8) shows whole in its item.
TEST_F(ChannelTreeFillTest, AProgramItemHoldsTheWholeDecodedName)
{
    const std::string whole = "\x0B" + std::string(100, '\xA4');
    UseEntries({MakeEntry(whole.c_str(), 1, 0, {})});
    CurrentServiceNames = {whole};
    ASSERT_EQ(FillChannelTree(), S_OK);
    std::string shown;
    for (int i = 0; i < 100; ++i)
        shown += "\xE2\x82\xAC";
    // The decoded name takes 300 bytes and a terminator. The Item helper is not used here because
    // its limit of 64 bytes would cut the text after 21 euro signs.
    char text[TreeItemTextBytes] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = TreeItemTable.handles[0];
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(ChannelTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::string(text), shown);
    CurrentServiceNames.clear();
}

TEST_F(ChannelTreeFillTest, ImagesAreTheSevenBitmapsInSlotOrder)
{
    UseEntries(TwoPrograms());
    FillChannelTree();
    HIMAGELIST first = TreeImageList;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(first), 7);
    for (int slot = 0; slot < TreeImageSlotCount; ++slot)
        EXPECT_EQ(TreeImages[slot], slot);
    // The picture of each slot, by a pixel that tells it apart.
    struct Probe {
        int slot;
        int x, y;
        guint32 rgb;
    } const probes[] = {
        {TreeImageFreeTelevision, 1, 1, 0x00C000},
        {TreeImageFreeTelevision, 3, 2, 0x000000},
        {TreeImageScrambledTelevision, 1, 1, 0xD00000},
        {TreeImageScrambledTelevision, 3, 2, 0xFFFFFF},
        {TreeImageFreeRadio, 6, 2, 0x000000},
        {TreeImageScrambledRadio, 6, 2, 0xFFFFFF},
        {TreeImageIdleVideo, 6, 2, 0x000000},
        {TreeImageIdleAudio, 7, 2, 0x000000},
        {TreeImageIdleAudio, 6, 2, 0xFFFFFF},
        {TreeImagePlaying, 0, 0, 0xFF0000},
        {TreeImagePlaying, 15, 1, 0x800000},
        {TreeImagePlaying, 2, 1, 0xFFFFFF},
    };
    for (const Probe& probe : probes) {
        GdkPixbuf* picture = ImageListPicture(first, TreeImages[probe.slot]);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(picture), 18);
        EXPECT_EQ(gdk_pixbuf_get_height(picture), 11);
        // Rows can be padded, so the step from row to row is the rowstride and not the width times
        // the channel count.
        const guchar* pixel = gdk_pixbuf_get_pixels(picture) + probe.y * gdk_pixbuf_get_rowstride(picture) +
                              probe.x * gdk_pixbuf_get_n_channels(picture);
        EXPECT_EQ(static_cast<guint32>(pixel[0] << 16 | pixel[1] << 8 | pixel[2]), probe.rgb)
            << "slot " << probe.slot << " at " << probe.x << "," << probe.y;
    }
    // A new fill makes a new list; the old one goes.
    ClearChannelTree();
    FillChannelTree();
    // The old handle is compared as a value and no longer used as a list, since clearing has
    // already let it go.
    EXPECT_NE(TreeImageList, first);
    EXPECT_EQ(ImageList_GetImageCount(TreeImageList), 7);
}

TEST_F(ChannelTreeFillTest, ClearEmptiesTheTreeTheTableAndTheVideoWindowRecords)
{
    UseEntries(TwoPrograms());
    FillChannelTree();
    // Fills slot 3 by hand, as if it showed tree item 1 in cell 2, so the test needs no playing
    // stream to see which fields are reset.
    VideoWindowTable.window[3] = MainWindow;
    VideoWindowTable.treeItem[3] = 1;
    VideoWindowTable.cell[3] = 2;
    VideoQuadrants.cellOccupied[2] = 1;
    ASSERT_EQ(ClearChannelTree(), S_OK);
    EXPECT_EQ(SendMessageA(ChannelTree, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(TreeItemTable.count, 0);
    EXPECT_EQ(TreeItemTable.handles, nullptr);
    EXPECT_EQ(VideoWindowTable.window[3], nullptr);
    EXPECT_EQ(VideoWindowTable.treeItem[3], 0);
    EXPECT_EQ(VideoWindowTable.cell[3], 2);  // cell entries keep their values
    // The cell number survives in the record above, yet the cell itself is free again, so a cell
    // number left in a slot does not mean the cell is taken.
    EXPECT_EQ(VideoQuadrants.cellOccupied[2], 0);
}

TEST_F(ChannelTreeFillTest, MissingTableTreeOrPlaceFail)
{
    // The globals are set aside and put back, because TearDown needs both the table and the tree
    // to clean up.
    ProgramTable* table = CurrentProgramTable;
    CurrentProgramTable = nullptr;
    EXPECT_EQ(FillChannelTree(), E_FAIL);
    CurrentProgramTable = table;
    HWND tree = ChannelTree;
    ChannelTree = nullptr;
    EXPECT_EQ(ClearChannelTree(), E_FAIL);
    EXPECT_EQ(InsertTreeItem(nullptr, "x", 0, 0, TVI_ROOT, 0), E_FAIL);
    ChannelTree = tree;
    EXPECT_EQ(CreateChannelTree(nullptr, MainWindow, ChannelTreeId, 0, 0, 10, 10), E_FAIL);
}

// The tree as GTK draws it, with the start-up colours, filled from a fixture
// of one program of each run; the picture is kept as channel_tree.png.
TEST_F(ChannelTreeFillTest, FilledTreeShowsItsColoursAndPictures)
{
    // A COLORREF is ordered 0x00BBGGRR, the reverse of the drawn pixels: 0x001E0000 is looked for
    // below as RGB 0x00001E, and the text colour 0x00F0DCC8 as 0xC8DCF0.
    SendMessageA(ChannelTree, TVM_SETBKCOLOR, 0, 0x001E0000);
    SendMessageA(ChannelTree, TVM_SETTEXTCOLOR, 0, 0x00F0DCC8);
    UseEntries({
        MakeEntry("Das Erste", 1, 0, {{0, 0x100, nullptr}, {2, 0x101, "deu"}, {3, 0x102, "eng"}}),
        MakeEntry("Pay Movies", 1, 1, {{0, 0x200, nullptr}, {2, 0x201, "eng"}}),
        MakeEntry("Radio Jazz", 2, 0, {{2, 0x301, "aud"}}),
        MakeEntry("Premium Radio", 2, 1, {{2, 0x401, "fra"}}),
    });
    // Set in the table's copy and before the fill, because the fill is what chooses the picture.
    // This gives the "deu" item the playing frame counted below.
    CurrentProgramTable->entries[0].playingSlot[2] = 3;
    FillChannelTree();
    SendMessageA(ChannelTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(TreeItemTable.handles[0]));
    // Pay Movies is item 4, after Das Erste and its three streams. Without expanding the two
    // programs their stream items, and so the playing frame, would not be drawn.
    SendMessageA(ChannelTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(TreeItemTable.handles[4]));
    PumpMessages(100);

    const DrawnPixels tree = DrawnPixels::OfWidget(WindowFromHandle(ChannelTree)->content);
    tree.Save("channel_tree.png");
    // The sample lies three rows above the bottom edge, below the nine shown items, so no text or
    // picture covers it.
    EXPECT_EQ(tree.Rgb(tree.width / 2, tree.height - 3), 0x00001Eu) << "the background";
    // Each badge's ground shows, for both programs of its colour.
    EXPECT_GT(tree.Count(0x00C000), 2 * 80) << "green badges";
    EXPECT_GT(tree.Count(0xD00000), 2 * 80) << "red badges";
    EXPECT_GT(tree.Count(0xFFFFFF), 3 * 80) << "white badges";
    EXPECT_GT(tree.Count(0xFF0000), 40) << "playing frames";
    EXPECT_GT(tree.Count(0xC8DCF0), 20) << "text";
}

// A channel list's tree fills as its groups answer, in whatever order they
// do: four groups, the first carrying a television and a radio program, the
// second one program without an SDT (listed by its streams, under the list's
// name), the third silent, the fourth a scrambled programme.
class ListTreeTest : public ChannelTreeFillTest {
protected:
    void SetUp() override
    {
        ChannelTreeFillTest::SetUp();
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta"}) {
            ChannelListEntry channel;
            channel.name = name;
            channel.address.group[0] = 239;
            // The size before the push plus one gives the channels 1 to 4, so each has its own
            // address and a test can tell which group a program came from.
            channel.address.group[3] = static_cast<BYTE>(CurrentChannelList.channels.size() + 1);
            channel.address.port = 1234;
            CurrentChannelList.channels.push_back(channel);
        }
        CurrentChannelList.adapter = 0x0100007F;
        BeginListTree();
    }
    void TearDown() override
    {
        // The list is global, so it is emptied here; otherwise the next SetUp would append four
        // more channels to it and the channel numbers would no longer fit the names.
        CurrentChannelList = {};
        ChannelTreeFillTest::TearDown();
    }
    // Plays the part of a group that has been read: the program joins the list first and is then
    // inserted by its index there. Note that the record takes withoutSdt before silent, the
    // opposite of the parameter order here.
    void Answer(int channel, ProgramEntry entry, std::string name, bool silent = false, bool withoutSdt = false)
    {
        CurrentChannelList.programs.push_back({entry, channel, withoutSdt, silent, false, std::move(name), {}});
        InsertListedProgram(static_cast<int>(CurrentChannelList.programs.size() - 1));
    }
    std::vector<std::string> ShownTexts()
    {
        std::vector<std::string> texts;
        for (HTREEITEM handle : ShownItems()) {
            char text[128] = {};
            Item(handle, text);
            texts.push_back(text);
        }
        return texts;
    }
};

TEST_F(ListTreeTest, ProgramsGoInRunThenListThenPatOrderWhateverOrderTheGroupsAnswerIn)
{
    Answer(3, MakeEntry("Delta Pay", 1, 1, {{0, 0x400, nullptr}}), "Delta Pay");
    Answer(2, {}, "Charlie (no signal)", true);
    Answer(0, MakeEntry("Alpha TV", 1, 0, {{0, 0x100, nullptr}, {2, 0x101, "eng"}}), "Alpha TV");
    Answer(0, MakeEntry("Alpha Radio", 2, 0, {{2, 0x201, "fra"}}), "Alpha Radio");
    Answer(1, MakeEntry("", 0, 0, {{0, 0x110, nullptr}}), "Bravo", false, true);

    // The silent group stands in the free television run at its channel's place, between Bravo and
    // the scrambled Delta. Alpha's radio comes after Delta although its channel is the first,
    // because the run counts before the channel.
    const std::vector<std::string> shown = {
        "Alpha TV",  "video", "eng",         "Bravo", "video", "Charlie (no signal)",
        "Delta Pay", "video", "Alpha Radio", "fra"};
    EXPECT_EQ(ShownTexts(), shown);
    // The plan is worked out from the finished list in one go, whereas the tree was built one
    // answer at a time; comparing them shows that inserting piece by piece reaches the same order.
    const ChannelTreePlan plan = PlanListTree(CurrentChannelList.programs);
    std::vector<std::string> planned;
    for (const PlannedTreeItem& item : plan.items)
        planned.push_back(item.text);
    EXPECT_EQ(planned, shown) << "the scan dump's plan is the order the tree shows";

    // The silent group answers when read again: its programs take its place.
    RemoveListedProgram(1);
    // The program is marked and not erased, so the indexes of the programs after it stay valid.
    // Its replacement is appended as index 5 and still appears between Bravo and Delta.
    CurrentChannelList.programs[1].removed = true;
    Answer(2, MakeEntry("Charlie One", 0x19, 0, {{0, 0x300, nullptr, 0x1B}}), "Charlie One");
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"Alpha TV", "video", "eng", "Bravo", "video", "Charlie One",
                                                      "video H.264", "Delta Pay", "video", "Alpha Radio", "fra"}));
    for (SHORT i = 0; i < TreeItemTable.count; ++i) {
        // An entry of the table may have no item behind it, as with a radio's video PID, and then
        // there is no text to compare.
        if (TreeItemTable.handles[i] == nullptr)
            continue;
        char text[128] = {};
        Item(TreeItemTable.handles[i], text);
        EXPECT_STREQ(TreeItemTable.records[i].itemex.pszText, text) << "item " << i << " as the table grew";
    }
}

TEST_F(ListTreeTest, AProgramOfTheListPlaysFromItsOwnGroup)
{
    // Channel 1 answers as the first program of the list, so program index and channel index
    // differ and a mix-up of the two would show in the address below.
    Answer(1, MakeEntry("Bravo TV", 1, 0, {{0, 0x110, nullptr}}), "Bravo TV");
    const ShownProgram shown = FindShownProgram(0);
    ASSERT_NE(shown.entry, nullptr);
    EXPECT_EQ(shown.name, "Bravo TV");
    ASSERT_TRUE(shown.origin.has_value());
    EXPECT_EQ(shown.origin->address, CurrentChannelList.channels[1].address);
    EXPECT_EQ(shown.origin->adapter, 0x0100007Fu);
    // One program is listed, so index 1 is past the end; the lookup answers with a null entry.
    EXPECT_EQ(FindShownProgram(1).entry, nullptr);
}

}  // namespace

namespace {

// A sound's name in the sound server: the programme as the tree shows it, then
// the stream's item text.
TEST(SoundName, TheProgrammeAndTheItemText)
{
    const ProgramEntry entry = MakeEntry(
        "\x15Quovanel Caf\xC3\xA9", 0x19, 0,
        {{0, 0x801, nullptr, 0x1B}, {2, 0x802, "eng", 0x0F}, {3, 0x803, "fra", 0x06, 0x6A}, {4, 0x804, "deu", 0x03}});
    // Takes the name from the plan and not from the entry, whose raw bytes still begin with the
    // table byte 0x15. The at() call throws on an empty plan, which fails the test instead of
    // reading past the end.
    const std::string shown = PlanChannelTree(&entry, 1).items.at(0).text;
    ASSERT_EQ(shown, "Quovanel Caf\xC3\xA9");
    EXPECT_EQ(SoundStreamName(shown, entry, 2), "Quovanel Caf\xC3\xA9 (eng AAC)");
    EXPECT_EQ(SoundStreamName(shown, entry, 3), "Quovanel Caf\xC3\xA9 (fra AC-3)");
    // Stream type 0x03 adds no coding word in the tree, so the brackets hold the language alone.
    EXPECT_EQ(SoundStreamName(shown, entry, 4), "Quovanel Caf\xC3\xA9 (deu)");
}

}  // namespace
