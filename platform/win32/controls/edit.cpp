// "Edit": a one-line GtkEntry. Without WS_BORDER it has no frame, as on
// Windows. ES_NUMBER refuses typed and pasted characters other than digits
// (Windows lets a paste through); text set by the program (WM_SETTEXT) is
// taken as it is. The window text follows every change of the field.
#include "platform/win32/controls/controls.h"
#include "platform/win32/text_internal.h"

namespace {

// Puts a window procedure on top of a GtkEntry. CreateEditWidget makes the record and the entry
// and hangs the record on hwnd->classData, where EditProc finds it until WM_NCDESTROY frees it.
// User input comes back through two GTK signals: OnInsertText may refuse an insertion, and
// OnChanged copies the result to hwnd->text and tells the parent. While programChange is above
// zero the control itself is writing, so nothing is filtered or announced.
struct Edit {
    HWND hwnd = nullptr;
    GtkEntry* entry = nullptr;
    int programChange = 0;
    int leftMargin = 1;
    int rightMargin = 1;
};

Edit* EditOf(HWND hwnd)
{
    return static_cast<Edit*>(hwnd->classData);
}

void ApplyLook(Edit* edit)
{
    SetWidgetCss(GTK_WIDGET(edit->entry),
                 "entry { background-color: #ffffff; color: #000000; min-height: 0; padding-top: 0; "
                 "padding-bottom: 0; padding-left: " +
                     std::to_string(edit->leftMargin) + "px; padding-right: " + std::to_string(edit->rightMargin) +
                     "px; }");
}

void OnInsertText(GtkEditable* editable, gchar* text, gint length, gint*, gpointer data)
{
    auto* edit = static_cast<Edit*>(data);
    if (edit->programChange || !(edit->hwnd->style & ES_NUMBER))
        return;
    for (gint n = 0; length < 0 ? text[n] != '\0' : n < length; ++n) {
        // Bytes are tested, not characters: each byte of a non-ASCII character falls outside '0'
        // to '9' too. One bad byte refuses the whole insertion, so pasting "12a" adds nothing.
        if (text[n] < '0' || text[n] > '9') {
            g_signal_stop_emission_by_name(editable, "insert-text");
            gtk_widget_error_bell(GTK_WIDGET(editable));
            return;
        }
    }
}

void OnChanged(GtkEditable*, gpointer data)
{
    auto* edit = static_cast<Edit*>(data);
    // Copied before the notice goes out, so a parent that reads the window text on EN_CHANGE gets
    // the new one.
    edit->hwnd->text = gtk_entry_get_text(edit->entry);
    if (!edit->programChange)
        NotifyParentCommand(edit->hwnd, EN_CHANGE);
}

GtkWidget* CreateEditWidget(HWND hwnd, const CREATESTRUCTA*)
{
    auto* edit = new Edit;
    edit->hwnd = hwnd;
    hwnd->classData = edit;
    edit->entry = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_has_frame(edit->entry, (hwnd->style & WS_BORDER) != 0);
    gtk_entry_set_width_chars(edit->entry, 1);
    if (hwnd->style & ES_NUMBER)
        gtk_entry_set_input_purpose(edit->entry, GTK_INPUT_PURPOSE_DIGITS);
    ++edit->programChange;
    gtk_entry_set_text(edit->entry, ToolkitText(hwnd->text.c_str()).c_str());
    --edit->programChange;
    ApplyLook(edit);
    // Connected after the first text is in, so creating the control sends no EN_CHANGE.
    g_signal_connect(edit->entry, "insert-text", G_CALLBACK(OnInsertText), edit);
    g_signal_connect(edit->entry, "changed", G_CALLBACK(OnChanged), edit);
    gtk_widget_show(GTK_WIDGET(edit->entry));
    return GTK_WIDGET(edit->entry);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Edit* edit = EditOf(hwnd);
    if (!edit)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        ++edit->programChange;
        gtk_entry_set_text(edit->entry, ToolkitText(text).c_str());
        --edit->programChange;
        hwnd->text = gtk_entry_get_text(edit->entry);
        return TRUE;
    }
    case EM_SETMARGINS:
        // Each flag guards its own half of lParam: EC_LEFTMARGIN alone with MAKELONG(4, 9) sets
        // the left margin to 4 and leaves the right one as it was.
        if (wParam & EC_LEFTMARGIN)
            edit->leftMargin = LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN)
            edit->rightMargin = HIWORD(lParam);
        ApplyLook(edit);
        return 0;
    case EM_GETMARGINS:
        return MAKELONG(edit->leftMargin, edit->rightMargin);
    case EM_LIMITTEXT:
        // For GTK a length of 0 means no limit.
        gtk_entry_set_max_length(edit->entry, static_cast<gint>(wParam));
        return 0;
    case WM_SETFOCUS:
        if (!gtk_widget_has_focus(GTK_WIDGET(edit->entry)))
            gtk_widget_grab_focus(GTK_WIDGET(edit->entry));
        return 0;
    case WM_NCDESTROY:
        // The entry may still emit signals after this message, and its handlers hold the record's
        // address, so they go before the delete.
        g_signal_handlers_disconnect_by_data(edit->entry, edit);
        delete edit;
        hwnd->classData = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterEditClass()
{
    RegisterSystemClass(WC_EDITA, EditProc, CreateEditWidget);
}
