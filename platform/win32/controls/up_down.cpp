// "msctls_updown32": two arrow buttons, one above the other, drawn with
// cairo; a press steps the position by one towards the upper or the lower end
// of the range, and holding the button repeats the step.
//
// With UDS_SETBUDDYINT the buddy's text shows the position (always without
// thousands separators) and is read back before each step and by UDM_GETPOS.
// The position set by UDM_SETPOS32 is shown as given, even outside the range;
// only steps keep within it (or wrap, with UDS_WRAP). With UDS_ARROWKEYS the
// Up and Down keys in the buddy step as the buttons do.
#include <algorithm>

#include "platform/win32/controls/controls.h"

namespace {

// Gives a window two arrow buttons and keeps their state in an UpDown that hangs from the window's
// classData. Mouse presses, the repeat timer and the buddy's key presses all end in Step, which
// takes in the buddy's number, moves by one, limits or wraps the result and writes the text back.
// UpDownProc answers the UDM_* messages on the same state and frees it at WM_NCDESTROY, after the
// timer and the signal handlers that hold its address are gone.
constexpr guint FirstRepeatDelay = 400;  // ms
constexpr guint RepeatInterval = 60;

struct UpDown {
    HWND hwnd = nullptr;
    GtkWidget* area = nullptr;
    HWND buddy = nullptr;
    GtkWidget* buddyWidget = nullptr;  // weak: cleared when the buddy goes
    gulong buddyKeyHandler = 0;
    int lower = 0;
    int upper = 100;
    int position = 0;
    int pressed = 0;  // +1 upper button held, -1 lower button held
    guint repeatTimer = 0;
};

UpDown* UpDownOf(HWND hwnd)
{
    return static_cast<UpDown*>(hwnd->classData);
}

bool HasBuddyInt(UpDown* control)
{
    // The buddy field is not cleared when that window goes, so the handle is looked up again at
    // each use.
    return (control->hwnd->style & UDS_SETBUDDYINT) && WindowFromHandle(control->buddy);
}

void ShowPosition(UpDown* control)
{
    if (HasBuddyInt(control))
        SetWindowTextA(control->buddy, std::to_string(control->position).c_str());
}

// The buddy's number, if its text is one within the range.
bool BuddyPosition(UpDown* control, int* value)
{
    char text[64] = {};
    GetWindowTextA(control->buddy, text, sizeof text);
    long long parsed = 0;
    if (!ParseDecimal(text, &parsed))
        return false;
    // The bounds may be reversed, hence min and max. On failure *value is left untouched, which
    // lets Step pass its own position field and keep the old number.
    if (parsed < std::min(control->lower, control->upper) || parsed > std::max(control->lower, control->upper))
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

// One step; direction +1 is the upper arrow, which moves towards `upper`.
void Step(UpDown* control, int direction)
{
    if (HasBuddyInt(control))
        BuddyPosition(control, &control->position);
    const int low = std::min(control->lower, control->upper);
    const int high = std::max(control->lower, control->upper);
    // With a reversed range the upper arrow counts down: lower 100, upper 0, position 40 and
    // direction 1 give delta -1 and 39. The sum is made in long long so that a position of INT_MAX
    // does not overflow.
    const long long delta = control->upper >= control->lower ? direction : -direction;
    long long next = static_cast<long long>(control->position) + delta;
    // At 100 in a range of 0 to 100, a step up gives 101, which becomes 0 with UDS_WRAP and 100
    // without. A position of 250 is brought back here too: without wrapping, a step down gives
    // 249, then 100.
    if (next > high)
        next = (control->hwnd->style & UDS_WRAP) ? low : high;
    if (next < low)
        next = (control->hwnd->style & UDS_WRAP) ? high : low;
    control->position = static_cast<int>(next);
    ShowPosition(control);
}

void StopRepeat(UpDown* control)
{
    if (control->repeatTimer)
        g_source_remove(control->repeatTimer);
    control->repeatTimer = 0;
}

// Steps once and arms a new timer instead of letting the old one run on, because the first wait is
// longer than the later ones. The steps of a held button come at about 0, 400, 460 and 520 ms.
gboolean OnRepeat(gpointer data)
{
    auto* control = static_cast<UpDown*>(data);
    Step(control, control->pressed);
    control->repeatTimer = g_timeout_add(RepeatInterval, OnRepeat, control);
    return G_SOURCE_REMOVE;
}

gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data)
{
    auto* control = static_cast<UpDown*>(data);
    // In a double click GDK sends GDK_2BUTTON_PRESS on top of the ordinary press; counting it
    // would step once too often.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS)
        return TRUE;
    const bool horizontal = control->hwnd->style & UDS_HORZ;
    const double along = horizontal ? event->x : event->y;
    // Dividing by 2.0 keeps the half pixel: at height 21 the border is 10.5, so y = 10 steps up
    // and y = 11 steps down.
    const double half =
        (horizontal ? gtk_widget_get_allocated_width(widget) : gtk_widget_get_allocated_height(widget)) / 2.0;
    // Vertical: the upper half steps up. Horizontal: the right half does.
    control->pressed = horizontal ? (along >= half ? 1 : -1) : (along < half ? 1 : -1);
    Step(control, control->pressed);
    // A timer left from an earlier press would run on beside the new one, with its id lost.
    StopRepeat(control);
    control->repeatTimer = g_timeout_add(FirstRepeatDelay, OnRepeat, control);
    gtk_widget_queue_draw(widget);
    return TRUE;
}

gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton*, gpointer data)
{
    auto* control = static_cast<UpDown*>(data);
    control->pressed = 0;
    StopRepeat(control);
    gtk_widget_queue_draw(widget);
    return TRUE;
}

void DrawArrowButton(cairo_t* cr, double x, double y, double width, double height, bool up, bool pressed)
{
    cairo_set_source_rgb(cr, pressed ? 0.75 : 0.88, pressed ? 0.75 : 0.88, pressed ? 0.75 : 0.88);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x + 0.5, y + 0.5, width - 1, height - 1);
    cairo_stroke(cr);
    const double cx = x + width / 2;
    const double cy = y + height / 2;
    const double size = std::min(width, height) / 4;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, cx - size, up ? cy + size / 2 : cy - size / 2);
    cairo_line_to(cr, cx + size, up ? cy + size / 2 : cy - size / 2);
    cairo_line_to(cr, cx, up ? cy - size / 2 : cy + size / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    auto* control = static_cast<UpDown*>(data);
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    if (control->hwnd->style & UDS_HORZ) {
        // Left and right arrows: the same buttons turned; drawn as down/up.
        DrawArrowButton(cr, 0, 0, width / 2, height, false, control->pressed < 0);
        DrawArrowButton(cr, width / 2, 0, width / 2, height, true, control->pressed > 0);
    } else {
        DrawArrowButton(cr, 0, 0, width, height / 2, true, control->pressed > 0);
        DrawArrowButton(cr, 0, height / 2, width, height / 2, false, control->pressed < 0);
    }
    return TRUE;
}

// SetBuddy connects this to the buddy's focus widget. TRUE stops the key there, so the buddy does
// not act on it as well; other keys pass on with FALSE.
gboolean OnBuddyKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* control = static_cast<UpDown*>(data);
    if (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up) {
        Step(control, 1);
        return TRUE;
    }
    if (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) {
        Step(control, -1);
        return TRUE;
    }
    return FALSE;
}

void DetachBuddy(UpDown* control)
{
    // If the widget has been destroyed, the weak pointer has already cleared buddyWidget and there
    // is nothing to disconnect. Otherwise both ties must be cut, since they hold addresses into
    // control.
    if (control->buddyWidget) {
        g_signal_handler_disconnect(control->buddyWidget, control->buddyKeyHandler);
        g_object_remove_weak_pointer(G_OBJECT(control->buddyWidget),
                                     reinterpret_cast<gpointer*>(&control->buddyWidget));
    }
    control->buddyWidget = nullptr;
    control->buddyKeyHandler = 0;
    control->buddy = nullptr;
}

HWND SetBuddy(UpDown* control, HWND buddy)
{
    // The old buddy is let go even when the new handle is no window, so such a call just detaches.
    HWND previous = control->buddy;
    DetachBuddy(control);
    if (!WindowFromHandle(buddy))
        return previous;
    control->buddy = buddy;
    GtkWidget* widget = FocusWidgetOf(buddy);
    if (widget && (control->hwnd->style & UDS_ARROWKEYS)) {
        control->buddyWidget = widget;
        g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&control->buddyWidget));
        control->buddyKeyHandler = g_signal_connect(widget, "key-press-event", G_CALLBACK(OnBuddyKeyPress), control);
    }
    ShowPosition(control);
    return previous;
}

GtkWidget* CreateUpDownWidget(HWND hwnd, const CREATESTRUCTA*)
{
    auto* control = new UpDown;
    control->hwnd = hwnd;
    hwnd->classData = control;
    control->area = gtk_drawing_area_new();
    gtk_widget_add_events(control->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(control->area, "draw", G_CALLBACK(OnDraw), control);
    g_signal_connect(control->area, "button-press-event", G_CALLBACK(OnButtonPress), control);
    g_signal_connect(control->area, "button-release-event", G_CALLBACK(OnButtonRelease), control);
    gtk_widget_show(control->area);
    return control->area;
}

// The result has the UDM_GETPOS form: the position in the low word, and 1 in the high word if the
// buddy's text was refused. The low word is cut to 16 bits, while control->position keeps the
// whole value.
LRESULT GetPosition(UpDown* control)
{
    if (!HasBuddyInt(control))
        return MAKELONG(control->position, 0);
    int value = 0;
    if (!BuddyPosition(control, &value))
        return MAKELONG(control->position, 1);
    control->position = value;
    return MAKELONG(value, 0);
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    UpDown* control = UpDownOf(hwnd);
    if (!control)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case UDM_SETBUDDY:
        return reinterpret_cast<LRESULT>(SetBuddy(control, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(control->buddy);
    case UDM_SETRANGE:
        // The low word is the upper bound, the high word the lower. The SHORT casts extend the
        // sign: 0xFFFF is read as -1, not 65535.
        control->upper = static_cast<SHORT>(LOWORD(lParam));
        control->lower = static_cast<SHORT>(HIWORD(lParam));
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(control->upper, control->lower);
    case UDM_SETRANGE32:
        control->lower = static_cast<int>(wParam);
        control->upper = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = control->lower;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = control->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        const int previous = control->position;
        control->position = message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(lParam);
        ShowPosition(control);
        return previous;
    }
    case UDM_GETPOS:
        return GetPosition(control);
    case UDM_GETPOS32: {
        // GetPosition is called for its error flag and because it stores the buddy's number. The
        // answer comes from the field, as 70000 would be 4464 in a low word.
        const LRESULT result = GetPosition(control);
        if (lParam)
            *reinterpret_cast<BOOL*>(lParam) = HIWORD(result) != 0;
        return control->position;
    }
    case WM_NCDESTROY:
        // Everything that could call back with control goes first, then control itself. Clearing
        // classData sends later messages to DefWindowProcA.
        StopRepeat(control);
        DetachBuddy(control);
        g_signal_handlers_disconnect_by_data(control->area, control);
        delete control;
        hwnd->classData = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterUpDownClass()
{
    RegisterSystemClass(UPDOWN_CLASSA, UpDownProc, CreateUpDownWidget);
}

HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE instance, HWND buddy,
                         int upper, int lower, int position)
{
    RegisterCommonControlClasses();
    HWND control =
        CreateWindowExA(0, UPDOWN_CLASSA, nullptr, style, x, y, cx, cy, parent, ControlId(id), instance, nullptr);
    if (!control)
        return nullptr;
    // The buddy is set first so that UDM_SETPOS ends by writing the position into its text. Range
    // and position travel in 16-bit words read as signed, so they must lie within -32768 to 32767.
    SendMessageA(control, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
    SendMessageA(control, UDM_SETRANGE, 0, MAKELPARAM(upper, lower));
    SendMessageA(control, UDM_SETPOS, 0, MAKELPARAM(position, 0));
    return control;
}
