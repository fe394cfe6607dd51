// Pixel tests of the GDI subset on memory contexts: where outlines and fills
// land, which colour comes out, what SelectObject and DeleteObject do.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/gdi_internal.h"

namespace {

// Draws figures and text on small in-memory bitmaps and compares single pixels with the colours
// expected there. Canvas sets up a context with a white bitmap, a pen and a brush; a test draws
// through its dc, and At or ExpectPixels reads the result back. White therefore means untouched,
// PenColour outline and BrushColour interior, so the pixels on both sides of an edge fix its exact
// position. The object tests check the rule Canvas itself relies on: an object must be taken out
// of its context before it can be deleted.
constexpr COLORREF White = 0x00FFFFFF;
constexpr COLORREF Black = 0x00000000;
// The three channels differ from one another, so swapping red and blue would change the value. Pen
// and brush differ in blue alone, 176 against 160, which is enough for an exact comparison.
constexpr COLORREF PenColour = 0x00B06030;    // R 48, G 96, B 176
constexpr COLORREF BrushColour = 0x00A06030;  // R 48, G 96, B 160

// A memory context drawing on a width x height bitmap cleared to white,
// with a pen and a brush of their own selected.
class Canvas {
public:
    Canvas(int width, int height, int penWidth = 1, int penStyle = PS_SOLID)
    {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, width, height);
        // The context's former bitmap is kept because the destructor must select it again before
        // the canvas's own bitmap can be deleted.
        oldBitmap = SelectObject(dc, bitmap);
        RECT all{0, 0, width, height};
        // FillRect takes its brush as an argument, so the clearing does not depend on what is
        // selected.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        pen = CreatePen(penStyle, penWidth, PenColour);
        brush = CreateSolidBrush(BrushColour);
        oldPen = SelectObject(dc, pen);
        oldBrush = SelectObject(dc, brush);
    }
    // Selects the former objects first and deletes afterwards, since DeleteObject refuses an
    // object that is still selected. As the handles end here, pass a Canvas by reference, as
    // ExpectPixels does; a copy would delete them a second time.
    ~Canvas()
    {
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldBitmap);
        DeleteObject(pen);
        DeleteObject(brush);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    HPEN pen;
    HBRUSH brush;
    HGDIOBJ oldPen;
    HGDIOBJ oldBrush;
};

struct PixelCase {
    const char* where;
    int x;
    int y;
    COLORREF expected;
};

// Uses EXPECT, so one run lists the wrong pixels of a figure together instead of stopping at the
// first.
void ExpectPixels(const Canvas& canvas, const std::vector<PixelCase>& cases)
{
    for (const PixelCase& c : cases)
        EXPECT_EQ(canvas.At(c.x, c.y), c.expected) << c.where << " at " << c.x << ", " << c.y;
}

TEST(GdiRectangle, OnePixelPenCoversEdgePixelsAndExcludesRightAndBottom)
{
    Canvas canvas(20, 20);
    // The right and bottom coordinates lie outside the figure: it covers columns 2 to 9 and rows 3
    // to 7, and the pen takes the outermost pixels of that range. The brush is left with columns 3
    // to 8 and rows 4 to 6.
    ASSERT_TRUE(Rectangle(canvas.dc, 2, 3, 10, 8));
    ExpectPixels(canvas, {
                             {"top-left corner", 2, 3, PenColour},
                             {"top-right corner", 9, 3, PenColour},
                             {"bottom-left corner", 2, 7, PenColour},
                             {"bottom-right corner", 9, 7, PenColour},
                             {"interior", 5, 5, BrushColour},
                             {"interior next to left edge", 3, 5, BrushColour},
                             {"interior next to right edge", 8, 5, BrushColour},
                             {"right of the figure", 10, 5, White},
                             {"below the figure", 5, 8, White},
                             {"left of the figure", 1, 5, White},
                             {"above the figure", 5, 2, White},
                         });
}

TEST(GdiRectangle, TwoPixelsHighWithOnePixelPenIsASolidLine)
{
    // The separator of the main window: Rectangle(260, 25, W - 16, 27).
    constexpr int width = 400;
    Canvas canvas(width, 40);
    // Rows 25 and 26 are the top and the bottom edge, so no interior remains and no brush colour
    // may show. The right side is 384, which makes 383, or width - 17, the last column drawn.
    ASSERT_TRUE(Rectangle(canvas.dc, 260, 25, width - 16, 27));
    ExpectPixels(canvas, {
                             {"first column, row 25", 260, 25, PenColour},
                             {"first column, row 26", 260, 26, PenColour},
                             {"middle, row 25", 300, 25, PenColour},
                             {"middle, row 26", 300, 26, PenColour},
                             {"last column", width - 17, 26, PenColour},
                             {"16 pixels short of the edge", width - 16, 25, White},
                             {"before the start", 259, 25, White},
                             {"row above", 300, 24, White},
                             {"row below", 300, 27, White},
                         });
}

TEST(GdiRoundRect, TwoPixelPenPutsItsSecondPixelInside)
{
    Canvas canvas(40, 30, 2);
    // A corner size of 0 gives square corners. The pen grows inwards: columns 5 and 6 on the left,
    // 34 and 33 on the right, where 35 is excluded. Nothing may appear at 4 or 35.
    ASSERT_TRUE(RoundRect(canvas.dc, 5, 5, 35, 25, 0, 0));
    ExpectPixels(canvas, {
                             {"left edge", 5, 15, PenColour},
                             {"left edge, inner pixel", 6, 15, PenColour},
                             {"left interior", 7, 15, BrushColour},
                             {"outside left", 4, 15, White},
                             {"right edge", 34, 15, PenColour},
                             {"right edge, inner pixel", 33, 15, PenColour},
                             {"right interior", 32, 15, BrushColour},
                             {"outside right", 35, 15, White},
                             {"top edge", 20, 5, PenColour},
                             {"top edge, inner pixel", 20, 6, PenColour},
                             {"top interior", 20, 7, BrushColour},
                             {"bottom edge", 20, 24, PenColour},
                             {"bottom edge, inner pixel", 20, 23, PenColour},
                             {"bottom interior", 20, 22, BrushColour},
                             {"outside bottom", 20, 25, White},
                             {"square corner", 5, 5, PenColour},
                         });
}

TEST(GdiRoundRect, ThreePixelPenIsCentredOnTheEdge)
{
    Canvas canvas(40, 30, 3);
    // The edge pixels are columns 5 and 34, and a pen of 3 adds one pixel on either side: 4 to 6
    // on the left, 33 to 35 on the right. Unlike the thinner pens, it reaches outside the figure.
    ASSERT_TRUE(Rectangle(canvas.dc, 5, 5, 35, 25));
    ExpectPixels(canvas, {
                             {"one outside left", 4, 15, PenColour},
                             {"left edge", 5, 15, PenColour},
                             {"one inside left", 6, 15, PenColour},
                             {"interior", 7, 15, BrushColour},
                             {"two outside left", 3, 15, White},
                             {"one outside right", 35, 15, PenColour},
                             {"two outside right", 36, 15, White},
                         });
}

TEST(GdiRoundRect, NegativeCornerSizeDrawsSquareCornersAndPositiveRoundsThem)
{
    Canvas square(40, 40, 2);
    ASSERT_TRUE(RoundRect(square.dc, 0, 0, 40, 40, -7, -7));
    EXPECT_EQ(square.At(0, 0), PenColour);
    EXPECT_EQ(square.At(39, 39), PenColour);

    Canvas round(40, 40, 2);
    // A corner ellipse of 20 x 20 has a radius of 10 around (10, 10), and the pen of 2 covers
    // distances from about 8 to 10. The centre of pixel (3, 3) is 9.2 away and lies on the
    // outline, (5, 5) at 6.4 is inside, and (0, 0) at 13.4 is outside.
    ASSERT_TRUE(RoundRect(round.dc, 0, 0, 40, 40, 20, 20));
    EXPECT_EQ(round.At(0, 0), White) << "the corner ellipse cuts the corner off";
    EXPECT_EQ(round.At(39, 39), White);
    EXPECT_EQ(round.At(0, 20), PenColour) << "straight part of the left edge";
    EXPECT_EQ(round.At(20, 0), PenColour) << "straight part of the top edge";
    EXPECT_EQ(round.At(3, 3), PenColour) << "the outline follows the corner arc";
    EXPECT_EQ(round.At(5, 5), BrushColour) << "inside the arc";
    EXPECT_EQ(round.At(20, 20), BrushColour);
}

TEST(GdiRoundRect, NullPenFillsOnePixelLessToTheRightAndBottom)
{
    Canvas canvas(20, 20, 1, PS_NULL);
    // With a visible pen this figure would cover columns and rows 2 to 9. Without one the fill
    // ends a pixel earlier, at 8, and 9 keeps the white of the canvas.
    ASSERT_TRUE(Rectangle(canvas.dc, 2, 2, 10, 10));
    ExpectPixels(canvas, {
                             {"top-left", 2, 2, BrushColour},
                             {"last filled column", 8, 5, BrushColour},
                             {"column right - 1 stays", 9, 5, White},
                             {"row bottom - 1 stays", 5, 9, White},
                         });
}

TEST(GdiColours, ColorrefIsBlueGreenRedFromTheHighByteDown)
{
    Canvas canvas(4, 4);
    RECT all{0, 0, 4, 4};
    HBRUSH brush = CreateSolidBrush(RGB(48, 96, 160));
    // 48, 96 and 160 are 0x30, 0x60 and 0xA0, and red goes into the lowest byte, which gives
    // 0x00A06030.
    ASSERT_EQ(RGB(48, 96, 160), BrushColour);
    FillRect(canvas.dc, &all, brush);
    DeleteObject(brush);
    // Read the surface itself, so that a swap in both drawing and GetPixel
    // cannot hide.
    cairo_surface_t* surface = BitmapSurface(canvas.bitmap);
    ASSERT_NE(surface, nullptr);
    // Cairo requires a flush before the pixel memory is read directly, so that pending drawing has
    // reached it.
    cairo_surface_flush(surface);
    // Reads the first pixel of the first row, so the length of a row does not matter. The mask
    // below drops the top byte, which RGB24 leaves unused.
    auto pixel = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    EXPECT_EQ(pixel & 0x00FFFFFF, 0x003060A0u) << "cairo RGB24 holds 0x00RRGGBB";
    EXPECT_EQ(canvas.At(1, 1), BrushColour);
}

TEST(GdiObjects, SelectObjectReturnsThePreviousObjectOfItsKind)
{
    Canvas canvas(4, 4);
    HPEN second = CreatePen(PS_SOLID, 1, 0x00123456);
    EXPECT_EQ(SelectObject(canvas.dc, second), canvas.pen);
    HBRUSH brush = CreateSolidBrush(0);
    EXPECT_EQ(SelectObject(canvas.dc, brush), canvas.brush) << "a brush does not displace the pen";
    // Selecting the canvas's own pen and brush again releases the two made here. Without that the
    // deletes below would be refused.
    EXPECT_EQ(SelectObject(canvas.dc, canvas.pen), second);
    EXPECT_EQ(SelectObject(canvas.dc, canvas.brush), brush);
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(SelectObject(canvas.dc, second), nullptr) << "a deleted object cannot be selected";
}

TEST(GdiObjects, MemoryContextHandsBackItsStartBitmapSoThatTheOwnCanBeDeleted)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 8, 8);
    // A new memory context already holds a bitmap of its own, so the first selection returns a
    // handle that is not null. That handle is needed later to release the bitmap.
    HGDIOBJ start = SelectObject(dc, bitmap);
    ASSERT_NE(start, nullptr);
    EXPECT_NE(start, bitmap);
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, bitmap), nullptr) << "one context at a time";
    EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
    // Once the start bitmap is back in its context, the same DeleteObject call that failed above
    // succeeds.
    EXPECT_EQ(SelectObject(dc, start), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(dc)) << "deleted once";
}

TEST(GdiObjects, DeleteRefusesSelectedObjectsAndKeepsStockObjects)
{
    Canvas canvas(4, 4);
    EXPECT_FALSE(DeleteObject(canvas.pen)) << "still selected";
    HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    // Deleting a stock object reports success but has no effect: the same handle comes back
    // afterwards and still fills with black.
    EXPECT_TRUE(DeleteObject(black));
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), black);
    SelectObject(canvas.dc, black);
    RECT all{0, 0, 4, 4};
    FillRect(canvas.dc, &all, static_cast<HBRUSH>(black));
    EXPECT_EQ(canvas.At(2, 2), Black) << "the stock brush still works";
    SelectObject(canvas.dc, canvas.brush);
}

// The bounding box of the pixels of one colour.
RECT BoundsOf(const Canvas& canvas, int width, int height, COLORREF colour, int* count)
{
    // Starts inside out, so the first match sets all four sides. Right and bottom are exclusive: a
    // single match at (20, 9) gives 20, 9, 21, 10. With no match the box stays inside out and the
    // count is 0, so check the count first.
    RECT bounds{width, height, -1, -1};
    *count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (canvas.At(x, y) == colour) {
                ++*count;
                bounds.left = std::min<LONG>(bounds.left, x);
                bounds.top = std::min<LONG>(bounds.top, y);
                bounds.right = std::max<LONG>(bounds.right, x + 1);
                bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
            }
    return bounds;
}

TEST(GdiText, TransparentTextSetsOnlyGlyphPixelsInTheTextColourInsideItsCell)
{
    constexpr int width = 200, height = 40;
    constexpr COLORREF textColour = 0x00DC8030;
    Canvas canvas(width, height);
    // SetBkMode and SetTextColor return the former setting, which lets these two calls check the
    // defaults of a new context as well.
    EXPECT_EQ(SetBkMode(canvas.dc, TRANSPARENT), OPAQUE) << "contexts start opaque";
    EXPECT_EQ(SetTextColor(canvas.dc, textColour), Black) << "and with black text";
    const std::string text = "Q u o v a n e l";
    ASSERT_TRUE(TextOutA(canvas.dc, 20, 7, text.c_str(), static_cast<int>(text.size())));
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, text.c_str(), static_cast<int>(text.size()), &extent));
    EXPECT_EQ(extent.cy, 16);
    int count = 0;
    // Matches the text colour exactly, so blended edge pixels would not count as ink here; the
    // loop further down would find them as neither text nor white.
    RECT ink = BoundsOf(canvas, width, height, textColour, &count);
    EXPECT_GT(count, 50) << "glyphs are drawn in exactly the text colour";
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.left, 22) << "the text starts at x";
    EXPECT_GE(ink.top, 7) << "y is the top of the cell, not the baseline";
    EXPECT_LE(ink.top, 10);
    // The cell is 16 high and starts at row 7, so its last row is 22 and the exclusive bottom may
    // be at most 23.
    EXPECT_LE(ink.bottom, 7 + 16);
    EXPECT_LE(ink.right, 20 + extent.cx);
    // Together with the limit above, this holds the measured width to the drawn one: the ink must
    // end within the last 10 pixels of the extent.
    EXPECT_GT(ink.right, 20 + extent.cx - 10);
    int other = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (canvas.At(x, y) != textColour && canvas.At(x, y) != White)
                ++other;
    EXPECT_EQ(other, 0) << "no antialiased or background pixels";
}

TEST(GdiText, OpaqueTextFillsItsCellWithTheBackgroundColour)
{
    Canvas canvas(120, 30);
    SetBkColor(canvas.dc, 0x00000080);
    // Relies on the opaque mode a new context starts with, so no SetBkMode call comes first.
    ASSERT_TRUE(TextOutA(canvas.dc, 10, 5, "Port", 4));
    SIZE extent{};
    GetTextExtentPoint32A(canvas.dc, "Port", 4, &extent);
    EXPECT_EQ(canvas.At(10, 5), 0x00000080u) << "top-left of the cell";
    // The cell covers rows 5 to 20 and extent.cx columns from 10 on. This is its last pixel, and
    // the two checks below look one step past it, to the right and downwards.
    EXPECT_EQ(canvas.At(10 + extent.cx - 1, 5 + 15), 0x00000080u) << "bottom-right of the cell";
    EXPECT_EQ(canvas.At(10 + extent.cx, 5), White);
    EXPECT_EQ(canvas.At(10, 5 + 16), White);
}

}  // namespace
