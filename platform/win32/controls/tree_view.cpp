// "SysTreeView32" over a GtkTreeView showing a GtkTreeStore.
//
// The control keeps its own item records (text, images, lParam, place in the
// hierarchy); the store holds one row per item pointing at its record, and the
// view draws text and picture from the record. Item handles are numbers that
// are never reused within a control, so that a stale handle (a posted
// selection of an item deleted meanwhile) finds nothing instead of another
// item.
//
// The selection is the control's own value too: TVN_SELCHANGEDA goes to the
// parent exactly when it changes, by mouse, keyboard or TVM_SELECTITEM, and
// never when GTK reports a selection change that leaves the selected item as
// it was. Deleting the selected item (or everything) leaves no selection and
// reports that change once; the selection never moves onto another item by
// itself.
#include <algorithm>
#include <map>
#include <vector>

#include "platform/win32/controls/controls.h"
#include "platform/win32/text_internal.h"

namespace {

// Keeps a tree of TreeItem records in step with the rows of a GtkTreeStore and answers the
// tree-view messages from the records. TreeViewProc looks up the record for a handle, the item
// functions change record and row together, and the two draw functions read the record back
// through the pointer in the row. Changes of selection meet in ReconcileSelection, which compares
// GTK's selected row with tree->selected and notifies the parent if they differ; deletion clears
// the selection and sends its own notice. While busy is above zero, GTK's selection signals are
// ignored, so code that raises it must settle the selection itself.
enum TreeColumn { ItemColumn, ColumnCount };

// One item, owned by the control from InsertItem until ForgetItem. The order of children matches
// the order of the rows below this item's row, since InsertItem uses one position for both.
struct TreeItem {
    std::uintptr_t handle = 0;
    TreeItem* parent = nullptr;  // null for a root item
    std::vector<TreeItem*> children;
    std::string text;
    int image = 0;
    int selectedImage = 0;
    LPARAM lParam = 0;
    // Follows the row when rows before it come or go, which a stored path would not; freed with
    // the item.
    GtkTreeRowReference* row = nullptr;
};

struct TreeView {
    HWND hwnd = nullptr;
    GtkWidget* scroller = nullptr;
    GtkTreeView* view = nullptr;
    GtkTreeStore* store = nullptr;
    std::vector<TreeItem*> roots;
    // Holds the items of all levels by handle, while roots and the children vectors hold their
    // order. An item must leave both before it is deleted.
    std::map<std::uintptr_t, TreeItem*> items;
    // Starts at 1 because 0 would be the null handle, which stands for "no item" and for the root.
    std::uintptr_t nextHandle = 1;
    TreeItem* selected = nullptr;
    HIMAGELIST imageList = nullptr;
    COLORREF background = CLR_DEFAULT_COLOUR;
    COLORREF textColour = CLR_DEFAULT_COLOUR;
    // While the control changes rows itself, GTK's selection signals are not
    // the user's: the selection is reconciled once afterwards.
    int busy = 0;
    UINT inputAction = TVC_UNKNOWN;  // how the selection is being changed
    // Set from the moment a collapse is about to hide the selected item until OnRowCollapsed has
    // the row to select instead.
    bool collapsingSelection = false;

    // Means that no colour was set. An RGB colour has a zero high byte, so it cannot equal this
    // value.
    static constexpr COLORREF CLR_DEFAULT_COLOUR = 0xFF000000u;
};

TreeView* TreeOf(HWND hwnd)
{
    return static_cast<TreeView*>(hwnd->classData);
}

HTREEITEM HandleOf(const TreeItem* item)
{
    return item ? reinterpret_cast<HTREEITEM>(item->handle) : nullptr;
}

TreeItem* ItemOf(TreeView* tree, HTREEITEM handle)
{
    auto found = tree->items.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == tree->items.end() ? nullptr : found->second;
}

bool IsRootHandle(HTREEITEM handle)
{
    return handle == nullptr || handle == TVI_ROOT;
}

// Goes by way of the row reference, so the iter fits the store as it is now. False when the row is
// gone.
bool IterOf(TreeView* tree, const TreeItem* item, GtkTreeIter* iter)
{
    GtkTreePath* path = gtk_tree_row_reference_get_path(item->row);
    if (!path)
        return false;
    bool found = gtk_tree_model_get_iter(GTK_TREE_MODEL(tree->store), iter, path);
    gtk_tree_path_free(path);
    return found;
}

// The caller frees the path; it is null when the row no longer exists.
GtkTreePath* PathOf(const TreeItem* item)
{
    return gtk_tree_row_reference_get_path(item->row);
}

TreeItem* ItemAtIter(TreeView* tree, GtkTreeIter* iter)
{
    gpointer item = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(tree->store), iter, ItemColumn, &item, -1);
    return static_cast<TreeItem*>(item);
}

// Returns the live vector, not a copy: InsertItem and DeleteItem change it through this reference.
std::vector<TreeItem*>& SiblingsOf(TreeView* tree, TreeItem* parent)
{
    return parent ? parent->children : tree->roots;
}

// An item counts as within itself, so deleting the selected item and deleting one of its ancestors
// are the same case for DeleteItems.
bool IsWithin(const TreeItem* item, const TreeItem* ancestor)
{
    for (; item; item = item->parent)
        if (item == ancestor)
            return true;
    return false;
}

// ---- Notification ----

// What a notification tells of an item; taken before a deleted item goes.
struct NotifiedItem {
    HTREEITEM handle = nullptr;
    LPARAM lParam = 0;
};

// Copies the two values out, so the notice can still name an item whose record has been freed. No
// item gives a null handle.
NotifiedItem Notified(const TreeItem* item)
{
    return item ? NotifiedItem{HandleOf(item), item->lParam} : NotifiedItem{};
}

void FillNotifiedItem(TVITEMA* target, const NotifiedItem& item, bool selected)
{
    target->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    target->hItem = item.handle;
    target->stateMask = TVIS_SELECTED;
    target->state = selected ? TVIS_SELECTED : 0;
    target->lParam = item.lParam;
}

// The parent handles the notice before this returns and may call back into the control, even to
// delete items. Callers therefore finish their own changes first and do not touch an item record
// afterwards.
void SendSelectionChanged(TreeView* tree, const NotifiedItem& previous, const NotifiedItem& current, UINT action)
{
    HWND hwnd = tree->hwnd;
    NMTREEVIEWA notice{};
    notice.hdr.hwndFrom = hwnd;
    notice.hdr.idFrom = hwnd->id;
    notice.hdr.code = static_cast<UINT>(TVN_SELCHANGEDA);
    notice.action = action;
    FillNotifiedItem(&notice.itemOld, previous, false);
    FillNotifiedItem(&notice.itemNew, current, current.handle != nullptr);
    if (hwnd->parent)
        SendMessageA(hwnd->parent, WM_NOTIFY, hwnd->id, reinterpret_cast<LPARAM>(&notice));
}

// Takes GTK's selection as the control's and reports a real change.
void ReconcileSelection(TreeView* tree, UINT action)
{
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree->view);
    GtkTreeIter iter;
    TreeItem* current = gtk_tree_selection_get_selected(selection, nullptr, &iter) ? ItemAtIter(tree, &iter) : nullptr;
    // GTK can signal without a change, and a caller may have made several changes in a row;
    // comparing with the control's own value turns both into one notice or none.
    if (current == tree->selected)
        return;
    TreeItem* previous = tree->selected;
    // Set before the notice, so a parent that asks for TVGN_CARET while handling it gets the new
    // item.
    tree->selected = current;
    // DrawPicture chooses the image by tree->selected, so both the old and the new row may need
    // another picture.
    gtk_widget_queue_draw(GTK_WIDGET(tree->view));
    SendSelectionChanged(tree, Notified(previous), Notified(current), action);
}

void OnSelectionChanged(GtkTreeSelection*, gpointer data)
{
    auto* tree = static_cast<TreeView*>(data);
    // During a collapse GTK drops the hidden selection before the parent row is selected; that
    // state in between must not be reported as "nothing selected".
    if (tree->busy || tree->collapsingSelection)
        return;
    ReconcileSelection(tree, tree->inputAction);
}

// ---- Drawing ----

void DrawPicture(GtkTreeViewColumn*, GtkCellRenderer* renderer, GtkTreeModel* model, GtkTreeIter* iter, gpointer data)
{
    auto* tree = static_cast<TreeView*>(data);
    gpointer pointer = nullptr;
    gtk_tree_model_get(model, iter, ItemColumn, &pointer, -1);
    auto* item = static_cast<TreeItem*>(pointer);
    GdkPixbuf* picture = nullptr;
    if (item && tree->imageList)
        picture = ImageListPicture(tree->imageList, item == tree->selected ? item->selectedImage : item->image);
    // An index outside the list gives no picture. The renderer is then hidden, so the text moves
    // up instead of leaving a gap.
    g_object_set(renderer, "pixbuf", picture, "visible", picture != nullptr, nullptr);
}

void DrawText(GtkTreeViewColumn*, GtkCellRenderer* renderer, GtkTreeModel* model, GtkTreeIter* iter, gpointer)
{
    gpointer pointer = nullptr;
    gtk_tree_model_get(model, iter, ItemColumn, &pointer, -1);
    auto* item = static_cast<TreeItem*>(pointer);
    // The converted string lives until the end of this statement, which is enough because GTK
    // copies the property.
    g_object_set(renderer, "text", item ? ToolkitText(item->text.c_str()).c_str() : "", nullptr);
}

void ApplyColours(TreeView* tree)
{
    std::string css;
    // Selected rows are left out of both rules, so the theme's highlight stays readable whatever
    // colours the program sets.
    if (tree->background != TreeView::CLR_DEFAULT_COLOUR)
        css += "treeview.view:not(:selected) { background-color: " + CssColour(tree->background) + "; }\n";
    if (tree->textColour != TreeView::CLR_DEFAULT_COLOUR)
        css += "treeview.view:not(:selected) { color: " + CssColour(tree->textColour) + "; }\n";
    SetWidgetCss(GTK_WIDGET(tree->view), css);
}

// The store holds just a pointer, which stays the same when the record changes; the view has to be
// told to measure and draw the row again.
void RowChanged(TreeView* tree, TreeItem* item)
{
    GtkTreeIter iter;
    GtkTreePath* path = PathOf(item);
    if (path && IterOf(tree, item, &iter))
        gtk_tree_model_row_changed(GTK_TREE_MODEL(tree->store), path, &iter);
    if (path)
        gtk_tree_path_free(path);
}

// ---- Items ----

void ApplyItemFields(TreeItem* item, const TVITEMA& fields)
{
    // A text pointer of -1 is the Windows marker for text supplied on request, not an address, so
    // it must not be read.
    if ((fields.mask & TVIF_TEXT) && fields.pszText && fields.pszText != reinterpret_cast<LPSTR>(-1))
        item->text = fields.pszText;
    if (fields.mask & TVIF_IMAGE)
        item->image = fields.iImage;
    if (fields.mask & TVIF_SELECTEDIMAGE)
        item->selectedImage = fields.iSelectedImage;
    if (fields.mask & TVIF_PARAM)
        item->lParam = fields.lParam;
}

// Where a new item goes among its siblings. TVI_FIRST puts it first, TVI_SORT
// before the first sibling whose text sorts after it, a sibling's handle right
// after that sibling; TVI_LAST, TVI_ROOT and every other value put it last.
std::size_t InsertPosition(TreeView* tree, const std::vector<TreeItem*>& siblings, HTREEITEM after,
                           const std::string& text)
{
    if (after == TVI_FIRST)
        return 0;
    if (after == TVI_SORT) {
        std::size_t position = 0;
        // Equal texts are passed over, so items that compare equal keep the order in which they
        // came. Case is ignored for ASCII letters: "PEAR" added to "apple" and "pear" gets
        // position 2.
        while (position < siblings.size() && g_ascii_strcasecmp(siblings[position]->text.c_str(), text.c_str()) <= 0)
            ++position;
        return position;
    }
    // A stale handle, or one of an item under another parent, matches no sibling and falls through
    // to the end.
    TreeItem* sibling = ItemOf(tree, after);
    for (std::size_t n = 0; sibling && n < siblings.size(); ++n)
        if (siblings[n] == sibling)
            return n + 1;
    return siblings.size();
}

LRESULT InsertItem(TreeView* tree, const TVINSERTSTRUCTA* insert)
{
    if (!insert)
        return 0;
    TreeItem* parent = nullptr;
    if (!IsRootHandle(insert->hParent)) {
        parent = ItemOf(tree, insert->hParent);
        if (!parent)
            return 0;
    }
    auto* item = new TreeItem;
    item->parent = parent;
    ApplyItemFields(item, insert->item);
    std::vector<TreeItem*>& siblings = SiblingsOf(tree, parent);
    std::size_t position = InsertPosition(tree, siblings, insert->hInsertAfter, item->text);

    GtkTreeIter parentIter;
    GtkTreeIter iter;
    bool hasParent = parent && IterOf(tree, parent, &parentIter);
    ++tree->busy;
    gtk_tree_store_insert_with_values(tree->store, &iter, hasParent ? &parentIter : nullptr,
                                      static_cast<gint>(position), ItemColumn, item, -1);
    --tree->busy;
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(tree->store), &iter);
    item->row = gtk_tree_row_reference_new(GTK_TREE_MODEL(tree->store), path);
    gtk_tree_path_free(path);

    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(position), item);
    item->handle = tree->nextHandle++;
    tree->items[item->handle] = item;
    return reinterpret_cast<LRESULT>(HandleOf(item));
}

// Frees the record and everything below it, deepest first, but touches neither the store nor the
// vector that holds the item. The caller removes the rows beforehand and takes the item out of its
// siblings.
void ForgetItem(TreeView* tree, TreeItem* item)
{
    for (TreeItem* child : item->children)
        ForgetItem(tree, child);
    tree->items.erase(item->handle);
    gtk_tree_row_reference_free(item->row);
    delete item;
}

void DeleteItem(TreeView* tree, TreeItem* item)
{
    GtkTreeIter iter;
    ++tree->busy;
    // Removing the row takes its whole subtree out of the store. It happens while the records
    // still exist, because the rows point at them.
    if (IterOf(tree, item, &iter))
        gtk_tree_store_remove(tree->store, &iter);
    --tree->busy;
    std::vector<TreeItem*>& siblings = SiblingsOf(tree, item->parent);
    // Must come before ForgetItem, which frees the record, and after the parent has been read from
    // it.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    ForgetItem(tree, item);
}

void DeleteAllItems(TreeView* tree)
{
    ++tree->busy;
    gtk_tree_store_clear(tree->store);
    --tree->busy;
    for (TreeItem* root : tree->roots)
        ForgetItem(tree, root);
    tree->roots.clear();
}

LRESULT DeleteItems(TreeView* tree, HTREEITEM handle)
{
    // Taken now, because the selected record may be freed before the notice is sent.
    const NotifiedItem previous = Notified(tree->selected);
    TreeItem* item = IsRootHandle(handle) ? nullptr : ItemOf(tree, handle);
    if (!IsRootHandle(handle) && !item)
        return FALSE;
    // With A > B > C and C selected, deleting A or B takes the selection along; deleting another
    // child of A leaves it alone, and no notice is sent.
    const bool selectionGoes = tree->selected && (!item || IsWithin(tree->selected, item));
    // Cleared before any record is freed, so drawing or a callback cannot meet a pointer to a
    // deleted item.
    if (selectionGoes)
        tree->selected = nullptr;
    if (item)
        DeleteItem(tree, item);
    else
        DeleteAllItems(tree);
    if (selectionGoes) {
        ++tree->busy;
        // GTK may have put its selection on a neighbouring row after the removal; it is taken off
        // quietly to match the control's empty one.
        gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tree->view));
        --tree->busy;
        SendSelectionChanged(tree, previous, NotifiedItem{}, TVC_UNKNOWN);
    }
    return TRUE;
}

void ExpandTo(TreeView* tree, TreeItem* item)
{
    if (!item->parent)
        return;
    // The parent's path, not the item's: the item becomes visible without being opened itself.
    GtkTreePath* path = PathOf(item->parent);
    if (path) {
        gtk_tree_view_expand_to_path(tree->view, path);
        gtk_tree_path_free(path);
    }
}

LRESULT SelectItem(TreeView* tree, WPARAM how, HTREEITEM handle)
{
    if (how != TVGN_CARET)
        return FALSE;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree->view);
    if (handle == nullptr) {
        // Signals are held back and the result is compared once, so clearing an already empty
        // selection sends nothing.
        ++tree->busy;
        gtk_tree_selection_unselect_all(selection);
        --tree->busy;
        ReconcileSelection(tree, TVC_UNKNOWN);
        return TRUE;
    }
    TreeItem* item = ItemOf(tree, handle);
    if (!item)
        return FALSE;
    // GTK cannot select a row inside a closed parent, so the parents are opened first.
    ExpandTo(tree, item);
    GtkTreePath* path = PathOf(item);
    if (!path)
        return FALSE;
    ++tree->busy;
    // Moving the cursor and selecting the row can each signal a change; under busy they count as
    // one, reported below.
    gtk_tree_view_set_cursor(tree->view, path, nullptr, FALSE);
    gtk_tree_selection_select_path(selection, path);
    --tree->busy;
    gtk_tree_view_scroll_to_cell(tree->view, path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
    // Comes last, since the parent may delete this very item in reply. Selecting the item that is
    // already selected sends nothing and still returns TRUE.
    ReconcileSelection(tree, TVC_UNKNOWN);
    return TRUE;
}

TreeItem* NextItem(TreeView* tree, WPARAM how, HTREEITEM handle)
{
    TreeItem* item = ItemOf(tree, handle);
    switch (how) {
    case TVGN_CARET:
        return tree->selected;
    case TVGN_ROOT:
        return tree->roots.empty() ? nullptr : tree->roots.front();
    case TVGN_CHILD: {
        const std::vector<TreeItem*>& children = IsRootHandle(handle) ? tree->roots
                                                 : item               ? item->children
                                                                      : tree->roots;
        if (!IsRootHandle(handle) && !item)
            return nullptr;
        return children.empty() ? nullptr : children.front();
    }
    case TVGN_PARENT:
        return item ? item->parent : nullptr;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        if (!item)
            return nullptr;
        const std::vector<TreeItem*>& siblings = SiblingsOf(tree, item->parent);
        auto at = std::find(siblings.begin(), siblings.end(), item);
        if (how == TVGN_NEXT)
            return at + 1 < siblings.end() ? *(at + 1) : nullptr;
        return at > siblings.begin() ? *(at - 1) : nullptr;
    }
    default:
        return nullptr;
    }
}

LRESULT GetItem(TreeView* tree, TVITEMA* fields)
{
    TreeItem* item = fields ? ItemOf(tree, fields->hItem) : nullptr;
    if (!item)
        return FALSE;
    // cchTextMax counts the closing null byte: "Folder" into a buffer of 4 arrives as "Fol".
    if ((fields->mask & TVIF_TEXT) && fields->pszText && fields->cchTextMax > 0)
        g_strlcpy(fields->pszText, item->text.c_str(), static_cast<gsize>(fields->cchTextMax));
    if (fields->mask & TVIF_IMAGE)
        fields->iImage = item->image;
    if (fields->mask & TVIF_SELECTEDIMAGE)
        fields->iSelectedImage = item->selectedImage;
    if (fields->mask & TVIF_PARAM)
        fields->lParam = item->lParam;
    if (fields->mask & TVIF_CHILDREN)
        fields->cChildren = item->children.empty() ? 0 : 1;
    if (fields->mask & TVIF_STATE) {
        GtkTreePath* path = PathOf(item);
        bool expanded = path && gtk_tree_view_row_expanded(tree->view, path);
        if (path)
            gtk_tree_path_free(path);
        // State is not kept in the record: selection comes from the control's own value and
        // expansion from the view, so it cannot go stale.
        fields->state = (item == tree->selected ? TVIS_SELECTED : 0) | (expanded ? TVIS_EXPANDED : 0);
    }
    return TRUE;
}

LRESULT SetItem(TreeView* tree, const TVITEMA* fields)
{
    TreeItem* item = fields ? ItemOf(tree, fields->hItem) : nullptr;
    if (!item)
        return FALSE;
    ApplyItemFields(item, *fields);
    RowChanged(tree, item);
    return TRUE;
}

LRESULT Expand(TreeView* tree, WPARAM how, HTREEITEM handle)
{
    TreeItem* item = ItemOf(tree, handle);
    GtkTreePath* path = item ? PathOf(item) : nullptr;
    if (!path)
        return FALSE;
    // FALSE opens this one level; children that were closed stay closed.
    if (how & TVE_EXPAND)
        gtk_tree_view_expand_row(tree->view, path, FALSE);
    else if (how & TVE_COLLAPSE)
        gtk_tree_view_collapse_row(tree->view, path);
    gtk_tree_path_free(path);
    return TRUE;
}

// ---- Keyboard and mouse ----

void MoveSelectionTo(TreeView* tree, TreeItem* item)
{
    GtkTreePath* path = PathOf(item);
    if (!path)
        return;
    // The cursor move makes GTK emit "changed" inside the call, and OnSelectionChanged reads
    // inputAction there. It is put back so that a later change by the program is not reported as
    // the keyboard's.
    tree->inputAction = TVC_BYKEYBOARD;
    gtk_tree_view_set_cursor(tree->view, path, nullptr, FALSE);
    tree->inputAction = TVC_UNKNOWN;
    gtk_tree_path_free(path);
}

// Left, Right, + and - as in a Windows tree: Right expands a closed item, or
// goes to the first child of an open one; Left closes an open item, or goes
// to the parent. Up, Down, Home, End and the page keys are GTK's own.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* tree = static_cast<TreeView*>(data);
    // Set before the early returns, because Up, Down and the other keys left to GTK change the
    // selection after this handler and should be reported as keyboard moves too.
    tree->inputAction = TVC_BYKEYBOARD;
    TreeItem* item = tree->selected;
    if (!item)
        return FALSE;
    GtkTreePath* path = PathOf(item);
    if (!path)
        return FALSE;
    bool expanded = gtk_tree_view_row_expanded(tree->view, path);
    gboolean handled = FALSE;
    switch (event->keyval) {
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        // With A closed and holding B, the first Right opens A and the second selects B. On an
        // item without children the key does nothing but is still used up, so GTK does not act on
        // it.
        if (!item->children.empty() && !expanded)
            gtk_tree_view_expand_row(tree->view, path, FALSE);
        else if (!item->children.empty())
            MoveSelectionTo(tree, item->children.front());
        handled = TRUE;
        break;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        if (expanded)
            gtk_tree_view_collapse_row(tree->view, path);
        else if (item->parent)
            MoveSelectionTo(tree, item->parent);
        handled = TRUE;
        break;
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
        gtk_tree_view_expand_row(tree->view, path, FALSE);
        handled = TRUE;
        break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
        gtk_tree_view_collapse_row(tree->view, path);
        handled = TRUE;
        break;
    default:
        break;
    }
    // After MoveSelectionTo the parent may have deleted the item, so from there on just the path,
    // which is this function's own, is used.
    gtk_tree_path_free(path);
    return handled;
}

// The left button selects. The others leave the selection alone and go the
// window's way, so that a right click asks the parent for its menu.
gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* tree = static_cast<TreeView*>(data);
    if (event->button == 1) {
        // GTK makes the selection after this returns; the note tells OnSelectionChanged that the
        // mouse did it.
        tree->inputAction = TVC_BYMOUSE;
        return FALSE;
    }
    // GDK sends extra event types for double and triple clicks besides the plain presses; passing
    // those on would count a press twice.
    if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) {
        // Screen coordinates are used because event->x and event->y are relative to the GDK window
        // that got the event, which need not start at the control's corner.
        POINT point{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)};
        ScreenToClient(tree->hwnd, &point);
        TranslateMouseButton(tree->hwnd, static_cast<int>(event->button), event->type == GDK_BUTTON_PRESS, point.x,
                             point.y, 0);
    }
    return TRUE;
}

// Collapsing the selected item's parent moves the selection onto the parent,
// as one change.
gboolean OnTestCollapse(GtkTreeView*, GtkTreeIter* iter, GtkTreePath*, gpointer data)
{
    auto* tree = static_cast<TreeView*>(data);
    TreeItem* collapsing = ItemAtIter(tree, iter);
    // True if the selected item lies below the row being closed, at any depth; closing the
    // selected item itself keeps the selection. The handler returns FALSE, which lets the collapse
    // go on to OnRowCollapsed.
    tree->collapsingSelection = tree->selected && tree->selected != collapsing && IsWithin(tree->selected, collapsing);
    return FALSE;
}

void OnRowCollapsed(GtkTreeView* view, GtkTreeIter*, GtkTreePath* path, gpointer data)
{
    auto* tree = static_cast<TreeView*>(data);
    if (!tree->collapsingSelection)
        return;
    // Cleared first, so that selection signals count again once this collapse has been dealt with.
    tree->collapsingSelection = false;
    UINT action = tree->inputAction;
    ++tree->busy;
    // With A > B > C and C selected, closing A selects A here, and the parent gets one notice,
    // from C to A.
    gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), path);
    --tree->busy;
    ReconcileSelection(tree, action);
}

// A double click (or Return) on an item opens or closes it.
void OnRowActivated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer)
{
    if (gtk_tree_view_row_expanded(view, path))
        gtk_tree_view_collapse_row(view, path);
    else
        gtk_tree_view_expand_row(view, path, FALSE);
}

// ---- The class ----

GtkWidget* CreateTreeWidget(HWND hwnd, const CREATESTRUCTA*)
{
    auto* tree = new TreeView;
    tree->hwnd = hwnd;
    hwnd->classData = tree;
    // A pointer column: the store neither copies nor frees the records, which is why ForgetItem
    // has to.
    tree->store = gtk_tree_store_new(ColumnCount, G_TYPE_POINTER);
    // The view takes its own reference to the store; the one from creation stays with the record
    // until DestroyTree.
    tree->view = GTK_TREE_VIEW(gtk_tree_view_new_with_model(GTK_TREE_MODEL(tree->store)));
    gtk_tree_view_set_headers_visible(tree->view, FALSE);
    gtk_tree_view_set_enable_search(tree->view, FALSE);
    gtk_tree_view_set_show_expanders(tree->view, (hwnd->style & TVS_HASBUTTONS) != 0);
    gtk_tree_view_set_enable_tree_lines(tree->view, (hwnd->style & TVS_HASLINES) != 0);
    // Without TVS_LINESATROOT the root items have no button or line in front;
    // GTK keeps the expander's room at every level, so only the indent differs.
    if (!(hwnd->style & TVS_LINESATROOT))
        gtk_tree_view_set_level_indentation(tree->view, 0);
    gtk_tree_view_set_tooltip_column(tree->view, -1);

    GtkTreeViewColumn* column = gtk_tree_view_column_new();
    GtkCellRenderer* picture = gtk_cell_renderer_pixbuf_new();
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    g_object_set(picture, "xpad", 2, "ypad", 1, nullptr);
    g_object_set(text, "ypad", 1, nullptr);
    gtk_tree_view_column_pack_start(column, picture, FALSE);
    gtk_tree_view_column_pack_start(column, text, TRUE);
    // Both draw functions run whenever GTK measures or paints a row, and DrawPicture reads the
    // tree record, so DestroyTree must take the model away before that record goes.
    gtk_tree_view_column_set_cell_data_func(column, picture, DrawPicture, tree, nullptr);
    gtk_tree_view_column_set_cell_data_func(column, text, DrawText, tree, nullptr);
    gtk_tree_view_append_column(tree->view, column);

    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree->view);
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
    g_signal_connect(selection, "changed", G_CALLBACK(OnSelectionChanged), tree);
    g_signal_connect(tree->view, "key-press-event", G_CALLBACK(OnKeyPress), tree);
    g_signal_connect(tree->view, "button-press-event", G_CALLBACK(OnButton), tree);
    g_signal_connect(tree->view, "button-release-event", G_CALLBACK(OnButton), tree);
    g_signal_connect(tree->view, "test-collapse-row", G_CALLBACK(OnTestCollapse), tree);
    g_signal_connect(tree->view, "row-collapsed", G_CALLBACK(OnRowCollapsed), tree);
    g_signal_connect(tree->view, "row-activated", G_CALLBACK(OnRowActivated), tree);

    tree->scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // The keyboard focus belongs to the view inside, never to its frame.
    gtk_widget_set_can_focus(tree->scroller, FALSE);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(tree->scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(tree->scroller), GTK_WIDGET(tree->view));
    gtk_widget_show_all(tree->scroller);
    g_object_set_data(G_OBJECT(tree->scroller), "quovanel-focus-widget", tree->view);
    return tree->scroller;
}

void DestroyTree(HWND hwnd)
{
    TreeView* tree = TreeOf(hwnd);
    if (!tree)
        return;
    // The widget outlives this record by a little: nothing of it may reach here.
    g_signal_handlers_disconnect_by_data(gtk_tree_view_get_selection(tree->view), tree);
    g_signal_handlers_disconnect_by_data(tree->view, tree);
    // Without a model the view has no rows, so neither draw function is called with a record that
    // is about to be freed.
    gtk_tree_view_set_model(tree->view, nullptr);
    for (TreeItem* root : tree->roots)
        ForgetItem(tree, root);
    // Comes after the row references are freed and gives up the reference held since creation.
    g_object_unref(tree->store);
    delete tree;
    hwnd->classData = nullptr;
}

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TreeView* tree = TreeOf(hwnd);
    if (!tree)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case TVM_INSERTITEMA:
        return InsertItem(tree, reinterpret_cast<const TVINSERTSTRUCTA*>(lParam));
    case TVM_DELETEITEM:
        return DeleteItems(tree, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND:
        return Expand(tree, wParam, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_GETCOUNT:
        // Counts the items of all levels, including those inside closed parents.
        return static_cast<LRESULT>(tree->items.size());
    case TVM_SETIMAGELIST: {
        if (wParam != TVSIL_NORMAL)
            return 0;
        HIMAGELIST previous = tree->imageList;
        // The list stays the program's: the old one is handed back, not destroyed. If the program
        // destroys a list still set here, ImageListPicture no longer knows the handle and the rows
        // lose their pictures.
        tree->imageList = reinterpret_cast<HIMAGELIST>(lParam);
        gtk_widget_queue_resize(GTK_WIDGET(tree->view));
        return reinterpret_cast<LRESULT>(previous);
    }
    case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(HandleOf(NextItem(tree, wParam, reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_SELECTITEM:
        return SelectItem(tree, wParam, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_GETITEMA:
        return GetItem(tree, reinterpret_cast<TVITEMA*>(lParam));
    case TVM_SETITEMA:
        return SetItem(tree, reinterpret_cast<const TVITEMA*>(lParam));
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR: {
        // A reference, so that one piece of code can read the old colour and store the new one for
        // either message.
        COLORREF& colour = message == TVM_SETBKCOLOR ? tree->background : tree->textColour;
        COLORREF previous = colour;
        colour = static_cast<COLORREF>(lParam);
        ApplyColours(tree);
        // With no colour set before, the answer is -1 rather than the internal marker.
        return previous == TreeView::CLR_DEFAULT_COLOUR ? -1 : static_cast<LRESULT>(previous);
    }
    case TVM_GETBKCOLOR:
        return tree->background == TreeView::CLR_DEFAULT_COLOUR ? -1 : static_cast<LRESULT>(tree->background);
    case TVM_GETTEXTCOLOR:
        return tree->textColour == TreeView::CLR_DEFAULT_COLOUR ? -1 : static_cast<LRESULT>(tree->textColour);
    case WM_SETFOCUS:
        if (!gtk_widget_has_focus(GTK_WIDGET(tree->view)))
            gtk_widget_grab_focus(GTK_WIDGET(tree->view));
        return 0;
    case WM_NCDESTROY:
        // Clears classData as well, so a message that comes later takes the default path at the
        // top.
        DestroyTree(hwnd);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterTreeViewClass()
{
    RegisterSystemClass(WC_TREEVIEWA, TreeViewProc, CreateTreeWidget);
}
