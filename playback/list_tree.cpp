/*
 * Keeps the open channel list's tree in order while its programs arrive one at a time.
 * BeginListTree has to run first: it empties the tree, the item table and the record of program
 * items that the other calls share. An insert plans a program's items, appends them to the table
 * and finds the program's place among those already shown by its sort key; a removal looks the
 * program up by its entry index. The plan of the whole list sorts by the same keys without
 * touching the tree, so both ways give one order.
 */
#include "playback/list_tree.h"

#include "platform/win32/win32.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

// Negative runs are not listed, so 0 is the lowest run that is: silent groups stand at the top,
// sorted by list entry.
constexpr int SilentGroupRun = 0;

// Where a program item stands among the others.
using TreeKey = std::tuple<int, int, int>;  // run, list entry, entry index (the group's PAT order)

// The key is the one the item was inserted with. A program whose record changes keeps its place
// until it is removed and inserted again.
struct ListedRoot {
    TreeKey key;
    int entryIndex;
    HTREEITEM handle;
};

// The program items of the list's tree, in the order they show. Reset by
// BeginListTree; on the user-interface thread only.
std::vector<ListedRoot> ListedRoots;

// Tuples compare from the left: {0, 2, 7} stands before {0, 3, 4}, and both before {1, 0, 1}. The
// entry index makes the keys of two programs differ.
TreeKey KeyOf(const ListedProgram& program, int entryIndex, int run)
{
    return {run, program.channel, entryIndex};
}

}  // namespace

int ListedProgramRun(const ListedProgram& program)
{
    // Tested before silent, so that a silent group taken out is not listed again.
    if (program.removed)
        return -1;
    return program.silent ? SilentGroupRun : TreeRunOf(program.entry, program.withoutSdt);
}

void BeginListTree()
{
    ClearChannelTree();
    // These handles died with the tree's items; one kept here would be passed on as the item to
    // insert after.
    ListedRoots.clear();
    AllocateTreeItemTable(0);
    BuildTreeImages(ChannelTree, TreeBitmapNumbers, TreeImageSlotCount);
}

void InsertListedProgram(int entryIndex)
{
    // Throws for an index outside the list; a negative one becomes a huge unsigned value and
    // throws too.
    const ListedProgram& program = CurrentChannelList.programs.at(static_cast<std::size_t>(entryIndex));
    const int run = ListedProgramRun(program);
    if (run < 0)
        return;
    std::vector<PlannedTreeItem> items;
    PlanProgramItems(program.entry, static_cast<SHORT>(entryIndex), run, program.name, items);
    // New items go at the end of the table, so the indexes of the items before them stay as they
    // are.
    const int first = TreeItemTable.count;
    // Table indexes are SHORT, at most 32767. With 32760 items there, a program of 8 is left out
    // whole, before the table or the tree has changed.
    if (first + static_cast<int>(items.size()) > std::numeric_limits<SHORT>::max())
        return;
    GrowTreeItemTable(static_cast<SHORT>(first + items.size()));

    const TreeKey key = KeyOf(program, entryIndex, run);
    // The first root with a greater key. Among {0, 1, 4} and {0, 3, 9}, the key {0, 2, 6} finds
    // the second and goes in after the first one's handle.
    const auto place = std::upper_bound(ListedRoots.begin(), ListedRoots.end(), key,
                                        [](const TreeKey& k, const ListedRoot& root) { return k < root.key; });
    const HTREEITEM after = place == ListedRoots.begin() ? TVI_FIRST : std::prev(place)->handle;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PlannedTreeItem& item = items[i];
        const SHORT index = static_cast<SHORT>(first + static_cast<int>(i));
        const bool programItem = item.parentIndex < 0;
        // A parent index counts within this program's items: with first at 20, parent 0 is the
        // handle at 20. The parent must therefore be inserted before its streams.
        InsertTreeItem(ChannelTree, item.text.c_str(), item.param, index,
                       programItem ? TVI_ROOT : TreeItemTable.handles[first + item.parentIndex], item.imageSlot,
                       programItem ? after : TVI_ROOT);
    }
    // Nothing has changed the vector since the search, so place is still valid, and inserting
    // there keeps the keys sorted.
    ListedRoots.insert(place, {key, entryIndex, TreeItemTable.handles[first]});
}

void RemoveListedProgram(int entryIndex)
{
    // Found by entry index, not by key: the run in the key depends on flags that may have changed
    // since the insert.
    const auto root = std::find_if(ListedRoots.begin(), ListedRoots.end(),
                                   [entryIndex](const ListedRoot& r) { return r.entryIndex == entryIndex; });
    if (root == ListedRoots.end())
        return;
    // The control deletes the stream items under the program along with it.
    SendMessageA(ChannelTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(root->handle));
    // The table's places are blanked, not closed up, so that the indexes of the other items still
    // hold. The handle compared is the one in ListedRoots, which stays readable while the table's
    // copy is cleared.
    for (SHORT i = 0; i < TreeItemTable.count; ++i)
        if (TreeItemTable.handles[i] == root->handle || TreeItemTable.records[i].hParent == root->handle)
            TreeItemTable.handles[i] = nullptr;
    ListedRoots.erase(root);
}

ChannelTreePlan PlanListTree(const std::vector<ListedProgram>& programs)
{
    std::vector<std::pair<TreeKey, int>> order;
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const int run = ListedProgramRun(programs[p]);
        if (run >= 0)
            order.push_back({KeyOf(programs[p], static_cast<int>(p), run), static_cast<int>(p)});
    }
    std::sort(order.begin(), order.end());
    ChannelTreePlan plan{0, {}};
    for (const auto& [key, p] : order)
        PlanProgramItems(programs[p].entry, static_cast<SHORT>(p), std::get<0>(key), programs[p].name, plan.items);
    plan.count = static_cast<SHORT>(plan.items.size());
    return plan;
}
