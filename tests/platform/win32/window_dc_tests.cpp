// Contexts of windows: the persistent context of a CS_OWNDC class, fresh
// contexts of other classes, BeginPaint's clipping and erasing, and drawing
// that reaches the window's backing surface.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/window_automation.h"
#include "platform/win32/gdi.h"
#include "platform/win32/user.h"

namespace {

// A COLORREF is 0x00BBGGRR, so red is the lowest byte.
constexpr COLORREF Red = 0x000000FF;
constexpr COLORREF Green = 0x0000FF00;

// What the test window's WM_PAINT does: fill the whole client area, then
// remember the context BeginPaint gave and its state.
struct PaintLog {
    HDC dc = nullptr;
    COLORREF textColour = 0;
    int bkMode = 0;
    RECT paintRect{};
    int paints = 0;
};
// Overwritten by each WM_PAINT. Creating a test window already paints it, so tests reset this just
// before the paint they want to examine.
PaintLog Painted;

LRESULT CALLBACK FillingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    Painted.dc = dc;
    // The state is read between BeginPaint and EndPaint, as a context from BeginPaint is valid
    // only until EndPaint.
    Painted.textColour = GetTextColor(dc);
    Painted.bkMode = GetBkMode(dc);
    Painted.paintRect = paint.rcPaint;
    ++Painted.paints;
    HBRUSH red = CreateSolidBrush(Red);
    // Fills the full 200 by 100 whatever rcPaint says, so any pixel left untouched is due to the
    // clipping of the context.
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, red);
    DeleteObject(red);
    EndPaint(hwnd, &paint);
    return 0;
}

// Returns a window that is shown and has been painted once; the caller destroys it. Each test
// passes its own class name, since the style belongs to the class and is fixed when it is
// registered.
HWND CreateTestWindow(const char* className, UINT classStyle)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = classStyle;
    windowClass.lpfnWndProc = FillingWindowProc;
    // Black differs from the red and green the tests draw, so an erased area can be told from a
    // painted one.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = className;
    RegisterClassExA(&windowClass);
    // In the bottom-right corner of the screen, out of the way of the windows
    // that other tests look at on the same display.
    HWND hwnd = CreateWindowExA(0, className, "gdi test", WS_POPUP, GetSystemMetrics(SM_CXSCREEN) - 210,
                                GetSystemMetrics(SM_CYSCREEN) - 110, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    PumpMessages(100);
    return hwnd;
}

TEST(WindowContext, OwnDcIsOneContextWhoseStateStaysAndBeginPaintReturnsIt)
{
    HWND hwnd = CreateTestWindow("GdiOwnDc", CS_OWNDC);
    ASSERT_NE(hwnd, nullptr);
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    SetTextColor(dc, 0x00DC8030);
    SetBkMode(dc, TRANSPARENT);
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
    EXPECT_EQ(GetDC(hwnd), dc) << "the same context again";
    EXPECT_EQ(GetTextColor(dc), 0x00DC8030u) << "its text colour persists";
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT) << "and its background mode";

    // Drops the record of the paint done at creation, so that the count below must be exactly one.
    Painted = {};
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sends WM_PAINT at once, without a message loop, so the results can be checked on the next
    // line.
    UpdateWindow(hwnd);
    EXPECT_EQ(Painted.paints, 1);
    EXPECT_EQ(Painted.dc, dc) << "BeginPaint returns the class's own context";
    EXPECT_EQ(Painted.textColour, 0x00DC8030u);
    EXPECT_EQ(Painted.bkMode, TRANSPARENT);
    EXPECT_EQ(WindowPixel(hwnd, 100, 50), Red) << "what WM_PAINT drew is on the backing surface";
    DestroyWindow(hwnd);
}

TEST(WindowContext, OtherClassesGetFreshContextsWithTheDefaultState)
{
    HWND hwnd = CreateTestWindow("GdiCommonDc", 0);
    HDC first = GetDC(hwnd);
    ASSERT_NE(first, nullptr);
    // A colour other than the default, so that black in the second context shows nothing was
    // carried over. The handles are not compared, as a released handle's value may be used again.
    SetTextColor(first, 0x00123456);
    EXPECT_EQ(ReleaseDC(hwnd, first), 1);
    HDC second = GetDC(hwnd);
    EXPECT_EQ(GetTextColor(second), 0x00000000u) << "black text";
    EXPECT_EQ(GetBkMode(second), OPAQUE) << "opaque background";
    ReleaseDC(hwnd, second);
    DestroyWindow(hwnd);
}

TEST(WindowContext, BeginPaintDrawsOnlyInsideTheUpdateRectangle)
{
    HWND hwnd = CreateTestWindow("GdiClipping", CS_OWNDC);
    // With CS_OWNDC this is the same context that BeginPaint clips during the paint below. It is
    // kept so that the last fill can show the clipping is gone.
    HDC dc = GetDC(hwnd);
    HBRUSH green = CreateSolidBrush(Green);
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, green);
    DeleteObject(green);
    ASSERT_EQ(WindowPixel(hwnd, 100, 50), Green) << "drawing outside WM_PAINT reaches the surface";

    Painted = {};
    RECT part{20, 10, 60, 40};
    // FALSE asks for no erasing, so pixels can change only through the fill in WM_PAINT.
    InvalidateRect(hwnd, &part, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(Painted.paints, 1);
    EXPECT_EQ(Painted.paintRect.left, 20);
    EXPECT_EQ(Painted.paintRect.bottom, 40);
    EXPECT_EQ(WindowPixel(hwnd, 20, 10), Red) << "inside the update rectangle";
    // Right and bottom edges are exclusive: of the rectangle 20..60 by 10..40, pixel 59, 39 is the
    // last one inside and 60, 39 the first one outside.
    EXPECT_EQ(WindowPixel(hwnd, 59, 39), Red);
    EXPECT_EQ(WindowPixel(hwnd, 60, 39), Green) << "right of it, untouched";
    EXPECT_EQ(WindowPixel(hwnd, 100, 50), Green);

    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(WindowPixel(hwnd, 100, 50), 0x00FFFFFFu) << "after EndPaint the context draws unclipped again";
    DestroyWindow(hwnd);
    EXPECT_EQ(GetDC(hwnd), nullptr) << "a destroyed window has no context";
}

}  // namespace
