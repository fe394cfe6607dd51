// Private to the platform layer: the control classes and what their
// implementations share.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/commctrl.h"
#include "platform/win32/window_internal.h"

// Registers "SysTreeView32", "ComboBox", "SysIPAddress32", "Edit",
// "msctls_updown32" and "Button" once; later calls do nothing.
void RegisterCommonControlClasses();

// One class each; RegisterCommonControlClasses calls them all.
void RegisterTreeViewClass();
void RegisterComboBoxClass();
void RegisterIpAddressClass();
void RegisterEditClass();
void RegisterUpDownClass();
void RegisterButtonClass();

// WM_COMMAND to the control's parent: low word the control id, high word the
// notification code, lParam the control.
void NotifyParentCommand(HWND control, WORD code);

// Gives a widget its own style sheet (replacing the one given before). The
// sheet applies to the widget alone, not to its children.
void SetWidgetCss(GtkWidget* widget, const std::string& css);
// "#rrggbb" of a COLORREF.
std::string CssColour(COLORREF colour);

// The whole text of a decimal number with an optional sign; false for
// anything else (empty text, other characters, beyond 64 bits).
bool ParseDecimal(const std::string& text, long long* value);

// The widget that takes the keyboard focus for a window: the control's inner
// widget where it has one, else the window's own widget.
GtkWidget* FocusWidgetOf(HWND hwnd);

// A picture of a live image list, or null for an unknown list or index.
GdkPixbuf* ImageListPicture(HIMAGELIST list, int index);

// ---- Pop-up menus, for tests ----
// One item of a shown pop-up menu, in display order; the items of a submenu
// follow its own item with depth one more.
struct PopupMenuEntry {
    std::string text;  // empty for a separator
    UINT id;           // 0 for separators and submenu items
    bool checked;
    bool separator;
    int depth;
};
// Once a menu is on the screen, TrackPopupMenu calls the chooser (if one is
// set) with the menu's items and the point it was shown at; the item with
// the returned command id is then activated as a click would, and 0 dismisses
// the menu. Null restores the user's own choice.
using PopupMenuChooser = std::function<UINT(const std::vector<PopupMenuEntry>& items, POINT at)>;
void SetPopupMenuChooserForTesting(PopupMenuChooser chooser);
