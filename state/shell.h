// Process-wide state of the application shell: the main window and what the
// start-up sequence takes for it. Every subsystem may read it.
#pragma once

#include "platform/win32/types.h"

// Owned by the application shell (app/main_window.cpp). Set by the entry
// point (AppInstance, MainWindow, MainDC, MainMenu) and by InitMainWindow (the
// rest), released by the shutdown in MainWindowProc's WM_DESTROY. MainDC is
// also stored again by each WM_PAINT (the painting). Others only read them:
// every resource load and window creation uses AppInstance; the scan draws on
// MainDC; the video cells are laid out from ClientRect; a fatal failure
// destroys MainWindow. All on the user-interface thread.
extern HINSTANCE AppInstance;
extern HWND MainWindow;
extern HDC MainDC;
extern HMENU MainMenu;
// The work area at first; from the start-up sequence on, the main window's
// client rectangle (0, 0, width, height), never refreshed.
extern RECT ClientRect;
// The channel tree panel: (0, 26, 256, ClientRect.bottom).
extern RECT TreePanelRect;
extern HWND CloseButton;
extern HWND MinimiseButton;
// Solid 0x00000000: fills the main window's frames.
extern HBRUSH FrameFillBrush;
// Solid 0x00A06030: fills the network settings dialog's frame.
extern HBRUSH DialogFillBrush;
