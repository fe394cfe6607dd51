// Private to the platform layer: what a window is underneath, and the hooks
// through which the layer's built-in window classes (controls, the video
// renderer's window), GDI and the dialog manager work with the window core.
#pragma once

#include "platform/win32/user.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <string>
#include <thread>
#include <vector>

struct MessageQueue;

// Creates the GTK widget of a window of a built-in class. Called by
// CreateWindowExA after the HWND__ is filled in (rectangle, style, text, parent)
// and before WM_NCCREATE. For a child window the widget is placed on the
// top-level window's GtkFixed at the window's position and sized to it; for a
// top-level window it fills the client area above the backing surface. A null
// result means: show the backing surface, as for the program's own classes.
using SystemWidgetFactory = GtkWidget* (*)(HWND hwnd, const CREATESTRUCTA* create);

struct WindowClass {
    std::string name;  // compared without regard to case
    UINT style = 0;    // CS_*
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    SystemWidgetFactory factory = nullptr;  // built-in classes only
};

struct HWND__ {
    // GTK side. A top-level window is a GtkWindow holding a GtkFixed; the fixed
    // holds the window's own drawing area (the backing surface) and, above it,
    // the widgets of all its descendants at their positions in its client area.
    GtkWidget* widget = nullptr;   // top-level: the GtkWindow; child: its widget on the fixed
    GtkWidget* fixed = nullptr;    // top-level only
    GtkWidget* canvas = nullptr;   // the drawing area showing the backing surface, if any
    GtkWidget* content = nullptr;  // the built-in class's widget, if any

    HWND parent = nullptr;       // child windows
    HWND owner = nullptr;        // top-level windows
    std::vector<HWND> children;  // in creation order
    WNDPROC proc = nullptr;
    WindowClass* windowClass = nullptr;
    HINSTANCE instance = nullptr;
    UINT_PTR id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    RECT rect{};  // top-level: screen coordinates; child: parent's client coordinates
    // Top-level windows under a window manager: the widths (left, top, right,
    // bottom) of the frame that it draws around the client area. As on
    // Windows, the window rectangle includes the frame; the client area is
    // the rectangle less the frame. Zero without a window manager.
    RECT frame{};
    // In the window manager's full-screen state (SWP_FRAMECHANGED on a
    // captionless window over the whole screen), and the frame it had before.
    bool fullScreen = false;
    RECT frameBeforeFullScreen{};
    LONG_PTR userData = 0;
    HICON smallIcon = nullptr;
    HICON bigIcon = nullptr;
    void* classData = nullptr;  // owned by the built-in class; free it on WM_NCDESTROY

    // Painting. The backing surface is the size of the client area and keeps
    // what was drawn until it is drawn over.
    cairo_surface_t* surface = nullptr;
    bool updatePending = false;  // a WM_PAINT is due
    bool eraseBackground = false;
    RECT updateRect{};        // client coordinates
    HDC ownDC = nullptr;      // CS_OWNDC: the persistent context, owned by GDI
    void* gdiData = nullptr;  // GDI's own per-window state

    // State
    std::thread::id thread;
    MessageQueue* queue = nullptr;
    bool destroying = false;  // WM_DESTROY has been sent
    bool visible = false;
    bool enabled = true;
    bool minimized = false;
    bool maximized = false;
    bool topmost = false;
    unsigned raisedAt = 0;  // when the layer last raised it (stacking without a window manager)
    RECT restoreRect{};     // the rectangle to return to from maximised

    // The rectangle last asked of GTK for a top-level window: configure events
    // from before it are stale and left out until it is reached (or a second
    // has passed, for a window manager that places the window otherwise).
    RECT requestedRect{};
    DWORD requestTime = 0;
    bool requestPending = false;
    bool moveAskedAgain = false;  // the pending request's position was asked for a second time
};

// Starts GTK on X11 once (GDK_BACKEND=x11). Every window call does it itself.
void EnsureWindowSystem();
// GTK has been started, on a display (without starting it).
bool WindowSystemRuns();
bool IsUserInterfaceThread();

// Built-in classes ("STATIC", "BUTTON", "COMBOBOX", the renderer's window...).
// Returns 0 when the name is taken.
ATOM RegisterSystemClass(const char* name, WNDPROC proc, SystemWidgetFactory factory, UINT classStyle = 0);

// Live windows only: null for a handle that is not (or no longer) a window.
HWND WindowFromHandle(HWND hwnd);
// The window whose widget is the given widget or the nearest ancestor of it.
HWND WindowFromWidget(GtkWidget* widget);
HWND TopLevelWindowOf(HWND hwnd);
// The top-level windows in creation order.
std::vector<HWND> TopLevelWindows();
// Offset of a window's client area from its top-level window's client origin.
POINT ClientOriginInTopLevel(HWND hwnd);

// Puts what was drawn on the backing surface within rect (client coordinates;
// null: everything) on the screen at once, before the caller goes on.
void FlushWindowSurface(HWND hwnd, const RECT* rect);
// The update region that WM_PAINT is due for, and marking it done (BeginPaint).
RECT TakeUpdateRect(HWND hwnd, bool* erase);

// A modal loop: dispatches the messages of every window of the thread until
// ended becomes true or WM_QUIT arrives (it is posted again for the outer loop).
void RunModalLoop(const bool& ended);

// Input as GTK delivers it, and as tests inject it: both go through here and
// become posted messages. Mouse coordinates are client coordinates of the
// window under the pointer; disabled windows (and their children) get none.
void TranslateMouseButton(HWND hwnd, int button, bool press, int x, int y, UINT keyState);
void TranslateMouseWheel(HWND hwnd, int delta, int x, int y, UINT keyState);
void TranslateMouseMove(HWND hwnd, int x, int y, UINT keyState);
// A key arrives at the top-level window of hwnd and goes to the focus window
// inside it, else to the top-level window itself. virtualKey is a VK_ code;
// alt (or F10) makes WM_SYSKEYDOWN/WM_SYSKEYUP; character is the ASCII
// character the key types (for TranslateMessage's WM_CHAR), or 0.
void TranslateKey(HWND hwnd, UINT virtualKey, bool press, bool alt, char character);
