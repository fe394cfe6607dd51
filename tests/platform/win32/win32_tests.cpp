// The window core of the Windows layer: classes, creation and destruction,
// the message queue, subclassing, lookup, focus and input routing, the
// "STATIC" bitmap buttons, modal dialogs and message boxes. Runs under an X
// server (scripts/test-env.sh).
#include <gtest/gtest.h>

#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/dialog_template.h"
#include "platform/win32/gdi.h"
#include "platform/win32/gdi_internal.h"
#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "platform/win32/window_internal.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The tests act on windows through Win32-style calls and read the outcome mainly from a shared
// log. RecordingProc, the procedure of both test classes, appends selected messages to Events; a
// test clears that log, acts, lets messages run, then compares what EventsOf or the whole log
// holds. WindowCore registers the classes before a test and destroys the remaining top-level
// windows after it, and Dialogs adds an owner window and a dialog template. The log, the module's
// resources and CurrentRun are global, so these tests cannot run at the same time in one process.
const HMODULE TestModule = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7E57));

// One call of RecordingProc with its arguments as they came. An lParam that was a pointer, as with
// WM_CREATE, is kept as a bare number and must not be followed once the message is over.
struct Event {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Filled in the order the procedure is entered, so a message stands before those its default
// handling sends on. There is no lock: this relies on the procedure running on the test's own
// thread, even for messages another thread sends.
std::vector<Event> Events;

// Messages worth keeping in the log (creation, destruction, input, commands).
bool Logged(UINT message)
{
    // Several tests compare the whole log with an exact list, so adding a message here can break
    // their expected orders. WM_PAINT is left out; the paint test counts it as it takes it from
    // the queue.
    switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_SIZE:
    case WM_MOVE:
    case WM_CLOSE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_COMMAND:
    case WM_CONTEXTMENU:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_TIMER:
    case WM_USER:
    case WM_USER + 1:
        return true;
    default:
        return false;
    }
}

// Procedure of both test classes. It logs before it handles, so a message that DefWindowProcA
// passes from a child to its parent appears first for the child and then for the parent.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Logged(message))
        Events.push_back(Event{hwnd, message, wParam, lParam});
    // A reply computed from wParam shows that the procedure really ran and that its result came
    // back to the sender: 21 gives 42.
    if (message == WM_USER + 1)
        return static_cast<LRESULT>(wParam * 2);
    // DefWindowProcA would destroy the window on WM_CLOSE, so the message must not reach it.
    if (message == WM_CLOSE)
        return 0;  // the test decides when windows go
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Returns copies in log order, so a result kept in a variable stays valid after Events is cleared.
std::vector<Event> EventsOf(UINT message)
{
    std::vector<Event> found;
    for (const Event& event : Events)
        if (event.message == message)
            found.push_back(event);
    return found;
}

void RegisterTestClass(const char* name, UINT style)
{
    // Zeroed first, so the fields not set below (icon, cursor, background, menu and the rest) are
    // null or 0.
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = name;
    RegisterClassExA(&windowClass);  // already there when tests share a process
}

// Base fixture: a clean log and two classes before the test, no top-level windows after it. The
// helpers create windows at known places, which the coordinate sums in the tests rely on.
class WindowCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_NE(GetSystemMetrics(SM_CXSCREEN), 0) << "needs an X server";
        // TestMain asks for double clicks and TestPlain does not, a difference the double click
        // test depends on. Otherwise the two share the same procedure.
        RegisterTestClass("TestMain", CS_DBLCLKS | CS_OWNDC);
        RegisterTestClass("TestPlain", 0);
        // The previous test's TearDown destroys windows and so logs WM_DESTROY and WM_NCDESTROY;
        // without this they would stand at the head of the new log.
        Events.clear();
    }
    void TearDown() override
    {
        // Destroying an owner takes its owned windows along, so a later handle in this list may
        // already be dead. DestroyWindow answers FALSE for such a handle, which does no harm here.
        for (HWND top : TopLevelWindows())
            DestroyWindow(top);
        // Gives messages still waiting a chance to be handled now instead of in the next test.
        PumpMessages(0);
    }
    // Creates a hidden 400 by 300 popup. WS_POPUP brings no caption or border, so its client area
    // equals its window rectangle, and a client point becomes a screen point by adding x and y.
    HWND CreateTop(const char* title = "Main", const char* className = "TestMain", int x = 100, int y = 80)
    {
        HWND hwnd =
            CreateWindowExA(0, className, title, WS_POPUP, x, y, 400, 300, nullptr, nullptr, TestModule, nullptr);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a handle.
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }
    // Creates a visible 50 by 40 child at x, y in the parent's client area. For a child window the
    // menu argument carries the control id, which GetDlgItem later looks up; the id is widened to
    // pointer size before the cast.
    HWND CreateChild(HWND parent, int id, const char* className = "TestPlain", int x = 10, int y = 10)
    {
        HWND hwnd = CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE, x, y, 50, 40, parent,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), TestModule, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }
};

// ---- Classes, creation and destruction --------------------------------------------

TEST_F(WindowCore, ClassesAreRegisteredOnceAndUnknownClassesCreateNothing)
{
    // SetUp has registered TestMain already, so this second registration must collide and give 0,
    // the value for failure.
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "testmain";  // names compare without regard to case
    EXPECT_EQ(RegisterClassExA(&windowClass), 0);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(CreateWindowExA(0, "TestPlain", "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr)
        << "a child needs a parent";
}

TEST_F(WindowCore, CreationSendsNcCreateCreateSizeMove)
{
    HWND hwnd = CreateTop();
    // SetUp emptied the log, so it now holds just what creating this one window sent.
    std::vector<UINT> order;
    for (const Event& event : Events)
        order.push_back(event.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // The low word carries the width and the high word the height; WM_MOVE below packs x and y the
    // same way.
    EXPECT_EQ(Events[2].lParam, MAKELPARAM(400, 300));
    EXPECT_EQ(Events[3].lParam, MAKELPARAM(100, 80));
    EXPECT_FALSE(gtk_widget_get_visible(hwnd->widget)) << "not shown before ShowWindow";
    EXPECT_FALSE(IsWindowVisible(hwnd));
    RECT rect;
    ASSERT_TRUE(GetWindowRect(hwnd, &rect));
    EXPECT_EQ(rect.left, 100);
    // Top 80 plus height 300 gives 380. The client rectangle further down starts at 0, 0, so its
    // right and bottom are simply the width and height.
    EXPECT_EQ(rect.bottom, 380);
    ASSERT_TRUE(GetClientRect(hwnd, &rect));
    EXPECT_EQ(rect.right, 400);
    EXPECT_EQ(rect.bottom, 300);
}

TEST_F(WindowCore, DestroyingAWindowDestroysItsChildrenAndOwnedWindowsInOrder)
{
    HWND main = CreateTop();
    HWND child = CreateChild(main, 7);
    HWND grandChild = CreateChild(child, 8);
    // A popup with a parent argument is owned by that window and is not its child, so this window
    // takes a different place in the order of destruction.
    HWND owned = CreateWindowExA(0, "TestPlain", "Owned", WS_POPUP, 0, 0, 50, 50, main, nullptr, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    // GetParent answers with the parent for a child window and with the owner for an owned popup.
    EXPECT_EQ(GetParent(child), main);
    EXPECT_EQ(GetParent(owned), main);
    EXPECT_EQ(GetDlgItem(main, 7), child);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    Events.clear();

    ASSERT_TRUE(DestroyWindow(main));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Event& event : Events)
        order.emplace_back(event.hwnd, event.message);
    // Owned windows go first and completely. Then WM_DESTROY runs down the tree from main to the
    // grandchild, and WM_NCDESTROY comes back up, so a parent still exists while its children
    // finish.
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{owned, WM_DESTROY},
                                                         {owned, WM_NCDESTROY},
                                                         {main, WM_DESTROY},
                                                         {child, WM_DESTROY},
                                                         {grandChild, WM_DESTROY},
                                                         {grandChild, WM_NCDESTROY},
                                                         {child, WM_NCDESTROY},
                                                         {main, WM_NCDESTROY}}));
    for (HWND hwnd : {main, child, grandChild, owned})
        EXPECT_FALSE(IsWindow(hwnd));
    // Calls on a dead handle fail quietly. The send would return 2 if it reached the procedure, so
    // the 0 shows that it did not.
    EXPECT_FALSE(DestroyWindow(main));
    EXPECT_FALSE(PostMessageA(main, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(main, WM_USER + 1, 1, 0), 0);
}

// ---- Messages ----------------------------------------------------------------------

TEST_F(WindowCore, SendCallsAtOncePostWaitsForTheLoop)
{
    HWND hwnd = CreateTop();
    Events.clear();
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 21, 0), 42);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER, 5, 6));
    // Posting has merely queued the message; the log shows nothing of it until DispatchMessageA
    // calls the procedure below.
    EXPECT_EQ(EventsOf(WM_USER).size(), 0u);
    MSG msg;
    // A null window and a 0 to 0 range mean no filter. Taking the message off the queue does not
    // yet call the procedure.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    DispatchMessageA(&msg);
    ASSERT_EQ(EventsOf(WM_USER).size(), 1u);
    EXPECT_EQ(EventsOf(WM_USER)[0].lParam, 6);
}

TEST_F(WindowCore, OtherThreadsSendThroughTheWindowsThreadAndPostWakesGetMessage)
{
    HWND hwnd = CreateTop();
    // These are static because a lambda used as a window procedure must be a plain function
    // pointer and cannot capture. The counter is atomic since a call on the wrong thread would
    // write it from there.
    static std::atomic<int> OffThread{0};
    static std::thread::id UiThread;
    // Set before the second thread starts, so the procedure can compare against it without a lock.
    UiThread = std::this_thread::get_id();
    // Wraps RecordingProc to count calls of WM_USER + 1 made on a thread other than this one. The
    // unary plus turns the lambda into a function pointer, which the cast to LONG_PTR needs.
    WNDPROC original = reinterpret_cast<WNDPROC>(SetWindowLongA(
        hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_USER + 1 && std::this_thread::get_id() != UiThread)
                ++OffThread;
            return RecordingProc(h, m, w, l);
        })));
    ASSERT_EQ(original, RecordingProc);
    constexpr int Sends = 50;
    std::atomic<int> answeredRight{0};
    std::thread other([&] {
        // The comparison binds tighter than the addition, so each right answer adds 1 and a wrong
        // one adds 0. SendMessageA does not return before the window's thread has answered, so the
        // sends run one after another.
        for (int i = 0; i < Sends; ++i)
            answeredRight += SendMessageA(hwnd, WM_USER + 1, i, 0) == 2 * i;
        // Posted after the last send has been answered, so once this message is taken from the
        // queue the 50 sends are done.
        PostMessageA(hwnd, WM_USER, 9, 0);
    });
    // The window's thread busy elsewhere (a blocking wait) holds the sends back.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(OffThread.load(), 0) << "every send runs on the window's thread";
    MSG msg;
    // GetMessageA waits (running the sends meanwhile) until the post has come.
    while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != WM_USER)
        DispatchMessageA(&msg);
    // Joining before the loop would hang: the other thread would wait for answers that this thread
    // gives only while it is in GetMessageA.
    other.join();
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(msg.wParam, 9u);
    EXPECT_EQ(answeredRight.load(), Sends);
    EXPECT_EQ(OffThread.load(), 0) << "every send runs on the window's thread";
}

TEST_F(WindowCore, QuitEndsGetMessageAfterThePostedMessages)
{
    HWND hwnd = CreateTop();
    PostMessageA(hwnd, WM_USER, 1, 0);
    // Called after the post, with exit code 3, which comes back in the wParam of WM_QUIT.
    PostQuitMessage(3);
    MSG msg;
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    // WM_QUIT is the message for which GetMessageA returns FALSE, which is what ends an ordinary
    // message loop. The structure is still filled in, so the exit code can be read.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(WindowCore, SubclassProcedureSeesEveryMessageAndPassesItOn)
{
    HWND hwnd = CreateTop();
    // Static because the subclass lambda cannot capture and still be a window procedure.
    static WNDPROC Replaced = nullptr;
    static std::vector<UINT> SeenBySubclass;
    // The vector outlives the test, so a repeated run in one process would otherwise start with
    // old entries.
    SeenBySubclass.clear();
    WNDPROC subclass = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        SeenBySubclass.push_back(m);
        // Adding 1 to the inner answer shows that both procedures ran: 4 is doubled to 8 by
        // RecordingProc and returned as 9.
        return CallWindowProcA(Replaced, h, m, w, l) + (m == WM_USER + 1 ? 1 : 0);
    };
    // SetWindowLongA returns the procedure it replaces. Replaced is null until this assignment is
    // done, so no message may reach the subclass procedure before then.
    Replaced = reinterpret_cast<WNDPROC>(SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(subclass)));
    EXPECT_EQ(Replaced, RecordingProc);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(subclass));
    Events.clear();
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 4, 0), 9);
    // RecordingProc swallows WM_CLOSE, so the window survives for the GWL_ID checks that follow.
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    PumpMessages(20);
    EXPECT_EQ(SeenBySubclass, (std::vector<UINT>{WM_USER + 1, WM_CLOSE}));
    EXPECT_EQ(EventsOf(WM_CLOSE).size(), 1u);
    // As with the procedure, the old value comes back: 0, since the window was created without an
    // id. The next call reads the new one.
    EXPECT_EQ(SetWindowLongA(hwnd, GWL_ID, 33), 0);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_ID), 33);
}

// ---- Lookup, text, icons --------------------------------------------------------------

TEST_F(WindowCore, FindWindowTakesTopLevelWindowsInCreationOrder)
{
    HWND first = CreateTop("ActiveMovie Window", "TestPlain");
    HWND second = CreateTop("ActiveMovie Window", "TestMain");
    HWND other = CreateTop("Other", "TestPlain");
    CreateChild(other, 1);  // children are never found
    SetWindowTextA(GetDlgItem(other, 1), "ActiveMovie Window");

    // Both of the first two windows carry this title, and the one created earlier wins.
    EXPECT_EQ(FindWindowA(nullptr, "ActiveMovie Window"), first);
    // The class narrows the search to the second window, and class names match without regard to
    // case.
    EXPECT_EQ(FindWindowA("testmain", "ActiveMovie Window"), second);
    EXPECT_EQ(FindWindowA("TestPlain", nullptr), first);
    // Titles, unlike class names, must match exactly, letter case included.
    EXPECT_EQ(FindWindowA(nullptr, "activemovie window"), nullptr);
    ASSERT_TRUE(SetWindowTextA(first, "Program One"));
    EXPECT_EQ(FindWindowA(nullptr, "ActiveMovie Window"), second);
    char text[8];
    // The buffer holds 8 bytes, so the 11 characters are cut to 7 plus the terminating zero, and
    // the count returned leaves out that zero. GetWindowTextLengthA still gives the full 11.
    EXPECT_EQ(GetWindowTextA(first, text, sizeof text), 7);
    EXPECT_STREQ(text, "Program");
    EXPECT_EQ(GetWindowTextLengthA(first), 11);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(first->widget)), "Program One");
    DestroyWindow(second);
    // The first window has been renamed and the second destroyed, but the child still bears this
    // title, so the null result shows that children are not searched.
    EXPECT_EQ(FindWindowA(nullptr, "ActiveMovie Window"), nullptr);
}

TEST_F(WindowCore, TitlesReachTheToolkitAsUtf8)
{
    // A lone E9 byte is not valid UTF-8, so the title is read as Windows-1252 and reaches GTK as
    // the two bytes C3 A9.
    HWND window = CreateTop("Caf\xE9", "TestPlain");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->widget)), "Caf\xC3\xA9");
    // These bytes are already valid UTF-8 and must pass through unchanged; converting them a
    // second time would garble the title.
    ASSERT_TRUE(SetWindowTextA(window, "\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9"));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->widget)), "\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9");
    // Byte 80 tells Windows-1252 from Latin-1: in the first it is the euro sign, E2 82 AC in
    // UTF-8, in the second a control character.
    ASSERT_TRUE(SetWindowTextA(window, "\x80 5"));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->widget)), "\xE2\x82\xAC 5");
    // The window keeps the bytes it was given.
    char text[8];
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 3);
    EXPECT_STREQ(text, "\x80 5");
    EXPECT_EQ(FindWindowA(nullptr, "\x80 5"), window);
}

TEST_F(WindowCore, SmallIconMessageSetsTheWindowsIcon)
{
    HWND hwnd = CreateTop();
    EXPECT_EQ(gtk_window_get_icon(GTK_WINDOW(hwnd->widget)), nullptr);
    // Each character of a row is one pixel, looked up in the palette, so this is a 2 by 2 icon of
    // a single colour.
    const PaletteColour palette[] = {{'o', RGB(10, 20, 30)}};
    const char* const rows[] = {"oo", "oo"};
    HICON icon = CreateIconFromImage(PixelImage{2, 2, palette, 1, rows});
    // WM_SETICON returns the icon that was set before: 0 here, and the icon itself when it is
    // taken away at the end.
    EXPECT_EQ(SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)), 0);
    GdkPixbuf* shown = gtk_window_get_icon(GTK_WINDOW(hwnd->widget));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(shown), 2);
    EXPECT_EQ(SendMessageA(hwnd, WM_SETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(icon));
}

// ---- Showing, placing, state -------------------------------------------------------------

TEST_F(WindowCore, MaximiseRestoreAndMinimiseReportTheirSizeTypes)
{
    HWND hwnd = CreateTop();
    // Shown first, so that the commands below change the state of a window that is already
    // visible.
    ShowWindow(hwnd, SW_SHOW);
    RECT area;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    // The steps build on one another: each starts from the state the step before it left.
    // Maximising takes the width of the work area, restoring brings back 400, and a minimised
    // window goes on reporting its normal width of 400.
    struct Step {
        int command;
        WPARAM sizeType;
        bool zoomed;
        bool iconic;
        LONG width;
    } steps[] = {
        {SW_MAXIMIZE, SIZE_MAXIMIZED, true, false, area.right - area.left},
        {SW_RESTORE, SIZE_RESTORED, false, false, 400},
        {SW_MINIMIZE, SIZE_MINIMIZED, false, true, 400},
        {SW_SHOWNORMAL, SIZE_RESTORED, false, false, 400},
    };
    for (const Step& step : steps) {
        Events.clear();
        ShowWindow(hwnd, step.command);
        std::vector<Event> sizes = EventsOf(WM_SIZE);
        // Exactly one WM_SIZE per command: none would leave the program unaware of the change, two
        // would make it lay itself out twice.
        ASSERT_EQ(sizes.size(), 1u) << "command " << step.command;
        EXPECT_EQ(sizes[0].wParam, step.sizeType) << "command " << step.command;
        EXPECT_EQ(IsZoomed(hwnd), step.zoomed) << "command " << step.command;
        EXPECT_EQ(IsIconic(hwnd), step.iconic) << "command " << step.command;
        RECT rect;
        GetWindowRect(hwnd, &rect);
        EXPECT_EQ(rect.right - rect.left, step.width) << "command " << step.command;
    }
    Events.clear();
    // Despite its name, CloseWindow minimises the window and does not destroy it.
    EXPECT_TRUE(CloseWindow(hwnd));
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(EventsOf(WM_SIZE).size(), 1u);
}

// The Windows way of showing a window full screen: its caption taken away,
// then SWP_FRAMECHANGED over the whole screen. It then has no frame (the
// client area is the screen) until its caption and its place come back, with
// the frame a window manager drew; without SWP_FRAMECHANGED, or elsewhere,
// nothing changes.
TEST_F(WindowCore, ACaptionlessWindowOverTheScreenIsShownFullScreen)
{
    HWND hwnd = CreateWindowExA(0, "TestMain", "Framed", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, nullptr, nullptr,
                                TestModule, nullptr);
    const RECT wmFrame{3, 20, 3, 3};  // as _NET_FRAME_EXTENTS would give it
    // Put in by hand so that the sums do not depend on a window manager or on the frame it would
    // draw.
    hwnd->frame = wmFrame;
    auto clientSize = [hwnd] {
        RECT client{};
        GetClientRect(hwnd, &client);
        return std::make_pair(client.right, client.bottom);
    };
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    constexpr UINT Flags = SWP_NOZORDER | SWP_FRAMECHANGED;
    const LONG_PTR framed = GetWindowLongA(hwnd, GWL_STYLE);
    // Removing the caption alone must not switch to full screen; that is decided in SetWindowPos.
    SetWindowLongA(hwnd, GWL_STYLE, framed & ~(WS_CAPTION | WS_THICKFRAME));
    // Covers the screen but lacks SWP_FRAMECHANGED, so the window stays as it was. The next call
    // has the flag but not the size, and changes nothing either.
    SetWindowPos(hwnd, nullptr, 0, 0, screenWidth, screenHeight, SWP_NOZORDER);
    EXPECT_FALSE(hwnd->fullScreen);
    SetWindowPos(hwnd, nullptr, 10, 10, 200, 150, Flags);
    EXPECT_FALSE(hwnd->fullScreen);
    // The frame is taken off the outer size: 200 - 3 - 3 = 194 wide and 150 - 20 - 3 = 127 high.
    EXPECT_EQ(clientSize(), std::make_pair(LONG{194}, LONG{127}));

    // No caption, the whole screen and SWP_FRAMECHANGED now come together. While fullScreen is set
    // the frame no longer counts, so the client area is the entire screen.
    SetWindowPos(hwnd, nullptr, 0, 0, screenWidth, screenHeight, Flags);
    EXPECT_TRUE(hwnd->fullScreen);
    EXPECT_EQ(clientSize(), std::make_pair(LONG{screenWidth}, LONG{screenHeight}));
    // The style goes back first, so that the SetWindowPos after it already sees a window with a
    // caption. The 194 by 127 then shows that the frame sizes were kept meanwhile.
    SetWindowLongA(hwnd, GWL_STYLE, framed);
    SetWindowPos(hwnd, nullptr, 10, 10, 200, 150, Flags);
    EXPECT_FALSE(hwnd->fullScreen);
    EXPECT_EQ(clientSize(), std::make_pair(LONG{194}, LONG{127}));
}

TEST_F(WindowCore, AsynchronousWindowPositionIsCarriedOutByTheMessageLoop)
{
    HWND hwnd = CreateTop();
    Events.clear();
    // With SWP_ASYNCWINDOWPOS the call just leaves a request and returns; position, visibility and
    // the topmost style change when the loop takes it up.
    ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOPMOST, 260, 30, 372, 298, SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS));
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 100) << "not before the loop runs";
    PumpMessages(20);
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 260);
    EXPECT_EQ(rect.top, 30);
    EXPECT_EQ(rect.right - rect.left, 372);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ASSERT_EQ(EventsOf(WM_MOVE).size(), 1u);
    EXPECT_EQ(EventsOf(WM_MOVE)[0].lParam, MAKELPARAM(260, 30));
    // The same place again is no move.
    SetWindowPos(hwnd, HWND_TOPMOST, 260, 30, 372, 298, SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
    PumpMessages(20);
    // The log was not cleared after the first move, so a count still at 1 means that the repeated
    // request sent no second WM_MOVE.
    EXPECT_EQ(EventsOf(WM_MOVE).size(), 1u);
}

// A timer's WM_TIMER comes when nothing else waits, wakes GetMessageA, calls
// its procedure (or goes to its window) and stops with KillTimer or with its
// window; a WM_TIMER that anyone posts calls no procedure.
TEST_F(WindowCore, TimersComeAfterOtherMessagesUntilKilled)
{
    // Static because the timer procedure is passed as a plain function pointer and cannot capture.
    static std::vector<UINT_PTR> Ticks;
    Ticks.clear();
    auto tick = [](HWND, UINT message, UINT_PTR id, DWORD) {
        if (message == WM_TIMER)
            Ticks.push_back(id);
    };
    // Without a window the id argument of 0 is not used as the timer's id; the returned value is,
    // and KillTimer needs it.
    const UINT_PTR first = SetTimer(nullptr, 0, 30, tick);
    const UINT_PTR second = SetTimer(nullptr, 0, 30, tick);
    ASSERT_NE(first, 0u);
    EXPECT_NE(second, first) << "a timer without a window gets an id of its own";
    HWND hwnd = CreateTop();
    PostMessageA(hwnd, WM_USER, 1, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER)) << "posted messages come before timers";
    DispatchMessageA(&msg);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));  // waits until a timer is due
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    DispatchMessageA(&msg);
    ASSERT_EQ(Ticks.size(), 1u);
    // Both timers have the same 30 ms period, so either may be due first. One message was
    // dispatched, hence exactly one tick.
    EXPECT_TRUE(Ticks[0] == first || Ticks[0] == second);

    EXPECT_TRUE(KillTimer(nullptr, first));
    EXPECT_TRUE(KillTimer(nullptr, second));
    EXPECT_FALSE(KillTimer(nullptr, second));
    // The lParam holds the procedure's address as a genuine timer message would, so a dispatcher
    // that called whatever address it found there would add a tick.
    PostMessageA(nullptr, WM_TIMER, first, reinterpret_cast<LPARAM>(+tick));
    PumpMessages(100);
    EXPECT_EQ(Ticks.size(), 1u) << "killed timers and a posted WM_TIMER call nothing";

    // With a window the given id is kept, and without a procedure the WM_TIMER goes to the
    // window's own procedure, which logs it.
    EXPECT_EQ(SetTimer(hwnd, 7, 20, nullptr), 7u);
    // Waiting for two messages shows that the timer repeats; the 2000 ms limit keeps a dead timer
    // from hanging the test.
    ASSERT_TRUE(PumpMessagesUntil([] { return EventsOf(WM_TIMER).size() >= 2; }, 2000));
    EXPECT_EQ(EventsOf(WM_TIMER)[0].hwnd, hwnd);
    EXPECT_EQ(EventsOf(WM_TIMER)[0].wParam, 7u);
    DestroyWindow(hwnd);
    Events.clear();
    // 100 ms is five periods of the 20 ms timer, long enough for one that outlived its window to
    // show up.
    PumpMessages(100);
    EXPECT_TRUE(EventsOf(WM_TIMER).empty()) << "a window's timers go with it";
}

// Sleep on the user-interface thread keeps the screen going (its timers run)
// but dispatches no posted message; on another thread it only sleeps.
TEST_F(WindowCore, SleepOnTheUserInterfaceThreadRunsItsTimers)
{
    static int Ticks = 0;
    Ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) { ++Ticks; });
    HWND hwnd = CreateTop();
    Events.clear();
    PostMessageA(hwnd, WM_USER, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    Sleep(300);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // 300 ms has room for about 15 ticks of 20 ms; asking for 3 leaves a slow machine plenty of
    // slack.
    EXPECT_GE(Ticks, 3);
    EXPECT_TRUE(EventsOf(WM_USER).empty());
    // Ticks needs no lock here: the thread that runs the timers is blocked in join, so nothing
    // changes the counter while this thread reads it.
    std::thread([] {
        const int before = Ticks;
        Sleep(100);
        EXPECT_EQ(Ticks, before) << "no timer of the user-interface thread runs on another";
    }).join();
    // This timer has no window, so destroying the windows in TearDown would not stop it.
    KillTimer(nullptr, timer);
}

TEST_F(WindowCore, APlacementRightAfterShowingIsNotUndoneByTheShowsOwnConfigure)
{
    HWND hwnd = CreateWindowExA(0, "TestMain", "ActiveMovie Window", WS_OVERLAPPEDWINDOW, 0, 0, 720, 576, nullptr,
                                nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // Asked for straight after showing at 720 by 576, while X may still have a configure event
    // with the old size on its way. That late event must not overwrite the new placement.
    SetWindowPos(hwnd, HWND_TOPMOST, 260, 30, 372, 298, SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
    Events.clear();
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // Asks the X server for the real size, since GetWindowRect tells only what the window layer
    // believes.
    auto placed = [&] {
        GdkWindow* window = gtk_widget_get_window(hwnd->widget);
        // A widget has no GdkWindow until it is realised, so there may be nothing to ask about
        // yet.
        if (!window)
            return false;
        XWindowAttributes attributes;
        XGetWindowAttributes(display, gdk_x11_window_get_xid(window), &attributes);
        return attributes.width == 372 && attributes.height == 298;
    };
    EXPECT_TRUE(PumpMessagesUntil(placed, 3000)) << "the X window takes the new size";
    // Goes on pumping after the size is right, so that a late configure event has time to arrive
    // and do its damage before the checks.
    PumpMessages(300);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 260);
    EXPECT_EQ(rect.right - rect.left, 372);
    EXPECT_EQ(EventsOf(WM_MOVE).size(), 1u) << "one move, to the cell";
}

TEST_F(WindowCore, TopmostWindowsStayAboveWindowsShownLater)
{
    HWND video = CreateTop("Video", "TestPlain", 300, 300);
    // The topmost window is shown first and the ordinary one afterwards overlapping it, so plain
    // showing order would put the ordinary one on top.
    SetWindowPos(video, HWND_TOPMOST, 300, 300, 200, 150, SWP_SHOWWINDOW);
    HWND other = CreateTop("Other", "TestPlain", 250, 250);
    ShowWindow(other, SW_SHOW);
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return gtk_widget_get_mapped(other->widget) && gtk_widget_get_mapped(video->widget); }, 2000));
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // Waits until the server has carried out the requests sent so far; otherwise the stacking
    // order read below could be out of date.
    XSync(display, False);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    // XQueryTree lists the root's direct children from bottom to top, so a higher index means
    // nearer the viewer. An index left at -1 means the window was not among them.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int videoAt = -1, otherAt = -1;  // bottom to top
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == gdk_x11_window_get_xid(gtk_widget_get_window(video->widget)))
            videoAt = static_cast<int>(i);
        if (children[i] == gdk_x11_window_get_xid(gtk_widget_get_window(other->widget)))
            otherAt = static_cast<int>(i);
    }
    XFree(children);
    ASSERT_GE(videoAt, 0);
    ASSERT_GE(otherAt, 0);
    EXPECT_GT(videoAt, otherAt);
}

TEST_F(WindowCore, WorkAreaComesFromTheRootWindowsProperty)
{
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
    RECT area;
    // With the property gone, the work area must fall back to the whole screen.
    XDeleteProperty(display, DefaultRootWindow(display), workArea);
    XSync(display, False);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(area.bottom, GetSystemMetrics(SM_CYSCREEN));
    // The property holds x, y, width and height, while RECT holds edges, so the bottom becomes 24
    // + 700 = 724. The array is of long because Xlib takes 32-bit format data as longs, even where
    // a long has 64 bits.
    long values[4] = {0, 24, 1000, 700};
    XChangeProperty(display, DefaultRootWindow(display), workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values), 4);
    XSync(display, False);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    // Removed again before the values are checked, since the root window is shared and later tests
    // would see this made-up work area.
    XDeleteProperty(display, DefaultRootWindow(display), workArea);
    XSync(display, False);
    EXPECT_EQ(area.top, 24);
    EXPECT_EQ(area.right, 1000);
    EXPECT_EQ(area.bottom, 724);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
}

// ---- Input -----------------------------------------------------------------------------

TEST_F(WindowCore, KeysGoToTheFocusWindowOnly)
{
    HWND main = CreateTop();
    HWND control = CreateChild(main, 113);
    ShowWindow(main, SW_SHOW);
    // The key is pressed on the main window in both cases; the focus alone decides which window
    // receives it.
    struct Case {
        HWND focus;
        HWND receiver;
    } cases[] = {{control, control}, {main, main}};
    for (const Case& c : cases) {
        SetFocus(c.focus);
        EXPECT_EQ(GetFocus(), c.focus);
        Events.clear();
        PressKey(main, VK_ESCAPE, 0, 0x1B);
        PumpMessages(20);
        std::vector<Event> keys = EventsOf(WM_KEYDOWN);
        // Exactly one WM_KEYDOWN: a key given to the control must not turn up at its parent as
        // well.
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].hwnd, c.receiver);
        EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
        ASSERT_EQ(EventsOf(WM_CHAR).size(), 1u) << "TranslateMessage makes the character";
        EXPECT_EQ(EventsOf(WM_CHAR)[0].hwnd, c.receiver);
        std::vector<UINT> order;
        for (const Event& event : Events)
            order.push_back(event.message);
        // TranslateMessage makes the WM_CHAR while the key press is being handled, so it arrives
        // ahead of WM_KEYUP.
        EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    }
    // The last case left the focus on main, so destroying a control that does not have it must not
    // move it.
    DestroyWindow(control);
    EXPECT_EQ(GetFocus(), main) << "focus stays where it was";
}

TEST_F(WindowCore, ContextMenuFromRightClickAndFromTheKeyboard)
{
    HWND main = CreateTop("Main", "TestMain", 100, 80);
    HWND child = CreateChild(main, 5, "TestPlain", 10, 20);
    ShowWindow(main, SW_SHOW);
    SetFocus(main);
    // Positions are in screen coordinates. A click at 30, 40 in main at 100, 80 gives 130, 120;
    // one at 5, 6 in the child at 10, 20 gives 100 + 10 + 5 = 115 and 80 + 20 + 6 = 106. From the
    // keyboard there is no pointer position, so both halves are -1.
    struct Case {
        const char* name;
        std::function<void()> input;
        HWND source;
        LPARAM position;
    } cases[] = {
        {"right click on the window", [&] { ClickWindow(main, 30, 40, 3); }, main, MAKELPARAM(130, 120)},
        {"right click on a child", [&] { ClickWindow(child, 5, 6, 3); }, child, MAKELPARAM(115, 106)},
        {"Shift+F10", [&] { PressKey(main, VK_F10, MK_SHIFT); }, main, MAKELPARAM(-1, -1)},
        {"menu key", [&] { PressKey(main, VK_APPS); }, main, MAKELPARAM(-1, -1)},
    };
    for (const Case& c : cases) {
        Events.clear();
        c.input();
        PumpMessages(20);
        std::vector<Event> menus = EventsOf(WM_CONTEXTMENU);
        ASSERT_FALSE(menus.empty()) << c.name;
        // A click on the child logs the message for the child first and then for main, so the last
        // entry is the one that counts. Its wParam still names the window that was clicked.
        EXPECT_EQ(menus.back().hwnd, main) << c.name << ": children pass it to the parent";
        EXPECT_EQ(menus.back().wParam, reinterpret_cast<WPARAM>(c.source)) << c.name;
        EXPECT_EQ(menus.back().lParam, c.position) << c.name;
    }
    Events.clear();
    PressKey(main, VK_F10);
    PumpMessages(20);
    EXPECT_TRUE(EventsOf(WM_CONTEXTMENU).empty()) << "F10 alone";
}

TEST_F(WindowCore, DoubleClicksOnlyForClassesThatAskForThem)
{
    // For a class with CS_DBLCLKS the second press arrives as WM_LBUTTONDBLCLK in place of
    // WM_LBUTTONDOWN; the releases stay the same.
    struct Case {
        const char* className;
        std::vector<UINT> expected;
    } cases[] = {
        {"TestMain", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {"TestPlain", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    for (const Case& c : cases) {
        HWND hwnd = CreateTop("Clicks", c.className);
        ShowWindow(hwnd, SW_SHOW);
        Events.clear();
        DoubleClickWindow(hwnd, 50, 50);
        PumpMessages(20);
        std::vector<UINT> seen;
        // The three left button messages have consecutive numbers, so the range keeps them and
        // drops whatever else was logged.
        for (const Event& event : Events)
            if (event.message >= WM_LBUTTONDOWN && event.message <= WM_LBUTTONDBLCLK)
                seen.push_back(event.message);
        EXPECT_EQ(seen, c.expected) << c.className;
        DestroyWindow(hwnd);
    }
}

TEST_F(WindowCore, WheelGoesToTheWindowUnderThePointerAndUpToItsParent)
{
    HWND main = CreateTop("Main", "TestMain", 100, 80);
    HWND child = CreateChild(main, 5, "TestPlain", 10, 20);
    ShowWindow(main, SW_SHOW);
    // The point is relative to the child, so on the screen it is 100 + 10 + 1 = 111 and 80 + 20 +
    // 2 = 102. A negative delta must survive as a signed value in the high word of wParam.
    TurnWheel(child, -WHEEL_DELTA, 1, 2);
    PumpMessages(20);
    std::vector<Event> wheels = EventsOf(WM_MOUSEWHEEL);
    // DefWindowProcA hands an unused wheel message to the parent, which is why one turn is logged
    // twice, child first.
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels[0].hwnd, child);
    EXPECT_EQ(wheels[1].hwnd, main);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[1].wParam), -120);
    EXPECT_EQ(wheels[1].lParam, MAKELPARAM(111, 102));
}

TEST_F(WindowCore, AltF4AsksTheWindowToClose)
{
    HWND main = CreateTop();
    ShowWindow(main, SW_SHOW);
    SetFocus(main);
    PressKey(main, VK_F4, KeyAlt);
    PumpMessages(20);
    // With Alt held the key comes as WM_SYSKEYDOWN, and its default handling is what leads to
    // WM_CLOSE. RecordingProc ignores the close, so the window is still there.
    ASSERT_EQ(EventsOf(WM_SYSKEYDOWN).size(), 1u);
    EXPECT_EQ(EventsOf(WM_CLOSE).size(), 1u);
    EXPECT_TRUE(IsWindow(main)) << "the procedure decides";
}

TEST_F(WindowCore, CaptionDragMovesTheWindowWithThePointer)
{
    HWND main = CreateTop("Dialog", "TestPlain", 100, 80);
    ShowWindow(main, SW_SHOW);
    PressMouseButton(main, 10, 10, 1, true);  // screen 110, 90
    // Tells the window that the press hit its caption, though this popup has none. Default
    // handling then starts a drag from the pressed point.
    SendMessageA(main, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    // The pointer has gone 30 right and 15 down since the press, so the window moves from 100, 80
    // to 130, 95.
    MovePointer(main, 40, 25, MK_LBUTTON);  // screen 140, 105
    RECT rect;
    GetWindowRect(main, &rect);
    EXPECT_EQ(rect.left, 130);
    EXPECT_EQ(rect.top, 95);
    PressMouseButton(main, 10, 10, 1, false);
    MovePointer(main, 80, 80, 0);
    GetWindowRect(main, &rect);
    EXPECT_EQ(rect.left, 130) << "the drag ends with the button";
}

// ---- Painting ------------------------------------------------------------------------

TEST_F(WindowCore, PaintComesWhenShownAndWhenInvalidated)
{
    HWND hwnd = CreateTop();
    // Empties the queue and counts the WM_PAINT messages. Dispatching is essential: default
    // handling validates the window, and while part of it stays invalid WM_PAINT keeps coming and
    // the loop would not end.
    auto paints = [] {
        int count = 0;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_PAINT)
                ++count;
            DispatchMessageA(&msg);
        }
        return count;
    };
    EXPECT_EQ(paints(), 0) << "hidden windows are not painted";
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_EQ(paints(), 1);
    EXPECT_EQ(paints(), 0);
    InvalidateRect(hwnd, nullptr, FALSE);
    EXPECT_EQ(paints(), 1);
    RECT area{10, 10, 20, 20}, part{0, 0, 15, 15}, whole{0, 0, 50, 50};
    InvalidateRect(hwnd, &area, FALSE);
    // The validated part covers the invalid square only up to 15, so a strip is still to be
    // painted. The larger rectangle used next covers it completely and cancels the paint.
    ValidateRect(hwnd, &part);
    EXPECT_EQ(paints(), 1) << "a part validated leaves the paint due";
    InvalidateRect(hwnd, &area, FALSE);
    ValidateRect(hwnd, &whole);
    EXPECT_EQ(paints(), 0);
}

// ---- "STATIC" bitmap buttons ---------------------------------------------------------

const PaletteColour ButtonPalette[] = {{'.', RGB(0, 0, 0)}, {'X', RGB(0, 200, 100)}};
// One character per pixel, top row first. The picture is not symmetrical from left to right, so a
// mirrored drawing would show up.
const char* const ButtonRows[] = {"XX..", "XX..", "....", "...X"};
const PixelImage ButtonPicture{4, 4, ButtonPalette, 2, ButtonRows};

TEST_F(WindowCore, StaticBitmapButtonShowsItsBitmapAndReportsClicks)
{
    const ResourceEntry table[] = {{RT_BITMAP, 154, nullptr, &ButtonPicture, sizeof ButtonPicture}};
    SetModuleResources(TestModule, table, 1);
    HWND main = CreateTop();
    // With SS_BITMAP the text is not a caption: "#154" names the bitmap resource with id 154 in
    // the given module. SS_NOTIFY makes the control report clicks to its parent.
    HWND button = CreateWindowExA(0, "STATIC", "#154", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BITMAP, 360, 3, 23, 20,
                                  main, reinterpret_cast<HMENU>(115), TestModule, nullptr);
    ASSERT_NE(button, nullptr);
    ShowWindow(main, SW_SHOW);
    PumpMessages(20);
    // The coordinates are x, then y. Row 1 is "XX..", so column 1 is coloured and column 2 black;
    // row 3 is "...X", so column 3 is coloured.
    EXPECT_EQ(WindowPixel(button, 1, 1), RGB(0, 200, 100));
    EXPECT_EQ(WindowPixel(button, 2, 1), RGB(0, 0, 0));
    EXPECT_EQ(WindowPixel(button, 3, 3), RGB(0, 200, 100));

    struct Case {
        const char* name;
        std::function<void()> input;
        // The notification codes expected in order. The first press of a double click still counts
        // as a click, so that case gives two codes.
        std::vector<WORD> codes;
    } cases[] = {
        {"click", [&] { ClickWindow(button, 5, 5); }, {STN_CLICKED}},
        {"double click", [&] { DoubleClickWindow(button, 5, 5); }, {STN_CLICKED, STN_DBLCLK}},
    };
    for (const Case& c : cases) {
        PumpMessages(600);  // no double click with the previous case
        Events.clear();
        c.input();
        PumpMessages(20);
        std::vector<WORD> codes;
        // WM_COMMAND goes to the parent with the control id in the low word of wParam, the
        // notification code in the high word and the control's handle in lParam.
        for (const Event& event : EventsOf(WM_COMMAND)) {
            EXPECT_EQ(event.hwnd, main) << c.name;
            EXPECT_EQ(LOWORD(event.wParam), 115) << c.name;
            EXPECT_EQ(event.lParam, reinterpret_cast<LPARAM>(button)) << c.name;
            codes.push_back(HIWORD(event.wParam));
        }
        EXPECT_EQ(codes, c.codes) << c.name;
    }
}

// ---- Dialogs ---------------------------------------------------------------------------

const DialogItemTemplate TestDialogItems[] = {
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 18, 108, 40, 12, 1009, "STATIC", ""},
};
// The size, 153 by 135, is in dialog units, which the font turns into pixels. DS_CENTER places the
// dialog, so its position can stay 0.
const DialogTemplate TestDialog{WS_POPUP | WS_VISIBLE | DS_CENTER | DS_SETFONT,
                                0,
                                0,
                                0,
                                153,
                                135,
                                nullptr,
                                "System",
                                9,
                                700,
                                0,
                                204,
                                TestDialogItems,
                                1};

// What one dialog reports and what the test does when it opens. onInit must be set before the
// dialog starts, since calling an empty std::function throws.
struct DialogRun {
    std::vector<UINT> messages;
    std::function<void(HWND)> onInit;
};
// The dialog procedure is a plain function, so it finds the running test's DialogRun through this
// pointer, which Dialogs::SetUp sets.
DialogRun* CurrentRun = nullptr;

// Returns TRUE for what it has handled and FALSE to leave the rest to the dialog's default
// handling. WM_DESTROY is recorded but still answered with FALSE.
INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG || message == WM_COMMAND || message == WM_DESTROY)
        CurrentRun->messages.push_back(message);
    if (message == WM_INITDIALOG) {
        // Runs while the dialog is being set up: its controls already exist, but the modal loop
        // has not begun. Checks that need the loop must be put off with RunLater.
        CurrentRun->onInit(dialog);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        // The second argument becomes the return value of DialogBoxParamA, so a value as unusual
        // as 1009 shows that it was passed through.
        EndDialog(dialog, 1009);
        return TRUE;
    }
    return FALSE;
}

// Adds an owner window and the dialog template with id 129 to the base fixture.
class Dialogs : public WindowCore {
protected:
    void SetUp() override
    {
        // Must come first: it registers the class that the owner is created from.
        WindowCore::SetUp();
        const ResourceEntry table[] = {{RT_DIALOG, 129, nullptr, &TestDialog, sizeof TestDialog}};
        SetModuleResources(TestModule, table, 1);
        owner = CreateTop("Owner", "TestMain", 0, 0);
        // A round 1000 by 800 at the screen's origin makes the expected place of a centred dialog
        // easy to work out.
        SetWindowPos(owner, nullptr, 0, 0, 1000, 800, SWP_NOZORDER);
        ShowWindow(owner, SW_SHOW);
        CurrentRun = &run;
    }
    HWND owner = nullptr;
    DialogRun run;
};

TEST_F(Dialogs, EscapeGivesCancelAndEndDialogsResultIsReturned)
{
    HWND seen = nullptr;
    run.onInit = [&](HWND dialog) {
        seen = dialog;
        RECT client;
        GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, 306);   // 153 units × 8 / 4
        EXPECT_EQ(client.bottom, 270);  // 135 units × 16 / 8
        RECT item;
        GetWindowRect(GetDlgItem(dialog, 1009), &item);
        RECT frame;
        GetWindowRect(dialog, &frame);
        // The item's 18, 108 in dialog units become 18 × 8 / 4 = 36 and 108 × 16 / 8 = 216 pixels.
        // The popup has no border, so the offset from its outer corner is the same.
        EXPECT_EQ(item.left - frame.left, 36);
        EXPECT_EQ(item.top - frame.top, 216);
        // This works out to 347 from the left, and 265 from the top on the next line.
        EXPECT_EQ(frame.left, (1000 - 306) / 2) << "DS_CENTER over the owner";
        EXPECT_EQ(frame.top, (800 - 270) / 2);
        // Put off until the modal loop is running. The handle is captured by value because onInit
        // has returned by the time this runs.
        RunLater(50, [dialog] {
            EXPECT_TRUE(gtk_widget_is_visible(GetDlgItem(dialog, 1009)->widget)) << "the template's controls show";
            EXPECT_FALSE(IsWindowEnabled(GetParent(dialog))) << "the owner waits";
            // A disabled owner gets no user input, but messages posted to it must still be
            // handled. Pressing Escape afterwards ends the dialog.
            PostMessageA(GetParent(dialog), WM_USER, 1, 0);
            PressKey(dialog, VK_ESCAPE, 0, 0x1B);
        });
    };
    // Does not return until the dialog has ended, so the locals that onInit captured by reference
    // are still alive when it uses them.
    EXPECT_EQ(DialogBoxParamA(TestModule, "#129", owner, TestDialogProc, 0), 1009);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(EventsOf(WM_USER).size(), 1u) << "the owner's messages are dispatched while the dialog is open";
    EXPECT_EQ(run.messages, (std::vector<UINT>{WM_INITDIALOG, WM_COMMAND, WM_DESTROY}));
    EXPECT_EQ(DialogBoxParamA(TestModule, "#130", owner, TestDialogProc, 0), -1) << "no such template";
}

TEST_F(Dialogs, DestroyingTheOwnerEndsTheModalLoop)
{
    HWND seen = nullptr;
    run.onInit = [&](HWND dialog) {
        seen = dialog;
        RunLater(50, [this] { DestroyWindow(owner); });
    };
    // The dialog is destroyed along with its owner and EndDialog is not called, so the result is
    // 0. MAKEINTRESOURCEA(129) and "#129" name the same template.
    EXPECT_EQ(DialogBoxParamA(TestModule, MAKEINTRESOURCEA(129), owner, TestDialogProc, 0), 0);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_EQ(run.messages, (std::vector<UINT>{WM_INITDIALOG, WM_DESTROY}));
}

// ---- Message boxes ---------------------------------------------------------------------

TEST_F(WindowCore, MessageBoxRecorderRecordsAndAnswersOk)
{
    HWND main = CreateTop();
    // While this object lives, MessageBoxA is answered by it and the call returns at once; it has
    // to exist before the call.
    MessageBoxRecorder recorder;
    EXPECT_EQ(MessageBoxA(main, "Choose the adapter!", "Attention!", MB_OK), IDOK);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].owner, main);
    EXPECT_EQ(recorder.boxes()[0].text, "Choose the adapter!");
    EXPECT_EQ(recorder.boxes()[0].caption, "Attention!");
}

TEST_F(WindowCore, MessageBoxIsModalAndKeepsDispatching)
{
    HWND main = CreateTop();
    ShowWindow(main, SW_SHOW);
    std::string shownText, shownTitle;
    // Arranged beforehand because MessageBoxA blocks until the box is answered. It also keeps the
    // captured strings alive until then.
    RunLater(100, [&] {
        PostMessageA(main, WM_USER, 2, 0);
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next) {
            // The list holds the toplevel windows of the whole process, the main window included,
            // so the visible message dialog has to be picked out.
            if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data)))
                continue;
            gchar* text = nullptr;
            // g_object_get hands over a copy of the string, which is why it is freed after use.
            g_object_get(item->data, "text", &text, nullptr);
            shownText = text ? text : "";
            g_free(text);
            shownTitle = gtk_window_get_title(GTK_WINDOW(item->data));
            // The answer comes 50 ms later, so the WM_USER posted above can be dispatched while
            // the box is still open.
            RunLater(50, [dialog = GTK_DIALOG(item->data)] { gtk_dialog_response(dialog, GTK_RESPONSE_OK); });
        }
        // Frees the list alone; the windows in it are not owned by the caller.
        g_list_free(windows);
    });
    EXPECT_EQ(MessageBoxA(main, "Line one\r\n    line two", "About", MB_OK), IDOK);
    // The Windows line end becomes a single newline for GTK, while the spaces that indent the
    // second line stay.
    EXPECT_EQ(shownText, "Line one\n    line two");
    EXPECT_EQ(shownTitle, "About");
    EXPECT_EQ(EventsOf(WM_USER).size(), 1u);
    // The owner is disabled while the box is open and must be usable again afterwards.
    EXPECT_TRUE(IsWindowEnabled(main));
}

}  // namespace
