// "SysIPAddress32": four fields of up to three digits in one framed box.
//
// Keyboard use as on Windows: digits only; a field that reaches three digits
// passes the caret to the next one; '.' moves on from a field that holds
// something; Left and Right at a field's edge, and Backspace at the start of a
// field, cross into the neighbouring field; Tab leaves the control as a whole.
// A value above 255 becomes 255 as soon as it is typed.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/controls/controls.h"

namespace {

// Builds one address control from four GtkEntry fields with dots between them and turns their
// texts into a 32-bit address and back. Typing passes through three handlers in turn:
// OnFieldKeyPress handles moves between fields, OnInsertText lets digits in, and OnFieldChanged
// clamps the result and moves the caret on. Writes by the program go through SetFieldText, which
// raises programChange so that the last two stand aside. The record hangs on hwnd->classData from
// creation to WM_NCDESTROY.
constexpr int FieldCount = 4;

struct IpAddress {
    HWND hwnd = nullptr;
    GtkWidget* box = nullptr;
    GtkEntry* fields[FieldCount] = {};
    // A count, not a flag: above zero while SetFieldText writes, as GTK emits its signals inside
    // that call.
    int programChange = 0;
};

IpAddress* AddressOf(HWND hwnd)
{
    return static_cast<IpAddress*>(hwnd->classData);
}

int FieldIndex(IpAddress* control, GtkEntry* entry)
{
    for (int n = 0; n < FieldCount; ++n)
        if (control->fields[n] == entry)
            return n;
    return -1;
}

void FocusField(IpAddress* control, int index, bool atEnd)
{
    GtkEntry* field = control->fields[index];
    gtk_widget_grab_focus(GTK_WIDGET(field));
    // grab_focus selects the whole text; put the caret where the move leads.
    gtk_editable_set_position(GTK_EDITABLE(field), atEnd ? -1 : 0);
}

// The texts written here skip both the digit filter and the clamp, so callers must pass a valid
// field text: empty, or a number from 0 to 255.
void SetFieldText(IpAddress* control, int index, const char* text)
{
    ++control->programChange;
    gtk_entry_set_text(control->fields[index], text);
    --control->programChange;
}

// The value of a field, or -1 when it is blank.
int FieldValue(IpAddress* control, int index)
{
    const char* text = gtk_entry_get_text(control->fields[index]);
    // A blank field must differ from one holding "0": IPM_GETADDRESS counts the filled fields and
    // IPM_ISBLANK looks for them.
    if (!text[0])
        return -1;
    int value = std::atoi(text);
    return value > 255 ? 255 : value;
}

void OnInsertText(GtkEditable* editable, gchar* text, gint length, gint*, gpointer data)
{
    auto* control = static_cast<IpAddress*>(data);
    if (control->programChange)
        return;
    // GTK passes a length of -1 for text that ends at its null byte; otherwise the text need not
    // be terminated, so the length decides.
    std::string inserted(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    const int index = FieldIndex(control, GTK_ENTRY(editable));
    // A separator typed alone is swallowed and at most moves the caret. In an empty field, or in
    // the last one, it does nothing. A pasted "1.2" is not this case: it reaches the digit check
    // below and is refused as a whole.
    if (inserted == "." || inserted == " ") {
        g_signal_stop_emission_by_name(editable, "insert-text");
        if (index + 1 < FieldCount && gtk_entry_get_text_length(GTK_ENTRY(editable)) > 0)
            FocusField(control, index + 1, false);
        return;
    }
    for (char c : inserted) {
        if (c < '0' || c > '9') {
            g_signal_stop_emission_by_name(editable, "insert-text");
            gtk_widget_error_bell(GTK_WIDGET(editable));
            return;
        }
    }
}

// After a typed digit: clamp to 255, and move on when the field is full.
void OnFieldChanged(GtkEditable* editable, gpointer data)
{
    auto* control = static_cast<IpAddress*>(data);
    if (control->programChange)
        return;
    GtkEntry* entry = GTK_ENTRY(editable);
    const int index = FieldIndex(control, entry);
    if (std::atoi(gtk_entry_get_text(entry)) > 255) {
        // Typing 6 after "25" gives "256", which becomes "255" here. The write emits "changed"
        // again from inside this handler; programChange makes that inner call return at once.
        SetFieldText(control, index, "255");
        gtk_widget_error_bell(GTK_WIDGET(entry));
    }
    // The clamped text also has three digits, so it moves on as well: "19" stays in the field,
    // while "192" and a corrected "255" pass the caret to the next. Without the focus test, a
    // change in a field the user is not in could pull the caret away.
    if (gtk_entry_get_text_length(entry) == 3 && index + 1 < FieldCount && gtk_widget_has_focus(GTK_WIDGET(entry)))
        FocusField(control, index + 1, false);
}

gboolean OnFieldKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer data)
{
    auto* control = static_cast<IpAddress*>(data);
    GtkEntry* entry = GTK_ENTRY(widget);
    const int index = FieldIndex(control, entry);
    const int position = gtk_editable_get_position(GTK_EDITABLE(entry));
    const int length = static_cast<int>(gtk_entry_get_text_length(entry));
    // With text selected, Left, Right and Backspace act on the selection, so they are left to the
    // entry even at its edge.
    const bool nothingSelected = !gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), nullptr, nullptr);
    switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_BackSpace:
        // Returning TRUE uses up the key: Backspace here moves to the end of the previous field
        // and deletes nothing there.
        if (position == 0 && nothingSelected && index > 0) {
            FocusField(control, index - 1, true);
            return TRUE;
        }
        return FALSE;
    case GDK_KEY_Right:
        if (position == length && nothingSelected && index + 1 < FieldCount) {
            FocusField(control, index + 1, false);
            return TRUE;
        }
        return FALSE;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        // The window moves the focus on from the field at the control's edge
        // in the direction of the move, so the four fields are one stop.
        if (event->state & GDK_SHIFT_MASK)
            gtk_widget_grab_focus(GTK_WIDGET(control->fields[0]));
        else
            gtk_widget_grab_focus(GTK_WIDGET(control->fields[FieldCount - 1]));
        return FALSE;
    default:
        return FALSE;
    }
}

GtkWidget* CreateAddressWidget(HWND hwnd, const CREATESTRUCTA*)
{
    auto* control = new IpAddress;
    control->hwnd = hwnd;
    hwnd->classData = control;
    control->box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    SetWidgetCss(control->box, "box { background-color: #ffffff; border: 1px solid #7a7a7a; }");
    for (int n = 0; n < FieldCount; ++n) {
        GtkWidget* field = gtk_entry_new();
        GtkEntry* entry = GTK_ENTRY(field);
        gtk_entry_set_has_frame(entry, FALSE);
        gtk_entry_set_max_length(entry, 3);
        gtk_entry_set_width_chars(entry, 3);
        gtk_entry_set_alignment(entry, 0.5f);
        gtk_entry_set_input_purpose(entry, GTK_INPUT_PURPOSE_DIGITS);
        SetWidgetCss(field, "entry { background-color: #ffffff; color: #000000; min-height: 0; padding: 0 2px; "
                            "border: none; box-shadow: none; }");
        g_signal_connect(field, "insert-text", G_CALLBACK(OnInsertText), control);
        g_signal_connect(field, "changed", G_CALLBACK(OnFieldChanged), control);
        g_signal_connect(field, "key-press-event", G_CALLBACK(OnFieldKeyPress), control);
        // FieldIndex finds a field by this pointer, so the slot must be filled before the user can
        // type.
        control->fields[n] = entry;
        gtk_box_pack_start(GTK_BOX(control->box), field, TRUE, TRUE, 0);
        if (n + 1 < FieldCount) {
            GtkWidget* dot = gtk_label_new(".");
            SetWidgetCss(dot, "label { color: #000000; font-weight: bold; }");
            gtk_box_pack_start(GTK_BOX(control->box), dot, FALSE, FALSE, 0);
        }
    }
    gtk_widget_show_all(control->box);
    // A GtkBox takes no keyboard focus itself, so the box carries its first field under this key.
    g_object_set_data(G_OBJECT(control->box), "quovanel-focus-widget", control->fields[0]);
    return control->box;
}

LRESULT CALLBACK IpAddressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    IpAddress* control = AddressOf(hwnd);
    if (!control)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case IPM_SETADDRESS: {
        const auto address = static_cast<DWORD>(lParam);
        // The first field is the highest byte: 0xC0A80001 is shifted by 24, 16, 8 and 0 and shows
        // as 192, 168, 0 and 1.
        for (int n = 0; n < FieldCount; ++n)
            SetFieldText(control, n, std::to_string((address >> (8 * (3 - n))) & 0xFF).c_str());
        return TRUE;
    }
    case IPM_GETADDRESS: {
        DWORD address = 0;
        LRESULT filled = 0;
        // Blank fields leave their byte 0 and are not counted: "10", blank, blank, "1" gives
        // 0x0A000001 and returns 2.
        for (int n = 0; n < FieldCount; ++n) {
            int value = FieldValue(control, n);
            if (value >= 0) {
                ++filled;
                address |= static_cast<DWORD>(value) << (8 * (3 - n));
            }
        }
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = address;
        return filled;
    }
    case IPM_CLEARADDRESS:
        for (int n = 0; n < FieldCount; ++n)
            SetFieldText(control, n, "");
        return 0;
    case IPM_ISBLANK:
        for (int n = 0; n < FieldCount; ++n)
            if (FieldValue(control, n) >= 0)
                return FALSE;
        return TRUE;
    case IPM_SETFOCUS:
        // An index of 4 or more falls back to the first field.
        FocusField(control, wParam < FieldCount ? static_cast<int>(wParam) : 0, false);
        return 0;
    case WM_SETFOCUS: {
        // If the user clicked into the third field, the caret is already inside and must stay
        // there; the first field is the choice only when no field has it.
        bool inside = false;
        for (GtkEntry* field : control->fields)
            inside = inside || gtk_widget_has_focus(GTK_WIDGET(field));
        if (!inside)
            FocusField(control, 0, false);
        return 0;
    }
    case WM_NCDESTROY:
        // The fields may outlive the record, and their handlers hold its address, so they are
        // disconnected before the delete.
        for (GtkEntry* field : control->fields)
            g_signal_handlers_disconnect_by_data(field, control);
        delete control;
        hwnd->classData = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterIpAddressClass()
{
    RegisterSystemClass(WC_IPADDRESSA, IpAddressProc, CreateAddressWidget);
}
