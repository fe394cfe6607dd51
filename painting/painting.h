// The look of the main window and of the network settings dialog: nested
// gradient frames, the title, the separator line and the dialog's labels.
#pragma once

#include "platform/win32/types.h"

// Sixteen nested rounded rectangles with 2-pixel outlines shading through a
// ramp (0: blue to near-black inward; 1: black to blue inward) around a fill
// of the brush. Returns 0.
int DrawGradientFrame(HDC dc, LONG left, LONG top, LONG right, LONG bottom, int cornerSize, HBRUSH fillBrush, int ramp);
// The outline colour of step 0 (outermost) to 15 of a ramp.
COLORREF GradientRampColour(int ramp, int step);

// WM_PAINT of MainWindowProc; returns 0.
LRESULT PaintMainWindow(HWND window);
// WM_PAINT of NetworkSettingsDialogProc; returns FALSE.
INT_PTR PaintNetworkSettingsDialog(HWND dialog);
