#include "playback/stream_toggling.h"

#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/stream_overlay.h"
#include "playback/video_windows.h"
#include "platform/win32/win32.h"
#include "state/service_information.h"
#include "state/service_name.h"
#include "state/stream_coding.h"

namespace {

constexpr SHORT FirstAudioStreamIndex = 2;
constexpr SHORT StreamItemParamBase = 1000;
constexpr SHORT PlayingImage = 6;
constexpr SHORT IdleVideoImage = 4;
constexpr SHORT IdleAudioImage = 5;

// The item index of a tree item handle, or -1 when the table has no such item.
int FindTreeItemIndex(HTREEITEM item)
{
    for (int i = 0; i < TreeItemTable.count; ++i)
        if (TreeItemTable.handles[i] == item)
            return i;
    return -1;
}

void ShowItemImage(int itemIndex, SHORT imageSlot)
{
    TVITEMEXA& item = TreeItemTable.records[itemIndex].itemex;
    item.iImage = TreeImages[imageSlot];
    item.iSelectedImage = TreeImages[imageSlot];
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = TreeItemTable.handles[itemIndex];
    SendMessageA(ChannelTree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

bool StartStream(ProgramEntry& entry, int entryIndex, SHORT streamIndex, int itemIndex)
{
    const bool video = streamIndex < FirstAudioStreamIndex;
    if (BuildStreamGraph(entry.streamPid[streamIndex], video ? 0 : 1, StreamCoding(entry, streamIndex)) == E_FAIL)
        return false;
    ShowItemImage(itemIndex, PlayingImage);
    StreamSlotTable[LastAllocatedSlot]->Run();
    if (video) {
        PlaceVideoWindow(LastAllocatedSlot, static_cast<SHORT>(itemIndex),
                         ProgramDisplayName(entry, entryIndex).c_str());
        DescribeVideoWindow(LastAllocatedSlot, entry, streamIndex);
    }
    entry.playingSlot[streamIndex] = static_cast<BYTE>(LastAllocatedSlot);
    return true;
}

void StopStream(ProgramEntry& entry, SHORT streamIndex, int itemIndex)
{
    const bool video = streamIndex < FirstAudioStreamIndex;
    const SHORT slot = entry.playingSlot[streamIndex];
    if (video)
        FreeVideoCell(slot);
    ReleaseSlot(slot);
    entry.playingSlot[streamIndex] = 0;
    if (video) {
        VideoWindowTable.window[slot] = nullptr;
        VideoWindowTable.treeItem[slot] = 0;
    }
    ShowItemImage(itemIndex, video ? IdleVideoImage : IdleAudioImage);
}

}  // namespace

HRESULT ToggleSelectedStream()
{
    // Finding the stream.
    HTREEITEM selected = reinterpret_cast<HTREEITEM>(SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (selected == nullptr)
        return E_FAIL;
    const int i = FindTreeItemIndex(selected);
    if (i < 0)
        return E_FAIL;
    HTREEITEM parent = TreeItemTable.records[i].hParent;
    if (parent == TVI_ROOT || parent == nullptr)
        return E_FAIL;
    const int j = FindTreeItemIndex(parent);
    if (j < 0)
        return E_FAIL;
    const SHORT e =
        static_cast<SHORT>(static_cast<SHORT>(TreeItemTable.records[i].itemex.lParam) - StreamItemParamBase);
    const SHORT p = static_cast<SHORT>(TreeItemTable.records[j].itemex.lParam);
    if (CurrentProgramTable == nullptr || p < 0 || p >= CurrentProgramTable->entryCount || e < 0 ||
        e >= StreamIndexCount)
        return E_FAIL;
    ProgramEntry& entry = CurrentProgramTable->entries[p];

    if (entry.playingSlot[e] == 0) {
        if (!StartStream(entry, p, e, i))
            return E_FAIL;
    } else {
        StopStream(entry, e, i);
    }

    // Ending: the program item becomes the selection again, so that the same
    // stream item can be selected, and toggled, once more.
    PostMessageA(ChannelTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(TreeItemTable.handles[j]));
    return S_OK;
}
