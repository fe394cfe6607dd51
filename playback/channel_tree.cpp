/*
 * Turns the current program table into the items of a tree-view control and keeps a table of what
 * was inserted, indexed like the plan. PlanChannelTree works out the items as plain data;
 * FillChannelTree then sizes TreeItemTable, loads the pictures and inserts the items one by one.
 * That order matters, because InsertTreeItem writes into table entries and reads TreeImages.
 * SaveChannelTreeState and RefillChannelTree carry expansion and selection over a refill by
 * program number, since item handles and indexes do not survive it.
 */
#include "playback/channel_tree.h"

#include <algorithm>
#include <cstring>

#include "playback/video_windows.h"
#include "platform/win32/win32.h"
#include "state/service_information.h"
#include "state/service_name.h"
#include "state/shell.h"
#include "state/stream_coding.h"
#include "ts/vocabulary.h"

HWND ChannelTree = nullptr;
HIMAGELIST TreeImageList = nullptr;
INT TreeImages[TreeImageSlotCount] = {};
TreeItemTableState TreeItemTable = {};

namespace {

constexpr DWORD ChannelTreeStyle =
    WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_NOTOOLTIPS;  // 0x50000087
constexpr UINT TreeItemMask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_SELECTEDIMAGE;        // 0x27
constexpr int TreeItemTextMax = 32;
enum class ServiceKind { Unlisted, Television, Radio };

// service_type of the SDT's service descriptor: MPEG-2 SD and HD, H.264 SD,
// HD and frame-compatible HD, HEVC and HEVC UHD television; digital, FM and
// advanced-codec radio.
ServiceKind KindOfService(BYTE serviceType)
{
    switch (serviceType) {
    case ts::ServiceTypeTelevision:
    case ts::ServiceTypeMpeg2HdTelevision:
    case ts::ServiceTypeH264SdTelevision:
    case ts::ServiceTypeH264HdTelevision:
    case ts::ServiceTypeH264FrameCompatibleHdTelevision:
    case ts::ServiceTypeHevcTelevision:
    case ts::ServiceTypeHevcUhdTelevision:
        return ServiceKind::Television;
    case ts::ServiceTypeRadio:
    case ts::ServiceTypeFmRadio:
    case ts::ServiceTypeAdvancedCodecRadio:
        return ServiceKind::Radio;
    default:
        return ServiceKind::Unlisted;
    }
}

// One run of the tree; its position in FillPasses is the run number that TreeRunOf returns and
// PlanProgramItems takes, so reordering the rows reorders the tree.
struct FillPass {
    ServiceKind kind;
    BYTE freeCaMode;
    SHORT programImage;
    bool videoItems;
};
constexpr FillPass FillPasses[] = {
    {ServiceKind::Television, 0, TreeImageFreeTelevision, true},
    {ServiceKind::Television, 1, TreeImageScrambledTelevision, true},
    {ServiceKind::Radio, 0, TreeImageFreeRadio, false},
    {ServiceKind::Radio, 1, TreeImageScrambledRadio, false},
};

// Once an SDT has been read every record has a name ("Unknown" at least), so
// records that all lack one mean that no SDT arrived.
bool NoSdtArrived(const ProgramEntry* entries, int entryCount)
{
    // An empty table also yields true, but then there is no program to classify.
    return std::all_of(entries, entries + entryCount, [](const ProgramEntry& entry) { return entry.nameLength == 0; });
}

bool HasStream(const ProgramEntry& entry, int from, int to)
{
    // Checks the half-open range from..to; a PID of 0 marks an unused stream position.
    return std::any_of(entry.streamPid + from, entry.streamPid + to, [](WORD pid) { return pid != 0; });
}

// Which run a program joins: by its service type; without an SDT, by its
// streams (television with a video stream, else radio with an audio one).
ServiceKind KindOfProgram(const ProgramEntry& entry, bool withoutSdt)
{
    // With an SDT the service type alone decides: a program with a video stream but an unlisted
    // type stays out of the tree.
    if (!withoutSdt)
        return KindOfService(entry.serviceType);
    if (HasStream(entry, 0, FirstAudioStreamIndex))
        return ServiceKind::Television;
    if (HasStream(entry, FirstAudioStreamIndex, ProgramStreamCount))
        return ServiceKind::Radio;
    return ServiceKind::Unlisted;
}

// The entries of the TreeItemTable: one per listed program and per stream PID, video
// PIDs of radio programs included although no pass inserts them.
SHORT CountTreeItems(const ProgramEntry* entries, int entryCount, bool withoutSdt)
{
    // This is an upper bound on the planned items. A radio program with one video and one audio
    // PID counts 3 but gets only 2 items, which leaves one zeroed entry with a null handle at the
    // end of the table.
    int count = 0;
    for (int p = 0; p < entryCount; ++p) {
        if (KindOfProgram(entries[p], withoutSdt) == ServiceKind::Unlisted)
            continue;
        ++count;
        for (int e = 0; e < ProgramStreamCount; ++e)
            if (entries[p].streamPid[e] != 0)
                ++count;
    }
    return static_cast<SHORT>(count);
}

// The first word of a stream item, followed by the coding's name for the
// codings other than MPEG video and audio ("video H.264", "eng AC-3").
std::string StreamText(std::string firstWord, const ProgramEntry& entry, int streamIndex)
{
    const std::string coding = StreamCodingName(StreamCoding(entry, streamIndex));
    return coding.empty() ? firstWord : firstWord + " " + coding;
}

std::string VideoText(const ProgramEntry& entry, int streamIndex)
{
    return StreamText("video", entry, streamIndex);
}

SHORT StreamImage(const ProgramEntry& entry, int streamIndex, SHORT idleImage)
{
    // Any nonzero slot selects the playing picture; for a video stream the same value is its index
    // in VideoWindowTable, as RefillChannelTree uses it.
    return entry.playingSlot[streamIndex] != 0 ? TreeImagePlaying : idleImage;
}

// Frees the three arrays together, because the records' pszText point into texts. Resetting the
// state makes a second release harmless, and the count of 0 makes InsertTreeItem refuse every
// index until a new table is allocated.
void ReleaseTreeItemTable()
{
    delete[] TreeItemTable.records;
    delete[] TreeItemTable.handles;
    delete[] TreeItemTable.texts;
    TreeItemTable = {};
}

}  // namespace

std::string AudioText(const ProgramEntry& entry, int audio)
{
    const char* code = entry.audioLanguage[audio];
    // The language code may fill its whole array without a terminating zero, so its length is
    // bounded by AudioLanguageBytes.
    return StreamText(std::string(code, strnlen(code, AudioLanguageBytes)), entry, FirstAudioStreamIndex + audio);
}

int TreeRunOf(const ProgramEntry& entry, bool withoutSdt)
{
    const ServiceKind kind = KindOfProgram(entry, withoutSdt);
    // Both kind and freeCaMode must match exactly: free radio gives run 2. No row has the kind
    // Unlisted, so such a program ends at -1, as does a freeCaMode other than 0 or 1.
    for (int run = 0; run < TreeRunCount; ++run)
        if (FillPasses[run].kind == kind && FillPasses[run].freeCaMode == entry.freeCaMode)
            return run;
    return -1;
}

// The run must be a valid index into FillPasses; a -1 from TreeRunOf has to be filtered out before
// the call.
void PlanProgramItems(const ProgramEntry& entry, SHORT param, int run, const std::string& name,
                      std::vector<PlannedTreeItem>& items)
{
    const FillPass& pass = FillPasses[run];
    // Taken before the program item is appended, so it is that item's own index. With 5 items
    // already planned the program becomes item 5, and its streams follow from 6 on with
    // parentIndex 5.
    const SHORT programIndex = static_cast<SHORT>(items.size());
    items.push_back({name, param, pass.programImage, -1});
    if (pass.videoItems) {
        for (int e = 0; e < FirstAudioStreamIndex; ++e)
            if (entry.streamPid[e] != 0)
                items.push_back({VideoText(entry, e), static_cast<SHORT>(TreeItemStreamParamBase + e),
                                 StreamImage(entry, e, TreeImageIdleVideo), programIndex});
    }
    // Audio streams are numbered from 0 in audioLanguage but follow the video streams in
    // streamPid, hence the two indexes.
    for (int audio = 0; audio < ProgramAudioStreams; ++audio) {
        const int e = FirstAudioStreamIndex + audio;
        if (entry.streamPid[e] != 0)
            items.push_back({AudioText(entry, audio), static_cast<SHORT>(TreeItemStreamParamBase + e),
                             StreamImage(entry, e, TreeImageIdleAudio), programIndex});
    }
}

ChannelTreePlan PlanChannelTree(const ProgramEntry* entries, int entryCount)
{
    const bool withoutSdt = NoSdtArrived(entries, entryCount);
    ChannelTreePlan plan{CountTreeItems(entries, entryCount, withoutSdt), {}};
    // Going through all programs once per run groups them by run and keeps table order within
    // each. Free radio, free television and scrambled television at entries 0, 1 and 2 are planned
    // as 1, 2, 0, each keeping its entry index as param.
    for (int run = 0; run < TreeRunCount; ++run)
        for (int p = 0; p < entryCount; ++p)
            if (TreeRunOf(entries[p], withoutSdt) == run)
                PlanProgramItems(entries[p], static_cast<SHORT>(p), run, ProgramDisplayName(entries[p], p), plan.items);
    return plan;
}

HRESULT CreateChannelTree(HWND* tree, HWND parent, int id, SHORT x, SHORT y, SHORT width, SHORT height)
{
    if (tree == nullptr)
        return E_FAIL;
    // The tree-view class has to be registered before a window of it can be created.
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&init);
    *tree = CreateWindowExA(0, WC_TREEVIEWA, nullptr, ChannelTreeStyle, x, y, width, height, parent, ControlId(id),
                            AppInstance, nullptr);
    return S_OK;
}

HRESULT GrowTreeItemTable(SHORT count)
{
    // The table only grows; a smaller or equal count leaves it untouched.
    if (count <= TreeItemTable.count)
        return S_OK;
    // The trailing parentheses zero the arrays, so added entries start with null handles and empty
    // texts.
    TreeItemTableState grown{count, new TVINSERTSTRUCTA[count](), new HTREEITEM[count](),
                             new char[count][TreeItemTextBytes]()};
    for (SHORT i = 0; i < TreeItemTable.count; ++i) {
        grown.records[i] = TreeItemTable.records[i];
        grown.handles[i] = TreeItemTable.handles[i];
        std::memcpy(grown.texts[i], TreeItemTable.texts[i], TreeItemTextBytes);
        // The copied pointer still refers to the old texts, which are freed below, so it is
        // redirected to the copy.
        grown.records[i].itemex.pszText = grown.texts[i];
    }
    ReleaseTreeItemTable();
    TreeItemTable = grown;
    return S_OK;
}

HRESULT AllocateTreeItemTable(SHORT count)
{
    // A table left by a fill that no clearing followed goes first.
    ReleaseTreeItemTable();
    // A negative count is treated as 0, which gives valid arrays without elements.
    const int entries = count > 0 ? count : 0;
    TreeItemTable.records = new TVINSERTSTRUCTA[entries]();
    TreeItemTable.handles = new HTREEITEM[entries]();
    TreeItemTable.texts = new char[entries][TreeItemTextBytes]();
    TreeItemTable.count = static_cast<SHORT>(entries);
    return S_OK;
}

HRESULT BuildTreeImages(HWND tree, const WORD* bitmapNumbers, SHORT count)
{
    HIMAGELIST list = ImageList_Create(18, 11, ILC_COLOR, 3, 0);
    // Without a new list the control keeps the pictures it has, and the fill goes on.
    if (list == nullptr)
        return S_OK;
    HIMAGELIST previous = TreeImageList;
    TreeImageList = list;
    for (SHORT n = 0; n < count && n < TreeImageSlotCount; ++n) {
        HBITMAP bitmap = LoadBitmapA(AppInstance, MAKEINTRESOURCEA(bitmapNumbers[n]));
        TreeImages[n] = ImageList_Add(list, bitmap, nullptr);
        // ImageList_Add copies the picture into the list, so the bitmap is no longer needed.
        DeleteObject(bitmap);
    }
    // The control gets the new list before the previous one is destroyed, so it never refers to a
    // destroyed list.
    SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
    // The list of the previous fill is no longer shown by anybody.
    if (previous != nullptr)
        ImageList_Destroy(previous);
    return S_OK;
}

// Records the item at itemIndex and inserts it into the control. The table must already have room
// for that index, and imageSlot must be one of the TreeImageSlotCount slots, as it is not checked
// here.
HRESULT InsertTreeItem(HWND tree, const char* text, SHORT param, SHORT itemIndex, HTREEITEM parent, SHORT imageSlot,
                       HTREEITEM insertAfter)
{
    if (tree == nullptr)
        return E_FAIL;
    if (itemIndex < 0 || itemIndex >= TreeItemTable.count)
        return E_FAIL;
    char* storedText = TreeItemTable.texts[itemIndex];
    // At most TreeItemTextBytes - 1 bytes are copied, so the last byte keeps the zero from
    // allocation and ends a longer text. strncpy pads a shorter one with zeros, so nothing of an
    // earlier text remains.
    std::strncpy(storedText, text, TreeItemTextBytes - 1);
    TVINSERTSTRUCTA& record = TreeItemTable.records[itemIndex];
    record.hParent = parent;
    record.hInsertAfter = insertAfter;
    record.itemex.mask = TreeItemMask;
    record.itemex.pszText = storedText;
    record.itemex.cchTextMax = TreeItemTextMax;
    record.itemex.iImage = TreeImages[imageSlot];
    // The same picture is used for both states, so selecting an item does not change its image.
    record.itemex.iSelectedImage = TreeImages[imageSlot];
    record.itemex.lParam = param;
    // The handle is kept because child items need it as their parent and later lookups compare
    // against it.
    TreeItemTable.handles[itemIndex] =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&record)));
    return S_OK;
}

// Adds to whatever the control holds, while the table is replaced; the control therefore has to be
// emptied first, as RefillChannelTree does.
HRESULT FillChannelTree()
{
    if (CurrentProgramTable == nullptr)
        return E_FAIL;
    const ChannelTreePlan plan = PlanChannelTree(CurrentProgramTable->entries, CurrentProgramTable->entryCount);
    AllocateTreeItemTable(plan.count);
    BuildTreeImages(ChannelTree, TreeBitmapNumbers, TreeImageSlotCount);
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        const PlannedTreeItem& item = plan.items[i];
        // A program item precedes its streams in the plan, so its handle is already stored when a
        // stream item asks for it.
        HTREEITEM parent = item.parentIndex < 0 ? TVI_ROOT : TreeItemTable.handles[item.parentIndex];
        InsertTreeItem(ChannelTree, item.text.c_str(), item.param, static_cast<SHORT>(i), parent, item.imageSlot);
    }
    return S_OK;
}

HRESULT ClearChannelTree()
{
    if (ChannelTree == nullptr)
        return E_FAIL;
    // Deleting TVI_ROOT removes every item of the control; the table is released only afterwards.
    SendMessageA(ChannelTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    ReleaseTreeItemTable();
    // The slots and quadrant cells are only marked free here; no window is destroyed.
    for (int s = 0; s < VideoWindowSlots; ++s) {
        VideoWindowTable.window[s] = nullptr;
        VideoWindowTable.treeItem[s] = 0;
    }
    for (BYTE& occupied : VideoQuadrants.cellOccupied)
        occupied = 0;
    return S_OK;
}

namespace {

// The program_number of the program item an item is or belongs to, if any.
std::optional<WORD> ProgramNumberOfItem(int itemIndex)
{
    // A root item is its own program item; for a stream item the program is found by looking up
    // its parent handle in the table. Callers check CurrentProgramTable for null beforehand.
    const TVINSERTSTRUCTA& record = TreeItemTable.records[itemIndex];
    int program = itemIndex;
    if (record.hParent != TVI_ROOT) {
        HTREEITEM* end = TreeItemTable.handles + TreeItemTable.count;
        program = static_cast<int>(std::find(TreeItemTable.handles, end, record.hParent) - TreeItemTable.handles);
        // An entry that was never inserted has a null hParent, which the search could match with
        // another entry's null handle, so null is rejected explicitly.
        if (record.hParent == nullptr || program == TreeItemTable.count)
            return std::nullopt;
    }
    // The lParam of a program item is its index in the program table's entries.
    const LPARAM entry = TreeItemTable.records[program].itemex.lParam;
    if (entry < 0 || entry >= CurrentProgramTable->entryCount)
        return std::nullopt;
    return CurrentProgramTable->entries[entry].programNumber;
}

bool ItemExpanded(int itemIndex)
{
    TVITEMA item{};
    item.mask = TVIF_STATE;
    item.hItem = TreeItemTable.handles[itemIndex];
    SendMessageA(ChannelTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return (item.state & TVIS_EXPANDED) != 0;
}

}  // namespace

// Must run while CurrentProgramTable still holds the records the tree was filled from, because the
// items' params are looked up in it.
ChannelTreeState SaveChannelTreeState()
{
    ChannelTreeState state;
    if (CurrentProgramTable == nullptr)
        return state;
    const auto selected = reinterpret_cast<HTREEITEM>(SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    for (int i = 0; i < TreeItemTable.count; ++i) {
        // Skipping null handles also keeps an empty selection, which is null too, from matching an
        // unused entry.
        if (TreeItemTable.handles[i] == nullptr)
            continue;
        const std::optional<WORD> number = ProgramNumberOfItem(i);
        if (number && TreeItemTable.records[i].hParent == TVI_ROOT && ItemExpanded(i))
            state.expanded.push_back(*number);
        // A selected stream item is saved as its program's number, so the refill selects the
        // program item instead.
        if (TreeItemTable.handles[i] == selected)
            state.selected = number;
    }
    return state;
}

HRESULT RefillChannelTree(const ChannelTreeState& state)
{
    if (ChannelTree == nullptr || CurrentProgramTable == nullptr)
        return E_FAIL;
    SendMessageA(ChannelTree, TVM_SELECTITEM, TVGN_CARET, 0);
    SendMessageA(ChannelTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The fill replaces the table, so from here on handles and item indexes are the new ones.
    FillChannelTree();
    for (int i = 0; i < TreeItemTable.count; ++i) {
        const TVINSERTSTRUCTA& record = TreeItemTable.records[i];
        const std::optional<WORD> number = ProgramNumberOfItem(i);
        if (record.hParent == TVI_ROOT && number) {
            if (std::count(state.expanded.begin(), state.expanded.end(), *number) != 0)
                SendMessageA(ChannelTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(TreeItemTable.handles[i]));
            // The number is known to be present here, so an empty saved selection matches no item.
            if (state.selected == number)
                SendMessageA(ChannelTree, TVM_SELECTITEM, TVGN_CARET,
                             reinterpret_cast<LPARAM>(TreeItemTable.handles[i]));
            continue;
        }
        // Params from 1000 up give stream indexes from 0 up. An unused entry has param 0, giving
        // -1000, and is skipped below, as are audio streams, which have no video window.
        const int e = static_cast<int>(record.itemex.lParam) - TreeItemStreamParamBase;
        // Parents are inserted before their children, so searching the entries before i is enough;
        // reaching i means no parent was found.
        const auto parent = std::find(TreeItemTable.handles, TreeItemTable.handles + i, record.hParent);
        if (e < 0 || e >= FirstAudioStreamIndex || parent == TreeItemTable.handles + i)
            continue;
        const ProgramEntry& entry =
            CurrentProgramTable->entries[TreeItemTable.records[parent - TreeItemTable.handles].itemex.lParam];
        // Items may have moved within the tree, so the playing slot is pointed at the stream's new
        // item index; slot 0 means not playing.
        if (entry.playingSlot[e] != 0)
            VideoWindowTable.treeItem[entry.playingSlot[e]] = static_cast<SHORT>(i);
    }
    return S_OK;
}
