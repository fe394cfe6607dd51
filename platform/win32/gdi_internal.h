// Private to the platform layer: what GDI objects are underneath, for the
// window core (class icons, bitmap buttons) and the controls (image lists).
#pragma once

#include <cairo.h>

#include "platform/win32/gdi.h"
#include "platform/win32/resources.h"

// The pixels of a bitmap: a CAIRO_FORMAT_RGB24 surface owned by the bitmap
// (null for other objects or unknown handles).
cairo_surface_t* BitmapSurface(HBITMAP bitmap);
// A new bitmap holding the picture (transparent palette entries become black).
HBITMAP CreateBitmapFromImage(const PixelImage& image);

// A new icon holding the picture, CLR_NONE entries transparent.
HICON CreateIconFromImage(const PixelImage& image);
// The system arrow cursor (shared, never freed).
HCURSOR ArrowCursor();
// An icon's pixels: a CAIRO_FORMAT_ARGB32 surface owned by the icon (null for
// cursors and unknown handles).
cairo_surface_t* IconSurface(HICON icon);
// The name of the CSS cursor that stands for a cursor handle ("default" for
// IDC_ARROW), or null.
const char* CursorName(HCURSOR cursor);

// Frees the window's persistent context and GDI's per-window state; the window
// core calls it when the window goes (WM_NCDESTROY).
void ReleaseWindowGdi(HWND hwnd);
