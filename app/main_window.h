// The application shell: the entry point, the main window, its start-up
// sequence and its shutdown.
#pragma once

#include <string>

#include "platform/win32/types.h"

// Control ids of the main window's children.
constexpr int ChannelTreeId = 113;
constexpr int MinimiseButtonId = 114;
constexpr int CloseButtonId = 115;

// ---- Main window state --------------------------------------------------------
// Set by the entry point (AppInstance, MainWindow, MainDC, MainMenu) and by
// InitMainWindow (the rest), released by the shutdown in MainWindowProc's
// WM_DESTROY. MainDC is also stored again by each WM_PAINT. Others read them:
// every resource load and window creation uses AppInstance; the scan draws on
// MainDC; the video cells are laid out from ClientRect. All on the
// user-interface thread.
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

// The entry point: runs the program and returns its exit code (always 0).
// The previous instance and the command line are not used.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
// Sets the working directory to the program's folder, found in the command line.
void ChangeToProgramDirectory();
// The directory ChangeToProgramDirectory takes from a command line: the text
// before the last '/' without its first character (the opening quote), or,
// without a '/', the command line without its first and last character.
std::string ProgramDirectoryOf(const char* commandLine);
// The start-up sequence; returns 1 after the start-up dialog has closed.
int InitMainWindow();
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
