// The gradient frames on a memory context: where each of the sixteen outline
// colours lands, what the fill covers, and that the context is left as found.
#include <gtest/gtest.h>

#include "painting/painting.h"
#include "platform/win32/gdi.h"

namespace {

// Draws gradient frames with DrawGradientFrame into a Canvas, a white bitmap behind a memory
// context, and reads single pixels back. Expected values are the literal tables Ramp0 and Ramp1:
// the first test compares GradientRampColour with them, and the frame tests then look for the same
// entries from the edge inwards. White marks a pixel the frame did not touch, so the background
// has to be filled before anything is drawn.
constexpr COLORREF White = 0x00FFFFFF;
constexpr COLORREF Black = 0x00000000;

// The outline colours of the sixteen steps, outermost first (0x00BBGGRR).
// Ramp 0 darkens from the separator's blue (48, 96, 176) to (3, 6, 26).
constexpr COLORREF Ramp0[16] = {0x00B06030, 0x00A65A2D, 0x009C542A, 0x00924E27, 0x00884824, 0x007E4221,
                                0x00743C1E, 0x006A361B, 0x00603018, 0x00562A15, 0x004C2412, 0x00421E0F,
                                0x0038180C, 0x002E1209, 0x00240C06, 0x001A0603};
// Ramp 1 brightens from black to (45, 90, 150), towards the dialog's blue.
constexpr COLORREF Ramp1[16] = {0x00000000, 0x000A0603, 0x00140C06, 0x001E1209, 0x0028180C, 0x00321E0F,
                                0x003C2412, 0x00462A15, 0x00503018, 0x005A361B, 0x00643C1E, 0x006E4221,
                                0x00784824, 0x00824E27, 0x008C542A, 0x00965A2D};

// Owns the context and the bitmap selected in it. It is used as a local and never copied, since a
// copy would delete both handles a second time.
class Canvas {
public:
    Canvas(int width, int height)
    {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, width, height);
        // The bitmap has to be selected before FillRect, which paints whatever bitmap the context
        // holds at that moment.
        SelectObject(dc, bitmap);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas()
    {
        // The context goes first: a bitmap still selected in a context cannot be deleted, and the
        // one it replaced was not kept to be selected back.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;
    HBITMAP bitmap;
};

TEST(GradientRamps, RunFromTheirFirstToTheirLastColour)
{
    for (int i = 0; i < 16; ++i) {
        // Ramp 1 adds (3, 6, 10) a step, so step 4 is (12, 24, 40), stored as 0x0028180C; ramp 0
        // subtracts the same amounts.
        EXPECT_EQ(GradientRampColour(0, i), Ramp0[i]) << i;
        EXPECT_EQ(GradientRampColour(1, i), Ramp1[i]) << i;
    }
}

TEST(GradientFrame, MainWindowFrameShowsEveryStepOnePixelWideAroundTheFill)
{
    constexpr int width = 300, height = 200;
    Canvas canvas(width, height);
    HBRUSH fill = CreateSolidBrush(0x00000000);
    EXPECT_EQ(DrawGradientFrame(canvas.dc, 0, 0, width, height, 20, fill, 0), 0);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(canvas.At(i, height / 2), Ramp0[i]) << "left";
        // The right and bottom edges are exclusive. With a width of 300, step 0 lies in column 299
        // and step 15 in column 284. Sampling at mid-height and mid-width stays clear of the
        // rounded corners.
        EXPECT_EQ(canvas.At(width - 1 - i, height / 2), Ramp0[i]) << "right";
        EXPECT_EQ(canvas.At(width / 2, i), Ramp0[i]) << "top";
        EXPECT_EQ(canvas.At(width / 2, height - 1 - i), Ramp0[i]) << "bottom";
    }
    EXPECT_EQ(canvas.At(16, height / 2), Ramp0[15]) << "the inner pixel of the innermost outline";
    EXPECT_EQ(canvas.At(17, height / 2), Black) << "the fill";
    EXPECT_EQ(canvas.At(width / 2, height / 2), Black);
    EXPECT_EQ(canvas.At(0, 0), White) << "outside the rounded corner";
    EXPECT_EQ(canvas.At(width - 1, height - 1), White);
    DeleteObject(fill);
}

TEST(GradientFrame, SquareDialogFrameShadesFromBlackToBlueAroundItsFill)
{
    constexpr int width = 120, height = 100;
    // Unlike black, which is also step 0 of ramp 1, this fill equals no outline colour, so a pixel
    // of it can only come from the brush.
    constexpr COLORREF dialogFill = 0x00A06030;
    Canvas canvas(width, height);
    HBRUSH fill = CreateSolidBrush(dialogFill);
    DrawGradientFrame(canvas.dc, 0, 0, width, height, 0, fill, 1);
    EXPECT_EQ(canvas.At(0, 0), Black) << "square corners for the corner sizes 0 down to -15";
    EXPECT_EQ(canvas.At(width - 1, height - 1), Black);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(canvas.At(i, height / 2), Ramp1[i]) << i;
        EXPECT_EQ(canvas.At(width / 2, height - 1 - i), Ramp1[i]) << i;
    }
    EXPECT_EQ(canvas.At(15, 15), Ramp1[15]) << "inner corner";
    EXPECT_EQ(canvas.At(17, height / 2), dialogFill);
    DeleteObject(fill);
}

TEST(GradientFrame, FrameOffTheOriginLeavesTheContextAsItFoundIt)
{
    Canvas canvas(300, 200);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x00112233);
    HBRUSH brush = CreateSolidBrush(0x00445566);
    HGDIOBJ originalPen = SelectObject(canvas.dc, pen);
    HGDIOBJ originalBrush = SelectObject(canvas.dc, brush);
    HBRUSH fill = CreateSolidBrush(0x00000000);
    // The four numbers are edges, not a position and a size: the frame covers columns 0 to 255 and
    // rows 26 to 199.
    DrawGradientFrame(canvas.dc, 0, 26, 256, 200, 0, fill, 0);
    EXPECT_EQ(canvas.At(128, 25), White) << "nothing above the top";
    EXPECT_EQ(canvas.At(128, 26), Ramp0[0]);
    EXPECT_EQ(canvas.At(255, 100), Ramp0[0]);
    EXPECT_EQ(canvas.At(256, 100), White) << "nothing right of the right edge";
    // Column 238 is 256 - 1 - 17, the mirror image of column 17, where the fill begins on the
    // left.
    EXPECT_EQ(canvas.At(238, 100), Black);
    // SelectObject returns the object it replaces, so these two calls check the selection and also
    // free pen and brush for the deletions below.
    EXPECT_EQ(SelectObject(canvas.dc, originalPen), pen) << "the pen selected before is selected again";
    EXPECT_EQ(SelectObject(canvas.dc, originalBrush), brush) << "and the brush";
    EXPECT_TRUE(DeleteObject(fill)) << "the fill brush is no longer selected";
    DeleteObject(pen);
    DeleteObject(brush);
}

}  // namespace
