// Tests: finding windows, reading what they show, and driving them with the
// mouse and keyboard through the same translation that GTK's events take.
#pragma once

#include "platform/win32/user.h"

#include <functional>
#include <string>
#include <vector>

// Windows of the process by class (case-insensitive) and title; null matches
// anything. Top-level windows in creation order, each followed by its
// descendants in creation order.
std::vector<HWND> FindWindows(const char* className, const char* title);
HWND FindAnyWindow(const char* className, const char* title);  // the first, or null

// A pixel of the window's backing surface as 0x00BBGGRR, or 0xFFFFFFFF outside it.
COLORREF WindowPixel(HWND hwnd, int x, int y);
// The backing surface written as a PNG file (for looking at a failure).
bool SaveWindowPicture(HWND hwnd, const std::string& path);

// Mouse input at client coordinates of the window under the pointer.
// Modifier flags are MK_SHIFT / MK_CONTROL.
void ClickWindow(HWND hwnd, int x, int y, int button = 1, UINT modifiers = 0);
void DoubleClickWindow(HWND hwnd, int x, int y, int button = 1);
void PressMouseButton(HWND hwnd, int x, int y, int button, bool press, UINT modifiers = 0);
void MovePointer(HWND hwnd, int x, int y, UINT keyState = 0);
void TurnWheel(HWND hwnd, int delta, int x, int y);
// A key pressed and released at the top-level window of hwnd; it goes to the
// focus window inside it, as typed keys do. Modifiers are held around it:
// MK_SHIFT, MK_CONTROL, and KeyAlt for Alt.
constexpr UINT KeyAlt = 0x1000;
void PressKey(HWND hwnd, UINT virtualKey, UINT modifiers = 0, char character = 0);

// Runs the thread's message loop for a while (TranslateMessage and
// DispatchMessageA, as the program's loop). Returns false when WM_QUIT came,
// which is posted again for the caller's loop.
bool PumpMessages(int milliseconds);
// Pumps until the condition holds or the time runs out; true when it holds.
bool PumpMessagesUntil(const std::function<bool()>& condition, int timeoutMilliseconds);
// Schedules work to run from the message loop after a delay: it runs inside
// whatever (modal) loop is pumping then.
void RunLater(int milliseconds, std::function<void()> work);

// A hidden WS_POPUP top-level window of a class with the given procedure
// (registered on first use), standing in for one of the program's windows.
HWND CreateStandInWindow(const char* className, WNDPROC procedure, int width = 400, int height = 400);
