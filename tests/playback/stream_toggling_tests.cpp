/*
 * Tests what selecting a tree item does when no stream can be started. A real tree control reports
 * the selection change to ParentProc, which calls ToggleSelectedStream and keeps its result in
 * ToggleResults, while MessageBoxRecorder holds the boxes raised. The fixture fills a table of one
 * program by hand and has FillChannelTree make the items from it, so the tests address them by
 * fixed indices: 0 for the program, 1 for its video, 2 for its audio.
 */
#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/stream_toggling.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"
#include "si/program_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<HRESULT> ToggleResults;

// Stands in for the main window: a selection change of the tree toggles.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && wParam == 113 &&
        static_cast<int>(reinterpret_cast<NMHDR*>(lParam)->code) == TVN_SELCHANGEDA) {
        ToggleResults.push_back(ToggleSelectedStream());
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A sections filter without IMpeg2Data: the table is made in the failed
// state and its entries are then set by hand.
struct NoDataFilter : IBaseFilter {
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed and Release deletes nothing, because the filter is a member of the
    // fixture and lives as long as it does.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT EnumPins(IEnumPins**) override { return E_NOTIMPL; }
};

class StreamToggling : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "ToggleParent";
        RegisterClassExA(&wc);
        parent =
            CreateWindowExA(0, "ToggleParent", "Parent", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
        // 113 is the identifier ParentProc looks for; with another one the selections would not
        // reach ToggleSelectedStream.
        CreateChannelTree(&ChannelTree, parent, 113, 16, 42, 224, 300);

        CurrentProgramTable = new ProgramTable(&filter);
        CurrentProgramTable->entryCount = 1;
        CurrentProgramTable->entries = new ProgramEntry[1]();
        ProgramEntry& e = CurrentProgramTable->entries[0];
        e.serviceType = 1;
        // The name is copied without a terminator, so nameLength has to agree with the bytes
        // copied.
        e.nameLength = 3;
        std::memcpy(e.name, "One", 3);
        // Stream index 0 becomes the "video" item. Index 2 goes with audioLanguage[0] and becomes
        // "eng". Index 1 keeps PID 0 and gets no item, which makes three items with the program.
        e.streamPid[0] = 0x100;
        e.streamPid[2] = 0x101;
        std::memcpy(e.audioLanguage[0], "eng", 3);
        FillChannelTree();
        ASSERT_EQ(TreeItemTable.count, 3);  // program, "video", "eng"
        // Whatever setting up the table and the tree recorded is dropped, so the tests count only
        // what their own selections cause.
        ToggleResults.clear();
        recorder.clear();
    }
    void TearDown() override
    {
        // FailedBuildLeavesTheItemIdleAndSelected leaves a graph in each of the slots 1 to 36;
        // they are released before the tree and the table go.
        ReleaseAllSlots();
        ClearChannelTree();
        DestroyCurrentProgramTable();
        DestroyWindow(parent);
        ChannelTree = nullptr;
    }
    HTREEITEM Selected()
    {
        return reinterpret_cast<HTREEITEM>(SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    }
    void Select(int item)
    {
        // The tree sends its notification from within this call, so the toggle has already run
        // when it returns. The pumping afterwards carries out messages that were only posted, such
        // as a re-selection.
        SendMessageA(ChannelTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(TreeItemTable.handles[item]));
        PumpMessages(50);
    }

    MessageBoxRecorder recorder;
    NoDataFilter filter;
    HWND parent = nullptr;
};

TEST_F(StreamToggling, ProgramItemDoesNothing)
{
    // The toggle does run for a program item, but it returns E_FAIL without a message box and
    // leaves the selection alone.
    Select(0);
    ASSERT_EQ(ToggleResults.size(), 1u);
    EXPECT_EQ(ToggleResults[0], E_FAIL);
    EXPECT_TRUE(recorder.boxes().empty());
    EXPECT_EQ(Selected(), TreeItemTable.handles[0]);
}

TEST_F(StreamToggling, FailedBuildLeavesTheItemIdleAndSelected)
{
    // With slots 1 to 36 taken the build finds no room, so the failure needs no receiver or
    // decoder.
    for (int slot = 1; slot <= 36; ++slot)
        StreamSlotTable[slot] = new StreamGraph();  // every slot taken

    Select(1);
    ASSERT_EQ(ToggleResults.size(), 1u);
    EXPECT_EQ(ToggleResults[0], E_FAIL);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, "In version 0.98 more than 37 streams  is impossible");
    EXPECT_EQ(recorder.boxes()[0].caption, "Attention!");
    // Slot numbers start at 1, so 0 here means that the stream is not playing.
    EXPECT_EQ(CurrentProgramTable->entries[0].playingSlot[0], 0);
    EXPECT_EQ(TreeItemTable.records[1].itemex.iImage, TreeImages[4]);
    EXPECT_EQ(Selected(), TreeItemTable.handles[1]);  // no re-selection was posted

    // Selecting it once more is no selection change, so no new attempt.
    Select(1);
    EXPECT_EQ(ToggleResults.size(), 1u);
}

}  // namespace
