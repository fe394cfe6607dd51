// Frame and title painting.
#include "painting/painting.h"

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "state/channel_list.h"
#include "state/network_settings.h"
#include "state/shell.h"

namespace {

// The factors in GradientRampColour fit this count: with steps 0 to 15, ramp 0 stays above zero in
// each channel, while from step 17 on red and green would turn negative.
constexpr int GradientSteps = 16;
// A COLORREF holds blue, green, red from the high byte down, so this is RGB(48, 96, 176), the same
// as step 0 of ramp 0.
constexpr COLORREF SeparatorColour = 0x00B06030;
constexpr COLORREF DialogLabelColour = 0x00F0DCC8;
constexpr char Title[] = "Q u o v a n e l  P l a y e r";
constexpr int ProgressX = 280;

void DrawLabel(HDC dc, int x, int y, const char* text)
{
    int length = 0;
    while (text[length])
        ++length;
    TextOutA(dc, x, y, text, length);
}

}  // namespace

// Ramp 0 runs from (48, 96, 176) at step 0 to (3, 6, 26) at step 15; any other ramp value runs
// from black to (45, 90, 150).
COLORREF GradientRampColour(int ramp, int step)
{
    if (ramp == 0)
        return RGB(48 - 3 * step, 96 - 6 * step, 176 - 10 * step);
    return RGB(3 * step, 6 * step, 10 * step);
}

// Drawn from the outside in: each RoundRect also fills its inside with the brush, so the reverse
// order would cover the inner outlines.
int DrawGradientFrame(HDC dc, LONG left, LONG top, LONG right, LONG bottom, int cornerSize, HBRUSH fillBrush, int ramp)
{
    HGDIOBJ previousBrush = SelectObject(dc, fillBrush);
    for (int i = 0; i < GradientSteps; ++i) {
        HPEN pen = CreatePen(PS_SOLID, 2, GradientRampColour(ramp, i));
        HGDIOBJ previousPen = SelectObject(dc, pen);
        RoundRect(dc, left + i, top + i, right - i, bottom - i, cornerSize - i, cornerSize - i);
        // The pen is deselected first, since GDI does not delete an object still selected into a
        // device context.
        SelectObject(dc, previousPen);
        DeleteObject(pen);
    }
    SelectObject(dc, previousBrush);
    return 0;
}

LRESULT PaintMainWindow(HWND window)
{
    PAINTSTRUCT paint;
    MainDC = BeginPaint(window, &paint);
    // The window's frame fills its whole inside, so the tree panel, title and separator must come
    // after it.
    DrawGradientFrame(MainDC, ClientRect.left, ClientRect.top, ClientRect.right, ClientRect.bottom, 20, FrameFillBrush,
                      0);
    DrawGradientFrame(MainDC, TreePanelRect.left, TreePanelRect.top, TreePanelRect.right, TreePanelRect.bottom, 0,
                      FrameFillBrush, 0);
    TextOutA(MainDC, 20, 7, Title, sizeof Title - 1);
    // An extension: how far the reading of a channel list is.
    if (const std::string progress = ChannelListProgress(); !progress.empty())
        DrawLabel(MainDC, ProgressX, 7, progress.c_str());
    HPEN pen = CreatePen(PS_SOLID, 1, SeparatorColour);
    HGDIOBJ previousPen = SelectObject(MainDC, pen);
    // Rectangle leaves out its bottom edge, so only rows 25 and 26 are drawn, both outline.
    Rectangle(MainDC, ClientRect.left + 260, 25, ClientRect.right - 16, 27);
    SelectObject(MainDC, previousPen);
    DeleteObject(pen);
    EndPaint(window, &paint);
    return 0;
}

INT_PTR PaintNetworkSettingsDialog(HWND dialog)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    DrawGradientFrame(dc, DialogRect.left, DialogRect.top, DialogRect.right, DialogRect.bottom, 0, DialogFillBrush, 1);
    // Lets the frame's fill show between the letters of the labels.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, DialogLabelColour);
    DrawLabel(dc, 34, 30, "Network Adapter");
    DrawLabel(dc, 34, 90, "Multicast Address");
    DrawLabel(dc, 34, 150, "Port");
    EndPaint(dialog, &paint);
    return FALSE;
}
