// The "STATIC" class as the program uses it: a bitmap picture (SS_BITMAP)
// named by the window text ("#154"), and with SS_NOTIFY a click button that
// tells its parent STN_CLICKED on a press and STN_DBLCLK on a double click.
// The control keeps the size it was created with; the picture is drawn at its
// top-left corner. Statics without SS_BITMAP draw nothing.
#include "platform/win32/static_control.h"

#include "platform/win32/gdi.h"
#include "platform/win32/gdi_internal.h"
#include "platform/win32/resources.h"
#include "platform/win32/window_internal.h"

namespace {

constexpr DWORD StaticTypeMask = 0x1F;

struct StaticState {
    HBITMAP bitmap = nullptr;
    bool ownsBitmap = false;  // loaded from the window text, freed with the control
};

StaticState* StateOf(HWND hwnd)
{
    return static_cast<StaticState*>(hwnd->classData);
}

void DrawBitmap(HWND hwnd)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    StaticState* state = StateOf(hwnd);
    cairo_surface_t* picture = state ? BitmapSurface(state->bitmap) : nullptr;
    if (dc && picture && hwnd->surface) {
        cairo_t* cr = cairo_create(hwnd->surface);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_mark_dirty(hwnd->surface);
    }
    EndPaint(hwnd, &paint);
}

void Notify(HWND hwnd, WORD code)
{
    if (hwnd->style & SS_NOTIFY)
        SendMessageA(hwnd->parent, WM_COMMAND, MAKEWPARAM(hwnd->id, code), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        auto* state = new StaticState;
        hwnd->classData = state;
        if ((hwnd->style & StaticTypeMask) == SS_BITMAP && !hwnd->text.empty()) {
            state->bitmap = LoadBitmapA(hwnd->instance, hwnd->text.c_str());
            state->ownsBitmap = state->bitmap != nullptr;
        }
        return TRUE;
    }
    case WM_PAINT:
        DrawBitmap(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        Notify(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        Notify(hwnd, STN_DBLCLK);
        return 0;
    case STM_SETIMAGE: {
        StaticState* state = StateOf(hwnd);
        if (wParam != IMAGE_BITMAP || !state)
            return 0;
        HBITMAP old = state->bitmap;
        if (state->ownsBitmap)
            DeleteObject(old), old = nullptr;
        state->bitmap = reinterpret_cast<HBITMAP>(lParam);
        state->ownsBitmap = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        return StateOf(hwnd) && wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(StateOf(hwnd)->bitmap) : 0;
    case WM_NCDESTROY:
        if (StaticState* state = StateOf(hwnd)) {
            if (state->ownsBitmap)
                DeleteObject(state->bitmap);
            delete state;
            hwnd->classData = nullptr;
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterStaticClass()
{
    RegisterSystemClass("STATIC", StaticProc, nullptr, CS_DBLCLKS);
}
