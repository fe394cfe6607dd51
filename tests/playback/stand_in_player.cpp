/*
 * Drives playback code in tests through a real channel tree in place of a user. SelectTreeItem
 * changes the tree's selection, the tree notifies its parent, and StandInMainProc answers by
 * toggling the stream; commands that reach the window go on to OnMainWindowCommand. TreeItemOf
 * supplies the index that SelectTreeItem takes. All of it works on the program's own globals, so
 * SetUpStandInPlayer has to run first and TearDownStandInPlayer last.
 */
#include "tests/playback/stand_in_player.h"

#include "app/commands.h"
#include "graph/decoders.h"
#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/stream_toggling.h"
#include "playback/video_windows.h"
#include "platform/testing/window_automation.h"
#include "state/network_settings.h"
#include "state/shell.h"
#include "tests/platform/dshow/media_test_support.h"

#include <gtest/gtest.h>

namespace {

LRESULT CALLBACK StandInMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // 113 is the control identifier SetUpStandInPlayer gives the tree; the two have to change
    // together.
    if (message == WM_NOTIFY && wParam == 113 &&
        static_cast<int>(reinterpret_cast<NMHDR*>(lParam)->code) == TVN_SELCHANGEDA) {
        ToggleSelectedStream();
        return 0;
    }
    if (message == WM_COMMAND)
        return OnMainWindowCommand(window, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void SetUpStandInPlayer(const Group& group, const char* windowClass)
{
    UseDecoderModule();
    RegisterModule(QUOVANEL_RECEIVER_PATH);
    RegisterModule(QUOVANEL_DEMUX_PATH);
    MulticastAddress = inet_addr(group.address.c_str());
    AdapterAddress = inet_addr("127.0.0.1");
    Port = group.port;
    VideoDecoderChoice = 0;
    AudioDecoderChoice = 0;

    MainWindow = CreateStandInWindow(windowClass, StandInMainProc);
    ClientRect = RECT{0, 0, 1280, 1024};
    CreateChannelTree(&ChannelTree, MainWindow, 113, 16, 42, 224, 300);
    VideoWindowTable = {};
    VideoQuadrants = {};
    ComputeVideoCells();
}

void TearDownStandInPlayer()
{
    // The slots and the tree's items go while their windows still exist; the handles are nulled
    // only after the window is destroyed.
    ReleaseAllSlots();
    ClearChannelTree();
    DestroyWindow(MainWindow);
    ChannelTree = nullptr;
    MainWindow = nullptr;
}

int TreeItemOf(const std::string& programme, int streamIndex)
{
    for (int i = 0; i < TreeItemTable.count; ++i) {
        // Program items sit at the root. A stream item is a child of its program's handle and
        // carries TreeItemStreamParamBase plus its stream index in lParam.
        if (TreeItemTable.records[i].hParent != TVI_ROOT || TreeItemTable.records[i].itemex.pszText != programme)
            continue;
        if (streamIndex < 0)
            return i;
        // A stream item is looked for only behind its program item. If none matches, the outer
        // loop goes on to a later program with the same text.
        for (int c = i + 1; c < TreeItemTable.count; ++c)
            if (TreeItemTable.records[c].hParent == TreeItemTable.handles[i] &&
                TreeItemTable.records[c].itemex.lParam == TreeItemStreamParamBase + streamIndex)
                return c;
    }
    return -1;
}

void SelectTreeItem(int item)
{
    // A -1 from TreeItemOf fails here, before it can index the handles. The assertion leaves this
    // function only; the calling test goes on.
    ASSERT_GE(item, 0);
    SendMessageA(ChannelTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(TreeItemTable.handles[item]));
    PumpMessages(100);
}

std::string WindowTitle(HWND window)
{
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    return title;
}
