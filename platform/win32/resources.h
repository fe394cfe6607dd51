// Resources of a module: pictures, menus, dialog templates and raw data kept
// in tables compiled into the program, found by type and name as Windows
// finds them in an executable's resource section.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)

// A colour of a PixelImage palette that leaves the pixel transparent (icons).
#define CLR_NONE 0xFFFFFFFFu

// A picture as rows of characters, one character a pixel, each character
// standing for the colour its palette entry gives.
struct PaletteColour {
    char key;
    COLORREF colour;
};
struct PixelImage {
    int width;
    int height;
    const PaletteColour* palette;
    std::size_t paletteSize;
    const char* const* rows;  // height rows of width characters
};

// One resource. The data's form depends on the type, and is this layer's own:
// RT_RCDATA raw bytes; RT_BITMAP, RT_ICON and RT_GROUP_ICON a PixelImage;
// RT_MENU a MenuTemplate (menu.h); RT_DIALOG a DialogTemplate
// (dialog_template.h). size is the number of bytes data points at.
struct ResourceEntry {
    LPCSTR type;       // one of the RT_ values
    WORD id;           // resource number, or 0 for a named resource
    const char* name;  // name of a named resource ("RECEIVER"), else nullptr
    const void* data;
    DWORD size;
};

// Hands a module its resource table (copied) once, before its resources are
// looked up; a later call replaces the table and the HRSRC handles found in
// the old one are no longer valid. A null module stands for the process's own
// module.
void SetModuleResources(HMODULE module, const ResourceEntry* entries, std::size_t count);

// name and type are resource numbers (MAKEINTRESOURCEA(154)), numbers in text
// form ("#154") or names, compared without regard to case. A null module is
// the process's own module. HGLOBAL and the locked pointer are the table's
// data itself: nothing needs freeing.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// A new 24-bit bitmap of an RT_BITMAP resource; free it with DeleteObject.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
// The icon of an RT_GROUP_ICON (or RT_ICON) resource. Icons are shared per
// resource and live as long as the process, as Windows' shared icons do.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// Only the system arrow (null instance, IDC_ARROW) exists.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
