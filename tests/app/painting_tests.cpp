// The gradient frames on a memory context: where each of the sixteen outline
// colours lands, what the fill covers, and that the context is left as found.
#include <gtest/gtest.h>

#include "painting/painting.h"
#include "platform/win32/gdi.h"

namespace {

constexpr COLORREF White = 0x00FFFFFF;
constexpr COLORREF Black = 0x00000000;

// Expected colours of ramp 0, computed apart from the painting code: (48, 96, 176) at step 0 down
// to (3, 6, 26) at step 15. RGB keeps red in the low byte, so step 0 reads 0x00B06030 as a
// COLORREF.
COLORREF Ramp0(int i) {
    return RGB(48 - 3 * i, 96 - 6 * i, 176 - 10 * i);
}
// Ramp 1 rises from black to (45, 90, 150) at step 15, which is 0x00965A2D.
COLORREF Ramp1(int i) {
    return RGB(3 * i, 6 * i, 10 * i);
}

// Owns a memory context and its bitmap for one test. The painted white background lets a test tell
// a pixel that was drawn from one that was left alone.
class Canvas {
public:
    // The bitmap has to be selected before the fill, because a new memory context has only a
    // one-pixel surface to draw on.
    Canvas(int width, int height) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, width, height);
        SelectObject(dc, bitmap);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    // The context goes first: GDI does not delete a bitmap that is still selected into one.
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;
    HBITMAP bitmap;
};

TEST(GradientRamps, RunFromTheirFirstToTheirLastColour) {
    EXPECT_EQ(GradientRampColour(0, 0), 0x00B06030u);
    EXPECT_EQ(GradientRampColour(0, 15), 0x001A0603u);
    EXPECT_EQ(GradientRampColour(1, 0), 0x00000000u);
    EXPECT_EQ(GradientRampColour(1, 15), 0x00965A2Du);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(GradientRampColour(0, i), Ramp0(i)) << i;
        EXPECT_EQ(GradientRampColour(1, i), Ramp1(i)) << i;
    }
}

TEST(GradientFrame, MainWindowFrameShowsEveryStepOnePixelWideAroundTheFill) {
    constexpr int width = 300, height = 200;
    Canvas canvas(width, height);
    HBRUSH fill = CreateSolidBrush(0x00000000);
    EXPECT_EQ(DrawGradientFrame(canvas.dc, 0, 0, width, height, 20, fill, 0), 0);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(canvas.At(i, height / 2), Ramp0(i)) << "left";
        // The right and bottom edges are exclusive, so outline i lies at width - 1 - i: 299 for
        // the first step and 284 for the last.
        EXPECT_EQ(canvas.At(width - 1 - i, height / 2), Ramp0(i)) << "right";
        EXPECT_EQ(canvas.At(width / 2, i), Ramp0(i)) << "top";
        EXPECT_EQ(canvas.At(width / 2, height - 1 - i), Ramp0(i)) << "bottom";
    }
    // Sixteen outlines take seventeen pixels. Steps 0 to 14 show one pixel each, step 15 covers
    // pixels 15 and 16, and the fill begins at 17.
    EXPECT_EQ(canvas.At(16, height / 2), Ramp0(15)) << "the inner pixel of the innermost outline";
    EXPECT_EQ(canvas.At(17, height / 2), Black) << "the fill";
    EXPECT_EQ(canvas.At(width / 2, height / 2), Black);
    EXPECT_EQ(canvas.At(0, 0), White) << "outside the rounded corner";
    EXPECT_EQ(canvas.At(width - 1, height - 1), White);
    DeleteObject(fill);
}

TEST(GradientFrame, SquareDialogFrameShadesFromBlackToBlueAroundItsFill) {
    constexpr int width = 120, height = 100;
    constexpr COLORREF dialogFill = 0x00A06030;
    Canvas canvas(width, height);
    HBRUSH fill = CreateSolidBrush(dialogFill);
    DrawGradientFrame(canvas.dc, 0, 0, width, height, 0, fill, 1);
    // With corner size 0 the corner pixel itself is drawn, in step 0 of ramp 1. The rounded frame
    // of size 20 leaves the same pixel white.
    EXPECT_EQ(canvas.At(0, 0), Black) << "square corners for the corner sizes 0 down to -15";
    EXPECT_EQ(canvas.At(width - 1, height - 1), Black);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(canvas.At(i, height / 2), Ramp1(i)) << i;
        EXPECT_EQ(canvas.At(width / 2, height - 1 - i), Ramp1(i)) << i;
    }
    EXPECT_EQ(canvas.At(15, 15), Ramp1(15)) << "inner corner";
    EXPECT_EQ(canvas.At(17, height / 2), dialogFill);
    DeleteObject(fill);
}

TEST(GradientFrame, FrameOffTheOriginLeavesTheContextAsItFoundIt) {
    Canvas canvas(300, 200);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x00112233);
    HBRUSH brush = CreateSolidBrush(0x00445566);
    HGDIOBJ originalPen = SelectObject(canvas.dc, pen);
    HGDIOBJ originalBrush = SelectObject(canvas.dc, brush);
    HBRUSH fill = CreateSolidBrush(0x00000000);
    // The four numbers are edges, not a position and a size: row 26 is the first one drawn and
    // column 255 the last.
    DrawGradientFrame(canvas.dc, 0, 26, 256, 200, 0, fill, 0);
    EXPECT_EQ(canvas.At(128, 25), White) << "nothing above the top";
    EXPECT_EQ(canvas.At(128, 26), Ramp0(0));
    EXPECT_EQ(canvas.At(255, 100), Ramp0(0));
    EXPECT_EQ(canvas.At(256, 100), White) << "nothing right of the right edge";
    // Counted from the right edge this is pixel 17 (255 - 17 = 238), the first one of the fill.
    EXPECT_EQ(canvas.At(238, 100), Black);
    // SelectObject returns the object it replaces, so this call checks what was selected and also
    // frees the pen for deletion below.
    EXPECT_EQ(SelectObject(canvas.dc, originalPen), pen) << "the pen selected before is selected again";
    EXPECT_EQ(SelectObject(canvas.dc, originalBrush), brush) << "and the brush";
    EXPECT_TRUE(DeleteObject(fill)) << "the fill brush is no longer selected";
    DeleteObject(pen);
    DeleteObject(brush);
}

}  // namespace
