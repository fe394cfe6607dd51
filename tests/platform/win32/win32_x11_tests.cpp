// The window core on a real X server of this test's own (so that no other
// test's window lies over ours): pointer buttons, the wheel and keys made
// with the XTEST extension, turned into the messages of the window under the
// pointer or with the focus; and what a window shows on the screen.
#include <gtest/gtest.h>

#include "platform/testing/window_automation.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window_internal.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An Xvfb of its own for the whole run; DISPLAY points at it before GTK starts.
// The display number is given, from a range of its own, so that the server
// takes the lock file of that number (a server that picks its own number
// takes none, and inside a private network namespace could take a number
// that a server outside already serves).
class PrivateDisplay : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (int number = 300; number < 340 && server_ < 0; ++number) {
            std::string name = std::to_string(number);
            if (access(("/tmp/.X" + name + "-lock").c_str(), F_OK) == 0 ||
                access(("/tmp/.X11-unix/X" + name).c_str(), F_OK) == 0)
                continue;
            if (Start(name))
                setenv("DISPLAY", (":" + name).c_str(), 1);
        }
        ASSERT_GT(server_, 0) << "Xvfb did not start";
    }
    void TearDown() override
    {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

private:
    // True once the server serves the display; it writes the number when ready.
    bool Start(const std::string& name)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);   // never outlives the test
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", (":" + name).c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string written;
        char c;
        while (child > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            written += c;
        close(fds[0]);
        if (child > 0 && written == name) {
            server_ = child;
            return true;
        }
        if (child > 0)
            waitpid(child, nullptr, 0);
        return false;
    }

    pid_t server_ = -1;
};
const auto* const Display_ = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

struct Event {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Event> Events;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONUP: case WM_MOUSEWHEEL:
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_CHAR: case WM_CONTEXTMENU: case WM_CLOSE:
        Events.push_back(Event{hwnd, message, wParam, lParam});
        break;
    }
    return message == WM_CLOSE ? 0 : DefWindowProcA(hwnd, message, wParam, lParam);
}

// The content of a built-in top-level class: a plain drawing area that asks
// for no input of its own, as a video picture does.
GtkWidget* PictureArea(HWND, const CREATESTRUCTA*)
{
    return gtk_drawing_area_new();
}

class RealX : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureWindowSystem();
        display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "InputMain";
        RegisterClassExA(&windowClass);
        RegisterSystemClass("InputPicture", RecordingProc, PictureArea, CS_DBLCLKS);
        main = CreateWindowExA(0, "InputMain", "Main", WS_POPUP | WS_VISIBLE, 100, 50, 500, 400, nullptr, nullptr,
                               nullptr, nullptr);
        child = CreateWindowExA(0, "InputMain", "", WS_CHILD | WS_VISIBLE, 300, 20, 60, 40, main,
                                reinterpret_cast<HMENU>(5), nullptr, nullptr);
        picture = CreateWindowExA(0, "InputPicture", "ActiveMovie Window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 650, 100, 200, 150,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(main && child && picture);
        ASSERT_TRUE(PumpMessagesUntil([this] { return Viewable(main) && Viewable(picture); }, 3000));
        PumpMessages(200);
        Events.clear();
    }
    void TearDown() override
    {
        for (HWND top : TopLevelWindows())
            DestroyWindow(top);
    }
    bool Viewable(HWND hwnd)
    {
        XWindowAttributes attributes;
        GdkWindow* window = gtk_widget_get_window(hwnd->widget);
        return window && XGetWindowAttributes(display, gdk_x11_window_get_xid(window), &attributes) &&
               attributes.map_state == IsViewable;
    }
    void PointerTo(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        PumpMessages(50);
    }
    // Waits until the messages that the input makes have come (or 3 s).
    void AwaitMessages(UINT message)
    {
        std::size_t before = Of(message).size();
        PumpMessagesUntil([&] { return Of(message).size() > before; }, 3000);
        PumpMessages(30);
    }
    void Button(unsigned button, UINT awaited)
    {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XFlush(display);
        AwaitMessages(awaited);
    }
    void Key(UINT awaited, KeySym symbol, KeySym modifier = NoSymbol)
    {
        KeyCode code = XKeysymToKeycode(display, symbol);
        KeyCode held = modifier != NoSymbol ? XKeysymToKeycode(display, modifier) : 0;
        if (held)
            XTestFakeKeyEvent(display, held, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (held)
            XTestFakeKeyEvent(display, held, False, CurrentTime);
        XFlush(display);
        AwaitMessages(awaited);
    }
    std::vector<Event> Of(UINT message)
    {
        std::vector<Event> found;
        for (const Event& event : Events)
            if (event.message == message)
                found.push_back(event);
        return found;
    }

    Display* display = nullptr;
    HWND main = nullptr;
    HWND child = nullptr;
    HWND picture = nullptr;
};

TEST_F(RealX, ClicksReachTheWindowUnderThePointerInItsClientCoordinates)
{
    struct Case {
        const char* name;
        int screenX, screenY;
        HWND* target;
        LPARAM position;
    } cases[] = {
        {"main window", 130, 70, &main, MAKELPARAM(30, 20)},
        {"child window", 405, 75, &child, MAKELPARAM(5, 5)},
        {"over a built-in class's widget", 700, 130, &picture, MAKELPARAM(50, 30)},
    };
    for (const Case& c : cases) {
        Events.clear();
        PointerTo(c.screenX, c.screenY);
        Button(1, WM_LBUTTONUP);
        std::vector<Event> downs = Of(WM_LBUTTONDOWN);
        ASSERT_EQ(downs.size(), 1u) << c.name;
        EXPECT_EQ(downs[0].hwnd, *c.target) << c.name;
        EXPECT_EQ(downs[0].lParam, c.position) << c.name;
        EXPECT_EQ(Of(WM_LBUTTONUP).size(), 1u) << c.name;
        PumpMessages(600);   // no double click with the next case
    }
    Events.clear();
    PointerTo(700, 130);
    Button(1, WM_LBUTTONUP);
    Button(1, WM_LBUTTONUP);
    EXPECT_EQ(Of(WM_LBUTTONDBLCLK).size(), 1u) << "a double click on the picture";
}

TEST_F(RealX, AClickGivesItsWindowTheKeyboard)
{
    auto focused = [this](HWND hwnd) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == gdk_x11_window_get_xid(gtk_widget_get_window(hwnd->widget));
    };
    struct Case {
        int screenX, screenY;
        HWND* target;
    } cases[] = {{700, 130, &picture}, {130, 70, &main}, {700, 130, &picture}};
    for (const Case& c : cases) {
        PointerTo(c.screenX, c.screenY);
        Button(1, WM_LBUTTONUP);
        EXPECT_TRUE(PumpMessagesUntil([&] { return focused(*c.target); }, 2000)) << c.screenX;
        PumpMessages(600);
    }
}

TEST_F(RealX, RightClickGivesTheContextMenuAtTheScreenPoint)
{
    PointerTo(200, 150);
    Button(3, WM_CONTEXTMENU);
    std::vector<Event> menus = Of(WM_CONTEXTMENU);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].hwnd, main);
    EXPECT_EQ(menus[0].lParam, MAKELPARAM(200, 150));
}

TEST_F(RealX, WheelNotchesGo120AtATimeToTheWindowUnderThePointer)
{
    struct Case {
        int screenX, screenY;
        HWND* target;
        unsigned button;
        short delta;
    } cases[] = {
        {700, 130, &picture, 4, 120},
        {700, 130, &picture, 5, -120},
        {150, 300, &main, 4, 120},
    };
    for (const Case& c : cases) {
        Events.clear();
        PointerTo(c.screenX, c.screenY);
        Button(c.button, WM_MOUSEWHEEL);
        std::vector<Event> wheels = Of(WM_MOUSEWHEEL);
        ASSERT_EQ(wheels.size(), 1u);
        EXPECT_EQ(wheels[0].hwnd, *c.target);
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), c.delta);
        EXPECT_EQ(wheels[0].lParam, MAKELPARAM(c.screenX, c.screenY));
    }
}

TEST_F(RealX, KeysGoToTheFocusWindowAndAltF4AsksToClose)
{
    SetFocus(main);
    PumpMessages(100);
    Key(WM_KEYDOWN, XK_Escape);
    std::vector<Event> keys = Of(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].hwnd, main);
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>(VK_ESCAPE));

    Events.clear();
    SetFocus(child);
    PumpMessages(100);
    Key(WM_CHAR, XK_a);
    ASSERT_EQ(Of(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(Of(WM_KEYDOWN)[0].hwnd, child);
    EXPECT_EQ(Of(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>('A'));
    ASSERT_EQ(Of(WM_CHAR).size(), 1u);
    EXPECT_EQ(Of(WM_CHAR)[0].wParam, static_cast<WPARAM>('a'));

    Events.clear();
    SetFocus(main);
    PumpMessages(100);
    Key(WM_CLOSE, XK_F4, XK_Alt_L);
    EXPECT_EQ(Of(WM_SYSKEYDOWN).size(), 1u);
    EXPECT_EQ(Of(WM_CLOSE).size(), 1u);

    Events.clear();
    Key(WM_CONTEXTMENU, XK_F10, XK_Shift_L);
    ASSERT_EQ(Of(WM_CONTEXTMENU).size(), 1u);
    EXPECT_EQ(Of(WM_CONTEXTMENU)[0].lParam, MAKELPARAM(-1, -1));
}

TEST_F(RealX, FlushPutsTheBackingSurfaceOnTheScreenAtOnce)
{
    HWND hwnd = main;
    ASSERT_TRUE(PumpMessagesUntil([&] { return gtk_widget_get_allocated_width(hwnd->canvas) == 500; }, 3000));
    PumpMessages(100);
    HDC dc = GetDC(hwnd);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT box{10, 10, 60, 60};
    FillRect(dc, &box, red);
    FlushWindowSurface(hwnd, &box);   // no message loop from here on
    EXPECT_EQ(WindowPixel(hwnd, 20, 20), RGB(255, 0, 0));
    XSync(display, False);
    Window xwindow = gdk_x11_window_get_xid(gtk_widget_get_window(hwnd->widget));
    XImage* image = XGetImage(display, xwindow, 20, 20, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xFF0000u);
    XDestroyImage(image);
    ReleaseDC(hwnd, dc);
    DeleteObject(red);
}

}  // namespace
