#include "playback/stream_toggling.h"

#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/sound_name.h"
#include "playback/standby_groups.h"
#include "playback/stream_alarms.h"
#include "playback/stream_overlay.h"
#include "playback/video_windows.h"
#include "platform/win32/win32.h"
#include "state/channel_list.h"
#include "state/stream_coding.h"

#include <algorithm>
#include <vector>

namespace {

constexpr SHORT FirstAudioStreamIndex = 2;
// Must equal TreeItemStreamParamBase, with which the tree's params are formed; the picture numbers
// below must likewise match the TreeImage slots.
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

// The item index of a stream item's program item, or -1 for a program item
// or an item without a program in the table.
int ProgramItemOf(int itemIndex)
{
    HTREEITEM parent = TreeItemTable.records[itemIndex].hParent;
    if (parent == TVI_ROOT || parent == nullptr)
        return -1;
    return FindTreeItemIndex(parent);
}

SHORT StreamIndexOf(int itemIndex)
{
    return static_cast<SHORT>(static_cast<SHORT>(TreeItemTable.records[itemIndex].itemex.lParam) - StreamItemParamBase);
}

// The program of a program item: of the current table, or of the open channel
// list (with the group it comes from); no entry when there is none.
ShownProgram ProgramOf(int programItem)
{
    return FindShownProgram(static_cast<SHORT>(TreeItemTable.records[programItem].itemex.lParam));
}

void ShowItemImage(int itemIndex, SHORT imageSlot)
{
    TVITEMEXA& item = TreeItemTable.records[itemIndex].itemex;
    item.iImage = TreeImages[imageSlot];
    item.iSelectedImage = TreeImages[imageSlot];
    // The mask is narrowed to the pictures, so the control leaves the item's text and param alone;
    // lParam stays in the record for later toggles.
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = TreeItemTable.handles[itemIndex];
    SendMessageA(ChannelTree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// The program's origin is its group when it comes from a channel list, else
// the NetworkSettings'. The list's neighbours of its entry are joined first,
// so that the group played before, lingering, is kept as it is.
bool StartStream(const ShownProgram& program, SHORT streamIndex, int itemIndex, SHORT preferredCell = AnyFreeCell)
{
    ProgramEntry& entry = *program.entry;
    const bool video = streamIndex < FirstAudioStreamIndex;
    if (program.origin)
        KeepNeighboursJoined(program.channel);
    if (BuildStreamGraph(entry.streamPid[streamIndex], video ? 0 : 1, StreamCoding(entry, streamIndex),
                         program.origin ? &*program.origin : nullptr) == E_FAIL)
        return false;
    ShowItemImage(itemIndex, PlayingImage);
    StreamSlotTable[LastAllocatedSlot]->Run();
    if (video) {
        PlaceVideoWindow(LastAllocatedSlot, static_cast<SHORT>(itemIndex), program.name.c_str(), preferredCell);
        DescribeVideoWindow(LastAllocatedSlot, entry, streamIndex, program.events);
    } else {
        NameSoundStream(LastAllocatedSlot, program.name, entry, streamIndex);
    }
    entry.playingSlot[streamIndex] = static_cast<BYTE>(LastAllocatedSlot);
    WatchStreamAlarms(LastAllocatedSlot, PlayingStreamOf(program, streamIndex));
    return true;
}

void StopStream(ProgramEntry& entry, SHORT streamIndex, int itemIndex)
{
    const bool video = streamIndex < FirstAudioStreamIndex;
    const SHORT slot = entry.playingSlot[streamIndex];
    UnwatchStreamAlarms(slot);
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

// The first stream item of a program item whose stream is a video (or a
// sound), or -1.
int FirstStreamItem(int programItem, bool video)
{
    if (TreeItemTable.handles[programItem] == nullptr)
        return -1;
    for (int i = programItem + 1; i < TreeItemTable.count; ++i)
        if (TreeItemTable.records[i].hParent == TreeItemTable.handles[programItem] &&
            (StreamIndexOf(i) < FirstAudioStreamIndex) == video)
            return i;
    return -1;
}

// A program item whose first video can be started: it has one, and it is idle.
bool ShowsIdleVideo(int programItem)
{
    const ShownProgram program = ProgramOf(programItem);
    const int video = FirstStreamItem(programItem, true);
    return program.entry != nullptr && video >= 0 && program.entry->playingSlot[StreamIndexOf(video)] == 0;
}

// The program items in the order the tree shows them (a channel list's tree
// fills in the order its groups answer, not in its items' order).
std::vector<int> ShownProgramItems()
{
    std::vector<int> programs;
    for (auto item = reinterpret_cast<HTREEITEM>(SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
         item != nullptr; item = reinterpret_cast<HTREEITEM>(
                              SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
        if (const int index = FindTreeItemIndex(item); index >= 0)
            programs.push_back(index);
    return programs;
}

// From a program item, step by step through the program items of the tree,
// round from the last to the first: the first that ShowsIdleVideo, or -1.
int NextTelevisionItem(int programItem, int step)
{
    const std::vector<int> programs = ShownProgramItems();
    const int count = static_cast<int>(programs.size());
    const int at = static_cast<int>(std::find(programs.begin(), programs.end(), programItem) - programs.begin());
    for (int n = 1; n < count; ++n) {
        const int candidate = programs[((at + n * step) % count + count) % count];
        if (ShowsIdleVideo(candidate))
            return candidate;
    }
    return -1;
}

// The window's video and the playing sounds of its program item.
void StopWindowStreams(int videoItem, int programItem)
{
    ProgramEntry& entry = *ProgramOf(programItem).entry;
    StopStream(entry, StreamIndexOf(videoItem), videoItem);
    for (int i = programItem + 1; i < TreeItemTable.count; ++i) {
        const SHORT e = StreamIndexOf(i);
        if (TreeItemTable.records[i].hParent == TreeItemTable.handles[programItem] && e >= FirstAudioStreamIndex &&
            e < StreamIndexCount && entry.playingSlot[e] != 0)
            StopStream(entry, e, i);
    }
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
    const int j = ProgramItemOf(i);
    if (j < 0)
        return E_FAIL;
    const SHORT e = StreamIndexOf(i);
    const ShownProgram program = ProgramOf(j);
    if (program.entry == nullptr || e < 0 || e >= StreamIndexCount)
        return E_FAIL;

    if (program.entry->playingSlot[e] == 0) {
        if (!StartStream(program, e, i))
            return E_FAIL;
    } else {
        StopStream(*program.entry, e, i);
    }

    // Ending: the program item becomes the selection again, so that the same
    // stream item can be selected, and toggled, once more.
    PostMessageA(ChannelTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(TreeItemTable.handles[j]));
    return S_OK;
}

HRESULT SwitchVideoWindowProgramme(HWND window, int step)
{
    const int slot = FindVideoSlot(window);
    if (slot <= 0 || window == nullptr)
        return E_FAIL;
    const int item = VideoWindowTable.treeItem[slot];
    const int program = item >= 0 && item < TreeItemTable.count ? ProgramItemOf(item) : -1;
    if (program < 0 || ProgramOf(program).entry == nullptr)
        return E_FAIL;
    const int next = NextTelevisionItem(program, step);
    if (next < 0)
        return E_FAIL;
    const SHORT cell = VideoWindowTable.cell[slot];
    const bool fullScreen = IsVideoFullScreen(slot);
    StopWindowStreams(item, program);

    const ShownProgram nextProgram = ProgramOf(next);
    const int video = FirstStreamItem(next, true);
    if (!StartStream(nextProgram, StreamIndexOf(video), video, cell))
        return E_FAIL;
    if (fullScreen)
        ToggleVideoFullScreen(LastAllocatedSlot);
    const int sound = FirstStreamItem(next, false);
    if (sound >= 0 && nextProgram.entry->playingSlot[StreamIndexOf(sound)] == 0)
        StartStream(nextProgram, StreamIndexOf(sound), sound);
    PostMessageA(ChannelTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(TreeItemTable.handles[next]));
    return S_OK;
}
