// Private to the window core: the protocol with a window manager (EWMH and
// ICCCM over GTK). What a top-level window is and asks for is told to the
// window manager when one runs: its owner (transient for), "above" for topmost
// windows, the frame it draws (_NET_FRAME_EXTENTS), maximising and iconifying.
// Without one the layer places, maximises and minimises windows itself.
#pragma once

#include "platform/win32/window_internal.h"

#include <X11/Xlib.h>

// A window manager runs on the display (else the layer moves and minimises
// windows itself).
bool WindowManagerRuns();

// An owned window is transient for its owner and in its owner's window group,
// the group that a modal window takes the input of; every unowned window has a
// group of its own, so that a modal window keeps the input only from its owner.
void JoinOwner(GtkWindow* window, HWND owner);

// The signals through which the window manager's changes reach a top-level
// window: configure (position and size), the frame extents, iconify and
// maximise, the close request.
void ConnectWindowManagerSignals(HWND hwnd);
// SWP_FRAMECHANGED: Windows shows a window full screen by taking its caption
// away and covering the screen with it. Such a window is put in the window
// manager's full-screen state, where it has no frame (the frame goes at once,
// as not every window manager says so in _NET_FRAME_EXTENTS); with its
// caption back, or another rectangle, it leaves that state with the frame it
// had. (Taking the caption away from a window that does not cover the screen
// leaves its frame as it is.)
void ApplyFullScreenState(HWND hwnd, const RECT& rect);
// Asks the window manager for the frame it will draw, before the window is
// mapped, so that it is mapped at its size (_NET_REQUEST_FRAME_EXTENTS).
void RequestFrameExtents(HWND hwnd);
// Asks GTK (and the window manager) for a top-level window's rectangle: the
// position is the frame's, which is where a window manager puts a window of
// north-west gravity; the size asked for is the client area's.
void RequestTopLevelRect(HWND hwnd, const RECT& rect);

// Shows a top-level window: a window that covers the work area is announced
// as maximised, a topmost one as "above"; it is raised in its band.
void ShowTopLevel(HWND hwnd, bool activate);
// "Above" as the window's topmost flag says.
void AnnounceTopmost(HWND hwnd);
// Maximising and minimising: asked of the window manager, or done by the layer.
void Maximise(HWND hwnd);
void Unmaximise(HWND hwnd);
void Minimise(HWND hwnd);
void Unminimise(HWND hwnd);

// Four 32-bit values of a window property (CARDINAL[4]).
bool ReadCardinals(Display* display, Window window, const char* name, long values[4]);
