// Input: GTK events become the posted mouse and key messages of Windows, and
// DefWindowProcA gives them their default meaning (context menu, Alt+F4, caption
// dragging, wheel to the parent). Tests inject input through the same
// Translate* functions that the GTK handlers call.
#include "platform/win32/window_core.h"
#include "platform/win32/window_manager.h"
#include "platform/win32/window_stacking.h"

#include "platform/win32/gdi.h"
#include "platform/win32/gdi_internal.h"
#include "platform/win32/text_internal.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The handle may outlive its window, so readers pass it through WindowFromHandle before use.
// ChangeFocus sets it and LoseFocus clears it.
HWND FocusWindow = nullptr;

// The last button press, against which the next press is tested for a double click. A null hwnd
// means that there is none; x and y are client coordinates of that window.
struct ClickRecord {
    HWND hwnd = nullptr;
    int button = 0;
    DWORD time = 0;
    int x = 0, y = 0;
};
ClickRecord LastClick;

// A caption drag done by the layer when no window manager runs.
struct CaptionDrag {
    // Null while no drag runs; the other two fields count only when this is set.
    HWND window = nullptr;
    // Screen position of the pointer when the drag began.
    POINT start{};
    RECT startRect{};
};
CaptionDrag Drag;

// Indexed by virtual-key code. It changes when a key message is taken from the queue, not when GTK
// reports the key, so a handler sees the state that belongs to its message.
bool KeyDown[256] = {};
// Where the pointer was last seen; read by messages posted from any thread.
std::atomic<std::uint64_t> LastPointerBits{0};

void SetLastPointer(POINT point)
{
    // Both coordinates go into one 64-bit value, so a reader in another thread can't pair the x of
    // one position with the y of another. The cast to 32 bits unsigned keeps a negative y from
    // spreading its sign over x: (5, -1) is stored as 0x00000005FFFFFFFF.
    LastPointerBits =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(point.x)) << 32) | static_cast<std::uint32_t>(point.y);
}

POINT LastPointer()
{
    // Loaded once and then split, so that both halves come from the same store.
    std::uint64_t bits = LastPointerBits;
    return POINT{static_cast<LONG>(static_cast<std::uint32_t>(bits >> 32)),
                 static_cast<LONG>(static_cast<std::uint32_t>(bits))};
}

// Follows parent links only; an owner does not count as an ancestor. A null hwnd gives false.
bool IsAncestorOrSelf(HWND ancestor, HWND hwnd)
{
    for (; hwnd; hwnd = hwnd->parent)
        if (hwnd == ancestor)
            return true;
    return false;
}

// A window takes input only if it and its whole parent chain are enabled, so disabling a top-level
// window also shuts off its children.
bool InputEnabled(HWND hwnd)
{
    for (HWND h = hwnd; h; h = h->parent)
        if (!h->enabled)
            return false;
    return true;
}

int DoubleClickTime()
{
    // Half a second stands when GTK has no settings object to ask.
    int time = 500;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-double-click-time", &time, nullptr);
    return time;
}

UINT VirtualKeyFromKeyval(guint keyval)
{
    // Both cases of a letter become the same key, since virtual-key codes name keys and not
    // characters: 'a' and 'A' both give 'A'. The typed case travels separately, as the character
    // OnKey works out.
    guint upper = gdk_keyval_to_upper(keyval);
    if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z)
        return 'A' + (upper - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return '0' + (keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return VK_F1 + (keyval - GDK_KEY_F1);
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return VK_NUMPAD0 + (keyval - GDK_KEY_KP_0);
    switch (keyval) {
    case GDK_KEY_BackSpace:
        return VK_BACK;
    case GDK_KEY_Tab:
    // X11 reports Tab with Shift held as this keyval.
    case GDK_KEY_ISO_Left_Tab:
        return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return VK_RETURN;
    // Left and right modifiers share one code, so GetKeyState(VK_SHIFT) answers for either key.
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
        return VK_MENU;
    case GDK_KEY_Pause:
        return VK_PAUSE;
    case GDK_KEY_Caps_Lock:
        return VK_CAPITAL;
    case GDK_KEY_Escape:
        return VK_ESCAPE;
    case GDK_KEY_space:
        return VK_SPACE;
    case GDK_KEY_Page_Up:
    // The keypad sends these KP_ navigation keyvals when Num Lock is off.
    case GDK_KEY_KP_Page_Up:
        return VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        return VK_NEXT;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
        return VK_END;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
        return VK_HOME;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return VK_DOWN;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
        return VK_INSERT;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        return VK_DELETE;
    case GDK_KEY_Menu:
        return VK_APPS;
    case GDK_KEY_KP_Multiply:
        return VK_MULTIPLY;
    case GDK_KEY_KP_Add:
        return VK_ADD;
    case GDK_KEY_KP_Subtract:
        return VK_SUBTRACT;
    case GDK_KEY_KP_Decimal:
        return VK_DECIMAL;
    case GDK_KEY_KP_Divide:
        return VK_DIVIDE;
    default:
        // Zero means no virtual key; OnKey then leaves the event to GTK.
        return 0;
    }
}

// GDK numbers the middle button 2 and the right button 3. Its state describes the moment before
// the event, so a press doesn't yet include its own button and a release still does.
UINT KeyStateFromGdk(guint state)
{
    UINT flags = 0;
    if (state & GDK_BUTTON1_MASK)
        flags |= MK_LBUTTON;
    if (state & GDK_BUTTON2_MASK)
        flags |= MK_MBUTTON;
    if (state & GDK_BUTTON3_MASK)
        flags |= MK_RBUTTON;
    if (state & GDK_SHIFT_MASK)
        flags |= MK_SHIFT;
    if (state & GDK_CONTROL_MASK)
        flags |= MK_CONTROL;
    return flags;
}

// The client coordinates of a root position in the window.
POINT ClientPointFromRoot(HWND hwnd, double rootX, double rootY)
{
    // A child is measured from its own widget, a top-level window from its canvas, where its
    // client area begins.
    GtkWidget* widget = hwnd->parent ? hwnd->widget : hwnd->canvas;
    int originX = 0, originY = 0;
    if (GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr) {
        gdk_window_get_origin(window, &originX, &originY);
        // A widget without a GdkWindow of its own reports the one it is drawn in, so its offset
        // within that window has to be added to reach its corner.
        if (!gtk_widget_get_has_window(widget)) {
            GtkAllocation allocation;
            gtk_widget_get_allocation(widget, &allocation);
            originX += allocation.x;
            originY += allocation.y;
        }
    }
    // The fraction is cut off before the origin is taken away: root x 350.7 with origin 300 gives
    // 50. Without a realized widget the origin stays 0 and the root position comes back.
    return POINT{static_cast<LONG>(rootX) - originX, static_cast<LONG>(rootY) - originY};
}

HWND EventWindow(GdkEvent* event)
{
    GtkWidget* widget = gtk_get_event_widget(event);
    return widget ? WindowFromWidget(widget) : nullptr;
}

// Moves the window of a caption drag with the pointer; false when no drag runs.
bool DragTo(POINT screen, UINT keyState)
{
    if (!Drag.window)
        return false;
    // The drag also ends here when the release was never seen or the window has gone: a motion
    // without the left button held is enough.
    if (!(keyState & MK_LBUTTON) || !WindowFromHandle(Drag.window)) {
        Drag = CaptionDrag{};
        return false;
    }
    // Measured from the start of the drag rather than from the last motion, so no error builds up.
    // A window at left 100, grabbed at x 150, goes to 120 when the pointer is at 170.
    SetWindowPos(Drag.window, nullptr, Drag.startRect.left + screen.x - Drag.start.x,
                 Drag.startRect.top + screen.y - Drag.start.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer)
{
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
        return TRUE;  // GTK's own double-click events: the layer detects double clicks itself
    HWND hwnd = EventWindow(reinterpret_cast<GdkEvent*>(event));
    // FALSE leaves the event to GTK's other handlers.
    if (!hwnd || event->button < 1 || event->button > 3)
        return FALSE;
    SetLastPointer(POINT{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)});
    // A press on a window whose content takes the pointer itself (a renderer's
    // picture) reaches no capture gesture: activate it here as well.
    if (event->type == GDK_BUTTON_PRESS) {
        // A disabled top-level window gets no activation; the modal window is brought forward
        // instead.
        HWND top = TopLevelWindowOf(hwnd);
        if (!InputEnabled(top))
            ActivateModalWindow();
        else if (!WindowManagerRuns())
            ActivateTopLevel(top);
        else
            RaiseModalWindows();  // over the window that the window manager raised
    }
    POINT point = ClientPointFromRoot(hwnd, event->x_root, event->y_root);
    // Only Shift and Control are taken from the state, because on a release GDK still lists the
    // button that went up. TranslateMouseButton adds the flag of a pressed button itself.
    TranslateMouseButton(hwnd, event->button, event->type == GDK_BUTTON_PRESS, point.x, point.y,
                         KeyStateFromGdk(event->state) & (MK_SHIFT | MK_CONTROL));
    return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer)
{
    HWND hwnd = EventWindow(reinterpret_cast<GdkEvent*>(event));
    if (!hwnd)
        return FALSE;
    // Windows counts a turn away from the user as positive, while GDK's delta_y grows downwards,
    // hence the minus sign. A smooth delta_y of 0.5 becomes -60, half a notch. Sideways scrolling
    // leaves 0 and goes back to GTK.
    int delta = 0;
    if (event->direction == GDK_SCROLL_UP)
        delta = WHEEL_DELTA;
    else if (event->direction == GDK_SCROLL_DOWN)
        delta = -WHEEL_DELTA;
    else if (event->direction == GDK_SCROLL_SMOOTH)
        delta = static_cast<int>(-event->delta_y * WHEEL_DELTA);
    if (delta == 0)
        return FALSE;
    POINT point = ClientPointFromRoot(hwnd, event->x_root, event->y_root);
    TranslateMouseWheel(hwnd, delta, point.x, point.y, KeyStateFromGdk(event->state));
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer)
{
    SetLastPointer(POINT{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)});
    UINT keyState = KeyStateFromGdk(event->state);
    // A running drag takes the motion for itself, so no window gets a WM_MOUSEMOVE from it.
    if (DragTo(LastPointer(), keyState))
        return TRUE;
    HWND hwnd = EventWindow(reinterpret_cast<GdkEvent*>(event));
    if (!hwnd)
        return FALSE;
    POINT point = ClientPointFromRoot(hwnd, event->x_root, event->y_root);
    TranslateMouseMove(hwnd, point.x, point.y, keyState);
    // The message is only a copy of the motion; GTK goes on handling the event.
    return FALSE;
}

gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer)
{
    HWND top = WindowFromWidget(window);
    UINT key = VirtualKeyFromKeyval(event->keyval);
    if (!top || !key)
        return FALSE;
    // Only ASCII characters are passed on, and none while Control is held, so such a key makes a
    // key message but no WM_CHAR.
    gunichar unicode = gdk_keyval_to_unicode(event->keyval);
    char character =
        unicode > 0 && unicode < 128 && !(event->state & GDK_CONTROL_MASK) ? static_cast<char>(unicode) : 0;
    // These three get their Windows control characters whatever the keyval converts to, even with
    // Control held. Keypad Enter is covered too, as it shares VK_RETURN.
    if (key == VK_RETURN)
        character = '\r';
    else if (key == VK_ESCAPE)
        character = 0x1B;
    else if (key == VK_BACK)
        character = '\b';
    // Looked up to decide below whether GTK should see the key as well; the key message is posted
    // in either case.
    HWND focus = WindowFromHandle(FocusWindow);
    TranslateKey(top, key, event->type == GDK_KEY_PRESS, event->state & GDK_MOD1_MASK, character);
    // Keys for a built-in control go on to its GTK widget; Tab moves the focus.
    bool control = focus && TopLevelWindowOf(focus) == top && focus->content;
    // TRUE stops GTK's own handling. It is held back from Tab everywhere, so GTK doesn't move the
    // focus by itself.
    return !control && key != VK_TAB;
}

void StartCaptionDrag(HWND top, POINT screen)
{
    if (!top || !top->widget)
        return;
    // A window manager does the whole move once asked. Without one the start is only recorded, and
    // DragTo moves the window as motions arrive.
    if (WindowManagerRuns()) {
        gtk_window_begin_move_drag(GTK_WINDOW(top->widget), 1, screen.x, screen.y, GDK_CURRENT_TIME);
        return;
    }
    Drag = CaptionDrag{top, screen, top->rect};
}

void SetGtkIcon(HWND hwnd, HICON icon)
{
    // Only a top-level window has a GtkWindow to carry an icon.
    if (hwnd->parent || !hwnd->widget)
        return;
    cairo_surface_t* surface = icon ? IconSurface(icon) : nullptr;
    if (!surface) {
        gtk_window_set_icon(GTK_WINDOW(hwnd->widget), nullptr);
        return;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, cairo_image_surface_get_width(surface),
                                                    cairo_image_surface_get_height(surface));
    // The GTK window takes its own reference, so the one held here is released afterwards.
    gtk_window_set_icon(GTK_WINDOW(hwnd->widget), pixbuf);
    if (pixbuf)
        g_object_unref(pixbuf);
}

// Without a window manager nobody gives the keyboard to the window that is
// clicked: the layer does, as Windows activates a clicked window. Seen in the
// capture phase, before a widget under the pointer (a control) takes the press.
void OnAnyPress(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer data)
{
    if (HWND hwnd = WindowFromHandle(static_cast<HWND>(data)))
        if (!WindowManagerRuns())
            ActivateTopLevel(hwnd);
}

}  // namespace

void ActivateTopLevel(HWND top)
{
    // Children, hidden windows and windows without a widget are left alone.
    if (!top || !top->widget || top->parent || !top->visible)
        return;
    GdkWindow* window = gtk_widget_get_window(top->widget);
    // X refuses the input focus to a window that is not viewable, so such a window is presented
    // through GTK instead, as is any window under a window manager.
    if (WindowManagerRuns() || !window || !gdk_window_is_viewable(window)) {
        if (!gtk_window_is_active(GTK_WINDOW(top->widget)))
            gtk_window_present(GTK_WINDOW(top->widget));
        return;
    }
    // Raised within its band (the topmost windows and open modal ones stay
    // above it), and given the focus. GTK's own notion of the active window
    // follows the pointer while the X focus is the pointer root, so the X
    // focus itself is looked at.
    RaiseTopLevel(top);
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
    Window xid = gdk_x11_window_get_xid(window);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != xid)
        XSetInputFocus(display, xid, RevertToParent, CurrentTime);
}

void ConnectInputSignals(GtkWidget* window)
{
    // The gesture's user data is looked up right here, so the widget must already belong to its
    // HWND when this is called.
    GtkGesture* press = gtk_gesture_multi_press_new(window);
    // Button 0 makes the gesture answer to any button, not just the first.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed", G_CALLBACK(OnAnyPress), WindowFromWidget(window));
    // A GTK 3 gesture is not owned by its widget. Storing it as data of the window keeps it alive
    // just as long and releases it with the window.
    g_object_set_data_full(G_OBJECT(window), "quovanel-activation", press, g_object_unref);

    // Events that a descendant doesn't consume travel up to the top-level window, so one set of
    // handlers serves the whole tree; EventWindow finds the window that was meant.
    gtk_widget_add_events(window,
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(window, "button-press-event", G_CALLBACK(OnButton), nullptr);
    g_signal_connect(window, "button-release-event", G_CALLBACK(OnButton), nullptr);
    g_signal_connect(window, "scroll-event", G_CALLBACK(OnScroll), nullptr);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), nullptr);
    g_signal_connect(window, "key-release-event", G_CALLBACK(OnKey), nullptr);
}

void ForgetWindowInput(HWND hwnd)
{
    if (LastClick.hwnd == hwnd)
        LastClick = ClickRecord{};
    if (Drag.window == hwnd)
        Drag = CaptionDrag{};
    // Comes down to clearing the handle; the window gets no WM_KILLFOCUS from here.
    LoseFocus(hwnd);
}

// Takes client coordinates and posts the message, so the window procedure runs later, from the
// message loop. A dead or disabled window gets nothing.
void TranslateMouseButton(HWND hwnd, int button, bool press, int x, int y, UINT keyState)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd || !InputEnabled(hwnd) || button < 1 || button > 3)
        return;
    static const UINT downMessages[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    static const UINT upMessages[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    static const UINT buttonFlags[] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
    UINT message = press ? downMessages[button - 1] : upMessages[button - 1];
    // As on Windows, the flags of a press include the button itself and those of a release do not.
    UINT flags = keyState | (press ? buttonFlags[button - 1] : 0);
    if (press) {
        DWORD now = GetTickCount();
        int slop = GetSystemMetrics(SM_CXDOUBLECLK);
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. Window, button, time and distance must all match.
        bool twice = LastClick.hwnd == hwnd && LastClick.button == button &&
                     now - LastClick.time <= static_cast<DWORD>(DoubleClickTime()) &&
                     std::abs(LastClick.x - x) <= slop && std::abs(LastClick.y - y) <= slop;
        if (twice && (hwnd->windowClass->style & CS_DBLCLKS) && button != 2) {
            message = button == 1 ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
            // Forgetting the click makes a third quick press start anew: down, double click, down.
            LastClick = ClickRecord{};
        } else {
            // Also reached by a quick second press on a window without CS_DBLCLKS, which gets a
            // plain button-down again.
            LastClick = ClickRecord{hwnd, button, now, x, y};
        }
    } else if (button == 1 && Drag.window) {
        // Releasing the left button ends the drag, and the button-up is still posted below.
        Drag = CaptionDrag{};
    }
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    SetLastPointer(screen);
    PostMessageA(hwnd, message, flags, MAKELPARAM(x, y));
}

void TranslateMouseWheel(HWND hwnd, int delta, int x, int y, UINT keyState)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd || !InputEnabled(hwnd))
        return;
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    // Unlike the button and move messages, the wheel message carries screen coordinates. The delta
    // sits in the high word of wParam, where -120 is stored as 0xFF88.
    PostMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(keyState, delta), MAKELPARAM(screen.x, screen.y));
}

void TranslateMouseMove(HWND hwnd, int x, int y, UINT keyState)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return;
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    // Recorded even when the window is disabled and gets no message, so GetCursorPos keeps up.
    SetLastPointer(screen);
    // OnMotion has tried the drag already; this call serves motion that is injected directly.
    if (!DragTo(screen, keyState) && InputEnabled(hwnd))
        PostMessageA(hwnd, WM_MOUSEMOVE, keyState, MAKELPARAM(x, y));
}

void TranslateKey(HWND hwnd, UINT virtualKey, bool press, bool alt, char character)
{
    HWND top = TopLevelWindowOf(WindowFromHandle(hwnd));
    if (!top || virtualKey > 0xFF)
        return;
    // A focus window inside another top-level window is passed over, and the key goes to the
    // top-level window it arrived at.
    HWND target = WindowFromHandle(FocusWindow);
    if (!target || TopLevelWindowOf(target) != top)
        target = top;
    // A disabled target swallows the key; it is not handed to another window.
    if (!InputEnabled(target))
        return;
    // F10 is a system key, as on Windows.
    bool system = alt || virtualKey == VK_F10;
    UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The typed character rides in the scan-code bits; TranslateMessage reads it.
    LPARAM lParam = 1 | (static_cast<LPARAM>(static_cast<unsigned char>(character)) << 16) | (alt ? (1 << 29) : 0) |
                    (press ? 0 : (3u << 30));
    // In lParam the low word is the repeat count, bit 29 tells that Alt is held, and bits 30 and
    // 31 mark a release. Pressing 'a' gives 0x00610001 and releasing it 0xC0610001. F10 alone
    // leaves bit 29 clear, though its message is a system one.
    PostMessageA(target, message, virtualKey, lParam);
}

BOOL TranslateMessage(const MSG* msg)
{
    // Releases carry the character as well, but only a key going down may type it.
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    // Reads back bits 16 to 23, where TranslateKey put the character: 0x00610001 yields 0x61, 'a'.
    // Zero means the key types nothing.
    char character = static_cast<char>((msg->lParam >> 16) & 0xFF);
    if (!character)
        return FALSE;
    PostMessageFirst(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
                     static_cast<unsigned char>(character), msg->lParam);
    return TRUE;
}

void NoteKeyMessage(const MSG& msg)
{
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    // The bound keeps a posted message with an odd wParam from writing past the table.
    if ((down || up) && msg.wParam < 256)
        KeyDown[msg.wParam] = down;
}

SHORT GetKeyState(int virtualKey)
{
    // The high bit means down, which also makes the SHORT negative, so tests with & 0x8000 and
    // with < 0 both work. The low toggle bit is never set, for Caps Lock either.
    return virtualKey >= 0 && virtualKey < 256 && KeyDown[virtualKey] ? static_cast<SHORT>(0x8000) : 0;
}

// Answers with the last position that input reported, without asking the X server.
BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    *point = LastPointer();
    return TRUE;
}

// ---- Focus ------------------------------------------------------------------------

void ChangeFocus(HWND focus)
{
    // Makes repeated calls harmless, which SetFocus relies on when it calls this twice.
    if (focus == FocusWindow)
        return;
    HWND old = WindowFromHandle(FocusWindow);
    // Set before any message goes out, so a WM_KILLFOCUS handler that calls GetFocus already sees
    // the new window.
    FocusWindow = focus;
    if (old)
        SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(focus), 0);
    // The WM_KILLFOCUS handler may have destroyed the new window or moved the focus on; in both
    // cases WM_SETFOCUS must not be sent.
    if (focus && WindowFromHandle(focus) && FocusWindow == focus)
        SendMessageA(focus, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

void LoseFocus(HWND hwnd)
{
    // Walks up from the focus window through its parent links, so it has to run while those
    // windows still exist.
    if (FocusWindow && IsAncestorOrSelf(hwnd, FocusWindow))
        FocusWindow = nullptr;
}

HWND SetFocus(HWND hwnd)
{
    HWND old = WindowFromHandle(FocusWindow);
    // A null handle takes the focus from every window, while a handle that is no live window
    // changes nothing and returns null.
    if (!hwnd) {
        ChangeFocus(nullptr);
        return old;
    }
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd || !IsUserInterfaceThread())
        return nullptr;
    HWND top = TopLevelWindowOf(hwnd);
    ActivateTopLevel(top);
    // The built-in class's own widget takes the keyboard when there is one, else the drawing area.
    GtkWidget* widget = hwnd->content ? hwnd->content : hwnd->canvas;
    if (widget) {
        // A drawing area refuses the GTK focus unless it is told that it can have it.
        if (widget == hwnd->canvas)
            gtk_widget_set_can_focus(widget, TRUE);
        ChangeFocus(hwnd);  // before GTK's own notice, which then finds it done
        gtk_widget_grab_focus(widget);
    }
    // Needed for a window with no widget to focus; otherwise it returns at once if the window
    // already has the focus.
    ChangeFocus(hwnd);
    return old;
}

HWND GetFocus()
{
    return WindowFromHandle(FocusWindow);
}

HWND GetActiveWindow()
{
    // No active window is recorded separately; it follows from the focus window.
    return TopLevelWindowOf(WindowFromHandle(FocusWindow));
}

// ---- Default processing -------------------------------------------------------

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return 0;
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT:
        hwnd->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // The stored text keeps the program's own bytes; only the title passed to GTK is
        // converted.
        if (!hwnd->parent && hwnd->widget)
            gtk_window_set_title(GTK_WINDOW(hwnd->widget), ToolkitText(hwnd->text.c_str()).c_str());
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam)
            return 0;
        // wParam counts the terminator, so a buffer of 5 takes "Wind" from "Window" and 4 is
        // returned. The check for 0 above keeps wParam - 1 from wrapping round.
        std::size_t count = std::min<std::size_t>(hwnd->text.size(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), hwnd->text.data(), count);
        reinterpret_cast<char*>(lParam)[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(hwnd->text.size());
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // Nothing is drawn, but BeginPaint marks the update region done; without it the WM_PAINT
        // would stay due.
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = hwnd->windowClass->background;
        // Zero tells the sender that the background was not erased.
        if (!brush || !wParam)
            return 0;
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // Windows keeps the low four bits of the command for itself, so they are masked off before
        // comparing.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Sent as WM_CLOSE rather than destroying directly, so the window procedure can ask
            // the user or refuse.
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 tells that Alt is held. The close goes to the top-level window even when a child
        // has the focus. The position (-1, -1) in WM_CONTEXTMENU means that the menu was asked for
        // by key.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessageA(TopLevelWindowOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000))
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
        return 0;
    case WM_KEYUP:
        if (wParam == VK_APPS)
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
        return 0;
    case WM_RBUTTONUP: {
        // The macros read signed values, so a position left of or above the client area stays
        // negative. WM_CONTEXTMENU needs screen coordinates, hence the conversion.
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &screen);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        // Climbs one parent at a time through each window procedure until one handles it or the
        // top-level window is reached. wParam is passed on unchanged, so a context menu still
        // names the window where it began.
        if (hwnd->parent)
            return SendMessageA(hwnd->parent, message, wParam, lParam);
        return 0;
    case WM_NCLBUTTONDOWN:
        // From where the pointer is now, whatever lParam says, as on Windows.
        if (wParam == HTCAPTION)
            StartCaptionDrag(TopLevelWindowOf(hwnd), LastPointer());
        return 0;
    case WM_SETICON: {
        HICON icon = reinterpret_cast<HICON>(lParam);
        // Any wParam other than ICON_SMALL sets the big icon.
        HICON& slot = wParam == ICON_SMALL ? hwnd->smallIcon : hwnd->bigIcon;
        HICON old = slot;
        slot = icon;
        // GTK is given one icon, and the small one is preferred when both are set.
        SetGtkIcon(hwnd, hwnd->smallIcon ? hwnd->smallIcon : hwnd->bigIcon);
        // The previous icon is returned and not destroyed here, so it is left to the caller.
        return reinterpret_cast<LRESULT>(old);
    }
    default:
        return 0;
    }
}
