/*
 * Provides a parent window that logs what its controls report, and synthetic key and button events
 * to drive those controls. The events are built by hand and passed to gtk_main_do_event, so
 * widgets handle them through GTK's usual dispatch. Reports that come back to the parent end in
 * its window procedure, which appends them to one shared list that tests read and clear by
 * reference. Typing and clicking pump messages before they return, so reports posted meanwhile are
 * already in the list; a test that sends a message directly has to call Settle itself.
 */
#include "tests/platform/win32/controls/control_test_support.h"

#include "platform/testing/window_automation.h"
#include "platform/win32/window_internal.h"

namespace {

// Holds the reports in order of arrival, without the window that received them, so two recording
// parents alive together would mix theirs.
std::vector<RecordedNotice> Notices;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CONTEXTMENU) {
        Notices.push_back({message, wParam, lParam, 0, nullptr, nullptr, 0});
        return 0;
    }
    if (message == WM_COMMAND) {
        Notices.push_back({message, wParam, lParam, HIWORD(wParam), nullptr, nullptr, 0});
        return 0;
    }
    if (message == WM_NOTIFY) {
        // The structure belongs to the sender and need not outlive this call. What the tests want
        // is copied out now, and the stored lParam must not be followed later.
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        RecordedNotice notice{message, wParam, lParam, static_cast<int>(header->code), nullptr, nullptr, 0};
        // NMHDR is the first member of NMTREEVIEWA, so once the code is known the same pointer can
        // be read as the larger structure.
        if (notice.code == TVN_SELCHANGEDA) {
            auto* tree = reinterpret_cast<NMTREEVIEWA*>(lParam);
            notice.oldItem = tree->itemOld.hItem;
            notice.newItem = tree->itemNew.hItem;
            notice.action = tree->action;
        }
        Notices.push_back(notice);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

GdkDevice* Device(bool keyboard)
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat);
}

void SendKeyEvent(GdkWindow* window, GdkEventType type, guint keyval, guint state)
{
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the window, so the event needs one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Real key events carry a hardware keycode and group too, so both come from the first key that
    // produces this keyval. If the keymap has none, they stay 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    // Set before dispatch, because GTK's handlers ask the event for its device.
    gdk_event_set_device(event, Device(true));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void SendButtonEvent(GdkWindow* window, GdkEventType type, double x, double y, int button)
{
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    gint originX = 0, originY = 0;
    // Root coordinates are the window's origin plus the point: an origin of (100, 50) and a point
    // of (12, 5) give (112, 55).
    gdk_window_get_origin(window, &originX, &originY);
    event->button.x_root = originX + x;
    event->button.y_root = originY + y;
    event->button.button = static_cast<guint>(button);
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gdk_event_set_device(event, Device(false));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace

HWND CreateRecordingParent()
{
    // A window class stays registered for the whole process, and registering the same name again
    // would fail, so this is done once for all tests.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "ControlTestParent";
        RegisterClassExA(&windowClass);
        registered = true;
    }
    // Drops what an earlier test left behind before the new window can report anything.
    Notices.clear();
    HWND parent = CreateWindowExA(0, "ControlTestParent", "controls", WS_POPUP | WS_VISIBLE, 0, 0, 480, 360, nullptr,
                                  nullptr, nullptr, nullptr);
    Settle();
    return parent;
}

std::vector<RecordedNotice>& RecordedNotices()
{
    return Notices;
}

// The window as the X server's focus-in leaves it: active, so that its
// focus widget has the keyboard focus (there is no window manager to give it).
void ActivateTopLevel(GtkWidget* window)
{
    if (gtk_window_is_active(GTK_WINDOW(window)))
        return;
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = TRUE;
    gdk_event_set_device(event, Device(true));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void TypeKey(HWND hwnd, guint keyval, guint state)
{
    // The key goes to the top-level window, which passes it to its focus widget. The handle only
    // picks that window, so a test must call SetFocus on the control first.
    HWND top = TopLevelWindowOf(WindowFromHandle(hwnd));
    GdkWindow* window = gtk_widget_get_window(top->widget);
    ActivateTopLevel(top->widget);
    SendKeyEvent(window, GDK_KEY_PRESS, keyval, state);
    SendKeyEvent(window, GDK_KEY_RELEASE, keyval, state);
    Settle(10);
}

void TypeText(HWND hwnd, const char* text)
{
    // The cast through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes code point 0xE9
    // and not 0xFFFFFFE9.
    for (const char* c = text; *c; ++c)
        TypeKey(hwnd, gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(*c))));
}

void ClickGdkWindow(GdkWindow* window, double x, double y, int button)
{
    SendButtonEvent(window, GDK_BUTTON_PRESS, x, y, button);
    SendButtonEvent(window, GDK_BUTTON_RELEASE, x, y, button);
    Settle(10);
}

// GTK runs on both sides of the message pump, because handling messages can queue new GTK events.
// Passing FALSE keeps the loops from blocking when nothing is left.
void Settle(int milliseconds)
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    PumpMessages(milliseconds);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

GtkWidget* ControlWidget(HWND hwnd)
{
    // Expects the handle of a live control.
    return WindowFromHandle(hwnd)->content;
}
