// "SysTreeView32": items, images, colours, and TVN_SELCHANGEDA exactly when the
// selection changes, by the program, the keyboard or the mouse.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/gdi.h"
#include "platform/win32/controls/controls.h"
#include "platform/win32/gdi_internal.h"
#include "tests/platform/win32/controls/control_test_support.h"
#include "tests/support/drawn_widget.h"

namespace {

// Checks a "SysTreeView32" control by sending it messages, keys and clicks, then comparing the
// tree's own answers with the notices its parent recorded. The fixture builds the parent and the
// tree, and its helpers wrap the messages for inserting, walking, reading and selecting items. The
// recorded notices are one shared list that keeps growing, so a test clears it just before the
// action whose notices it counts. Selection tests look at both sides: the item that TVGN_CARET
// returns, and the number, items and cause of the TVN_SELCHANGEDA notices. Image lists are tested
// at the end without a window.
constexpr int TreeId = 113;

class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent = CreateRecordingParent();
        ASSERT_NE(parent, nullptr);
        // For a child window the menu argument carries the control's id. TreeId therefore comes
        // back as the wParam of WM_NOTIFY, which the selection test compares.
        tree = CreateWindowExA(
            0, WC_TREEVIEWA, nullptr, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 10, 10,
            224, 300, parent, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(TreeId)), nullptr, nullptr);
        ASSERT_NE(tree, nullptr);
        Settle();
    }
    void TearDown() override { DestroyWindow(parent); }

    // Returns the new item's handle, or null when the tree refuses the parent. The zeroed
    // structure makes both image indexes 0, although the mask passes them on. By default TVI_ROOT
    // also stands as the item to insert after, which the tree is expected to treat as appending.
    HTREEITEM Insert(HTREEITEM parentItem, const char* text, LPARAM param, HTREEITEM after = TVI_ROOT)
    {
        TVINSERTSTRUCTA insert{};
        insert.hParent = parentItem;
        insert.hInsertAfter = after;
        insert.itemex.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.itemex.pszText = const_cast<char*>(text);
        insert.itemex.lParam = param;
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    // The item is the starting point for TVGN_NEXT, TVGN_CHILD and TVGN_PARENT. It stays null for
    // TVGN_ROOT and TVGN_CARET, which ask about the tree as a whole.
    HTREEITEM Next(WPARAM how, HTREEITEM item = nullptr)
    {
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    }
    std::string Text(HTREEITEM item)
    {
        // Zeroed, so that a refused message gives an empty string instead of stray bytes. The tree
        // is told the buffer size, which limits the text to 63 characters and the terminator.
        char text[64] = {};
        TVITEMA fields{};
        fields.mask = TVIF_TEXT;
        fields.hItem = item;
        fields.pszText = text;
        fields.cchTextMax = sizeof text;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
        return text;
    }
    // Returns the answer of TVM_SELECTITEM itself, taken before settling. That answer tells
    // whether the item was accepted, not whether the selection moved: selecting the same item
    // again is still expected to give true.
    LRESULT Select(HTREEITEM item)
    {
        LRESULT result = SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        Settle(10);
        return result;
    }
    // Copies the matching notices out of the shared list, in the order they were recorded, so the
    // result stays usable after the list is cleared.
    std::vector<RecordedNotice> SelectionChanges()
    {
        std::vector<RecordedNotice> changes;
        for (const RecordedNotice& notice : RecordedNotices())
            if (notice.message == WM_NOTIFY && notice.code == TVN_SELCHANGEDA)
                changes.push_back(notice);
        return changes;
    }
    int ContextMenuRequests()
    {
        int count = 0;
        // The wParam of WM_CONTEXTMENU names the window that was clicked, so requests from other
        // windows are not counted. The comparison adds 1 for a match and 0 otherwise.
        for (const RecordedNotice& notice : RecordedNotices())
            count += notice.message == WM_CONTEXTMENU && notice.wParam == reinterpret_cast<WPARAM>(tree);
        return count;
    }
    GtkTreeView* View() { return GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(ControlWidget(tree)))); }
    // Clicks the middle of the row that shows the item.
    void ClickRow(const std::vector<int>& indices, int button = 1)
    {
        // The indices lead down from the root, counting from 0: {1} is the second root row, and
        // {0, 2} would be the third child of the first.
        GtkTreePath* path = gtk_tree_path_new();
        for (int index : indices)
            gtk_tree_path_append_index(path, index);
        GdkRectangle area;
        // The area comes in coordinates of the view's bin window, not of the widget, so the click
        // has to go to that same window.
        gtk_tree_view_get_cell_area(View(), path, gtk_tree_view_get_column(View(), 0), &area);
        gtk_tree_path_free(path);
        ClickGdkWindow(gtk_tree_view_get_bin_window(View()), area.x + area.width / 2.0, area.y + area.height / 2.0,
                       button);
    }

    HWND parent = nullptr;
    HWND tree = nullptr;
};

TEST_F(TreeViewTest, InsertAfterRootAppendsAndItemsKeepTheirFields)
{
    HTREEITEM first = Insert(TVI_ROOT, "first", 0);
    HTREEITEM second = Insert(TVI_ROOT, "second", 1);
    HTREEITEM child = Insert(first, "video", 1000);
    HTREEITEM secondChild = Insert(first, "eng", 1002);
    // TVI_FIRST puts this item before the two roots inserted earlier, so the expected root order
    // is front, first, second.
    HTREEITEM front = Insert(TVI_ROOT, "front", 7, TVI_FIRST);
    ASSERT_TRUE(first && second && child && secondChild && front);

    EXPECT_EQ(Next(TVGN_ROOT), front);
    EXPECT_EQ(Next(TVGN_NEXT, front), first);
    EXPECT_EQ(Next(TVGN_NEXT, first), second);
    EXPECT_EQ(Next(TVGN_NEXT, second), nullptr);
    EXPECT_EQ(Next(TVGN_CHILD, first), child);
    EXPECT_EQ(Next(TVGN_NEXT, child), secondChild);
    EXPECT_EQ(Next(TVGN_PARENT, secondChild), first);
    EXPECT_EQ(Text(secondChild), "eng");
    // The count covers nested items too: three roots and two children make 5.
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 5);

    TVITEMA fields{};
    fields.mask = TVIF_PARAM;
    fields.hItem = secondChild;
    ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields)));
    EXPECT_EQ(fields.lParam, 1002);
    // A parent that is not an item of the tree is refused.
    EXPECT_EQ(Insert(reinterpret_cast<HTREEITEM>(0x7777), "orphan", 0), nullptr);
}

// The text the row's text cell is given to draw.
std::string ShownText(GtkTreeView* view, int row)
{
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, 0);
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, row))
        return "(no row)";
    // Loads the row's values into the column's renderers, as happens before drawing. Without this
    // call the text read below would belong to whichever row the renderers served last.
    gtk_tree_view_column_cell_set_cell_data(column, model, &iter, FALSE, FALSE);
    std::string shown = "(no text cell)";
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* cell = cells; cell != nullptr; cell = cell->next) {
        // Passes over renderers that draw no text, such as one for the item's image.
        if (!GTK_IS_CELL_RENDERER_TEXT(cell->data))
            continue;
        gchar* text = nullptr;
        // Reading the property hands out a copy of the string, or null, and that copy has to be
        // freed here.
        g_object_get(cell->data, "text", &text, nullptr);
        shown = text != nullptr ? text : "";
        g_free(text);
    }
    g_list_free(cells);
    return shown;
}

TEST_F(TreeViewTest, ItemTextsAreDrawnAsUtf8AndKeptAsGiven)
{
    HTREEITEM latin = Insert(TVI_ROOT, "Caf\xE9", 0);
    Insert(TVI_ROOT, "\xE4\xB8\xAD\xE6\x96\x87", 1);
    ASSERT_NE(latin, nullptr);
    // A lone byte E9 is not valid UTF-8, so it must be converted to C3 A9 for drawing. The other
    // item is valid UTF-8 already and must pass unchanged. TVM_GETITEMA still gives back the
    // single E9 byte, so the conversion must not replace the stored text.
    EXPECT_EQ(ShownText(View(), 0), "Caf\xC3\xA9");
    EXPECT_EQ(ShownText(View(), 1), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(Text(latin), "Caf\xE9");
}

TEST_F(TreeViewTest, SelectionChangesAreReportedExactlyOnce)
{
    HTREEITEM program = Insert(TVI_ROOT, "program", 0);
    HTREEITEM stream = Insert(program, "video", 1000);
    HTREEITEM other = Insert(TVI_ROOT, "other", 1);
    struct Step {
        const char* what;
        HTREEITEM select;
        int changes;  // notifications this step causes
    };
    // The steps build on one another: a step starts from the selection the one before left. That
    // is how selecting the same item twice, or nothing twice, comes to expect 0 notices.
    const Step steps[] = {
        {"first selection", program, 1}, {"the same item again", program, 0}, {"a child in a closed item", stream, 1},
        {"another root item", other, 1}, {"no selection", nullptr, 1},        {"still no selection", nullptr, 0},
    };
    HTREEITEM expectedOld = nullptr;
    for (const Step& step : steps) {
        RecordedNotices().clear();
        EXPECT_TRUE(Select(step.select)) << step.what;
        std::vector<RecordedNotice> changes = SelectionChanges();
        // Stops the test on a wrong count, because the checks below read changes[0] and need it to
        // exist.
        ASSERT_EQ(static_cast<int>(changes.size()), step.changes) << step.what;
        EXPECT_EQ(Next(TVGN_CARET), step.select) << step.what;
        if (step.changes) {
            EXPECT_EQ(changes[0].wParam, static_cast<WPARAM>(TreeId)) << step.what;
            EXPECT_EQ(changes[0].oldItem, expectedOld) << step.what;
            EXPECT_EQ(changes[0].newItem, step.select) << step.what;
            EXPECT_EQ(changes[0].action, static_cast<UINT>(TVC_UNKNOWN)) << step.what;
        }
        expectedOld = step.select;
    }
}

TEST_F(TreeViewTest, DeletingTheSelectionReportsOneChangeAndStaleHandlesFindNothing)
{
    HTREEITEM program = Insert(TVI_ROOT, "program", 0);
    HTREEITEM stream = Insert(program, "eng", 1002);
    Insert(TVI_ROOT, "other", 1);
    Select(stream);
    RecordedNotices().clear();
    // Deleting TVI_ROOT empties the tree. The selected item goes together with its parent, yet one
    // notice is expected, from the old item straight to none, with no stop at the parent or at
    // "other".
    EXPECT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    Settle(10);
    std::vector<RecordedNotice> changes = SelectionChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].oldItem, stream);
    EXPECT_EQ(changes[0].newItem, nullptr);
    EXPECT_EQ(Next(TVGN_ROOT), nullptr);
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);

    // A selection posted for an item that has gone meanwhile does nothing.
    RecordedNotices().clear();
    HTREEITEM fresh = Insert(TVI_ROOT, "fresh", 0);
    // A new item must not get the handle of a deleted one. Otherwise the stale handle used below
    // would select "fresh" instead of finding nothing.
    EXPECT_NE(fresh, program);
    EXPECT_NE(fresh, stream);
    EXPECT_FALSE(Select(stream));
    EXPECT_TRUE(SelectionChanges().empty());

    // Emptying a tree without a selection reports nothing.
    SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    Settle(10);
    EXPECT_TRUE(SelectionChanges().empty());
}

TEST_F(TreeViewTest, ArrowKeysMoveTheSelectionAndOpenItems)
{
    HTREEITEM program = Insert(TVI_ROOT, "program", 0);
    HTREEITEM video = Insert(program, "video", 1000);
    HTREEITEM other = Insert(TVI_ROOT, "other", 1);
    // Gives the key steps a known start. The notice it causes is dropped by the clear at the head
    // of the loop.
    Select(program);
    SetFocus(tree);
    Settle();

    struct Step {
        guint key;
        HTREEITEM selected;
        // False where the key must leave the selection alone: opening an item, or Down on the last
        // row.
        bool reported;
    };
    const Step steps[] = {
        {GDK_KEY_Down, other, true},                                     // the closed item's child is passed over
        {GDK_KEY_Up, program, true},   {GDK_KEY_Right, program, false},  // opens the item
        {GDK_KEY_Right, video, true},                                    // goes to its first child
        {GDK_KEY_Left, program, true},                                   // back to the parent
        {GDK_KEY_Down, video, true},   {GDK_KEY_Down, other, true},
        {GDK_KEY_Down, other, false},  // the last item: no change
    };
    for (const Step& step : steps) {
        RecordedNotices().clear();
        TypeKey(tree, step.key);
        EXPECT_EQ(Next(TVGN_CARET), step.selected) << gdk_keyval_name(step.key);
        std::vector<RecordedNotice> changes = SelectionChanges();
        ASSERT_EQ(changes.size(), step.reported ? 1u : 0u) << gdk_keyval_name(step.key);
        if (step.reported) {
            EXPECT_EQ(changes[0].newItem, step.selected);
            EXPECT_EQ(changes[0].action, static_cast<UINT>(TVC_BYKEYBOARD));
        }
    }
}

TEST_F(TreeViewTest, ClickingARowSelectsItOnceAndFocusesTheTree)
{
    Insert(TVI_ROOT, "program", 0);
    HTREEITEM other = Insert(TVI_ROOT, "other", 1);
    Settle();
    RecordedNotices().clear();
    // The second root row is "other". Nothing was selected before, so this click is a real change,
    // while the same click further down is not.
    ClickRow({1});
    EXPECT_EQ(Next(TVGN_CARET), other);
    std::vector<RecordedNotice> changes = SelectionChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].newItem, other);
    EXPECT_EQ(changes[0].action, static_cast<UINT>(TVC_BYMOUSE));
    EXPECT_EQ(GetFocus(), tree);

    RecordedNotices().clear();
    ClickRow({1});
    EXPECT_TRUE(SelectionChanges().empty());
}

TEST_F(TreeViewTest, ARightClickAsksTheParentForItsMenuAndKeepsTheSelection)
{
    HTREEITEM program = Insert(TVI_ROOT, "program", 0);
    Insert(TVI_ROOT, "other", 1);
    Select(program);
    RecordedNotices().clear();
    // Button 3 on the second row while the first is selected: a selection that followed the right
    // click would show up in both checks below.
    ClickRow({1}, 3);
    EXPECT_EQ(Next(TVGN_CARET), program);
    EXPECT_TRUE(SelectionChanges().empty());
    EXPECT_EQ(ContextMenuRequests(), 1);
}

TEST_F(TreeViewTest, ColoursAndImageListReturnWhatTheyReplace)
{
    // The answer is the colour being replaced, and -1 means that none had been set. The third call
    // sets the same background again and so gets back the value of the first.
    EXPECT_EQ(SendMessageA(tree, TVM_SETBKCOLOR, 0, 0x001E0000), -1);
    EXPECT_EQ(SendMessageA(tree, TVM_SETTEXTCOLOR, 0, 0x00F0DCC8), -1);
    EXPECT_EQ(SendMessageA(tree, TVM_SETBKCOLOR, 0, 0x001E0000), 0x001E0000);
    EXPECT_EQ(SendMessageA(tree, TVM_GETTEXTCOLOR, 0, 0), 0x00F0DCC8);

    HIMAGELIST first = ImageList_Create(18, 11, ILC_COLOR, 3, 0);
    HIMAGELIST second = ImageList_Create(18, 11, ILC_COLOR, 3, 0);
    EXPECT_EQ(SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(first)), 0);
    EXPECT_EQ(SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(second)),
              reinterpret_cast<LRESULT>(first));
    // Still succeeds, so replacing a list in the tree hands it back without destroying it.
    EXPECT_TRUE(ImageList_Destroy(first));
    EXPECT_TRUE(ImageList_Destroy(second));

    // The background shows in the drawn control where there is no item.
    Settle(100);
    const DrawnPixels drawn = DrawnPixels::OfWidget(GTK_WIDGET(View()));
    // The tree holds no items, so this point near the bottom is plain background. COLORREF keeps
    // blue in the high byte and Rgb in the low one, so 0x001E0000 is expected as 0x00001E.
    EXPECT_EQ(drawn.Rgb(drawn.width / 2, drawn.height - 5), 0x00001Eu);
}

TEST(ImageListTest, AddCutsABitmapIntoPicturesOfTheListWidth)
{
    HIMAGELIST list = ImageList_Create(18, 11, ILC_COLOR, 3, 0);
    ASSERT_NE(list, nullptr);
    HBITMAP wide = CreateCompatibleBitmap(nullptr, 36, 11);
    HBITMAP narrow = CreateCompatibleBitmap(nullptr, 10, 11);
    // Add returns the index of the first new picture. A bitmap 36 wide gives 36 / 18 = 2 pictures,
    // so the first call returns 0, the second 2, and the count is 4, more than the 3 the list was
    // created for.
    EXPECT_EQ(ImageList_Add(list, wide, nullptr), 0);
    EXPECT_EQ(ImageList_Add(list, wide, nullptr), 2);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    // A width of 10 does not hold one whole picture of 18, so nothing is added and the result is
    // -1, as for a null bitmap.
    EXPECT_EQ(ImageList_Add(list, narrow, nullptr), -1);
    EXPECT_EQ(ImageList_Add(list, nullptr, nullptr), -1);
    // With four pictures, index 3 is the last valid one and 4 lies just past the end.
    EXPECT_NE(ImageListPicture(list, 3), nullptr);
    EXPECT_EQ(ImageListPicture(list, 4), nullptr);
    EXPECT_TRUE(ImageList_Destroy(list));
    // A destroyed list is no longer accepted: a second destroy fails and adding to it gives -1.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_Add(list, wide, nullptr), -1);
    // Adding a bitmap does not hand it over, so both still have to be deleted here.
    DeleteObject(wide);
    DeleteObject(narrow);
}

}  // namespace
