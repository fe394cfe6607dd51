// Stacking without a window manager: normal windows, above them the topmost
// ones, each band in the order the windows were raised, and above everything
// the open modal windows (dialog boxes, message boxes, the pop-up menu). With
// a window manager the layer only asks it to raise a window, and puts the
// modal windows back on top after it has raised another.
#include "platform/win32/window_stacking.h"

#include "platform/win32/window_core.h"
#include "platform/win32/window_manager.h"

#include <algorithm>

namespace {

std::vector<GtkWidget*> ModalWindows;  // in the order they opened
unsigned RaiseCount = 0;

bool IsModalWindow(GtkWidget* widget)
{
    return std::find(ModalWindows.begin(), ModalWindows.end(), widget) != ModalWindows.end();
}

bool StacksBelow(HWND a, HWND b)
{
    return a->topmost != b->topmost ? !a->topmost : a->raisedAt < b->raisedAt;
}

void RaiseWidget(GtkWidget* widget)
{
    if (widget && gtk_widget_get_realized(widget) && gtk_widget_get_visible(widget))
        gdk_window_raise(gtk_widget_get_window(widget));
}

// The open pop-ups of GTK's controls (a combo box's drop-down list, a menu)
// lie above every window, as on Windows: a window raised while one is open
// (the dialog that the list belongs to, when it takes the focus) goes under it.
void RaisePopups()
{
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next)
        if (gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_POPUP)
            RaiseWidget(GTK_WIDGET(item->data));
    g_list_free(windows);
}

// The newest modal window that is a window of its own (not the pop-up menu)
// and on the screen, or null.
GtkWindow* NewestModalWindow()
{
    for (auto it = ModalWindows.rbegin(); it != ModalWindows.rend(); ++it)
        if (gtk_window_get_window_type(GTK_WINDOW(*it)) == GTK_WINDOW_TOPLEVEL && gtk_widget_get_visible(*it))
            return GTK_WINDOW(*it);
    return nullptr;
}

// Without a window manager the focus can only go to a window once it is
// mapped: a modal window takes it then, as of now. (gtk_window_present would
// ask for it as of the last input, which a focus change of the layer since,
// with the service scan's message boxes, may have passed; the X server then
// refuses it.)
gboolean FocusWhenMapped(GtkWidget* window, GdkEvent*, gpointer)
{
    if (!WindowManagerRuns())
        gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    return FALSE;
}

}  // namespace

// Raises the window to the top of its band, and what stacks above it over it.
void RaiseTopLevel(HWND hwnd)
{
    hwnd->raisedAt = ++RaiseCount;
    if (WindowManagerRuns()) {
        RaiseWidget(hwnd->widget);
    } else {
        std::vector<HWND> tops = TopLevelWindows();
        std::stable_sort(tops.begin(), tops.end(), StacksBelow);
        for (HWND top : tops)
            if (!StacksBelow(top, hwnd) && top->visible && !IsModalWindow(top->widget))
                RaiseWidget(top->widget);
    }
    RaiseModalWindows();
}

void RaiseModalWindows()
{
    for (GtkWidget* modal : ModalWindows)
        RaiseWidget(modal);
    RaisePopups();
}

void AddModalWindow(GtkWidget* window)
{
    ModalWindows.push_back(window);
    RaiseWidget(window);
}

void RemoveModalWindow(GtkWidget* window)
{
    ModalWindows.erase(std::remove(ModalWindows.begin(), ModalWindows.end(), window), ModalWindows.end());
}

void BeginModalWindow(GtkWindow* window, HWND owner)
{
    owner = TopLevelWindowOf(WindowFromHandle(owner));
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    JoinOwner(window, owner);
    // Above the modal windows open before it (a message box over the dialog
    // it speaks of, whatever its owner): a window manager keeps a transient
    // window above its parent, where it would otherwise raise a clicked
    // older one over it.
    if (GtkWindow* newest = NewestModalWindow())
        gtk_window_set_transient_for(window, newest);
    gtk_window_set_keep_above(window, TRUE);
    gtk_widget_add_events(GTK_WIDGET(window), GDK_STRUCTURE_MASK);
    g_signal_connect(window, "map-event", G_CALLBACK(FocusWhenMapped), nullptr);
    gtk_widget_realize(GTK_WIDGET(window));  // a grab is taken for a realized window
    gtk_grab_add(GTK_WIDGET(window));
    AddModalWindow(GTK_WIDGET(window));
}

void EndModalWindow(GtkWindow* window)
{
    if (gtk_widget_has_grab(GTK_WIDGET(window)))
        gtk_grab_remove(GTK_WIDGET(window));
    RemoveModalWindow(GTK_WIDGET(window));
}

void ActivateModalWindow()
{
    if (GtkWindow* newest = NewestModalWindow())
        gtk_window_present(newest);
}
