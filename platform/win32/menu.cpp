// Menus built from RT_MENU resources.
#include "platform/win32/menu.h"

#include <set>

#include "platform/win32/resources.h"

namespace {

// Every live menu and submenu; top-level ones are also in TopMenus.
std::set<HMENU> LiveMenus;
std::set<HMENU> TopMenus;

// Copies the template tree into live menus by recursion. Each level is entered in LiveMenus, but
// not in TopMenus, which LoadMenuA does for the root alone.
HMENU BuildMenu(const MenuTemplate& source)
{
    auto* menu = new HMENU__;
    LiveMenus.insert(menu);
    for (std::size_t i = 0; i < source.count; ++i) {
        const MenuItemTemplate& item = source.items[i];
        // An MF_POPUP item without a submenu template gets null and is then looked up by its id
        // like a command.
        HMENU submenu = (item.flags & MF_POPUP) && item.submenu ? BuildMenu(*item.submenu) : nullptr;
        menu->items.push_back({item.text ? item.text : "", item.id, item.flags, submenu});
    }
    return menu;
}

// Frees submenus first, as their handles are held only in this menu's items. The caller takes the
// root out of TopMenus.
void FreeMenu(HMENU menu)
{
    for (MenuItem& item : menu->items)
        if (item.submenu)
            FreeMenu(item.submenu);
    LiveMenus.erase(menu);
    delete menu;
}

// By position, only this menu's own items count. By command, the search goes depth first in item
// order and the first match wins; an item with a submenu is entered, never matched by its own id.
MenuItem* FindMenuItem(HMENU menu, UINT item, UINT flags)
{
    if (!IsMenu(menu))
        return nullptr;
    if (flags & MF_BYPOSITION)
        return item < menu->items.size() ? &menu->items[item] : nullptr;
    for (MenuItem& entry : menu->items) {
        if (entry.submenu) {
            if (MenuItem* found = FindMenuItem(entry.submenu, item, flags))
                return found;
        } else if (!(entry.flags & MF_SEPARATOR) && entry.id == item) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name)
{
    HRSRC resource = FindResourceA(instance, name, RT_MENU);
    if (!resource)
        return nullptr;
    auto* source = static_cast<const MenuTemplate*>(LockResource(LoadResource(instance, resource)));
    HMENU menu = BuildMenu(*source);
    TopMenus.insert(menu);
    return menu;
}

BOOL DestroyMenu(HMENU menu)
{
    // The erase is also the test: a null, submenu or already destroyed handle is not in the set,
    // so nothing is freed.
    if (!TopMenus.erase(menu))
        return FALSE;
    FreeMenu(menu);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    if (!IsMenu(menu) || position < 0 || static_cast<std::size_t>(position) >= menu->items.size())
        return nullptr;
    return menu->items[position].submenu;
}

int GetMenuItemCount(HMENU menu)
{
    return IsMenu(menu) ? static_cast<int>(menu->items.size()) : -1;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    MenuItem* entry = FindMenuItem(menu, item, check);
    if (!entry)
        return 0xFFFFFFFFu;
    DWORD previous = entry->flags & MF_CHECKED;
    // check carries both the lookup mode and the new state: 0x408 finds the item by position
    // (0x400) and sets MF_CHECKED (0x8).
    entry->flags = (entry->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    MenuItem* entry = FindMenuItem(menu, item, flags);
    if (!entry)
        return 0xFFFFFFFFu;
    // The mask keeps the flags out of the count's bits: a submenu of 3 items with flags 0x10 gives
    // 0x310.
    if (entry->submenu)
        return (static_cast<UINT>(entry->submenu->items.size()) << 8) | (entry->flags & 0xFF);
    return entry->flags;
}

BOOL IsMenu(HMENU menu)
{
    // Only the pointer's value is looked up, so a destroyed handle is not dereferenced.
    return menu && LiveMenus.count(menu) ? TRUE : FALSE;
}
