// Private to the window core: what its parts (windows, messages, input,
// dialogs) share among themselves.
#pragma once

#include "platform/win32/window_internal.h"

#include <functional>
#include <vector>

// The message queue of the calling thread (made on first use).
MessageQueue* CurrentMessageQueue();
// Wakes the thread of the queue out of its wait for messages.
void WakeMessageQueue(MessageQueue* queue);
// Queues a message ahead of all others (the character TranslateMessage makes
// comes before the key's release).
void PostMessageFirst(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Drops the messages queued for a window that goes.
void DiscardWindowMessages(HWND hwnd);
// SetWindowPos carried out later on the window's thread (SWP_ASYNCWINDOWPOS),
// or now on it while the caller waits.
void PostWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
LRESULT SendWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Raises a top-level window to the top of its band. Without a window manager
// the layer keeps the stacking order: normal windows, topmost windows above
// them, and above all the open modal windows; with one it asks it.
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
// A window manager runs on the display (else the layer moves and minimises
// windows itself).
bool WindowManagerRuns();
// RunModalLoop with a filter: a message for which takesMessage is true is
// neither translated nor dispatched (the dialog manager's keys).
void RunModalLoopWith(const bool& ended, const std::function<bool(const MSG&)>& takesMessage);
// The windows of the calling thread, in creation order.
std::vector<HWND> ThreadWindows();

// Focus bookkeeping: the new focus window (WM_KILLFOCUS, WM_SETFOCUS), and
// dropping the focus when the window that holds it or an ancestor goes away.
void ChangeFocus(HWND focus);
void LoseFocus(HWND hwnd);
// Gives a top-level window the keyboard, as Windows activates it.
void ActivateTopLevel(HWND top);
// GTK input events of a top-level window go through the translation.
void ConnectInputSignals(GtkWidget* window);
// The key state that GetKeyState reports follows the key messages as they are
// taken from the queue, as on Windows.
void NoteKeyMessage(const MSG& msg);
// Forgets a window in the input state (double-click tracking, drags).
void ForgetWindowInput(HWND hwnd);
