// Menus: the menu structure loaded from a menu resource, its check marks and
// its submenus. The pop-up display (TrackPopupMenu) reads the same structure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/types.h"

#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_STRING 0x00000000u
#define MF_UNCHECKED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_CHECKED 0x00000008u
#define MF_POPUP 0x00000010u
#define MF_SEPARATOR 0x00000800u

// The menu resource form (RT_MENU data): items in order, each a command, a
// separator or a submenu.
struct MenuTemplate;
struct MenuItemTemplate {
    const char* text;             // nullptr for a separator
    UINT id;                      // command id; 0 for separators and submenus
    UINT flags;                   // MF_CHECKED, MF_GRAYED, MF_SEPARATOR, MF_POPUP
    const MenuTemplate* submenu;  // the submenu of an MF_POPUP item
};
struct MenuTemplate {
    const MenuItemTemplate* items;
    std::size_t count;
};

// A loaded menu. flags holds the item's MF_ state bits (MF_CHECKED, MF_GRAYED,
// MF_DISABLED, MF_SEPARATOR, MF_POPUP); submenu is owned by this menu.
struct MenuItem {
    std::string text;
    UINT id;
    UINT flags;
    HMENU submenu;
};
struct HMENU__ {
    std::vector<MenuItem> items;
};

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
// Destroys the menu with all its submenus. FALSE for a handle that is not a
// live menu made by LoadMenuA, or a submenu (destroyed with its owner).
BOOL DestroyMenu(HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// Searches submenus too when looking by command. Returns the previous state
// (MF_CHECKED or MF_UNCHECKED), or 0xFFFFFFFF when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// The item's MF_ flags; for a submenu item, its item count in bits 8-15 as
// well. 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Whether the handle names a live menu or submenu (for the pop-up display).
BOOL IsMenu(HMENU menu);
