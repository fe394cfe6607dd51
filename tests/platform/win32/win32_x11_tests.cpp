// The window core on a real X server of this test's own (so that no other
// test's window lies over ours): pointer buttons, the wheel and keys made
// with the XTEST extension, turned into the messages of the window under the
// pointer or with the focus; and what a window shows on the screen.
#include <gtest/gtest.h>

#include "platform/testing/window_automation.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/dialog.h"
#include "platform/win32/dialog_template.h"
#include "platform/win32/gdi.h"
#include "platform/win32/menu.h"
#include "platform/win32/resources.h"
#include "platform/win32/screen_keeping.h"
#include "platform/win32/window_internal.h"
#include "tests/support/private_x_server.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// An Xvfb of its own for the whole run.
const auto* const Display_ = ::testing::AddGlobalTestEnvironment(new PrivateDisplayEnvironment(300, 340));

struct Event {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// RecordingProc appends here while messages are pumped, and the tests read it through Of(). The
// list outlives a single test, so SetUp empties it, and tests clear it again before a step whose
// messages they count.
std::vector<Event> Events;

// Logs the listed messages and then still hands them to the default handling, because some of the
// awaited messages follow from others: in Win32 an unhandled WM_RBUTTONUP leads to WM_CONTEXTMENU,
// and Alt+F4 leads to WM_CLOSE.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_CONTEXTMENU:
    case WM_CLOSE:
    case WM_COMMAND:
        Events.push_back(Event{hwnd, message, wParam, lParam});
        break;
    }
    // The default answer to WM_CLOSE destroys the window. It is withheld so that main survives the
    // Alt+F4 step and can take the keys after it.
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
        // Must come first: GDK has no default display to ask for until the window system is up.
        EnsureWindowSystem();
        display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // Without CS_DBLCLKS the second press of a quick pair would arrive as another
        // WM_LBUTTONDOWN, not as WM_LBUTTONDBLCLK.
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "InputMain";
        // SetUp runs before each test in the same process, so from the second test on this class
        // name is already registered. The result is therefore not checked; a real failure shows up
        // as a null window below.
        RegisterClassExA(&windowClass);
        RegisterSystemClass("InputPicture", RecordingProc, PictureArea, CS_DBLCLKS);
        // WS_POPUP leaves out caption and border, so client point 0, 0 is screen point 100, 50.
        main = CreateWindowExA(0, "InputMain", "Main", WS_POPUP | WS_VISIBLE, 100, 50, 500, 400, nullptr, nullptr,
                               nullptr, nullptr);
        child = CreateWindowExA(0, "InputMain", "", WS_CHILD | WS_VISIBLE, 300, 20, 60, 40, main,
                                reinterpret_cast<HMENU>(5), nullptr, nullptr);
        picture = CreateWindowExA(0, "InputPicture", "ActiveMovie Window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 650, 100,
                                  200, 150, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(main && child && picture);
        // Mapping is asynchronous in X. Input sent before the windows are viewable would go to
        // whatever lies at that point instead.
        ASSERT_TRUE(PumpMessagesUntil([this] { return Viewable(main) && Viewable(picture); }, 3000));
        PumpMessages(200);
        Events.clear();
    }
    void TearDown() override
    {
        // Takes whatever top-level windows are left, not just the fixture's own, so that a
        // leftover window cannot cover those of the next test. The child goes with its parent.
        for (HWND top : TopLevelWindows())
            DestroyWindow(top);
    }
    // Asks the X server and not GTK, whose own idea of a mapped window can run ahead of the
    // server. A widget that is not realized yet has no GdkWindow and counts as not viewable.
    bool Viewable(HWND hwnd)
    {
        XWindowAttributes attributes;
        GdkWindow* window = gtk_widget_get_window(hwnd->widget);
        return window && XGetWindowAttributes(display, gdk_x11_window_get_xid(window), &attributes) &&
               attributes.map_state == IsViewable;
    }
    // Takes screen coordinates; screen number -1 means the screen the pointer is on. Pumping
    // afterwards lets the window handle the motion before a button follows.
    void PointerTo(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        PumpMessages(50);
    }
    // Waits until the messages that the input makes have come (or 3 s).
    void AwaitMessages(UINT message)
    {
        // Counts from the present number, because Events may already hold messages of this kind.
        // On a timeout it returns silently, and the caller's own checks then fail.
        std::size_t before = Of(message).size();
        PumpMessagesUntil([&] { return Of(message).size() > before; }, 3000);
        // Leaves time for messages that trail the awaited one, so that a surplus one is counted
        // too.
        PumpMessages(30);
    }
    // Presses and releases at the pointer's present place, so PointerTo comes first. The awaited
    // message should be the last one the click makes, such as WM_LBUTTONUP; otherwise a check
    // could run too early.
    void Button(unsigned button, UINT awaited)
    {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XFlush(display);
        AwaitMessages(awaited);
    }
    // Names the awaited message first, then the key. The modifier goes down before the key and up
    // after it, so that the key event carries its state. The release matters as well: the server
    // remembers held keys, and a stuck Alt would change the keys that follow.
    void Key(UINT awaited, KeySym symbol, KeySym modifier = NoSymbol)
    {
        KeyCode code = XKeysymToKeycode(display, symbol);
        // No real key has code 0, so it can stand for no modifier.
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
    // Returns copies in order of arrival, so a result stays usable after Events is cleared.
    std::vector<Event> Of(UINT message)
    {
        std::vector<Event> found;
        for (const Event& event : Events)
            if (event.message == message)
                found.push_back(event);
        return found;
    }

    // This is GDK's own connection, borrowed and not to be closed here. Requests made on it are
    // ordered with those of GTK.
    Display* display = nullptr;
    HWND main = nullptr;
    HWND child = nullptr;
    HWND picture = nullptr;
};

TEST_F(RealX, ClicksReachTheWindowUnderThePointerInItsClientCoordinates)
{
    // The expected position is the screen point less the window's client origin. For the child
    // that is 405 - (100 + 300) = 5 and 75 - (50 + 20) = 5.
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
        PumpMessages(600);  // no double click with the next case
    }
    Events.clear();
    PointerTo(700, 130);
    Button(1, WM_LBUTTONUP);
    // The first click gives WM_LBUTTONDOWN; the second press, coming soon after at the same point,
    // gives WM_LBUTTONDBLCLK in its place.
    Button(1, WM_LBUTTONUP);
    EXPECT_EQ(Of(WM_LBUTTONDBLCLK).size(), 1u) << "a double click on the picture";
}

TEST_F(RealX, AClickGivesItsWindowTheKeyboard)
{
    // Compares the server's input focus with the X window of the top-level widget. The focus moves
    // asynchronously, which is why the result is polled below.
    auto focused = [this](HWND hwnd) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == gdk_x11_window_get_xid(gtk_widget_get_window(hwnd->widget));
    };
    struct Case {
        int screenX, screenY;
        // Going to picture, main and picture again makes the focus move both ways. The first case
        // alone could pass if picture happened to have the focus from the start.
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
    // Unlike the button messages, WM_CONTEXTMENU carries screen coordinates: 200, 150 and not
    // main's client point 100, 100.
    EXPECT_EQ(menus[0].lParam, MAKELPARAM(200, 150));
}

TEST_F(RealX, WheelNotchesGo120AtATimeToTheWindowUnderThePointer)
{
    // X reports the wheel as buttons: 4 is a notch up and gives 120, 5 is a notch down and gives
    // -120. The delta is signed, hence the short.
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
        // The position is in screen coordinates here too, so over picture it is 700, 130 and not
        // 50, 30.
        EXPECT_EQ(wheels[0].lParam, MAKELPARAM(c.screenX, c.screenY));
    }
}

TEST_F(RealX, KeysGoToTheFocusWindowAndAltF4AsksToClose)
{
    SetFocus(main);
    // The server sends keys to the window that has the focus when they are pressed, so the change
    // of focus has to settle first.
    PumpMessages(100);
    Key(WM_KEYDOWN, XK_Escape);
    std::vector<Event> keys = Of(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].hwnd, main);
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>(VK_ESCAPE));

    Events.clear();
    SetFocus(child);
    PumpMessages(100);
    // Waits for WM_CHAR because it follows WM_KEYDOWN. The two differ in what they carry: the key
    // message has the virtual key 'A' (65) whatever the shift state, the character message the
    // typed 'a' (97).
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
    // Two keys go down but one message is expected, so the press of Alt itself must not be logged
    // as WM_SYSKEYDOWN.
    EXPECT_EQ(Of(WM_SYSKEYDOWN).size(), 1u);
    EXPECT_EQ(Of(WM_CLOSE).size(), 1u);

    Events.clear();
    Key(WM_CONTEXTMENU, XK_F10, XK_Shift_L);
    ASSERT_EQ(Of(WM_CONTEXTMENU).size(), 1u);
    // A position of -1, -1 tells the window that the menu was asked for by keyboard and has no
    // pointer position.
    EXPECT_EQ(Of(WM_CONTEXTMENU)[0].lParam, MAKELPARAM(-1, -1));
}

TEST_F(RealX, FlushPutsTheBackingSurfaceOnTheScreenAtOnce)
{
    HWND hwnd = main;
    // Drawing waits until GTK has laid the canvas out at main's full width of 500.
    ASSERT_TRUE(PumpMessagesUntil([&] { return gtk_widget_get_allocated_width(hwnd->canvas) == 500; }, 3000));
    PumpMessages(100);
    HDC dc = GetDC(hwnd);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT box{10, 10, 60, 60};
    FillRect(dc, &box, red);
    FlushWindowSurface(hwnd, &box);  // no message loop from here on
    EXPECT_EQ(WindowPixel(hwnd, 20, 20), RGB(255, 0, 0));
    // Makes the server finish the requests sent so far without running the message loop, so the
    // pixel read next can only come from the flush.
    XSync(display, False);
    Window xwindow = gdk_x11_window_get_xid(gtk_widget_get_window(hwnd->widget));
    XImage* image = XGetImage(display, xwindow, 20, 20, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // X gives 0xRRGGBB where COLORREF is 0x00BBGGRR, so the same red is 0xFF0000 here and 0x0000FF
    // in the check above. The mask drops the byte that holds no colour.
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xFF0000u);
    XDestroyImage(image);
    ReleaseDC(hwnd, dc);
    DeleteObject(red);
}

// The colour of a pixel of the screen (0xRRGGBB).
unsigned long RootPixel(Display* display, int x, int y)
{
    // Reading the root window includes what its child windows show at that point. A failed read
    // gives 0, the same as black, so callers look for other colours.
    XSync(display, False);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
    if (image)
        XDestroyImage(image);
    return pixel;
}

// While the user-interface thread is blocked in a wait, KeepScreen draws
// again what another program's window uncovered and runs the thread's
// timers; a key pressed meanwhile is dropped, a posted message stays queued.
TEST_F(RealX, KeepingTheScreenRedrawsWhatIsUncoveredAndTakesNoInput)
{
    ASSERT_TRUE(PumpMessagesUntil([&] { return gtk_widget_get_allocated_width(main->canvas) == 500; }, 3000));
    SetFocus(main);
    PumpMessages(100);
    HDC dc = GetDC(main);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT box{0, 0, 200, 200};
    FillRect(dc, &box, red);
    FlushWindowSurface(main, &box);
    ReleaseDC(main, dc);
    DeleteObject(red);
    // Another program's window over it, then gone (main's client area is at 100, 50).
    Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 110, 60, 80, 80, 0, 0, 0xFFFFFF);
    XSetWindowAttributes attributes{};
    // Keeps a window manager, if there is one, from moving or framing the cover.
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, cover, CWOverrideRedirect, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    // Sleeps instead of pumping: a message loop here would repaint main and leave KeepScreen
    // nothing to do.
    usleep(100 * 1000);
    XUnmapWindow(display, cover);
    XDestroyWindow(display, cover);
    XSync(display, False);
    usleep(100 * 1000);
    // From here on the thread is blocked in a wait: no message loop runs.
    EXPECT_EQ(RootPixel(display, 130, 80), 0xFFFFFFu) << "the cover's pixels stay while nothing draws";

    static int Ticks = 0;
    // The timer callback must be a plain function pointer and cannot capture, so its counter is
    // static and has to be reset for a repeated run.
    Ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) { ++Ticks; });
    PostMessageA(main, WM_COMMAND, 1, 0);
    KeyCode key = XKeysymToKeycode(display, XK_a);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
    // Allows about 2 s (100 turns of 20 ms) and stops once the pixel is red and the timer has run
    // twice. Point 130, 80 lies both in the red box (screen 100..300 by 50..250) and under the
    // cover (110..190 by 60..140).
    for (int turn = 0; turn < 100 && (RootPixel(display, 130, 80) != 0xFF0000u || Ticks < 2); ++turn) {
        EXPECT_TRUE(KeepScreen());
        usleep(20 * 1000);
    }
    KillTimer(nullptr, timer);
    EXPECT_EQ(RootPixel(display, 130, 80), 0xFF0000u) << "the window is drawn again";
    EXPECT_GE(Ticks, 2);
    EXPECT_TRUE(Of(WM_COMMAND).empty()) << "posted messages wait for the message loop";

    // The loop runs again, so the posted WM_COMMAND arrives now; the dropped key would show up
    // here too if it were still queued.
    PumpMessages(200);
    EXPECT_EQ(Of(WM_COMMAND).size(), 1u);
    EXPECT_TRUE(Of(WM_KEYDOWN).empty()) << "the key pressed during the wait is not taken";
    Key(WM_KEYDOWN, XK_b);
    EXPECT_EQ(Of(WM_KEYDOWN).size(), 1u) << "keys pressed afterwards are";
    // Starts as true, so that the false expected below can only come from the call.
    bool offThread = true;
    std::thread([&] { offThread = KeepScreen(); }).join();
    EXPECT_FALSE(offThread) << "no screen to keep on another thread";
}

// A dialog and a menu of the test's own resources.
const DialogItemTemplate DialogItems[] = {
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 10, 40, 12, 1, "BUTTON", "OK"}};
const DialogTemplate Dialog{
    WS_POPUP | WS_VISIBLE | DS_CENTER, 0, 0, 0, 100, 60, "", nullptr, 0, 0, 0, 0, DialogItems, 1};
// The templates point to one another, so they are defined from the innermost menu outwards. The
// number after each array must match its length.
const MenuItemTemplate InnerItems[] = {{"Inner", 12, 0, nullptr}};
const MenuTemplate Inner{InnerItems, 1};
const MenuItemTemplate PopupItems[] = {
    {"First", 11, 0, nullptr}, {"More", 0, MF_POPUP, &Inner}, {"Last", 13, 0, nullptr}};
const MenuTemplate Popup{PopupItems, 3};
const MenuItemTemplate BarItems[] = {{"Menu", 0, MF_POPUP, &Popup}};
const MenuTemplate Bar{BarItems, 1};
// The numbers 300 and 301 are what the tests load as "#300" and "#301".
const ResourceEntry Resources[] = {{RT_DIALOG, 300, nullptr, &Dialog, sizeof Dialog},
                                   {RT_MENU, 301, nullptr, &Bar, sizeof Bar}};

INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// The position of a top-level window in the X server's stacking order of the
// root's children (bottom first); -1 when it is not there.
int StackIndex(Display* display, GtkWidget* window)
{
    // XQueryTree lists the root's direct children, and a higher index means nearer the top. A
    // window is found only if no window manager has put it inside a frame of its own.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int index = -1;
    for (unsigned i = 0; i < count; ++i)
        if (children[i] == gdk_x11_window_get_xid(gtk_widget_get_window(window)))
            index = static_cast<int>(i);
    if (children)
        XFree(children);
    return index;
}

void ClickAt(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    // Pumps for a fixed time and awaits no message, because some callers check that a click brings
    // nothing.
    PumpMessages(400);
}

// Without a window manager the layer stacks: a modal dialog opens above the
// topmost windows and stays there when they are clicked; its owner's controls
// take no clicks (a click on the owner activates the dialog), windows it does
// not own go on taking them.
TEST_F(RealX, AModalDialogStaysAboveTopmostWindowsAndItsOwnerTakesNoInput)
{
    SetModuleResources(nullptr, Resources, 2);
    HWND button = CreateWindowExA(0, "BUTTON", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 300, 80, 30, main,
                                  reinterpret_cast<HMENU>(9), nullptr, nullptr);
    // Moves picture over main, to 300..500 by 200..350, where the centred dialog has to compete
    // with it.
    SetWindowPos(picture, HWND_TOPMOST, 300, 200, 200, 150, SWP_SHOWWINDOW);
    PumpMessages(300);
    // A button reports a click to its parent as WM_COMMAND with its identifier, here 9, in the low
    // word; main's RecordingProc logs it.
    auto buttonCommands = [] {
        int count = 0;
        for (const Event& event : Events)
            count += event.message == WM_COMMAND && LOWORD(event.wParam) == 9;
        return count;
    };
    INT_PTR result = 0;
    // Has to be scheduled beforehand: DialogBoxParamA returns only after EndDialog, and the steps
    // run inside its message loop. The captured locals stay alive because the test is waiting in
    // that call.
    RunLater(300, [&] {
        HWND dialog = FindWindowA("#32770", nullptr);
        ASSERT_TRUE(dialog && PumpMessagesUntil([&] { return Viewable(dialog); }, 3000));
        PumpMessages(200);
        EXPECT_GT(StackIndex(display, dialog->widget), StackIndex(display, picture->widget));
        EXPECT_GT(StackIndex(display, picture->widget), StackIndex(display, main->widget));

        Events.clear();
        // The button covers 120..200 by 350..380 on the screen, so 160, 365 is its centre.
        ClickAt(display, 100 + 60, 50 + 315);  // the owner's button
        EXPECT_EQ(buttonCommands(), 0) << "the owner's button took a click";
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        EXPECT_EQ(focus, gdk_x11_window_get_xid(gtk_widget_get_window(dialog->widget)));

        ClickAt(display, 480, 330);  // the topmost window, outside the dialog
        // Events was last cleared before the click on the owner, so a count of one also shows that
        // main got no button message from that click.
        EXPECT_EQ(Of(WM_LBUTTONDOWN).size(), 1u);
        EXPECT_GT(StackIndex(display, dialog->widget), StackIndex(display, picture->widget));
        EndDialog(dialog, 7);
    });
    result = DialogBoxParamA(nullptr, "#300", main, PlainDialogProc, 0);
    EXPECT_EQ(result, 7);
    Events.clear();
    ClickAt(display, 100 + 60, 50 + 315);
    EXPECT_EQ(buttonCommands(), 1) << "after the dialog the button takes clicks again";
    DestroyWindow(button);
}

// The GTK menus of the pop-up menu, open on the screen.
int OpenMenus()
{
    // GTK shows each menu in a pop-up window of its own and may keep that window after the menu
    // closes, so only mapped ones count. Freeing the list leaves the windows alone.
    int open = 0;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it; it = it->next)
        open += gtk_window_get_window_type(GTK_WINDOW(it->data)) == GTK_WINDOW_POPUP &&
                gtk_widget_get_mapped(GTK_WIDGET(it->data)) && GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(it->data)));
    g_list_free(windows);
    return open;
}

TEST_F(RealX, EscapeClosesOnlyTheInnermostOpenMenu)
{
    SetModuleResources(nullptr, Resources, 2);
    HMENU menu = LoadMenuA(nullptr, "#301");
    ASSERT_NE(menu, nullptr);
    // Does not use Key(), since these keys go to the menu and there is no logged message to await.
    auto press = [this](KeySym symbol) {
        KeyCode code = XKeysymToKeycode(display, symbol);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        PumpMessages(300);
    };
    std::vector<int> open;
    // Two presses of Down go to "First" and then "More", and Right opens "Inner", giving 2 open
    // menus. Each Escape should then close one: 1, then 0.
    RunLater(300, [&] {
        PumpMessagesUntil([] { return OpenMenus() == 1; }, 3000);
        press(XK_Down);
        press(XK_Down);
        press(XK_Right);  // "More" opens its submenu
        open.push_back(OpenMenus());
        press(XK_Escape);
        open.push_back(OpenMenus());
        press(XK_Escape);
        open.push_back(OpenMenus());
    });
    // Blocks until the menu closes, while the scheduled steps press the keys. With TPM_RETURNCMD
    // it returns the chosen identifier, or 0 when nothing was chosen. The pop-up is item 0 of the
    // loaded menu bar.
    BOOL chosen = TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, 200, 150, 0, main, nullptr);
    EXPECT_EQ(open, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(chosen, 0);
    DestroyMenu(menu);
}

}  // namespace
