// The main window's commands and input.
#include "app/commands.h"

#include "app/main_window.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

LRESULT OnMainWindowCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    WORD command = LOWORD(wParam);
    WORD notification = HIWORD(wParam);
    switch (command) {
    case CloseButtonId:
        if (notification == STN_CLICKED) DestroyWindow(window);
        return 0;
    default:
        return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
    }
}

LRESULT OnMainWindowContextMenu(HWND, WPARAM, LPARAM) {
    return 0;
}

LRESULT OnMainWindowKeyDown(HWND, WPARAM, LPARAM) {
    return 0;
}

LRESULT OnMainWindowChar(HWND, WPARAM, LPARAM) {
    return 0;
}

LRESULT OnMainWindowLButtonDown(HWND, WPARAM, LPARAM) {
    return 0;
}

// The close request (Alt+F4, the window manager) does not end the program.
LRESULT OnMainWindowClose(HWND, WPARAM, LPARAM) {
    Beep(100, 100);
    return 0;
}

LRESULT OnMainWindowSize(HWND, WPARAM, LPARAM) {
    return 0;
}

LRESULT OnMainWindowNotify(HWND, WPARAM, LPARAM) {
    return 0;
}
