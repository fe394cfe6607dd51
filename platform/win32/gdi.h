// GDI subset of the platform layer: device contexts of windows, pens, brushes,
// bitmaps, rectangles, rounded rectangles and text, drawn with cairo into each
// window's backing surface. Pixel coverage follows Windows (see gdi.cpp).
#pragma once

#include "platform/win32/types.h"

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// Pen styles
#define PS_SOLID 0
#define PS_NULL 5

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

#define CLR_INVALID 0xFFFFFFFFu

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// A window of a class with CS_OWNDC has one persistent context: GetDC and
// BeginPaint return it, and what is set on it (objects, text colour,
// background mode) stays. Other windows get a fresh context with the default
// state from each GetDC or BeginPaint. The screen (null window) has no context
// here.
HDC GetDC(HWND hwnd);
// Puts what was drawn on the screen. Frees a fresh context; the persistent one
// stays (returns 1 in both cases; 0 for an unknown context or one of
// another window).
int ReleaseDC(HWND hwnd, HDC dc);
// Takes the update region, erases it with the class background when due
// (WM_ERASEBKGND, answered by DefWindowProcA) and returns the context, which
// draws clipped to the update rectangle until EndPaint.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// A memory context: it draws into the bitmap selected into it (nothing until
// one is). The reference context is ignored.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// A 24-bit bitmap, black, of the given size.
HBITMAP CreateCompatibleBitmap(HDC reference, int width, int height);

HGDIOBJ GetStockObject(int object);
HBRUSH CreateSolidBrush(COLORREF colour);
// PS_SOLID or PS_NULL; a width of 0 draws 1 pixel wide.
HPEN CreatePen(int style, int width, COLORREF colour);
// Returns the object selected before, or null for an object or context that
// does not exist.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Stock objects are not deleted (TRUE). An object still selected into a
// context is refused (FALSE) rather than left dangling.
BOOL DeleteObject(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);

// Outline with the selected pen, interior filled with the selected brush.
// The figure covers the pixels from (left, top) up to but not including
// (right, bottom), as on Windows.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// Corner ellipse of width x height pixels; a width or height of 0 or below
// gives square corners.
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
// Fills the rectangle (right and bottom excluded) with the brush; no outline.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Text in the stand-in for the "System" font: a bold sans face without
// antialiasing, 16 pixels from the top of the cell to the bottom. (x, y) is
// the top-left corner of the text cell. Bytes above 0x7F are taken as
// ISO 8859-1.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size);
COLORREF SetTextColor(HDC dc, COLORREF colour);  // returns the previous colour
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);  // returns the previous mode
int GetBkMode(HDC dc);

// Pixels of the surface a context draws into, as 0x00BBGGRR (for tests and
// diagnostics). CLR_INVALID outside the surface.
COLORREF GetPixel(HDC dc, int x, int y);
