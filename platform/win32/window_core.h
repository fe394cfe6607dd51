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
// Rectangle sizes, and a window's client size (the rectangle less the frame).
inline int Width(const RECT& rect)
{
    return rect.right - rect.left;
}
inline int Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}
inline int ClientWidth(HWND hwnd)
{
    return Width(hwnd->rect) - hwnd->frame.left - hwnd->frame.right;
}
inline int ClientHeight(HWND hwnd)
{
    return Height(hwnd->rect) - hwnd->frame.top - hwnd->frame.bottom;
}
// The backing surface follows the client size and keeps what it can of its
// old content.
void ResizeSurface(HWND hwnd);
// WM_SIZE with the window's state (restored, minimised, maximised) and size.
LRESULT SendSizeMessage(HWND hwnd);
// The one place where a window's rectangle changes: the GTK side, the backing
// surface, WM_MOVE and WM_SIZE. fromSystem: GTK reported the change, so only
// the layer's record follows.
void ApplyWindowRect(HWND hwnd, const RECT& rect, bool fromSystem);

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
