// The main window's commands and input: the branches of MainWindowProc for
// WM_COMMAND, WM_CONTEXTMENU, WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN, WM_CLOSE,
// WM_SIZE and WM_NOTIFY. Each returns the message's result.
#pragma once

#include "platform/win32/types.h"

LRESULT OnMainWindowCommand(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowContextMenu(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowKeyDown(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowChar(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowLButtonDown(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowClose(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowSize(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowNotify(HWND window, WPARAM wParam, LPARAM lParam);
