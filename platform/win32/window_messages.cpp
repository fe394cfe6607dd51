// The message queue and loop. Each thread has its own queue of posted
// messages; the user-interface thread waits for messages by iterating the GLib
// main context, so GTK events (which the input translation turns into posted
// messages) and messages posted from other threads both end the wait.
// Messages come out in this order: posted messages, WM_QUIT, WM_PAINT,
// WM_TIMER.
#include "platform/win32/window_core.h"

#include "platform/win32/screen_keeping.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

struct WindowPosRequest {
    HWND insertAfter;
    int x, y, width, height;
    UINT flags;
};

struct QueuedMessage {
    MSG msg;
    std::shared_ptr<WindowPosRequest> windowPos;  // an SWP_ASYNCWINDOWPOS change
};

// A timer of the thread (SetTimer): WM_TIMER once `due` has come, then
// every `elapse` ms from when the message was taken.
struct ThreadTimer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    DWORD due;
};

struct MessageQueue {
    std::mutex lock;
    std::condition_variable posted;  // wakes threads that do not run GTK
    std::deque<QueuedMessage> messages;
    std::vector<ThreadTimer> timers;
    UINT_PTR lastTimerId = 0;  // of the timers without a window
    bool quit = false;
    int quitCode = 0;
};

namespace {

thread_local MessageQueue* ThreadQueue = nullptr;
// The longest wait of a thread without GTK before it looks at its queue again.
constexpr DWORD QuietWaitMs = 50;
thread_local DWORD LastMessageTime = 0;

// A window filter also accepts the window's descendants, found by climbing the parent links; owned
// windows do not count. Two zeros mean no message filter, otherwise both ends are included: 0x100
// to 0x108 accepts 0x108 but not 0x109.
bool Matches(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (hwnd) {
        HWND h = msg.hwnd;
        while (h && h != hwnd)
            h = h->parent;
        if (h != hwnd)
            return false;
    }
    return (filterMin == 0 && filterMax == 0) || (msg.message >= filterMin && msg.message <= filterMax);
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{hwnd, message, wParam, lParam, GetTickCount(), {}};
    GetCursorPos(&msg.pt);
    return msg;
}

// Builds WM_PAINT from window state, not from the queue. updatePending stays set here, so the
// message comes again until painting clears it, and a hidden window keeps its update until it is
// shown.
bool TakePaintMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    for (HWND window : ThreadWindows()) {
        if (!window->updatePending || !IsWindowVisible(window))
            continue;
        MSG paint = MakeMessage(window, WM_PAINT, 0, 0);
        if (Matches(paint, hwnd, filterMin, filterMax)) {
            *msg = paint;
            return true;
        }
    }
    return false;
}

bool Due(DWORD due, DWORD now)
{
    return static_cast<LONG>(now - due) >= 0;
}

bool TakeTimerMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
{
    MessageQueue* queue = CurrentMessageQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    const DWORD now = GetTickCount();
    for (ThreadTimer& timer : queue->timers) {
        MSG tick = MakeMessage(timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc));
        if (!Due(timer.due, now) || !Matches(tick, hwnd, filterMin, filterMax))
            continue;
        if (remove)
            timer.due = now + timer.elapse;
        *msg = tick;
        return true;
    }
    return false;
}

// How long until the thread's next timer is due; none without timers.
std::optional<DWORD> UntilNextTimer(MessageQueue* queue)
{
    std::lock_guard<std::mutex> guard(queue->lock);
    std::optional<DWORD> wait;
    const DWORD now = GetTickCount();
    for (const ThreadTimer& timer : queue->timers) {
        DWORD left = Due(timer.due, now) ? 0 : timer.due - now;
        wait = std::min(wait.value_or(left), left);
    }
    return wait;
}

// True when proc is the procedure of one of the thread's timers: a WM_TIMER
// posted by anyone else calls nothing.
bool IsTimerProcedure(HWND hwnd, UINT_PTR id, TIMERPROC proc)
{
    MessageQueue* queue = CurrentMessageQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    return std::any_of(queue->timers.begin(), queue->timers.end(), [&](const ThreadTimer& timer) {
        return timer.hwnd == hwnd && timer.id == id && timer.proc == proc;
    });
}

// Takes (or with remove false, looks at) the next message; false when there is none.
bool TakeMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
{
    MessageQueue* queue = CurrentMessageQueue();
    for (;;) {
        std::shared_ptr<WindowPosRequest> windowPos;
        HWND windowPosTarget = nullptr;
        {
            std::lock_guard<std::mutex> guard(queue->lock);
            auto it = queue->messages.begin();
            for (; it != queue->messages.end(); ++it)
                if (it->windowPos || Matches(it->msg, hwnd, filterMin, filterMax))
                    break;
            if (it != queue->messages.end() && it->windowPos) {
                windowPos = it->windowPos;
                windowPosTarget = it->msg.hwnd;
                queue->messages.erase(it);
            } else if (it != queue->messages.end()) {
                *msg = it->msg;
                if (remove) {
                    queue->messages.erase(it);
                    NoteKeyMessage(*msg);
                }
                LastMessageTime = msg->time;
                return true;
            } else if (queue->quit &&
                       ((filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax))) {
                *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0);
                if (remove)
                    queue->quit = false;
                return true;
            }
        }
        if (!windowPos)
            break;
        // Carried out here, on the window's thread, as Windows does inside its
        // message retrieval.
        SetWindowPos(windowPosTarget, windowPos->insertAfter, windowPos->x, windowPos->y, windowPos->width,
                     windowPos->height, windowPos->flags);
    }
    if (TakePaintMessage(msg, hwnd, filterMin, filterMax) ||
        TakeTimerMessage(msg, hwnd, filterMin, filterMax, remove)) {
        LastMessageTime = msg->time;
        return true;
    }
    return false;
}

gboolean EndWait(gpointer)
{
    return G_SOURCE_REMOVE;
}

// Until something may have come: a GTK event, a posted message or a timer due.
void WaitForMessages(MessageQueue* queue)
{
    std::optional<DWORD> timer = UntilNextTimer(queue);
    if (IsUserInterfaceThread()) {
        GSource* wake = timer ? g_timeout_source_new(*timer) : nullptr;
        if (wake) {
            g_source_set_callback(wake, EndWait, nullptr, nullptr);
            g_source_attach(wake, g_main_context_default());
        }
        g_main_context_iteration(nullptr, TRUE);
        if (wake) {
            g_source_destroy(wake);
            g_source_unref(wake);
        }
        return;
    }
    std::unique_lock<std::mutex> guard(queue->lock);
    queue->posted.wait_for(guard, std::chrono::milliseconds(std::min(timer.value_or(QuietWaitMs), QuietWaitMs)));
}

void Enqueue(MessageQueue* queue, QueuedMessage entry)
{
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->messages.push_back(std::move(entry));
    }
    WakeMessageQueue(queue);
}

struct CrossThreadSend {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    std::mutex lock;
    std::condition_variable finished;
};

gboolean DeliverCrossThreadSend(gpointer data)
{
    auto* send = static_cast<CrossThreadSend*>(data);
    LRESULT result = 0;
    // The window may have gone since the send; the sender then gets 0.
    if (HWND hwnd = WindowFromHandle(send->hwnd))
        result = CallWindowProcA(hwnd->proc, hwnd, send->message, send->wParam, send->lParam);
    // Taken only after the window procedure has returned. Notifying under the lock keeps the
    // sender, whose stack holds the structure, from waking and destroying it while it is in use
    // here.
    std::lock_guard<std::mutex> guard(send->lock);
    send->result = result;
    send->done = true;
    send->finished.notify_all();
    return G_SOURCE_REMOVE;
}

// Always through a source of the main context, which the user-interface thread
// dispatches: g_main_context_invoke would run the call on the calling thread
// whenever it could take the context between two of its iterations.
void RunOnUserInterfaceThread(GSourceFunc call, gpointer data)
{
    GSource* source = g_idle_source_new();
    // Idle sources start with a lower priority, at which a steady flow of GTK events could hold up
    // the waiting sender.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, call, data, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

}  // namespace

MessageQueue* CurrentMessageQueue()
{
    if (!ThreadQueue)
        ThreadQueue = new MessageQueue;  // lives as long as the process: windows keep pointers to it
    return ThreadQueue;
}

// The queue does not tell which kind of thread reads it, so both waits are ended: the condition
// variable and the main context.
void WakeMessageQueue(MessageQueue* queue)
{
    if (queue)
        queue->posted.notify_all();
    g_main_context_wakeup(nullptr);
}

void DiscardWindowMessages(HWND hwnd)
{
    MessageQueue* queue = hwnd->queue;
    if (!queue)
        return;
    std::lock_guard<std::mutex> guard(queue->lock);
    std::erase_if(queue->messages, [hwnd](const QueuedMessage& entry) { return entry.msg.hwnd == hwnd; });
    std::erase_if(queue->timers, [hwnd](const ThreadTimer& timer) { return timer.hwnd == hwnd; });
}

// Returns before the change is made. WM_NULL is a mere carrier: TakeMessage recognises the entry
// by its request.
void PostWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    auto request = std::make_shared<WindowPosRequest>(WindowPosRequest{insertAfter, x, y, width, height, flags});
    Enqueue(hwnd->queue, QueuedMessage{MakeMessage(hwnd, WM_NULL, 0, 0), request});
}

// For threads other than the user-interface thread: there, the wait would stop the very main
// context that has to run the call.
LRESULT SendWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    struct Call {
        HWND hwnd, insertAfter;
        int x, y, width, height;
        UINT flags;
        BOOL result = FALSE;
        bool done = false;
        std::mutex lock;
        std::condition_variable finished;
    } call;
    call.hwnd = hwnd;
    call.insertAfter = insertAfter;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    call.flags = flags;
    RunOnUserInterfaceThread(
        [](gpointer data) -> gboolean {
            auto* c = static_cast<Call*>(data);
            BOOL result = SetWindowPos(c->hwnd, c->insertAfter, c->x, c->y, c->width, c->height, c->flags);
            std::lock_guard<std::mutex> guard(c->lock);
            c->result = result;
            c->done = true;
            c->finished.notify_all();
            return G_SOURCE_REMOVE;
        },
        &call);
    std::unique_lock<std::mutex> guard(call.lock);
    call.finished.wait(guard, [&call] { return call.done; });
    return call.result;
}

// Cutting to 32 bits makes the count wrap after about 49.7 days. Unsigned subtraction still gives
// the interval: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
DWORD GetTickCount()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetMessageTime()
{
    return LastMessageTime;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg)
        return -1;
    EnsureWindowSystem();
    MessageQueue* queue = CurrentMessageQueue();
    while (!TakeMessage(msg, hwnd, filterMin, filterMax, true))
        WaitForMessages(queue);
    return msg->message != WM_QUIT;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove)
{
    if (!msg)
        return FALSE;
    EnsureWindowSystem();
    // One turn without blocking lets waiting GTK events become posted messages, so a program that
    // only polls still gets its input.
    if (IsUserInterfaceThread())
        g_main_context_iteration(nullptr, FALSE);
    return TakeMessage(msg, hwnd, filterMin, filterMax, remove & PM_REMOVE);
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        if (IsTimerProcedure(msg->hwnd, msg->wParam, proc))
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    HWND hwnd = WindowFromHandle(msg->hwnd);
    if (!hwnd)
        return 0;
    return CallWindowProcA(hwnd->proc, hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return 0;
    // On the window's own thread the procedure runs at once, ahead of posted messages. Otherwise
    // the call is handed to the main context and this thread blocks until the result is in.
    if (hwnd->thread == std::this_thread::get_id())
        return CallWindowProcA(hwnd->proc, hwnd, message, wParam, lParam);
    CrossThreadSend send;
    send.hwnd = hwnd;
    send.message = message;
    send.wParam = wParam;
    send.lParam = lParam;
    RunOnUserInterfaceThread(DeliverCrossThreadSend, &send);
    std::unique_lock<std::mutex> guard(send.lock);
    send.finished.wait(guard, [&send] { return send.done; });
    return send.result;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageQueue* queue = nullptr;
    if (hwnd) {
        HWND window = WindowFromHandle(hwnd);
        if (!window)
            return FALSE;
        queue = window->queue;
    } else {
        // Without a window the message goes to the calling thread's queue; DispatchMessageA
        // delivers it to no procedure, so the loop itself has to handle it.
        queue = CurrentMessageQueue();
    }
    Enqueue(queue, QueuedMessage{MakeMessage(hwnd, message, wParam, lParam), nullptr});
    return TRUE;
}

// Goes ahead of everything already posted, so two calls in a row come out in reverse order.
void PostMessageFirst(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = WindowFromHandle(hwnd);
    if (!window)
        return;
    {
        std::lock_guard<std::mutex> guard(window->queue->lock);
        window->queue->messages.push_front(QueuedMessage{MakeMessage(hwnd, message, wParam, lParam), nullptr});
    }
    WakeMessageQueue(window->queue);
}

// Messages already posted are still delivered first. A second call before WM_QUIT is taken
// replaces the exit code.
void PostQuitMessage(int exitCode)
{
    MessageQueue* queue = CurrentMessageQueue();
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->quit = true;
        queue->quitCode = exitCode;
    }
    WakeMessageQueue(queue);
}

namespace {

// The input that a blocked user-interface thread does not take.
bool IsInput(GdkEventType type)
{
    switch (type) {
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_SCROLL:
    case GDK_DELETE:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
        return true;
    default:
        return false;
    }
}

void DropInput(GdkEvent* event, gpointer)
{
    if (!IsInput(event->type))
        gtk_main_do_event(event);
}

void TakeEveryEvent(GdkEvent* event, gpointer)
{
    gtk_main_do_event(event);
}

// Turns of the main context in one KeepScreen at most: a source that is
// always ready does not hold the wait.
constexpr int KeepScreenTurns = 64;
bool KeepingScreen = false;

}  // namespace

bool KeepScreen()
{
    if (!WindowSystemRuns() || !IsUserInterfaceThread())
        return false;
    if (KeepingScreen)
        return true;
    KeepingScreen = true;
    gdk_event_handler_set(DropInput, nullptr, nullptr);
    for (int turn = 0; turn < KeepScreenTurns && g_main_context_iteration(nullptr, FALSE); ++turn) {
    }
    gdk_event_handler_set(TakeEveryEvent, nullptr, nullptr);  // GTK's own, as gtk_init set it
    MSG msg;
    while (TakeMessage(&msg, nullptr, WM_TIMER, WM_TIMER, true))
        DispatchMessageA(&msg);
    KeepingScreen = false;
    return true;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (hwnd && (!WindowFromHandle(hwnd) || hwnd->thread != std::this_thread::get_id()))
        return 0;
    MessageQueue* queue = CurrentMessageQueue();
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        auto same = [&](const ThreadTimer& timer) { return timer.hwnd == hwnd && timer.id == id; };
        // A timer without a window keeps its id only when it names one of the thread's.
        if (!std::any_of(queue->timers.begin(), queue->timers.end(), same)) {
            if (!hwnd)
                id = ++queue->lastTimerId;
            queue->timers.push_back(ThreadTimer{hwnd, id, elapse, proc, 0});
        }
        ThreadTimer& timer = *std::find_if(queue->timers.begin(), queue->timers.end(), same);
        timer.elapse = elapse;
        timer.proc = proc;
        timer.due = GetTickCount() + elapse;
    }
    WakeMessageQueue(queue);
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    MessageQueue* queue = CurrentMessageQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    return std::erase_if(queue->timers,
                         [&](const ThreadTimer& timer) { return timer.hwnd == hwnd && timer.id == id; }) > 0;
}

void RunModalLoop(const bool& ended)
{
    RunModalLoopWith(ended, nullptr);
}

// The end can come from a GTK signal as well as from a message: the flag is
// looked at again after every turn of the main context.
void RunModalLoopWith(const bool& ended, const std::function<bool(const MSG&)>& takesMessage)
{
    EnsureWindowSystem();
    MSG msg;
    while (!ended) {
        if (!TakeMessage(&msg, nullptr, 0, 0, true)) {
            WaitForMessages(CurrentMessageQueue());
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (takesMessage && takesMessage(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
