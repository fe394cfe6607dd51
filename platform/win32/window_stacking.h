// Private to the window core: the stacking order of top-level windows and the
// modal windows of the layer (dialog boxes, message boxes, the pop-up menu).
// Without a window manager the layer keeps the order itself: normal windows,
// topmost windows above them, and above all the open modal windows; with one
// it asks it.
#pragma once

#include "platform/win32/window_internal.h"

// Raises a top-level window to the top of its band.
void RaiseTopLevel(HWND hwnd);
// A modal window of the layer (a dialog box, a message box) while it is open:
// a dialog of its owner, above every other window (topmost ones included);
// the owner's window group takes no input meanwhile (a GTK grab), as a
// disabled owner takes none on Windows. The window manager is not told that it
// is modal: it would then raise the owner in its place, under the topmost
// windows; the layer keeps the modality itself.
void BeginModalWindow(GtkWindow* window, HWND owner);
void EndModalWindow(GtkWindow* window);
// A press on a disabled window activates the newest modal window, as Windows
// activates the window that keeps the owner disabled.
void ActivateModalWindow();
// Only the stacking of a modal window (the pop-up menu, which takes the input
// itself): kept above the others when no window manager does.
void AddModalWindow(GtkWidget* window);
void RemoveModalWindow(GtkWidget* window);
// Puts the open modal windows back above the others, after the window manager
// has raised one that was clicked: a window of the program never hides them.
void RaiseModalWindows();
