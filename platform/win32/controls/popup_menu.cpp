// TrackPopupMenu: the menu structure shown as a GtkMenu, in a modal loop.
#include <map>

#include <gdk/gdkkeysyms.h>

#include "platform/win32/controls/controls.h"
#include "platform/win32/menu.h"
#include "platform/win32/text_internal.h"
#include "platform/win32/window_core.h"
#include "platform/win32/window_stacking.h"

namespace {

PopupMenuChooser Chooser;

struct PopupState {
    bool ended = false;
    UINT chosen = 0;
    GtkWidget* menu = nullptr;
    std::map<UINT, GtkWidget*> commandItems;
    std::vector<PopupMenuEntry> entries;
    POINT at{};
    HWND owner = nullptr;
};

void OnItemActivated(GtkMenuItem* item, gpointer data)
{
    auto* state = static_cast<PopupState*>(data);
    state->chosen = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "quovanel-command"));
}

// The modal loop waits for messages: a null message lets it see the end.
void OnDeactivated(GtkMenuShell*, gpointer data)
{
    auto* state = static_cast<PopupState*>(data);
    state->ended = true;
    PostMessageA(state->owner, WM_NULL, 0, 0);
}

// The innermost open menu: the top one, or the submenu opened from its
// selected item, and so on.
GtkWidget* InnermostOpenMenu(GtkWidget* menu)
{
    for (;;) {
        GtkWidget* item = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu));
        GtkWidget* submenu = item ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
        if (!submenu || !gtk_widget_get_mapped(submenu))
            return menu;
        menu = submenu;
    }
}

// Escape closes only the innermost open menu, as on Windows, where GTK would
// close them all: an open submenu closes, its parent item stays selected.
gboolean OnMenuKey(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* state = static_cast<PopupState*>(data);
    if (event->keyval != GDK_KEY_Escape)
        return FALSE;
    GtkWidget* innermost = InnermostOpenMenu(state->menu);
    if (innermost == state->menu)
        return FALSE;
    gtk_menu_popdown(GTK_MENU(innermost));
    return TRUE;
}

// Every command item is a check item, so that marked and unmarked items line
// up; the box of an unmarked one is not drawn, as on Windows.
GtkWidget* BuildMenu(HMENU menu, PopupState* state, int depth)
{
    GtkWidget* shell = gtk_menu_new();
    for (const MenuItem& item : menu->items) {
        GtkWidget* widget = nullptr;
        const bool checked = item.flags & MF_CHECKED;
        if (item.flags & MF_SEPARATOR) {
            widget = gtk_separator_menu_item_new();
            state->entries.push_back({"", 0, false, true, depth});
        } else if ((item.flags & MF_POPUP) && item.submenu) {
            widget = gtk_menu_item_new_with_label(ToolkitText(item.text.c_str()).c_str());
            state->entries.push_back({item.text, 0, false, false, depth});
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(item.submenu, state, depth + 1));
        } else {
            widget = gtk_check_menu_item_new_with_label(ToolkitText(item.text.c_str()).c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), checked);
            if (!checked)
                SetWidgetCss(widget, "menuitem check { -gtk-icon-source: none; background: none; border-color: "
                                     "transparent; box-shadow: none; }");
            g_object_set_data(G_OBJECT(widget), "quovanel-command", GUINT_TO_POINTER(item.id));
            g_signal_connect(widget, "activate", G_CALLBACK(OnItemActivated), state);
            state->commandItems[item.id] = widget;
            state->entries.push_back({item.text, item.id, checked, false, depth});
        }
        gtk_widget_set_sensitive(widget, !(item.flags & (MF_GRAYED | MF_DISABLED)));
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
    }
    g_signal_connect(shell, "key-press-event", G_CALLBACK(OnMenuKey), state);
    gtk_widget_show_all(shell);
    return shell;
}

gboolean ChooseForTesting(gpointer data)
{
    auto* state = static_cast<PopupState*>(data);
    if (state->ended)
        return G_SOURCE_REMOVE;
    UINT id = Chooser ? Chooser(state->entries, state->at) : 0;
    auto found = state->commandItems.find(id);
    if (id != 0 && found != state->commandItems.end() && gtk_widget_is_sensitive(found->second)) {
        gtk_widget_activate(found->second);
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(state->menu));
    } else {
        gtk_menu_shell_cancel(GTK_MENU_SHELL(state->menu));
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void SetPopupMenuChooserForTesting(PopupMenuChooser chooser)
{
    Chooser = std::move(chooser);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    EnsureWindowSystem();
    owner = WindowFromHandle(owner);
    if (!IsMenu(menu) || !owner)
        return FALSE;
    PopupState state;
    state.at = POINT{x, y};
    state.owner = owner;
    state.menu = BuildMenu(menu, &state, 0);

    HWND top = TopLevelWindowOf(owner);
    GdkWindow* anchor = nullptr;
    if (top && top->widget) {
        gtk_menu_attach_to_widget(GTK_MENU(state.menu), top->widget, nullptr);
        anchor = gtk_widget_get_window(top->widget);
    }
    if (!anchor)
        anchor = gdk_get_default_root_window();
    gint originX = 0;
    gint originY = 0;
    gdk_window_get_origin(anchor, &originX, &originY);
    GdkRectangle point{x - originX, y - originY, 1, 1};
    // The menu takes the pointer and keyboard as for the press that asks for
    // it; the request comes through the message queue, after GTK's own event.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(anchor));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = (flags & TPM_RIGHTBUTTON) ? 3 : 1;
    trigger->button.x = point.x;
    trigger->button.y = point.y;
    trigger->button.x_root = x;
    trigger->button.y_root = y;
    gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(anchor))));
    gtk_menu_popup_at_rect(GTK_MENU(state.menu), anchor, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           trigger);
    gdk_event_free(trigger);
    // Another client holding the pointer makes the grab, and with it the
    // popup, fail: the menu is then shown without a grab, and is left by
    // choosing an item or by Escape while it has the keyboard.
    if (!gtk_widget_get_visible(state.menu))
        gtk_menu_popup_at_rect(GTK_MENU(state.menu), anchor, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                               nullptr);
    if (!gtk_widget_get_visible(state.menu)) {
        gtk_widget_destroy(state.menu);
        return FALSE;
    }
    // From here on (a failed attempt deactivates the menu too) its end ends the loop.
    g_signal_connect(state.menu, "deactivate", G_CALLBACK(OnDeactivated), &state);
    if (Chooser)
        g_timeout_add(100, ChooseForTesting, &state);
    GtkWidget* popup = gtk_widget_get_toplevel(state.menu);
    AddModalWindow(popup);
    RunModalLoop(state.ended);
    RemoveModalWindow(popup);
    g_source_remove_by_user_data(&state);
    gtk_widget_destroy(state.menu);

    if (state.chosen == 0)
        return FALSE;
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(state.chosen);
    if (!(flags & TPM_NONOTIFY))
        PostMessageA(owner, WM_COMMAND, MAKEWPARAM(state.chosen, 0), 0);
    return TRUE;
}
