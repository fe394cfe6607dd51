// GDI over cairo. Every context draws into a cairo image surface: a window's
// backing surface, or the bitmap selected into a memory context. Shapes are
// drawn without antialiasing so that pixels come out as Windows sets them.
//
// Pixel coverage, as Windows: a figure from (left, top) to (right, bottom)
// covers columns left to right - 1 and rows top to bottom - 1. A pen of width
// w draws its outline centred on the figure's edge pixels: (w - 1) / 2 pixels
// outside the figure and w / 2 inside, so that an even width puts its odd
// pixel inside. A 1-pixel pen covers exactly the edge pixels; a 2-pixel pen
// the edge pixels and the next ones in. The interior inside the outline is
// filled with the brush first, then the outline is drawn over it. With a null
// pen the filled figure is one pixel narrower and lower, as on Windows.
#include "platform/win32/gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <set>
#include <string>

#include "platform/win32/user.h"
#include "platform/win32/window_internal.h"
#include "platform/win32/text_internal.h"

namespace {

// Keeps brushes, pens, fonts, bitmaps and device contexts as heap objects whose addresses serve as
// handles, and turns drawing calls into cairo paths and text. Two sets under one lock record the
// live objects and contexts, and drawing calls check them first. Drawing runs between
// BeginDrawing, which finds the target surface and sets the clip, and EndDrawing, which asks GTK
// for a redraw where needed. Objects count the contexts that have them selected, so DeleteObject
// refuses one in use. Contexts from GetDC go back through ReleaseDC, those from BeginPaint through
// EndPaint.
enum class GdiKind { Brush, Pen, Bitmap, Font };

}  // namespace

struct HGDIOBJ__ {
    GdiKind kind;
    bool stock = false;
    COLORREF colour = 0;
    bool hollow = false;  // NULL_BRUSH
    int penStyle = PS_SOLID;
    int penWidth = 1;
    cairo_surface_t* surface = nullptr;  // bitmaps
    int selections = 0;                  // contexts that have it selected
};

// brush, pen and font are non-null from NewContext to FreeContext, so the drawing code reads them
// unchecked. bitmap stays null in window contexts.
struct HDC__ {
    HWND window = nullptr;    // window contexts; memory contexts have none
    bool persistent = false;  // the CS_OWNDC context of its window
    bool painting = false;    // between BeginPaint and EndPaint
    RECT clip{};              // the update rectangle while painting
    HGDIOBJ brush = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr;  // memory contexts
    COLORREF textColour = 0x00000000;
    COLORREF bkColour = 0x00FFFFFF;
    int bkMode = OPAQUE;
};

struct HICON__ {
    cairo_surface_t* surface = nullptr;
    const char* cursorName = nullptr;
};

namespace {

// The stand-in for the "System" font.
constexpr const char* SystemFontFace = "DejaVu Sans";
constexpr double SystemFontPixels = 12.0;
constexpr int SystemFontCellHeight = 16;
constexpr int SystemFontBaseline = 12;  // from the top of the cell

// Recursive because locked functions call each other: SelectObject holds it while IsLiveObject
// takes it again, and NewContext holds it while GetStockObject may create objects.
std::recursive_mutex GdiLock;
// Handles are raw addresses, so a deleted one is found out by looking it up here, without reading
// through it.
std::set<HGDIOBJ> LiveObjects;
std::set<HDC> LiveContexts;

HGDIOBJ NewObject(GdiKind kind)
{
    auto* object = new HGDIOBJ__{};
    object->kind = kind;
    std::lock_guard<std::recursive_mutex> guard(GdiLock);
    LiveObjects.insert(object);
    return object;
}

bool IsLiveObject(HGDIOBJ object)
{
    std::lock_guard<std::recursive_mutex> guard(GdiLock);
    return object && LiveObjects.count(object);
}

bool IsLiveContext(HDC dc)
{
    std::lock_guard<std::recursive_mutex> guard(GdiLock);
    return dc && LiveContexts.count(dc);
}

HGDIOBJ StockObject(GdiKind kind, COLORREF colour, bool hollow, int penStyle)
{
    HGDIOBJ object = NewObject(kind);
    object->stock = true;
    object->colour = colour;
    object->hollow = hollow;
    object->penStyle = penStyle;
    return object;
}

// Callers hold GdiLock. Replacing pen A by pen B takes A's count from 1 to 0 and B's from 0 to 1;
// nullptr just lets go. Selecting the same object again leaves its count as it was.
void Select(HGDIOBJ& slot, HGDIOBJ object)
{
    if (slot)
        --slot->selections;
    slot = object;
    if (slot)
        ++slot->selections;
}

HDC NewContext(HWND window, bool persistent)
{
    auto* dc = new HDC__{};
    dc->window = window;
    dc->persistent = persistent;
    std::lock_guard<std::recursive_mutex> guard(GdiLock);
    Select(dc->brush, GetStockObject(WHITE_BRUSH));
    Select(dc->pen, GetStockObject(BLACK_PEN));
    Select(dc->font, GetStockObject(SYSTEM_FONT));
    LiveContexts.insert(dc);
    return dc;
}

// Lets go of the selected objects but does not delete them. Without this their counts would stay
// above 0 and DeleteObject would go on refusing them.
void FreeContext(HDC dc)
{
    std::lock_guard<std::recursive_mutex> guard(GdiLock);
    Select(dc->brush, nullptr);
    Select(dc->pen, nullptr);
    Select(dc->font, nullptr);
    Select(dc->bitmap, nullptr);
    LiveContexts.erase(dc);
    delete dc;
}

bool HasOwnContext(HWND hwnd)
{
    return hwnd->windowClass && (hwnd->windowClass->style & CS_OWNDC);
}

// A CS_OWNDC window gets one context, made on first use, whose pen, brush and colours last from
// call to call. Other windows get a fresh one with the defaults each time, freed when it is given
// back.
HDC WindowContext(HWND hwnd)
{
    if (!HasOwnContext(hwnd))
        return NewContext(hwnd, false);
    if (!hwnd->ownDC)
        hwnd->ownDC = NewContext(hwnd, true);
    return hwnd->ownDC;
}

cairo_surface_t* TargetOf(HDC dc)
{
    if (!dc->window)
        return dc->bitmap ? dc->bitmap->surface : nullptr;
    // The window may have been destroyed while the context was still held, so its handle is looked
    // up again. Null means there is nothing to draw on.
    HWND hwnd = WindowFromHandle(dc->window);
    return hwnd ? hwnd->surface : nullptr;
}

void SetColour(cairo_t* cr, COLORREF colour)
{
    cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
}

// A cairo context on the target, clipped to the update rectangle while painting.
cairo_t* BeginDrawing(HDC dc)
{
    cairo_surface_t* target = TargetOf(dc);
    if (!target)
        return nullptr;
    // EndDrawing destroys this context, so each successful BeginDrawing needs its EndDrawing.
    cairo_t* cr = cairo_create(target);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (dc->painting) {
        cairo_rectangle(cr, dc->clip.left, dc->clip.top, dc->clip.right - dc->clip.left,
                        dc->clip.bottom - dc->clip.top);
        cairo_clip(cr);
    }
    return cr;
}

// Drawing outside BeginPaint/EndPaint reaches the screen with the next frame;
// FlushWindowSurface (ReleaseDC) puts it there at once.
void EndDrawing(HDC dc, cairo_t* cr, int left, int top, int right, int bottom)
{
    cairo_destroy(cr);
    // While painting, EndPaint does the flush. On other threads the surface is drawn to but GTK is
    // not called, as GTK belongs to the user interface thread.
    if (!dc->window || dc->painting || !IsUserInterfaceThread())
        return;
    HWND hwnd = WindowFromHandle(dc->window);
    if (hwnd && hwnd->canvas && right > left && bottom > top)
        gtk_widget_queue_draw_area(hwnd->canvas, left, top, right - left, bottom - top);
}

// Adds an arc of the unit circle, scaled to an ellipse. cairo fixes path points under the matrix
// of the moment, so restoring the matrix leaves the arc in place. Both radii must be above 0, as a
// zero scale puts the cairo context into an error state.
void AddCorner(cairo_t* cr, double cx, double cy, double rx, double ry, double from, double to)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
}

// The region of pixels [left, right) x [top, bottom) with elliptical corners
// of radii rx, ry (square when either is 0 or below).
void AddRoundedRectangle(cairo_t* cr, double left, double top, double right, double bottom, double rx, double ry)
{
    // DrawFigure counts on this: with a thick pen on a small figure the inner edge vanishes and
    // the outer shape is filled whole.
    if (right <= left || bottom <= top)
        return;
    // A radius cannot pass half the side: 8 on a figure 10 wide becomes 5, so that opposite
    // corners meet without crossing.
    rx = std::min(rx, (right - left) / 2);
    ry = std::min(ry, (bottom - top) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        return;
    }
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    AddCorner(cr, right - rx, top + ry, rx, ry, -pi / 2, 0);
    AddCorner(cr, right - rx, bottom - ry, rx, ry, 0, pi / 2);
    AddCorner(cr, left + rx, bottom - ry, rx, ry, pi / 2, pi);
    AddCorner(cr, left + rx, top + ry, rx, ry, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

BOOL DrawFigure(HDC dc, int left, int top, int right, int bottom, double rx, double ry)
{
    if (!IsLiveContext(dc))
        return FALSE;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    cairo_t* cr = BeginDrawing(dc);
    if (!cr)
        return FALSE;
    // Without a pen, a figure from 10 to 20 is filled from 10 to 18; with one, the fill runs to 19
    // and the outline then covers its edge.
    bool outlined = dc->pen->penStyle != PS_NULL;
    if (!dc->brush->hollow) {
        SetColour(cr, dc->brush->colour);
        AddRoundedRectangle(cr, left, top, outlined ? right : right - 1, outlined ? bottom : bottom - 1, rx, ry);
        cairo_fill(cr);
    }
    int outside = 0;
    if (outlined) {
        int width = std::max(1, dc->pen->penWidth);
        // For a figure from 10 to 20 and a pen of 3, outside is 1 and inside 2. The outer edge
        // runs from 9 to 21 and the inner from 12 to 18, so the pen covers columns 9 to 11 and 18
        // to 20.
        outside = (width - 1) / 2;
        int inside = width - outside;
        bool square = rx <= 0 || ry <= 0;
        SetColour(cr, dc->pen->colour);
        // Both shapes turn the same way, so the default winding rule would fill the middle too;
        // even-odd leaves just the ring between them.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        AddRoundedRectangle(cr, left - outside, top - outside, right + outside, bottom + outside,
                            square ? 0 : rx + outside, square ? 0 : ry + outside);
        // The radii grow and shrink with the edges, which keeps the ring even round the corners.
        AddRoundedRectangle(cr, left + inside, top + inside, right - inside, bottom - inside,
                            square ? 0 : std::max(0.0, rx - inside), square ? 0 : std::max(0.0, ry - inside));
        cairo_fill(cr);
    }
    EndDrawing(dc, cr, left - outside, top - outside, right + outside, bottom + outside);
    return TRUE;
}

// Measuring and drawing both use this, so that GetTextExtentPoint32A agrees with TextOutA. Glyph
// smoothing is set here because cairo_set_antialias covers shapes, not text.
void UseSystemFont(cairo_t* cr)
{
    cairo_select_font_face(cr, SystemFontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, SystemFontPixels);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

int TextAdvance(cairo_t* cr, const std::string& utf8)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, utf8.c_str(), &extents);
    // The advance, not the ink width: it counts trailing spaces, which a caller placing further
    // text needs.
    return static_cast<int>(std::lround(extents.x_advance));
}

int MeasureText(const std::string& utf8)
{
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    UseSystemFont(cr);
    int advance = TextAdvance(cr, utf8);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return advance;
}

// Each character of a row is looked up as a palette key. A key not found stays CLR_NONE and counts
// as transparent; if a key occurs twice, the later entry wins. The image must have height rows of
// at least width characters.
cairo_surface_t* SurfaceFromImage(const PixelImage& image, cairo_format_t format)
{
    cairo_surface_t* surface = cairo_image_surface_create(format, image.width, image.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < image.width; ++x) {
            char key = image.rows[y][x];
            COLORREF colour = CLR_NONE;
            for (std::size_t i = 0; i < image.paletteSize; ++i)
                if (image.palette[i].key == key)
                    colour = image.palette[i].colour;
            bool transparent = colour == CLR_NONE;
            if (transparent && format == CAIRO_FORMAT_ARGB32) {
                row[x] = 0;
                continue;
            }
            if (transparent)
                colour = 0;
            // COLORREF holds red in the low byte, cairo in the third: 0x000080FF becomes
            // 0xFFFF8000. The top byte is full opacity, so the premultiplied colours of ARGB32
            // need no scaling.
            row[x] = 0xFF000000u | (static_cast<uint32_t>(GetRValue(colour)) << 16) |
                     (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

HDC GetDC(HWND hwnd)
{
    HWND window = WindowFromHandle(hwnd);
    return window ? WindowContext(window) : nullptr;
}

// Takes window contexts alone; memory contexts go to DeleteDC. A null hwnd is accepted, a window
// other than the context's own is not. A CS_OWNDC context is kept, and the call still returns 1.
int ReleaseDC(HWND hwnd, HDC dc)
{
    if (!IsLiveContext(dc) || !dc->window || (hwnd && hwnd != dc->window))
        return 0;
    if (HWND window = WindowFromHandle(dc->window); window && IsUserInterfaceThread())
        FlushWindowSurface(window, nullptr);
    if (!dc->persistent)
        FreeContext(dc);
    return 1;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
    HWND window = WindowFromHandle(hwnd);
    if (!window || !paint)
        return nullptr;
    bool erase = false;
    RECT update = TakeUpdateRect(window, &erase);
    HDC dc = WindowContext(window);
    // Flag and clip are set before WM_ERASEBKGND goes out, so that the handler's drawing stays
    // within the update rectangle too.
    dc->painting = true;
    dc->clip = update;
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = update;
    // fErase tells the caller that the background is still to be erased: it is TRUE when the
    // handler answers 0.
    if (erase)
        paint->fErase = SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint || !IsLiveContext(paint->hdc))
        return FALSE;
    HDC dc = paint->hdc;
    // This matters for a kept context: otherwise later drawing through GetDC would stay clipped to
    // the old rectangle and queue no redraw.
    dc->painting = false;
    if (HWND window = WindowFromHandle(hwnd))
        FlushWindowSurface(window, &paint->rcPaint);
    if (!dc->persistent)
        FreeContext(dc);
    return TRUE;
}

HDC CreateCompatibleDC(HDC)
{
    // As on Windows, a memory context starts with a stock 1 x 1 bitmap.
    static HGDIOBJ startBitmap = [] {
        HGDIOBJ bitmap = NewObject(GdiKind::Bitmap);
        // Being stock exempts it from SelectObject's rule of one context at a time, as all new
        // memory contexts share it.
        bitmap->stock = true;
        bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        return bitmap;
    }();
    HDC dc = NewContext(nullptr, false);
    std::lock_guard<std::recursive_mutex> guard(GdiLock);
    Select(dc->bitmap, startBitmap);
    return dc;
}

BOOL DeleteDC(HDC dc)
{
    if (!IsLiveContext(dc) || dc->window)
        return FALSE;
    FreeContext(dc);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // The reference context is ignored. The surface is black at first, because cairo clears new
    // image surfaces.
    HGDIOBJ bitmap = NewObject(GdiKind::Bitmap);
    bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    return bitmap;
}

HGDIOBJ GetStockObject(int object)
{
    // Indexed by the stock constants, which run from WHITE_BRUSH = 0 to NULL_PEN = 8, so the
    // entries must keep that order. The table is built once, at the first call.
    static HGDIOBJ stock[] = {
        StockObject(GdiKind::Brush, 0x00FFFFFF, false, PS_SOLID),  // WHITE_BRUSH
        StockObject(GdiKind::Brush, 0x00C0C0C0, false, PS_SOLID),  // LTGRAY_BRUSH
        StockObject(GdiKind::Brush, 0x00808080, false, PS_SOLID),  // GRAY_BRUSH
        StockObject(GdiKind::Brush, 0x00404040, false, PS_SOLID),  // DKGRAY_BRUSH
        StockObject(GdiKind::Brush, 0x00000000, false, PS_SOLID),  // BLACK_BRUSH
        StockObject(GdiKind::Brush, 0x00000000, true, PS_SOLID),   // NULL_BRUSH
        StockObject(GdiKind::Pen, 0x00FFFFFF, false, PS_SOLID),    // WHITE_PEN
        StockObject(GdiKind::Pen, 0x00000000, false, PS_SOLID),    // BLACK_PEN
        StockObject(GdiKind::Pen, 0x00000000, false, PS_NULL),     // NULL_PEN
    };
    static HGDIOBJ systemFont = StockObject(GdiKind::Font, 0, false, PS_SOLID);
    if (object >= WHITE_BRUSH && object <= NULL_PEN)
        return stock[object];
    if (object == SYSTEM_FONT || object == DEFAULT_GUI_FONT)
        return systemFont;
    return nullptr;
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    HGDIOBJ brush = NewObject(GdiKind::Brush);
    brush->colour = colour & 0x00FFFFFF;
    return brush;
}

HPEN CreatePen(int style, int width, COLORREF colour)
{
    if (style != PS_SOLID && style != PS_NULL)
        return nullptr;
    HGDIOBJ pen = NewObject(GdiKind::Pen);
    pen->penStyle = style;
    // Width 0 means a 1-pixel pen in GDI.
    pen->penWidth = std::max(1, width);
    pen->colour = colour & 0x00FFFFFF;
    return pen;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    // Held over the checks and the change together, so that DeleteObject on another thread cannot
    // free the object between them.
    std::lock_guard<std::recursive_mutex> guard(GdiLock);
    if (!IsLiveContext(dc) || !IsLiveObject(object))
        return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (object->kind) {
    case GdiKind::Brush:
        slot = &dc->brush;
        break;
    case GdiKind::Pen:
        slot = &dc->pen;
        break;
    case GdiKind::Font:
        slot = &dc->font;
        break;
    case GdiKind::Bitmap:
        // A bitmap is selected into one memory context at a time.
        if (dc->window || (!object->stock && object->selections > 0 && dc->bitmap != object))
            return nullptr;
        slot = &dc->bitmap;
        break;
    }
    HGDIOBJ previous = *slot;
    Select(*slot, object);
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    std::lock_guard<std::recursive_mutex> guard(GdiLock);
    if (!IsLiveObject(object))
        return FALSE;
    // Stock objects are shared, so success is reported but the object stays.
    if (object->stock)
        return TRUE;
    if (object->selections > 0)
        return FALSE;
    LiveObjects.erase(object);
    if (object->surface)
        cairo_surface_destroy(object->surface);
    delete object;
    return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer)
{
    if (!IsLiveObject(object) || object->kind != GdiKind::Bitmap)
        return 0;
    // Asked without a buffer, the function answers the size needed.
    if (!buffer)
        return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    BITMAP bitmap{};
    bitmap.bmWidth = cairo_image_surface_get_width(object->surface);
    bitmap.bmHeight = cairo_image_surface_get_height(object->surface);
    // Rows of 3-byte pixels are rounded up to 4 bytes: width 5 gives 15 + 3 = 18, cut to 16. This
    // is the 24-bit form reported to the program; cairo itself stores RGB24 in 4 bytes a pixel.
    bitmap.bmWidthBytes = ((bitmap.bmWidth * 3) + 3) & ~3;
    bitmap.bmPlanes = 1;
    bitmap.bmBitsPixel = 24;
    *static_cast<BITMAP*>(buffer) = bitmap;
    return sizeof(BITMAP);
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    return DrawFigure(dc, left, top, right, bottom, 0, 0);
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    // Negative corner sizes (the tree panel and dialog frames pass 0 down to
    // -15) draw square corners, as a corner of size 0 does.
    bool square = ellipseWidth <= 0 || ellipseHeight <= 0;
    // GDI gives the full width and height of the corner ellipse, while DrawFigure wants radii: 15
    // becomes 7.5.
    return DrawFigure(dc, left, top, right, bottom, square ? 0 : ellipseWidth / 2.0, square ? 0 : ellipseHeight / 2.0);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    if (!IsLiveContext(dc) || !rect || !IsLiveObject(brush) || brush->kind != GdiKind::Brush)
        return 0;
    // A null brush paints nothing, which counts as success.
    if (brush->hollow)
        return 1;
    cairo_t* cr = BeginDrawing(dc);
    if (!cr)
        return 0;
    SetColour(cr, brush->colour);
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr);
    EndDrawing(dc, cr, rect->left, rect->top, rect->right, rect->bottom);
    return 1;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
    if (!IsLiveContext(dc) || (!text && length > 0) || length < 0)
        return FALSE;
    cairo_t* cr = BeginDrawing(dc);
    if (!cr)
        return FALSE;
    std::string utf8 = ToolkitText(text, length);
    UseSystemFont(cr);
    int advance = TextAdvance(cr, utf8);
    // OPAQUE fills the text's cell, advance wide and 16 high, before the glyphs go over it.
    if (dc->bkMode == OPAQUE) {
        SetColour(cr, dc->bkColour);
        cairo_rectangle(cr, x, y, advance, SystemFontCellHeight);
        cairo_fill(cr);
    }
    SetColour(cr, dc->textColour);
    // y is the top of the cell, but cairo places text by its baseline: y = 100 puts the baseline
    // at 112.
    cairo_move_to(cr, x, y + SystemFontBaseline);
    cairo_show_text(cr, utf8.c_str());
    // Glyphs may reach a little beyond their advance, so the redraw area gets 2 more pixels on
    // each side.
    EndDrawing(dc, cr, x - 2, y, x + advance + 2, y + SystemFontCellHeight);
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size)
{
    if (!IsLiveContext(dc) || !size || (!text && length > 0) || length < 0)
        return FALSE;
    size->cx = MeasureText(ToolkitText(text, length));
    size->cy = SystemFontCellHeight;
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    if (!IsLiveContext(dc))
        return CLR_INVALID;
    COLORREF previous = dc->textColour;
    dc->textColour = colour & 0x00FFFFFF;
    return previous;
}

COLORREF GetTextColor(HDC dc)
{
    return IsLiveContext(dc) ? dc->textColour : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    if (!IsLiveContext(dc))
        return CLR_INVALID;
    COLORREF previous = dc->bkColour;
    dc->bkColour = colour & 0x00FFFFFF;
    return previous;
}

int SetBkMode(HDC dc, int mode)
{
    if (!IsLiveContext(dc) || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

int GetBkMode(HDC dc)
{
    return IsLiveContext(dc) ? dc->bkMode : 0;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    if (!IsLiveContext(dc))
        return CLR_INVALID;
    cairo_surface_t* target = TargetOf(dc);
    if (!target || x < 0 || y < 0 || x >= cairo_image_surface_get_width(target) ||
        y >= cairo_image_surface_get_height(target))
        return CLR_INVALID;
    // Pending drawing must reach memory before the bytes are read.
    cairo_surface_flush(target);
    const unsigned char* data = cairo_image_surface_get_data(target);
    uint32_t pixel = *reinterpret_cast<const uint32_t*>(
        data + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(target) +
        static_cast<std::ptrdiff_t>(x) * 4);
    // Reverses the packing in SurfaceFromImage: 0xFFFF8000 gives RGB(255, 128, 0), and the top
    // byte is dropped.
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// The surface is borrowed: it belongs to the bitmap and goes with DeleteObject.
cairo_surface_t* BitmapSurface(HBITMAP bitmap)
{
    return IsLiveObject(bitmap) && bitmap->kind == GdiKind::Bitmap ? bitmap->surface : nullptr;
}

HBITMAP CreateBitmapFromImage(const PixelImage& image)
{
    HGDIOBJ bitmap = NewObject(GdiKind::Bitmap);
    bitmap->surface = SurfaceFromImage(image, CAIRO_FORMAT_RGB24);
    return bitmap;
}

HICON CreateIconFromImage(const PixelImage& image)
{
    // ARGB32 keeps the transparent pixels clear, where CreateBitmapFromImage turns them black.
    return new HICON__{SurfaceFromImage(image, CAIRO_FORMAT_ARGB32), nullptr};
}

HCURSOR ArrowCursor()
{
    static HICON__ arrow{nullptr, "default"};
    return &arrow;
}

cairo_surface_t* IconSurface(HICON icon)
{
    return icon ? icon->surface : nullptr;
}

const char* CursorName(HCURSOR cursor)
{
    return cursor ? cursor->cursorName : nullptr;
}

// A CS_OWNDC context outlives ReleaseDC and EndPaint, so it is freed here. The null lets
// WindowContext see that none is left.
void ReleaseWindowGdi(HWND hwnd)
{
    if (hwnd && hwnd->ownDC) {
        FreeContext(hwnd->ownDC);
        hwnd->ownDC = nullptr;
    }
}
