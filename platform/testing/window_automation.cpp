/*
 * Finds windows by walking the window tree, reads their cairo surfaces, and hands mouse and key
 * input to the Translate functions. Both pump functions share one loop, which dispatches queued
 * messages until a condition holds, time runs out or WM_QUIT arrives. RunLater puts work on a GLib
 * timer, so a test can queue an answer before it enters a modal loop.
 */
#include "platform/testing/window_automation.h"

#include "platform/win32/window_internal.h"

#include <chrono>
#include <strings.h>

namespace {

bool Matches(HWND hwnd, const char* className, const char* title)
{
    return (!className || strcasecmp(hwnd->windowClass->name.c_str(), className) == 0) &&
           (!title || hwnd->text == title);
}

void Collect(HWND hwnd, const char* className, const char* title, std::vector<HWND>& found)
{
    // Adding a window before its children puts an ancestor ahead of its descendants, which decides
    // what FindAnyWindow returns.
    if (Matches(hwnd, className, title))
        found.push_back(hwnd);
    for (HWND child : hwnd->children)
        Collect(child, className, title, found);
}

void PressModifiers(HWND hwnd, UINT modifiers, bool press)
{
    // Shift and Control go out as key events of their own; Alt has none here and travels as a flag
    // in PressKey.
    if (modifiers & MK_SHIFT)
        TranslateKey(hwnd, VK_SHIFT, press, false, 0);
    if (modifiers & MK_CONTROL)
        TranslateKey(hwnd, VK_CONTROL, press, false, 0);
}

}  // namespace

std::vector<HWND> FindWindows(const char* className, const char* title)
{
    std::vector<HWND> found;
    for (HWND top : TopLevelWindows())
        Collect(top, className, title, found);
    return found;
}

HWND FindAnyWindow(const char* className, const char* title)
{
    std::vector<HWND> found = FindWindows(className, title);
    return found.empty() ? nullptr : found.front();
}

COLORREF WindowPixel(HWND hwnd, int x, int y)
{
    hwnd = WindowFromHandle(hwnd);
    // The range check guards the raw memory read below. The failure value cannot be mistaken for a
    // pixel, as RGB leaves the top byte 0.
    if (!hwnd || !hwnd->surface || x < 0 || y < 0 || x >= cairo_image_surface_get_width(hwnd->surface) ||
        y >= cairo_image_surface_get_height(hwnd->surface))
        return 0xFFFFFFFFu;
    // Cairo may still hold drawing back; flushing brings it into the image memory before that is
    // read directly.
    cairo_surface_flush(hwnd->surface);
    // The stride counts bytes and may exceed the width times four, so the row is found in bytes
    // and only then indexed by pixel.
    const unsigned char* row = cairo_image_surface_get_data(hwnd->surface) +
                               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(hwnd->surface);
    std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];  // 0x00RRGGBB
    // Red and blue change places: 0x00112233 becomes 0x00332211.
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

bool SaveWindowPicture(HWND hwnd, const std::string& path)
{
    hwnd = WindowFromHandle(hwnd);
    return hwnd && hwnd->surface && cairo_surface_write_to_png(hwnd->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void PressMouseButton(HWND hwnd, int x, int y, int button, bool press, UINT modifiers)
{
    TranslateMouseButton(hwnd, button, press, x, y, modifiers);
}

void ClickWindow(HWND hwnd, int x, int y, int button, UINT modifiers)
{
    TranslateMouseButton(hwnd, button, true, x, y, modifiers);
    TranslateMouseButton(hwnd, button, false, x, y, modifiers);
}

void DoubleClickWindow(HWND hwnd, int x, int y, int button)
{
    ClickWindow(hwnd, x, y, button);
    ClickWindow(hwnd, x, y, button);
}

void MovePointer(HWND hwnd, int x, int y, UINT keyState)
{
    TranslateMouseMove(hwnd, x, y, keyState);
}

void TurnWheel(HWND hwnd, int delta, int x, int y)
{
    TranslateMouseWheel(hwnd, delta, x, y, 0);
}

void PressKey(HWND hwnd, UINT virtualKey, UINT modifiers, char character)
{
    bool alt = modifiers & KeyAlt;
    PressModifiers(hwnd, modifiers, true);
    TranslateKey(hwnd, virtualKey, true, alt, character);
    // The release carries no character, so one call types it once.
    TranslateKey(hwnd, virtualKey, false, alt, 0);
    PressModifiers(hwnd, modifiers, false);
}

namespace {

// 1: the condition holds; 0: time is up; -1: WM_QUIT came (posted again).
int Pump(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    MSG msg;
    for (;;) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // PM_REMOVE has taken WM_QUIT off the queue, so it is posted again with the same
                // exit code.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return -1;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            // Testing after each message stops the pump at once and leaves later messages queued.
            if (condition())
                return 1;
        }
        // This catches a condition that held from the start or changed without a message. Coming
        // before the deadline test, it gives a timeout of 0 one check too.
        if (condition())
            return 1;
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        // A short sleep keeps the wait from spinning on an empty queue.
        g_usleep(1000);
    }
}

}  // namespace

bool PumpMessages(int milliseconds)
{
    return Pump([] { return false; }, milliseconds) != -1;
}

bool PumpMessagesUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    return Pump(condition, timeoutMilliseconds) == 1;
}

void RunLater(int milliseconds, std::function<void()> work)
{
    // The timer callback takes just a pointer and runs after this function has returned, so the
    // work moves to the heap.
    auto* scheduled = new std::function<void()>(std::move(work));
    g_timeout_add(
        static_cast<guint>(milliseconds),
        [](gpointer data) -> gboolean {
            auto* job = static_cast<std::function<void()>*>(data);
            (*job)();
            // The job is freed after it returns, even if it ran a modal loop itself; removing the
            // source keeps the timer from using the pointer again.
            delete job;
            return G_SOURCE_REMOVE;
        },
        scheduled);
}

HWND CreateStandInWindow(const char* className, WNDPROC procedure, int width, int height)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = className;
    RegisterClassExA(&windowClass);  // already there when tests share a process
    // The class name doubles as the title, so FindWindows can match on either.
    return CreateWindowExA(0, className, className, WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}
