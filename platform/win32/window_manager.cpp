// The protocol with a window manager. A top-level window's rectangle includes
// the frame that the window manager draws, as on Windows; GTK reports and is
// asked for the client area. Maximising and iconifying are asked of the window
// manager; without one the layer does them.
#include "platform/win32/window_manager.h"

#include "platform/win32/window_core.h"
#include "platform/win32/window_stacking.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

RECT WorkArea()
{
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

bool FillsWorkArea(HWND hwnd)
{
    RECT area = WorkArea();
    return !hwnd->parent && (hwnd->style & WS_CAPTION) != WS_CAPTION &&
           std::memcmp(&area, &hwnd->rect, sizeof area) == 0;
}

// GTK asks a window manager for a new position at once and for a new size
// later: one that keeps windows on the screen may have placed the window by
// its old size. Once it has the size asked for, the position is asked for
// again (once a request).
void AskPositionAgain(HWND hwnd, const RECT& rect)
{
    const RECT& asked = hwnd->requestedRect;
    if (hwnd->moveAskedAgain || Width(rect) != Width(asked) || Height(rect) != Height(asked) ||
        (rect.left == asked.left && rect.top == asked.top))
        return;
    hwnd->moveAskedAgain = true;
    gtk_window_move(GTK_WINDOW(hwnd->widget), asked.left, asked.top);
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data)
{
    HWND hwnd = WindowFromHandle(static_cast<HWND>(data));
    if (!hwnd || hwnd->minimized)
        return FALSE;
    // GTK reports the client area's position on the screen.
    RECT rect{event->x - hwnd->frame.left, event->y - hwnd->frame.top, event->x + event->width + hwnd->frame.right,
              event->y + event->height + hwnd->frame.bottom};
    if (hwnd->requestPending) {
        if (std::memcmp(&rect, &hwnd->requestedRect, sizeof rect) != 0 && GetTickCount() - hwnd->requestTime < 1000) {
            AskPositionAgain(hwnd, rect);
            return FALSE;
        }
        hwnd->requestPending = false;
    }
    ApplyWindowRect(hwnd, rect, true);
    return FALSE;
}

// A window manager tells the frame it draws in _NET_FRAME_EXTENTS. While the
// program's placement is under way the window keeps the rectangle asked for,
// the client area shrinks inside it; otherwise (the window manager changes the
// frame as it maximises or restores) the client area stays where it is.
void ApplyFrameExtents(HWND hwnd)
{
    GdkWindow* window = gtk_widget_get_window(hwnd->widget);
    long values[4];  // left, right, top, bottom
    if (!window || !ReadCardinals(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), "_NET_FRAME_EXTENTS", values))
        return;
    RECT frame{static_cast<LONG>(values[0]), static_cast<LONG>(values[2]), static_cast<LONG>(values[1]),
               static_cast<LONG>(values[3])};
    if (std::memcmp(&frame, &hwnd->frame, sizeof frame) == 0)
        return;
    RECT client{hwnd->rect.left + hwnd->frame.left, hwnd->rect.top + hwnd->frame.top,
                hwnd->rect.right - hwnd->frame.right, hwnd->rect.bottom - hwnd->frame.bottom};
    hwnd->frame = frame;
    if (!hwnd->requestPending) {
        ApplyWindowRect(hwnd,
                        RECT{client.left - frame.left, client.top - frame.top, client.right + frame.right,
                             client.bottom + frame.bottom},
                        true);
        return;
    }
    RequestTopLevelRect(hwnd, hwnd->requestedRect);
    ResizeSurface(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
    SendSizeMessage(hwnd);
}

gboolean OnProperty(GtkWidget*, GdkEventProperty* event, gpointer data)
{
    HWND hwnd = WindowFromHandle(static_cast<HWND>(data));
    if (hwnd && event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
        ApplyFrameExtents(hwnd);
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    if (HWND hwnd = WindowFromHandle(static_cast<HWND>(data)))
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;  // the window procedure decides
}

// Minimising, maximising and restoring done by a window manager (the taskbar,
// a title bar's buttons).
gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    HWND hwnd = WindowFromHandle(static_cast<HWND>(data));
    if (!hwnd)
        return FALSE;
    bool changed = false;
    if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
        bool iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
        changed = iconified != hwnd->minimized;
        hwnd->minimized = iconified;
        // Back on the screen: all of it is drawn again (its backing surface
        // and its controls), not only what the exposes of the mapping name.
        if (!iconified)
            gtk_widget_queue_draw(hwnd->widget);
    }
    // A window that covers the work area is told to the window manager as
    // maximised (ShowTopLevel); that is not the program's maximising.
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) && !FillsWorkArea(hwnd)) {
        bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        if (maximized && !hwnd->maximized)
            hwnd->restoreRect = hwnd->rect;
        changed = changed || maximized != hwnd->maximized;
        hwnd->maximized = maximized;
    }
    if (changed)
        SendSizeMessage(hwnd);
    return FALSE;
}

}  // namespace

bool WindowManagerRuns()
{
    GdkScreen* screen = gdk_screen_get_default();
    return screen && GDK_IS_X11_SCREEN(screen) &&
           std::strcmp(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
}

void JoinOwner(GtkWindow* window, HWND owner)
{
    if (owner && owner->widget) {
        gtk_window_set_transient_for(window, GTK_WINDOW(owner->widget));
        gtk_window_group_add_window(gtk_window_get_group(GTK_WINDOW(owner->widget)), window);
        return;
    }
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, window);
    g_object_unref(group);
}

void ConnectWindowManagerSignals(HWND hwnd)
{
    g_signal_connect(hwnd->widget, "configure-event", G_CALLBACK(OnConfigure), hwnd);
    g_signal_connect(hwnd->widget, "property-notify-event", G_CALLBACK(OnProperty), hwnd);
    g_signal_connect(hwnd->widget, "delete-event", G_CALLBACK(OnDelete), hwnd);
    g_signal_connect(hwnd->widget, "window-state-event", G_CALLBACK(OnWindowState), hwnd);
}

void ApplyFullScreenState(HWND hwnd, const RECT& rect)
{
    const bool fullScreen = (hwnd->style & WS_CAPTION) != WS_CAPTION && rect.left == 0 && rect.top == 0 &&
                            rect.right == GetSystemMetrics(SM_CXSCREEN) && rect.bottom == GetSystemMetrics(SM_CYSCREEN);
    if (fullScreen == hwnd->fullScreen)
        return;
    hwnd->fullScreen = fullScreen;
    std::swap(hwnd->frame, hwnd->frameBeforeFullScreen);
    if (fullScreen)
        gtk_window_fullscreen(GTK_WINDOW(hwnd->widget));
    else
        gtk_window_unfullscreen(GTK_WINDOW(hwnd->widget));
}

void RequestFrameExtents(HWND hwnd)
{
    gtk_widget_realize(hwnd->widget);
    GdkWindow* window = gtk_widget_get_window(hwnd->widget);
    Display* display = GDK_WINDOW_XDISPLAY(window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(window);
    event.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    event.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void RequestTopLevelRect(HWND hwnd, const RECT& rect)
{
    hwnd->requestedRect = rect;
    hwnd->requestTime = GetTickCount();
    hwnd->requestPending = true;
    hwnd->moveAskedAgain = false;
    gtk_window_move(GTK_WINDOW(hwnd->widget), rect.left, rect.top);
    gtk_window_resize(GTK_WINDOW(hwnd->widget), std::max(1, Width(rect) - hwnd->frame.left - hwnd->frame.right),
                      std::max(1, Height(rect) - hwnd->frame.top - hwnd->frame.bottom));
}

void ShowTopLevel(HWND hwnd, bool activate)
{
    bool wasShown = gtk_widget_get_visible(hwnd->widget);
    hwnd->visible = true;
    // Covering the work area is what a window manager calls maximised (and
    // an undecorated window that covers the screen would be taken for a
    // full-screen one, above the topmost windows).
    if (!wasShown && WindowManagerRuns() && FillsWorkArea(hwnd))
        gtk_window_maximize(GTK_WINDOW(hwnd->widget));
    if (!wasShown && !(hwnd->maximized && WindowManagerRuns()))
        gtk_window_move(GTK_WINDOW(hwnd->widget), hwnd->rect.left, hwnd->rect.top);
    if (hwnd->topmost)
        AnnounceTopmost(hwnd);
    if (activate)
        gtk_window_present(GTK_WINDOW(hwnd->widget));
    else
        gtk_widget_show(hwnd->widget);
    if (activate || !wasShown)
        RaiseTopLevel(hwnd);
}

void AnnounceTopmost(HWND hwnd)
{
    gtk_window_set_keep_above(GTK_WINDOW(hwnd->widget), hwnd->topmost);
}

void Maximise(HWND hwnd)
{
    if (hwnd->maximized || (hwnd->style & WS_CHILD))
        return;
    hwnd->restoreRect = hwnd->rect;
    hwnd->maximized = true;
    if (WindowManagerRuns()) {
        // The window manager maximises it and keeps where it was, to
        // restore it to; the new rectangle comes from it.
        hwnd->requestPending = false;
        gtk_window_maximize(GTK_WINDOW(hwnd->widget));
        return;
    }
    RECT area = WorkArea();
    if (std::memcmp(&area, &hwnd->rect, sizeof area) == 0)
        SendSizeMessage(hwnd);
    else
        ApplyWindowRect(hwnd, area, false);
}

void Unmaximise(HWND hwnd)
{
    if (!hwnd->maximized)
        return;
    hwnd->maximized = false;
    if (WindowManagerRuns()) {
        hwnd->requestPending = false;
        gtk_window_unmaximize(GTK_WINDOW(hwnd->widget));
        return;
    }
    RECT restore = hwnd->restoreRect;
    if (std::memcmp(&restore, &hwnd->rect, sizeof restore) == 0)
        SendSizeMessage(hwnd);
    else
        ApplyWindowRect(hwnd, restore, false);
}

void Minimise(HWND hwnd)
{
    if (hwnd->minimized || (hwnd->style & WS_CHILD))
        return;
    hwnd->minimized = true;
    if (WindowManagerRuns()) {
        gtk_widget_show(hwnd->widget);
        gtk_window_iconify(GTK_WINDOW(hwnd->widget));
    } else {
        gtk_widget_hide(hwnd->widget);
    }
    SendSizeMessage(hwnd);
}

void Unminimise(HWND hwnd)
{
    if (!hwnd->minimized)
        return;
    hwnd->minimized = false;
    gtk_widget_show(hwnd->widget);
    gtk_window_deiconify(GTK_WINDOW(hwnd->widget));
    SendSizeMessage(hwnd);
}

bool ReadCardinals(Display* display, Window window, const char* name, long values[4])
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool read = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4, False, XA_CARDINAL, &type,
                                   &format, &count, &remaining, &data) == Success &&
                data && type == XA_CARDINAL && format == 32 && count >= 4;
    if (read)
        std::memcpy(values, data, 4 * sizeof(long));  // format 32 comes as long
    if (data)
        XFree(data);
    return read;
}
