// "ComboBox" over a GtkComboBox showing a GtkListStore of text and item data.
//
// Only the drop-down list form is offered (CBS_DROPDOWNLIST; CBS_SIMPLE and
// CBS_DROPDOWN show the same way). With CBS_SORT the items are kept in the
// order of their text compared without regard to case; an item goes after
// those that compare equal. CBN_SELCHANGE reaches the parent when the user
// changes the selection, not when the program does.
#include <cstring>

#include "platform/win32/controls/controls.h"
#include "platform/win32/text_internal.h"

namespace {

enum ComboColumn { TextColumn, DataColumn, ColumnCount };

// The closed control's height; the rest of the window height that the
// program gives is the room of the dropped list, as on Windows.
constexpr int ClosedHeight = 26;

struct ComboBox {
    HWND hwnd = nullptr;
    GtkComboBox* combo = nullptr;
    GtkListStore* store = nullptr;
    int programChange = 0;
};

ComboBox* ComboOf(HWND hwnd)
{
    return static_cast<ComboBox*>(hwnd->classData);
}

int ItemCount(ComboBox* box)
{
    return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(box->store), nullptr);
}

bool IterAt(ComboBox* box, WPARAM index, GtkTreeIter* iter)
{
    auto position = static_cast<LRESULT>(index);
    return position >= 0 && position < ItemCount(box) &&
           gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(box->store), iter, nullptr, static_cast<gint>(position));
}

std::string TextAt(ComboBox* box, GtkTreeIter* iter)
{
    gchar* text = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(box->store), iter, TextColumn, &text, -1);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// The window text of a drop-down list is the selected item's text.
void SyncWindowText(ComboBox* box)
{
    GtkTreeIter iter;
    box->hwnd->text = gtk_combo_box_get_active_iter(box->combo, &iter) ? TextAt(box, &iter) : "";
}

void SetSelection(ComboBox* box, int index)
{
    ++box->programChange;
    gtk_combo_box_set_active(box->combo, index);
    --box->programChange;
    SyncWindowText(box);
}

LRESULT AddString(ComboBox* box, const char* text)
{
    if (!text)
        return CB_ERR;
    int position = ItemCount(box);
    if (box->hwnd->style & CBS_SORT) {
        GtkTreeIter iter;
        int n = 0;
        for (bool more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(box->store), &iter); more;
             more = gtk_tree_model_iter_next(GTK_TREE_MODEL(box->store), &iter), ++n) {
            if (g_ascii_strcasecmp(TextAt(box, &iter).c_str(), text) > 0) {
                position = n;
                break;
            }
        }
    }
    GtkTreeIter iter;
    ++box->programChange;
    gtk_list_store_insert_with_values(box->store, &iter, position, TextColumn, ToolkitText(text).c_str(), DataColumn,
                                      gint64{0}, -1);
    --box->programChange;
    return position;
}

// The first item from start + 1 on (wrapping round to the start) whose text
// begins with the given text, without regard to case.
LRESULT FindString(ComboBox* box, WPARAM start, const char* prefix)
{
    const int count = ItemCount(box);
    if (!prefix || count == 0)
        return CB_ERR;
    auto from = static_cast<LRESULT>(start);
    if (from < -1 || from >= count)
        from = -1;
    const std::size_t length = std::strlen(prefix);
    for (int step = 1; step <= count; ++step) {
        GtkTreeIter iter;
        WPARAM index = static_cast<WPARAM>((from + step) % count);
        if (IterAt(box, index, &iter) && g_ascii_strncasecmp(TextAt(box, &iter).c_str(), prefix, length) == 0)
            return static_cast<LRESULT>(index);
    }
    return CB_ERR;
}

LRESULT GetText(ComboBox* box, WPARAM index, char* buffer)
{
    GtkTreeIter iter;
    if (!IterAt(box, index, &iter))
        return CB_ERR;
    std::string text = TextAt(box, &iter);
    if (buffer)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
}

void OnChanged(GtkComboBox*, gpointer data)
{
    auto* box = static_cast<ComboBox*>(data);
    if (box->programChange)
        return;
    SyncWindowText(box);
    NotifyParentCommand(box->hwnd, CBN_SELCHANGE);
}

// Typing a letter selects the next item that begins with it; F4 opens and
// closes the list. Up, Down and Alt+Down are GTK's own.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* box = static_cast<ComboBox*>(data);
    if (event->keyval == GDK_KEY_F4) {
        gboolean shown = FALSE;
        g_object_get(box->combo, "popup-shown", &shown, nullptr);
        if (shown)
            gtk_combo_box_popdown(box->combo);
        else
            gtk_combo_box_popup(box->combo);
        return TRUE;
    }
    guint32 character = gdk_keyval_to_unicode(event->keyval);
    if (character > 0x20 && character < 0x7F && !(event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
        const char prefix[2] = {static_cast<char>(character), '\0'};
        LRESULT found = FindString(box, static_cast<WPARAM>(gtk_combo_box_get_active(box->combo)), prefix);
        if (found != CB_ERR && found != gtk_combo_box_get_active(box->combo))
            gtk_combo_box_set_active(box->combo, static_cast<gint>(found));
        return TRUE;
    }
    return FALSE;
}

GtkWidget* CreateComboWidget(HWND hwnd, const CREATESTRUCTA*)
{
    auto* box = new ComboBox;
    box->hwnd = hwnd;
    hwnd->classData = box;
    hwnd->text.clear();
    hwnd->rect.bottom = hwnd->rect.top + ClosedHeight;
    box->store = gtk_list_store_new(ColumnCount, G_TYPE_STRING, G_TYPE_INT64);
    box->combo = GTK_COMBO_BOX(gtk_combo_box_new_with_model(GTK_TREE_MODEL(box->store)));
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(box->combo), text, TRUE);
    gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(box->combo), text, "text", TextColumn);
    // A list that drops below the field, as on Windows, rather than a menu
    // laid over it.
    SetWidgetCss(GTK_WIDGET(box->combo), "combobox { -GtkComboBox-appears-as-list: true; }");
    g_signal_connect(box->combo, "changed", G_CALLBACK(OnChanged), box);
    g_signal_connect(box->combo, "key-press-event", G_CALLBACK(OnKeyPress), box);
    gtk_widget_show_all(GTK_WIDGET(box->combo));
    return GTK_WIDGET(box->combo);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ComboBox* box = ComboOf(hwnd);
    if (!box)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    GtkTreeIter iter;
    switch (message) {
    case CB_ADDSTRING:
        return AddString(box, reinterpret_cast<const char*>(lParam));
    case CB_DELETESTRING:
        if (!IterAt(box, wParam, &iter))
            return CB_ERR;
        ++box->programChange;
        gtk_list_store_remove(box->store, &iter);
        --box->programChange;
        SyncWindowText(box);
        return ItemCount(box);
    case CB_RESETCONTENT:
        ++box->programChange;
        gtk_list_store_clear(box->store);
        --box->programChange;
        SyncWindowText(box);
        return CB_OKAY;
    case CB_GETCOUNT:
        return ItemCount(box);
    case CB_GETCURSEL: {
        int active = gtk_combo_box_get_active(box->combo);
        return active < 0 ? CB_ERR : active;
    }
    case CB_SETCURSEL:
        if (!IterAt(box, wParam, &iter)) {
            SetSelection(box, -1);
            return CB_ERR;
        }
        SetSelection(box, static_cast<int>(wParam));
        return static_cast<LRESULT>(wParam);
    case CB_FINDSTRING:
        return FindString(box, wParam, reinterpret_cast<const char*>(lParam));
    case CB_GETLBTEXT:
        return GetText(box, wParam, reinterpret_cast<char*>(lParam));
    case CB_GETLBTEXTLEN:
        return GetText(box, wParam, nullptr);
    case CB_SETITEMDATA:
        if (!IterAt(box, wParam, &iter))
            return CB_ERR;
        gtk_list_store_set(box->store, &iter, DataColumn, static_cast<gint64>(lParam), -1);
        return TRUE;
    case CB_GETITEMDATA: {
        if (!IterAt(box, wParam, &iter))
            return CB_ERR;
        gint64 data = 0;
        gtk_tree_model_get(GTK_TREE_MODEL(box->store), &iter, DataColumn, &data, -1);
        return static_cast<LRESULT>(data);
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            gtk_combo_box_popup(box->combo);
        else
            gtk_combo_box_popdown(box->combo);
        return TRUE;
    case CB_GETDROPPEDSTATE: {
        gboolean shown = FALSE;
        g_object_get(box->combo, "popup-shown", &shown, nullptr);
        return shown ? TRUE : FALSE;
    }
    case WM_SETFOCUS:
        if (!gtk_widget_has_focus(GTK_WIDGET(box->combo)))
            gtk_widget_grab_focus(GTK_WIDGET(box->combo));
        return 0;
    case WM_NCDESTROY:
        // The widget outlives this record by a little: nothing of it may reach here.
        g_signal_handlers_disconnect_by_data(box->combo, box);
        g_object_unref(box->store);
        delete box;
        hwnd->classData = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterComboBoxClass()
{
    RegisterSystemClass(WC_COMBOBOXA, ComboBoxProc, CreateComboWidget);
}
