// Tests of the controls: a parent window that records what its controls tell
// it, and GTK input events delivered through GTK's own event path (the
// window's key handling, the widgets' own keyboard and mouse handling), as
// the X server's events are.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "platform/win32/commctrl.h"
#include "platform/win32/user.h"

struct RecordedNotice {
    UINT message;  // WM_COMMAND, WM_NOTIFY or WM_CONTEXTMENU
    WPARAM wParam;
    LPARAM lParam;
    int code;           // notification code (WM_NOTIFY) or HIWORD(wParam) (WM_COMMAND)
    HTREEITEM oldItem;  // TVN_SELCHANGEDA only
    HTREEITEM newItem;
    UINT action;
};

// A visible top-level window of 480 x 360 whose procedure records WM_COMMAND,
// WM_NOTIFY and WM_CONTEXTMENU.
HWND CreateRecordingParent();
std::vector<RecordedNotice>& RecordedNotices();

// Key press and release of a keyval at the window's top-level window, with
// GDK modifier state; then the messages are pumped.
void TypeKey(HWND hwnd, guint keyval, guint state = 0);
void TypeText(HWND hwnd, const char* text);
// A press and release of the button at a point of a GDK window (coordinates
// in that GDK window), then the messages are pumped.
void ClickGdkWindow(GdkWindow* window, double x, double y, int button = 1);
// Lets GTK lay out and draw, and the messages run.
void Settle(int milliseconds = 50);
// The widget of a control, as the window core placed it.
GtkWidget* ControlWidget(HWND hwnd);
