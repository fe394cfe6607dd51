// Window classes and windows over GTK 3 on X11.
//
// A top-level window is an undecorated GtkWindow (decorated only with
// WS_CAPTION) holding a GtkFixed. The fixed holds the window's drawing area,
// which shows its backing surface, and the widgets of all its descendants at
// their positions in its client area. The only non-client area is the frame
// that a window manager draws around a top-level window: the window rectangle
// includes it, as on Windows, so that a window placed at a position has its
// frame there. What is told to a window manager, and done without one, is in
// window_manager.cpp; the stacking order and the modal windows in
// window_stacking.cpp.
#include "platform/win32/window_internal.h"

#include "platform/win32/controls/controls.h"
#include "platform/win32/dialog.h"
#include "platform/win32/gdi_internal.h"
#include "platform/win32/static_control.h"
#include "platform/win32/window_core.h"
#include "platform/win32/window_manager.h"
#include "platform/win32/window_stacking.h"
#include "platform/win32/text_internal.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

namespace {

// EnsureWindowSystem runs its start block once through this flag. GtkAvailable is a plain bool, so
// code reads it only after calling EnsureWindowSystem; GtkRuns is atomic because WindowSystemRuns
// reads it without waiting for the start.
std::once_flag GtkStarted;
bool GtkAvailable = false;
std::atomic<bool> GtkRuns{false};  // GtkAvailable, once the start is over
// The thread that made the first call to EnsureWindowSystem. Creating, destroying and showing
// windows is refused on other threads.
std::thread::id UserInterfaceThread;

// Held by pointer because each window keeps a raw WindowClass*: an entry must stay at its address
// while the vector grows.
std::vector<std::unique_ptr<WindowClass>> Classes;
std::mutex ClassesLock;

// Guards the list, not the fields of the windows in it. The mutex is not recursive, so nothing
// that calls WindowFromHandle, TopLevelWindows or ThreadWindows may run while it is held.
std::mutex WindowsLock;
std::vector<HWND> LiveWindows;  // creation order

// The caller holds ClassesLock. Names compare without regard to case, so "BUTTON" finds "Button".
WindowClass* FindClassLocked(const char* name)
{
    for (auto& windowClass : Classes)
        if (strcasecmp(windowClass->name.c_str(), name) == 0)
            return windowClass.get();
    return nullptr;
}

// The pointer stays usable after the lock is released, since entries are added to Classes but not
// taken out.
WindowClass* FindClass(const char* name)
{
    std::lock_guard<std::mutex> guard(ClassesLock);
    return FindClassLocked(name);
}

// The duplicate test and the insertion share one lock, so two threads cannot both register a name.
// An empty or taken name gives 0. The atom comes from the count after insertion: the first class
// gets 0xC001.
ATOM AddClass(std::unique_ptr<WindowClass> windowClass)
{
    std::lock_guard<std::mutex> guard(ClassesLock);
    if (windowClass->name.empty() || FindClassLocked(windowClass->name.c_str()))
        return 0;
    Classes.push_back(std::move(windowClass));
    return static_cast<ATOM>(0xC000 + Classes.size());
}

}  // namespace

// Brings the backing surface to the client size, at least 1 by 1 so that an empty window still has
// a surface to draw on. The old picture is copied to the top left corner: growing leaves the added
// area black until it is painted, shrinking cuts off the right and bottom.
void ResizeSurface(HWND hwnd)
{
    int width = std::max(1, ClientWidth(hwnd));
    int height = std::max(1, ClientHeight(hwnd));
    if (hwnd->surface && cairo_image_surface_get_width(hwnd->surface) == width &&
        cairo_image_surface_get_height(hwnd->surface) == height)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (hwnd->surface) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, hwnd->surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(hwnd->surface);
    }
    hwnd->surface = surface;
}

namespace {

gboolean OnCanvasDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    // The handle is looked up again because a draw signal can arrive for a window that has left
    // the live list. Returning TRUE ends the handling of the signal.
    HWND hwnd = WindowFromHandle(static_cast<HWND>(data));
    if (hwnd && hwnd->surface) {
        cairo_set_source_surface(cr, hwnd->surface, 0, 0);
        cairo_paint(cr);
    }
    return TRUE;
}

// Places a child's widget (and its descendants') on the top-level fixed.
void PlaceChildWidget(HWND hwnd)
{
    HWND top = TopLevelWindowOf(hwnd);
    if (!top || !top->fixed || !hwnd->widget)
        return;
    // All widgets sit directly on the top-level fixed, so the offsets of the parents are added up:
    // a child at (10, 20) in a panel at (100, 50) goes to (110, 70).
    POINT origin = ClientOriginInTopLevel(hwnd);
    gtk_widget_set_size_request(hwnd->widget, std::max(0, Width(hwnd->rect)), std::max(0, Height(hwnd->rect)));
    // gtk_fixed_put is for a widget that has no parent yet; one already on this fixed can only be
    // moved.
    if (gtk_widget_get_parent(hwnd->widget) == top->fixed)
        gtk_fixed_move(GTK_FIXED(top->fixed), hwnd->widget, origin.x, origin.y);
    else
        gtk_fixed_put(GTK_FIXED(top->fixed), hwnd->widget, origin.x, origin.y);
    // GTK sees the descendants as siblings of this widget, not as its content, so they do not
    // follow it unless they are moved too.
    for (HWND child : hwnd->children)
        PlaceChildWidget(child);
}

// Counts the window itself and the top-level window, unlike ShownWithinTopLevel, which stops below
// the top-level one.
bool AncestorsVisible(HWND hwnd)
{
    for (HWND h = hwnd; h; h = h->parent)
        if (!h->visible)
            return false;
    return true;
}

// A child's widget shows when it and its parents up to the top-level window are
// shown; the top-level window's own state is GTK's to apply.
bool ShownWithinTopLevel(HWND hwnd)
{
    for (HWND h = hwnd; h && h->parent; h = h->parent)
        if (!h->visible)
            return false;
    return true;
}

// Hiding a parent's widget does not hide its descendants, which are its siblings on the fixed. The
// state is therefore worked out again for the whole subtree.
void UpdateChildVisibility(HWND hwnd)
{
    if (!hwnd->widget || !hwnd->parent)
        return;
    gtk_widget_set_visible(hwnd->widget, ShownWithinTopLevel(hwnd));
    for (HWND child : hwnd->children)
        UpdateChildVisibility(child);
}

// A top-level window's drawing area and content fill its fixed whatever size
// the window is given: they ask for no size, so that the window can also be
// made smaller (by the layer or by a window manager), and are given the whole
// fixed here, after the fixed has placed its children.
void OnFixedAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data)
{
    HWND hwnd = WindowFromHandle(static_cast<HWND>(data));
    if (!hwnd)
        return;
    for (GtkWidget* widget : {hwnd->canvas, hwnd->content})
        if (widget && gtk_widget_get_visible(widget))
            gtk_widget_size_allocate(widget, allocation);
}

}  // namespace

// Minimized is tested before maximized because both flags can be set at once; a minimized window
// reports a client size of 0 by 0.
LRESULT SendSizeMessage(HWND hwnd)
{
    WPARAM type = hwnd->minimized ? SIZE_MINIMIZED : hwnd->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    int width = hwnd->minimized ? 0 : ClientWidth(hwnd);
    int height = hwnd->minimized ? 0 : ClientHeight(hwnd);
    return SendMessageA(hwnd, WM_SIZE, type, MAKELPARAM(width, height));
}

// The one place where a window's rectangle changes after creation. With fromSystem set, the new
// rectangle is recorded and announced but not requested again from GTK, so a change that came from
// outside is not echoed back.
void ApplyWindowRect(HWND hwnd, const RECT& rect, bool fromSystem)
{
    RECT old = hwnd->rect;
    bool moved = old.left != rect.left || old.top != rect.top;
    bool sized = Width(old) != Width(rect) || Height(old) != Height(rect);
    if (!moved && !sized)
        return;
    // Stored before anything else, since placing the widget and the message handlers below read
    // hwnd->rect. An unchanged rectangle has already returned, so setting the same position twice
    // sends no messages.
    hwnd->rect = rect;
    if (sized) {
        ResizeSurface(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (!fromSystem) {
        if (hwnd->style & WS_CHILD) {
            PlaceChildWidget(hwnd);
        } else if (hwnd->widget) {
            RequestTopLevelRect(hwnd, rect);
        }
    }
    if (moved) {
        // The client area's origin, as on Windows.
        POINT origin{rect.left + hwnd->frame.left, rect.top + hwnd->frame.top};
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    }
    // The WM_MOVE handler may have destroyed the window, so it is looked up again before WM_SIZE
    // is sent.
    if (sized && WindowFromHandle(hwnd))
        SendSizeMessage(hwnd);
}

namespace {

// Carries a focus change made inside GTK over to the layer. The widget is null when the focus is
// cleared, which is ignored here; otherwise it may be an inner part of a control, and
// WindowFromWidget climbs to the window it belongs to.
void OnSetFocus(GtkWindow*, GtkWidget* widget, gpointer data)
{
    if (!widget || !WindowFromHandle(static_cast<HWND>(data)))
        return;
    if (HWND focus = WindowFromWidget(widget))
        ChangeFocus(focus);
}

void CreateTopLevelWidgets(HWND hwnd)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    hwnd->widget = window;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the test compares with the
    // full mask: a window with WS_BORDER alone stays undecorated.
    gtk_window_set_decorated(GTK_WINDOW(window), (hwnd->style & WS_CAPTION) == WS_CAPTION);
    gtk_window_set_title(GTK_WINDOW(window), ToolkitText(hwnd->text.c_str()).c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    JoinOwner(GTK_WINDOW(window), hwnd->owner);
    gtk_widget_add_events(window,
                          GDK_STRUCTURE_MASK | GDK_PROPERTY_CHANGE_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    // This mark is what WindowFromWidget looks for. Each widget that stands for a window needs it,
    // or input on that widget would be credited to a window further up.
    g_object_set_data(G_OBJECT(window), "quovanel-hwnd", hwnd);

    hwnd->fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), hwnd->fixed);
    gtk_widget_show(hwnd->fixed);

    hwnd->canvas = gtk_drawing_area_new();
    g_object_set_data(G_OBJECT(hwnd->canvas), "quovanel-hwnd", hwnd);
    gtk_widget_set_size_request(hwnd->canvas, 1, 1);
    gtk_fixed_put(GTK_FIXED(hwnd->fixed), hwnd->canvas, 0, 0);
    gtk_widget_show(hwnd->canvas);
    // Connected after the default handler, which would otherwise have the last word and leave the
    // canvas at its requested 1 by 1.
    g_signal_connect_after(hwnd->fixed, "size-allocate", G_CALLBACK(OnFixedAllocate), hwnd);

    RequestTopLevelRect(hwnd, hwnd->rect);
    gtk_window_set_default_size(GTK_WINDOW(window), std::max(1, Width(hwnd->rect)), std::max(1, Height(hwnd->rect)));
    ConnectWindowManagerSignals(hwnd);
    g_signal_connect_after(window, "set-focus", G_CALLBACK(OnSetFocus), hwnd);
    ConnectInputSignals(window);
    // Only a window manager draws a frame, so its extents are asked for only when one runs and the
    // window has a caption.
    if ((hwnd->style & WS_CAPTION) == WS_CAPTION && WindowManagerRuns())
        RequestFrameExtents(hwnd);
}

void ConfigureCanvas(HWND hwnd)
{
    // A drawing area does not receive button, scroll, motion or key events unless they are added
    // to its mask.
    gtk_widget_add_events(hwnd->canvas, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                            GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    g_signal_connect(hwnd->canvas, "draw", G_CALLBACK(OnCanvasDraw), hwnd);
}

// The class factory may supply a GTK widget; without a factory, or when it returns null, the
// window gets a canvas to paint on. Either way hwnd->widget names that same widget, so a child has
// one widget to place, show and destroy.
void CreateChildWidgets(HWND hwnd, const CREATESTRUCTA* create)
{
    if (hwnd->windowClass->factory)
        hwnd->content = hwnd->windowClass->factory(hwnd, create);
    if (hwnd->content) {
        hwnd->widget = hwnd->content;
    } else {
        hwnd->canvas = gtk_drawing_area_new();
        ConfigureCanvas(hwnd);
        hwnd->widget = hwnd->canvas;
    }
    g_object_set_data(G_OBJECT(hwnd->widget), "quovanel-hwnd", hwnd);
    PlaceChildWidget(hwnd);
}

// From here on WindowFromHandle returns null for this handle, which turns later calls with it into
// failures rather than work on a dead window.
void Unregister(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(WindowsLock);
    LiveWindows.erase(std::remove(LiveWindows.begin(), LiveWindows.end(), hwnd), LiveWindows.end());
}

// What WM_NCDESTROY leaves: the widget, the surface and the records. The
// structure itself stays allocated, so that a stale handle never names a new
// window.
void ReleaseWindow(HWND hwnd)
{
    ForgetWindowInput(hwnd);
    DiscardWindowMessages(hwnd);
    // Done before gtk_widget_destroy, so that signal handlers which look the handle up during the
    // destruction find no window and return.
    Unregister(hwnd);
    if (hwnd->parent) {
        auto& siblings = hwnd->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    }
    ReleaseWindowGdi(hwnd);
    // Needs the widget, so it comes before the widget is destroyed and the pointer cleared.
    RemoveModalWindow(hwnd->widget);
    if (hwnd->widget)
        gtk_widget_destroy(hwnd->widget);
    // The fixed, canvas and content either are hwnd->widget or lie inside it, so destroying that
    // one widget took them along. The pointers are cleared together to leave none dangling.
    hwnd->widget = hwnd->fixed = hwnd->canvas = hwnd->content = nullptr;
    if (hwnd->surface)
        cairo_surface_destroy(hwnd->surface);
    hwnd->surface = nullptr;
    hwnd->children.clear();
}

}  // namespace

// ---- Process-wide start ---------------------------------------------------------

void EnsureWindowSystem()
{
    // Nothing called in this block may reach EnsureWindowSystem again: entering the same once_flag
    // from inside its own call would deadlock.
    std::call_once(GtkStarted, [] {
        // Must precede gtk_init_check, which chooses the backend. The window manager and system
        // information code uses Xlib calls directly and needs X11.
        setenv("GDK_BACKEND", "x11", 1);
        UserInterfaceThread = std::this_thread::get_id();
        // Returns false when no display can be opened, where gtk_init would end the program. The
        // classes are registered in either case; CreateWindowExA and the system queries test
        // GtkAvailable themselves.
        GtkAvailable = gtk_init_check(nullptr, nullptr);
        GtkRuns = GtkAvailable;
        RegisterStaticClass();
        RegisterDialogClass();
        RegisterCommonControlClasses();
    });
}

// Does not start anything: it is false before the first EnsureWindowSystem as well as after a
// failed start.
bool WindowSystemRuns()
{
    return GtkRuns;
}

bool IsUserInterfaceThread()
{
    // May be the very first call, in which case the calling thread becomes the user interface
    // thread and the answer is true.
    EnsureWindowSystem();
    return std::this_thread::get_id() == UserInterfaceThread;
}

// ---- Classes --------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    // The class name must be a real string: an atom passed in its place is refused, as it is in
    // CreateWindowExA.
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXA) || !windowClass->lpszClassName ||
        IS_INTRESOURCE(windowClass->lpszClassName) || !windowClass->lpfnWndProc)
        return 0;
    auto entry = std::make_unique<WindowClass>();
    entry->name = windowClass->lpszClassName;
    entry->style = windowClass->style;
    entry->proc = windowClass->lpfnWndProc;
    entry->instance = windowClass->hInstance;
    entry->icon = windowClass->hIcon;
    // A class without a small icon uses its large one for both sizes.
    entry->smallIcon = windowClass->hIconSm ? windowClass->hIconSm : windowClass->hIcon;
    entry->cursor = windowClass->hCursor;
    entry->background = windowClass->hbrBackground;
    return AddClass(std::move(entry));
}

// Like RegisterClassExA, but with a factory that can supply a GTK widget for each window of the
// class. A null factory is allowed and leaves the window with a canvas.
ATOM RegisterSystemClass(const char* name, WNDPROC proc, SystemWidgetFactory factory, UINT classStyle)
{
    if (!name || !proc)
        return 0;
    auto entry = std::make_unique<WindowClass>();
    entry->name = name;
    entry->style = classStyle;
    entry->proc = proc;
    entry->factory = factory;
    return AddClass(std::move(entry));
}

// ---- Windows ----------------------------------------------------------------------

HWND WindowFromHandle(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    // The handle is only compared with the list, not dereferenced, so any pointer value may be
    // passed. Most functions here start with this call and treat null as failure.
    std::lock_guard<std::mutex> guard(WindowsLock);
    return std::find(LiveWindows.begin(), LiveWindows.end(), hwnd) != LiveWindows.end() ? hwnd : nullptr;
}

HWND WindowFromWidget(GtkWidget* widget)
{
    // The nearest marked widget decides. If its window is no longer live the result is null; the
    // search does not go on to an outer window.
    for (; widget; widget = gtk_widget_get_parent(widget))
        if (auto* hwnd = static_cast<HWND>(g_object_get_data(G_OBJECT(widget), "quovanel-hwnd")))
            return WindowFromHandle(hwnd);
    return nullptr;
}

// Follows parents, not owners: an owned dialog is its own top-level window.
HWND TopLevelWindowOf(HWND hwnd)
{
    while (hwnd && hwnd->parent)
        hwnd = hwnd->parent;
    return hwnd;
}

// Returns a copy, so a caller can create or destroy windows while going through it. An entry may
// die meanwhile and should be checked with WindowFromHandle before use.
std::vector<HWND> TopLevelWindows()
{
    std::lock_guard<std::mutex> guard(WindowsLock);
    std::vector<HWND> result;
    for (HWND hwnd : LiveWindows)
        if (!hwnd->parent)
            result.push_back(hwnd);
    return result;
}

std::vector<HWND> ThreadWindows()
{
    std::lock_guard<std::mutex> guard(WindowsLock);
    std::vector<HWND> result;
    for (HWND hwnd : LiveWindows)
        if (hwnd->thread == std::this_thread::get_id())
            result.push_back(hwnd);
    return result;
}

// Adds up the rectangles from the window to just below the top-level one. The top-level window's
// screen position and frame are left out, so for that window itself the result is (0, 0).
POINT ClientOriginInTopLevel(HWND hwnd)
{
    POINT origin{0, 0};
    for (HWND h = hwnd; h && h->parent; h = h->parent) {
        origin.x += h->rect.left;
        origin.y += h->rect.top;
    }
    return origin;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    EnsureWindowSystem();
    if (!GtkAvailable || !IsUserInterfaceThread() || !className || IS_INTRESOURCE(className))
        return nullptr;
    WindowClass* windowClass = FindClass(className);
    parent = WindowFromHandle(parent);
    bool child = style & WS_CHILD;
    if (!windowClass || (child && !parent))
        return nullptr;
    // x alone decides for both coordinates, and width for both sizes: with CW_USEDEFAULT the given
    // y or height is ignored.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT)
        width = height = 300;

    auto* hwnd = new HWND__{};
    hwnd->windowClass = windowClass;
    hwnd->proc = windowClass->proc;
    hwnd->instance = instance;
    // Visibility is kept in hwnd->visible, not in the style. GetWindowLongA puts the bit back, and
    // the requested WS_VISIBLE is acted on at the end of this function.
    hwnd->style = style & ~WS_VISIBLE;
    hwnd->exStyle = exStyle;
    hwnd->text = windowName ? windowName : "";
    // A negative size counts as 0: x = 10 with width = -5 gives left = right = 10.
    hwnd->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    hwnd->thread = std::this_thread::get_id();
    hwnd->queue = CurrentMessageQueue();
    hwnd->topmost = exStyle & WS_EX_TOPMOST;
    hwnd->smallIcon = windowClass->smallIcon;
    hwnd->bigIcon = windowClass->icon;
    if (child) {
        hwnd->parent = parent;
        // For a child the menu argument carries the control's id, the one GetDlgItem searches for.
        hwnd->id = reinterpret_cast<UINT_PTR>(menu);
    } else {
        // An owner is a top-level window, so a child given as the parent is replaced by the window
        // that contains it.
        hwnd->owner = TopLevelWindowOf(parent);
    }
    ResizeSurface(hwnd);
    hwnd->updatePending = true;
    hwnd->eraseBackground = true;
    hwnd->updateRect = RECT{0, 0, Width(hwnd->rect), Height(hwnd->rect)};
    {
        // Entered in the list before any factory or window procedure runs, since the functions
        // they call with this handle reject one that is not live.
        std::lock_guard<std::mutex> guard(WindowsLock);
        LiveWindows.push_back(hwnd);
    }
    if (parent)
        parent->children.push_back(hwnd);

    // The structure lists height before width and y before x. The values are those after the
    // defaults were filled in, while the style still includes WS_VISIBLE.
    CREATESTRUCTA create{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    if (child) {
        CreateChildWidgets(hwnd, &create);
    } else {
        CreateTopLevelWidgets(hwnd);
        // A top-level window keeps its canvas even when the factory supplies content. Both lie on
        // the fixed at (0, 0), and OnFixedAllocate stretches them over it.
        if (windowClass->factory && (hwnd->content = windowClass->factory(hwnd, &create))) {
            g_object_set_data(G_OBJECT(hwnd->content), "quovanel-hwnd", hwnd);
            gtk_widget_set_size_request(hwnd->content, 1, 1);
            gtk_fixed_put(GTK_FIXED(hwnd->fixed), hwnd->content, 0, 0);
            gtk_widget_show(hwnd->content);
        }
        ConfigureCanvas(hwnd);
        // Goes straight to the default procedure, because the window's own procedure should see no
        // message before WM_NCCREATE.
        if (hwnd->smallIcon)
            DefWindowProcA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hwnd->smallIcon));
    }
    UpdateChildVisibility(hwnd);

    // Either message can refuse the window: WM_NCCREATE with 0, in which case WM_CREATE is not
    // sent, or WM_CREATE with -1. DestroyWindow then sends the closing messages and releases
    // everything made so far.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
        SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // A handler may have destroyed the window while still reporting success.
    if (!WindowFromHandle(hwnd))
        return nullptr;
    SendSizeMessage(hwnd);
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(hwnd->rect.left, hwnd->rect.top));
    // Shown last, after the procedure has learned its size and position. The handle is looked up
    // once more on return, since these messages can end the window too.
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return WindowFromHandle(hwnd);
}

BOOL DestroyWindow(HWND hwnd)
{
    hwnd = WindowFromHandle(hwnd);
    // The destroying flag makes a nested call fail, for example one made from a WM_DESTROY handler
    // for the same window.
    if (!hwnd || hwnd->destroying || !IsUserInterfaceThread())
        return FALSE;
    hwnd->destroying = true;
    if (hwnd->widget)
        gtk_widget_hide(hwnd->widget);
    // Owned windows go first, while their owner is still whole. The list is a snapshot, but
    // reading an entry that died meanwhile is possible because ReleaseWindow does not free the
    // structure.
    for (HWND owned : TopLevelWindows())
        if (owned->owner == hwnd)
            DestroyWindow(owned);
    LoseFocus(hwnd);
    // WM_DESTROY reaches the window before its children are destroyed, so the handler can still
    // read them. WM_NCDESTROY follows once they are gone and is the last message sent before the
    // release.
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    // Copied because each child removes itself from hwnd->children in ReleaseWindow, which would
    // upset a loop over the original.
    std::vector<HWND> children = hwnd->children;
    for (HWND child : children)
        DestroyWindow(child);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    ReleaseWindow(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return WindowFromHandle(hwnd) != nullptr;
}

HWND GetParent(HWND hwnd)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return nullptr;
    // A top-level window reports its owner here, so the result is not proof that the window is a
    // child.
    return hwnd->parent ? hwnd->parent : hwnd->owner;
}

HWND GetDlgItem(HWND dialog, int id)
{
    dialog = WindowFromHandle(dialog);
    if (!dialog)
        return nullptr;
    // Searches one level only, and the first match wins. Ids are cut back to int, so one stored as
    // all ones matches -1.
    for (HWND child : dialog->children)
        if (static_cast<int>(child->id) == id)
            return child;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    hwnd = WindowFromHandle(hwnd);
    return hwnd && hwnd->parent ? static_cast<int>(hwnd->id) : 0;
}

LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return 0;
    // Read before the change, as it is the return value. A result of 0 can mean a dead handle, an
    // index not handled here or an old value of 0.
    LONG_PTR old = GetWindowLongA(hwnd, index);
    switch (index) {
    case GWL_WNDPROC:
        // A null procedure is ignored and the current one stays in place.
        if (value)
            hwnd->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_ID:
        hwnd->id = static_cast<UINT_PTR>(value);
        break;
    case GWL_STYLE:
        // The caller's WS_VISIBLE bit is dropped, so showing or hiding goes through ShowWindow and
        // cannot be done by writing the style.
        hwnd->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (hwnd->style & WS_VISIBLE);
        break;
    case GWL_EXSTYLE:
        hwnd->exStyle = static_cast<DWORD>(value);
        break;
    case GWL_USERDATA:
        hwnd->userData = value;
        break;
    case GWL_HWNDPARENT:
        // Changes the owner of a top-level window; a child keeps its parent. A null or dead handle
        // clears the owner.
        if (!hwnd->parent)
            hwnd->owner = TopLevelWindowOf(WindowFromHandle(reinterpret_cast<HWND>(value)));
        break;
    default:
        return 0;
    }
    return old;
}

LONG_PTR GetWindowLongA(HWND hwnd, int index)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return 0;
    switch (index) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(hwnd->proc);
    case GWL_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(hwnd->instance);
    case GWL_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(hwnd->parent ? hwnd->parent : hwnd->owner);
    case GWL_ID:
        return static_cast<LONG_PTR>(hwnd->id);
    case GWL_STYLE:
        // The state bits are added from the flags at the time of the call: a shown, maximized
        // window returns its stored style with WS_VISIBLE and WS_MAXIMIZE.
        return static_cast<LONG_PTR>(hwnd->style | (hwnd->visible ? WS_VISIBLE : 0) |
                                     (hwnd->minimized ? WS_MINIMIZE : 0) | (hwnd->maximized ? WS_MAXIMIZE : 0) |
                                     (hwnd->enabled ? 0 : WS_DISABLED));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(hwnd->exStyle | (hwnd->topmost ? WS_EX_TOPMOST : 0));
    case GWL_USERDATA:
        return hwnd->userData;
    default:
        return 0;
    }
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    // Sent as a message so that the window procedure decides what its text is. Null is passed as
    // an empty string.
    return WindowFromHandle(hwnd)
               ? static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")))
               : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Terminated at once, so a caller that ignores the 0 for a dead handle still finds a valid
    // empty string.
    buffer[0] = '\0';
    if (!WindowFromHandle(hwnd))
        return 0;
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd)
{
    return WindowFromHandle(hwnd) ? static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

// A null argument matches everything. The class is compared without regard to case, the title
// exactly, and the earliest created match wins. The stored text is read rather than asked for with
// WM_GETTEXT, as a handler must not run under WindowsLock.
HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    std::lock_guard<std::mutex> guard(WindowsLock);
    for (HWND hwnd : LiveWindows) {
        if (hwnd->parent || hwnd->destroying)
            continue;
        if (className && strcasecmp(hwnd->windowClass->name.c_str(), className) != 0)
            continue;
        if (windowName && hwnd->text != windowName)
            continue;
        return hwnd;
    }
    return nullptr;
}

// ---- Showing, placing, state ------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int command)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd || !IsUserInterfaceThread())
        return FALSE;
    // The result is the previous visibility, not success: FALSE also stands for a window that was
    // hidden.
    BOOL wasVisible = hwnd->visible;
    // A child knows only shown and hidden: every command other than SW_HIDE shows it.
    if (hwnd->style & WS_CHILD) {
        hwnd->visible = command != SW_HIDE;
        UpdateChildVisibility(hwnd);
        if (hwnd->visible && !wasVisible)
            InvalidateRect(hwnd, nullptr, TRUE);
        return wasVisible;
    }
    switch (command) {
    case SW_HIDE:
        hwnd->visible = false;
        gtk_widget_hide(hwnd->widget);
        LoseFocus(hwnd);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        // A minimized window still counts as visible, as on Windows; IsIconic tells the two apart.
        hwnd->visible = true;
        Minimise(hwnd);
        break;
    case SW_MAXIMIZE:
        Unminimise(hwnd);
        Maximise(hwnd);
        ShowTopLevel(hwnd, true);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        Unminimise(hwnd);
        Unmaximise(hwnd);
        ShowTopLevel(hwnd, true);
        break;
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE, SW_SHOWDEFAULT
        Unminimise(hwnd);
        // The second argument is true for the commands that also activate the window; SW_SHOWNA
        // and SW_SHOWNOACTIVATE pass false.
        ShowTopLevel(hwnd, command == SW_SHOW || command == SW_SHOWDEFAULT);
        break;
    }
    // A window that was hidden may hold an outdated picture, so it is repainted in full when it
    // appears.
    if (hwnd->visible && !wasVisible)
        InvalidateRect(hwnd, nullptr, TRUE);
    return wasVisible;
}

BOOL UpdateWindow(HWND hwnd)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return FALSE;
    // Sends WM_PAINT directly instead of waiting for the message loop. When the window or a parent
    // is hidden, the update stays pending and the result is still TRUE.
    if (hwnd->updatePending && AncestorsVisible(hwnd))
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL CloseWindow(HWND hwnd)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd || (hwnd->style & WS_CHILD))
        return FALSE;
    // Despite the name the window is minimized, not destroyed, as on Windows.
    ShowWindow(hwnd, SW_MINIMIZE);
    return TRUE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    hwnd = WindowFromHandle(hwnd);
    return hwnd && AncestorsVisible(hwnd);
}

BOOL IsZoomed(HWND hwnd)
{
    hwnd = WindowFromHandle(hwnd);
    // A window minimized from the maximized state keeps its maximized flag, but is not reported as
    // zoomed while it is an icon.
    return hwnd && hwnd->maximized && !hwnd->minimized;
}

BOOL IsIconic(HWND hwnd)
{
    hwnd = WindowFromHandle(hwnd);
    return hwnd && hwnd->minimized;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return FALSE;
    BOOL wasDisabled = !hwnd->enabled;
    hwnd->enabled = enable;
    if (hwnd->content)
        gtk_widget_set_sensitive(hwnd->content, enable);
    // Sent only when the state changes. For a disabled window and enable = TRUE, wasDisabled is 1
    // and !enable is 0, so the message goes out; a second identical call compares 0 with 0 and
    // sends nothing.
    if (wasDisabled != !enable)
        SendMessageA(hwnd, WM_ENABLE, enable, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    hwnd = WindowFromHandle(hwnd);
    return hwnd && hwnd->enabled;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return FALSE;
    // The flag is removed from the posted request, which would otherwise be posted again when it
    // is carried out.
    if (flags & SWP_ASYNCWINDOWPOS) {
        PostWindowPos(hwnd, insertAfter, x, y, width, height, flags & ~SWP_ASYNCWINDOWPOS);
        return TRUE;
    }
    if (!IsUserInterfaceThread())
        return static_cast<BOOL>(SendWindowPos(hwnd, insertAfter, x, y, width, height, flags));
    // Starts from the current rectangle so that each flag keeps its part. From (10, 10, 110, 60),
    // a move to (20, 30) with SWP_NOSIZE gives (20, 30, 120, 80). The size is applied after the
    // move because it is measured from the new left and top.
    RECT rect = hwnd->rect;
    if (!(flags & SWP_NOMOVE))
        rect = RECT{x, y, x + Width(rect), y + Height(rect)};
    if (!(flags & SWP_NOSIZE))
        rect.right = rect.left + std::max(0, width), rect.bottom = rect.top + std::max(0, height);
    // Works with the rectangle about to be applied, before ApplyWindowRect requests it.
    if ((flags & SWP_FRAMECHANGED) && !(hwnd->style & WS_CHILD) && hwnd->widget)
        ApplyFullScreenState(hwnd, rect);
    ApplyWindowRect(hwnd, rect, false);
    // WM_MOVE or WM_SIZE may have destroyed the window. The placement itself was done, so the
    // result is still TRUE.
    if (!WindowFromHandle(hwnd))
        return TRUE;
    bool topLevel = !(hwnd->style & WS_CHILD);
    if (!(flags & SWP_NOZORDER) && topLevel) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            hwnd->topmost = insertAfter == HWND_TOPMOST;
            AnnounceTopmost(hwnd);
        }
        // Any value except HWND_BOTTOM and HWND_NOTOPMOST raises the window, null (HWND_TOP)
        // included. Callers that want the order left alone must pass SWP_NOZORDER.
        if (insertAfter != HWND_BOTTOM && insertAfter != HWND_NOTOPMOST)
            RaiseTopLevel(hwnd);
    }
    // Done last, so that the window appears at its final place. When both flags are given, showing
    // wins.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    // The repaint argument is not used: ApplyWindowRect invalidates the window when its size
    // changes.
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd || !rect)
        return FALSE;
    *rect = RECT{0, 0, ClientWidth(hwnd), ClientHeight(hwnd)};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd || !rect)
        return FALSE;
    // A top-level rectangle is already in screen coordinates and includes the frame. A child's is
    // relative to its parent and has to be converted.
    if (!hwnd->parent) {
        *rect = hwnd->rect;
        return TRUE;
    }
    POINT origin{0, 0};
    if (!ClientToScreen(hwnd, &origin))
        return FALSE;
    *rect = RECT{origin.x, origin.y, origin.x + Width(hwnd->rect), origin.y + Height(hwnd->rect)};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd || !point)
        return FALSE;
    HWND top = TopLevelWindowOf(hwnd);
    POINT origin = ClientOriginInTopLevel(hwnd);
    // With the top-level window at 100, a frame 4 wide on the left and a child at 10, a point at x
    // = 5 becomes 100 + 4 + 10 + 5 = 119.
    point->x += top->rect.left + top->frame.left + origin.x;
    point->y += top->rect.top + top->frame.top + origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    // Finds where the client origin lies on the screen and subtracts it, which keeps this the
    // exact inverse of ClientToScreen.
    POINT origin{0, 0};
    if (!point || !ClientToScreen(hwnd, &origin))
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// ---- Painting -----------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return FALSE;
    RECT client{0, 0, ClientWidth(hwnd), ClientHeight(hwnd)};
    RECT area = client;
    // An area wholly outside the client area leaves nothing to repaint; that counts as success and
    // wakes nobody. A null rectangle means the whole client area.
    if (rect && !IntersectRect(&area, rect, &client))
        return TRUE;
    // The pending area grows to the smallest rectangle around both: (0, 0, 10, 10) and (50, 50,
    // 60, 60) give (0, 0, 60, 60).
    if (hwnd->updatePending)
        UnionRect(&hwnd->updateRect, &hwnd->updateRect, &area);
    else
        hwnd->updateRect = area;
    hwnd->updatePending = true;
    // One request to erase is enough: it holds until the area is validated, even if later calls
    // pass FALSE.
    hwnd->eraseBackground = hwnd->eraseBackground || erase;
    WakeMessageQueue(hwnd->queue);
    return TRUE;
}

// The update region is kept as one rectangle: it is done when the rectangle
// given covers it.
BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return FALSE;
    RECT rest;
    // The union equals the given rectangle exactly when that covers the update area. With (0, 0,
    // 50, 50) pending, (0, 0, 100, 100) ends the update, while (0, 0, 20, 20) leaves all of it
    // pending. Comparing bytes works because a RECT is four LONGs with no padding.
    if (rect && hwnd->updatePending &&
        (!UnionRect(&rest, rect, &hwnd->updateRect) || std::memcmp(&rest, rect, sizeof rest) != 0))
        return TRUE;
    hwnd->updatePending = false;
    hwnd->eraseBackground = false;
    SetRectEmpty(&hwnd->updateRect);
    return TRUE;
}

// Hands over the pending area and resets it in one step, so an InvalidateRect made afterwards,
// even during the painting, starts a new update. With nothing pending the result is empty. For a
// dead handle *erase is not written.
RECT TakeUpdateRect(HWND hwnd, bool* erase)
{
    RECT update{};
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd)
        return update;
    if (hwnd->updatePending)
        update = hwnd->updateRect;
    if (erase)
        *erase = hwnd->eraseBackground;
    ValidateRect(hwnd, nullptr);
    return update;
}

void FlushWindowSurface(HWND hwnd, const RECT* rect)
{
    hwnd = WindowFromHandle(hwnd);
    if (!hwnd || !hwnd->canvas || !hwnd->surface || !IsUserInterfaceThread())
        return;
    RECT client{0, 0, ClientWidth(hwnd), ClientHeight(hwnd)};
    RECT area = client;
    if (rect && !IntersectRect(&area, rect, &client))
        return;
    // The area is also queued with GTK, which repaints it from the surface in OnCanvasDraw. That
    // is all that happens when the canvas is not yet realized or shown.
    gtk_widget_queue_draw_area(hwnd->canvas, area.left, area.top, Width(area), Height(area));
    GdkWindow* window = gtk_widget_get_window(hwnd->canvas);
    if (!window || !gtk_widget_is_drawable(hwnd->canvas))
        return;
    // Draw at once rather than at the next frame: the caller may block next.
    cairo_surface_flush(hwnd->surface);
    // The region limits the drawing to the changed area, so the whole surface can be given as the
    // source.
    cairo_rectangle_int_t box{area.left, area.top, Width(area), Height(area)};
    cairo_region_t* region = cairo_region_create_rectangle(&box);
    GdkDrawingContext* context = gdk_window_begin_draw_frame(window, region);
    cairo_t* cr = gdk_drawing_context_get_cairo_context(context);
    cairo_set_source_surface(cr, hwnd->surface, 0, 0);
    cairo_paint(cr);
    gdk_window_end_draw_frame(window, context);
    cairo_region_destroy(region);
    // Sends the buffered requests to the X server now; otherwise they could wait until the main
    // loop runs again.
    gdk_display_flush(gdk_window_get_display(window));
}

// ---- System information -----------------------------------------------------------

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID parameter, UINT)
{
    EnsureWindowSystem();
    // SPI_GETWORKAREA is the one action supported. The others report FALSE and leave the parameter
    // as it was.
    if (action != SPI_GETWORKAREA || !parameter || !GtkAvailable)
        return FALSE;
    auto* area = static_cast<RECT*>(parameter);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    Window root = DefaultRootWindow(display);
    *area = RECT{0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
    long values[4];  // x, y, width, height
    // The full screen set above stays in force when the property cannot be read. The property
    // gives a position and a size, so the far edges are sums: 0, 30, 1920, 1050 becomes (0, 30,
    // 1920, 1080).
    if (ReadCardinals(display, root, "_NET_WORKAREA", values))
        *area = RECT{static_cast<LONG>(values[0]), static_cast<LONG>(values[1]),
                     static_cast<LONG>(values[0] + values[2]), static_cast<LONG>(values[1] + values[3])};
    return TRUE;
}

int GetSystemMetrics(int index)
{
    // May be called before any window exists, so the display has to be opened first. An index not
    // listed gives 0, the same as a failed start.
    EnsureWindowSystem();
    if (!GtkAvailable)
        return 0;
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    switch (index) {
    case SM_CXSCREEN:
        return DisplayWidth(display, DefaultScreen(display));
    case SM_CYSCREEN:
        return DisplayHeight(display, DefaultScreen(display));
    case SM_CYCAPTION:
        return 19;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    default:
        return 0;
    }
}
