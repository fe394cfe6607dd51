/*
 * Defines the shell's shared handles and rectangles, null or empty until start-up fills them.
 */
#include "state/shell.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
HDC MainDC = nullptr;
HMENU MainMenu = nullptr;
RECT ClientRect = {};
RECT TreePanelRect = {};
HWND CloseButton = nullptr;
HWND MinimiseButton = nullptr;
HBRUSH FrameFillBrush = nullptr;
HBRUSH DialogFillBrush = nullptr;
