// The channel tree: the tree-view control at the left of the main window that
// lists the programs of the current program table, grouped as free
// television, scrambled television, free radio and scrambled radio, each with
// its video and audio stream items as children.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/commctrl.h"
#include "state/program_entry.h"

// The seven tree pictures, by TreeImageSlot.
constexpr SHORT TreeImageFreeTelevision = 0;
constexpr SHORT TreeImageScrambledTelevision = 1;
constexpr SHORT TreeImageFreeRadio = 2;
constexpr SHORT TreeImageScrambledRadio = 3;
constexpr SHORT TreeImageIdleVideo = 4;
constexpr SHORT TreeImageIdleAudio = 5;
constexpr SHORT TreeImagePlaying = 6;
constexpr int TreeImageSlotCount = 7;
// Bitmap resources of the slots, in slot order.
constexpr WORD TreeBitmapNumbers[TreeImageSlotCount] = {152, 150, 151, 149, 153, 147, 148};

// TreeItemParam of a stream item: 1000 + the stream index.
constexpr SHORT TreeItemStreamParamBase = 1000;
// Room for the longest text: a whole service_name (CurrentServiceNames)
// decoded to UTF-8, up to three bytes per name byte.
constexpr int TreeItemTextBytes = 3 * ServiceNameMaxBytes + 1;

// The item text of audio stream `audio` (0 to 19) of a program: its language,
// then the coding's name for codings other than MPEG audio ("eng", "fra AC-3").
std::string AudioText(const ProgramEntry& entry, int audio);

// Created at start-up (CreateChannelTree), filled after a scan, cleared before
// the next one; all on the user-interface thread.
extern HWND ChannelTree;
// The image list of the latest fill and the list index of each TreeImageSlot.
extern HIMAGELIST TreeImageList;
extern INT TreeImages[TreeImageSlotCount];

// Every item the latest fill could insert, by item index. Replaced as a whole
// by each fill and released by each clearing. Stream toggling changes the
// images through the records and finds a stream's program item through
// hParent; the video windows post selections of handles entries.
struct TreeItemTableState {
    SHORT count;
    TVINSERTSTRUCTA* records;
    HTREEITEM* handles;  // null for an entry that received no item
    // The texts the records' pszText point at, kept as long as the records.
    char (*texts)[TreeItemTextBytes];
};
extern TreeItemTableState TreeItemTable;

// One item of a fill, in insertion order (its position is its item index).
struct PlannedTreeItem {
    std::string text;
    SHORT param;        // TreeItemParam
    SHORT imageSlot;    // TreeImageSlot
    SHORT parentIndex;  // item index of the program item; -1 for a program item
};
struct ChannelTreePlan {
    SHORT count;  // entries of the TreeItemTable (at least items.size())
    std::vector<PlannedTreeItem> items;
};
// The items FillChannelTree inserts for these program entries, in order.
ChannelTreePlan PlanChannelTree(const ProgramEntry* entries, int entryCount);

// The four runs of the tree, in order: free television, scrambled
// television, free radio, scrambled radio.
constexpr int TreeRunCount = 4;
// The run a program joins: by its service type, or, when its stream carried
// no SDT, by its streams (television with a video stream, else radio with an
// audio one). -1: the tree does not list it.
int TreeRunOf(const ProgramEntry& entry, bool withoutSdt);
// Appends the program item (`param` its TreeItemParam, `name` its text) and
// the stream items the run shows under it.
void PlanProgramItems(const ProgramEntry& entry, SHORT param, int run, const std::string& name,
                      std::vector<PlannedTreeItem>& items);

HRESULT CreateChannelTree(HWND* tree, HWND parent, int id, SHORT x, SHORT y, SHORT width, SHORT height);
HRESULT FillChannelTree();
HRESULT ClearChannelTree();

// What a refill keeps of the tree (an extension, for the live service
// information): the program items expanded and the one selected (or whose
// stream item is), by program_number.
struct ChannelTreeState {
    std::vector<WORD> expanded;
    std::optional<WORD> selected;
};
// Of the tree as it shows CurrentProgramTable's records now.
ChannelTreeState SaveChannelTreeState();
// The tree filled again from CurrentProgramTable, whose records have replaced
// those it showed (the same table, a new reading): the items of `state`
// expanded and selected again (the selection made empty first, so that no
// stream item is ever selected on the way), and each playing video window
// given its stream item anew. The video windows keep their windows and cells.
HRESULT RefillChannelTree(const ChannelTreeState& state);

HRESULT AllocateTreeItemTable(SHORT count);
// Makes room for `count` entries, keeping those there are (a channel list's
// tree grows as its groups answer).
HRESULT GrowTreeItemTable(SHORT count);
HRESULT BuildTreeImages(HWND tree, const WORD* bitmapNumbers, SHORT count);
// insertAfter: where among its siblings (TVI_ROOT: last, as every item of a
// fill; a channel list places its program items by run and list order).
HRESULT InsertTreeItem(HWND tree, const char* text, SHORT param, SHORT itemIndex, HTREEITEM parent, SHORT imageSlot,
                       HTREEITEM insertAfter = TVI_ROOT);
