// Resource lookup over the tables that modules hand to the layer.
#include "platform/win32/resources.h"

#include <strings.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/gdi_internal.h"
#include "platform/win32/kernel.h"

namespace {

// Guards both maps below. It is not recursive and Find takes it, so no caller of Find may hold it.
std::mutex ResourceLock;
std::map<HMODULE, std::vector<ResourceEntry>> ModuleTables;
// Icons already made, keyed by module and table entry, so that repeated loads return the same
// handle.
std::map<std::pair<HMODULE, const ResourceEntry*>, HICON> SharedIcons;

// Null and the process's own handle thus lead to the same table.
HMODULE ModuleOrProcess(HMODULE module)
{
    return module ? module : GetModuleHandleA(nullptr);
}

// A resource number given as MAKEINTRESOURCEA(n) or as "#n"; 0 otherwise.
WORD NumberOf(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name));
    // strtoul would also take blanks or a sign, so a digit must follow the '#'.
    if (name[0] != '#' || name[1] < '0' || name[1] > '9')
        return 0;
    char* end = nullptr;
    unsigned long number = std::strtoul(name + 1, &end, 10);
    // "#12" gives 12; "#12a" (text left over) and "#70000" (above 0xFFFF) give 0 and are then
    // compared as names.
    return *end == '\0' && number <= 0xFFFF ? static_cast<WORD>(number) : 0;
}

// A wanted name that holds a number is compared with the entry's number only; other names are
// compared with the entry's name, ignoring case.
bool Matches(LPCSTR wanted, WORD entryNumber, const char* entryName)
{
    if (!wanted)
        return false;
    if (WORD number = NumberOf(wanted))
        return entryNumber == number;
    return !IS_INTRESOURCE(wanted) && entryName && strcasecmp(wanted, entryName) == 0;
}

// Returns the first match in table order, or null for an unknown module. The pointer leads into
// the module's table, so it holds only until that table is set again.
const ResourceEntry* Find(HMODULE module, LPCSTR name, LPCSTR type)
{
    std::lock_guard<std::mutex> guard(ResourceLock);
    auto table = ModuleTables.find(ModuleOrProcess(module));
    if (table == ModuleTables.end())
        return nullptr;
    WORD typeNumber = type && IS_INTRESOURCE(type) ? NumberOf(type) : 0;
    for (const ResourceEntry& entry : table->second) {
        bool typeMatches = typeNumber ? NumberOf(entry.type) == typeNumber
                                      : type && !IS_INTRESOURCE(entry.type) && Matches(type, 0, entry.type);
        if (typeMatches && Matches(name, entry.id, entry.name))
            return &entry;
    }
    return nullptr;
}

}  // namespace

void SetModuleResources(HMODULE module, const ResourceEntry* entries, std::size_t count)
{
    std::lock_guard<std::mutex> guard(ResourceLock);
    // Replaces the module's earlier table. The entries are copied, but not the data they point to,
    // which must stay in place.
    ModuleTables[ModuleOrProcess(module)].assign(entries, entries + count);
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    const ResourceEntry* entry = Find(module, name, type);
    if (!entry)
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    // The handle is simply the entry's address, which LoadResource and SizeofResource cast back.
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    return resource ? const_cast<void*>(reinterpret_cast<const ResourceEntry*>(resource)->data) : nullptr;
}

LPVOID LockResource(HGLOBAL resourceData)
{
    return resourceData;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return resource ? reinterpret_cast<const ResourceEntry*>(resource)->size : 0;
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    // Unlike LoadIconA, this keeps no cache and calls CreateBitmapFromImage on every load.
    const ResourceEntry* entry = Find(instance, name, RT_BITMAP);
    return entry ? CreateBitmapFromImage(*static_cast<const PixelImage*>(entry->data)) : nullptr;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    const ResourceEntry* entry = Find(instance, name, RT_GROUP_ICON);
    if (!entry)
        entry = Find(instance, name, RT_ICON);
    if (!entry)
        return nullptr;
    // Locked only after the Find calls, which take the same lock themselves; holding it earlier
    // would deadlock.
    std::lock_guard<std::mutex> guard(ResourceLock);
    HICON& icon = SharedIcons[{ModuleOrProcess(instance), entry}];
    // A null left by a failed creation is tried again at the next load.
    if (!icon)
        icon = CreateIconFromImage(*static_cast<const PixelImage*>(entry->data));
    return icon;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    // Only the arrow of a null instance is known; other requests give null.
    return !instance && NumberOf(name) == NumberOf(IDC_ARROW) ? ArrowCursor() : nullptr;
}
