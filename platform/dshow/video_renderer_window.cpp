/*
 * Answers the messages of the renderer's window and draws its picture area from a store shared
 * with the streaming thread. ConnectStore ties each GTK handler to that store. Realizing and
 * mapping record the native window and whether it is visible, allocation records the size, and
 * OnDraw combines these with the waiting pictures, the notice, the overlay and the alarm marking.
 * The handlers hold the store's mutex to exchange state and release it before drawing.
 */
#include "platform/dshow/video_renderer_window.h"

#include "platform/dshow/media_classes.h"
#include "platform/dshow/stream_overlay_panel.h"
#include "platform/win32/text_internal.h"
#include "platform/win32/window_internal.h"

#include <gdk/gdkx.h>
#include <pango/pangocairo.h>

namespace {

// The window's user data is its renderer's panels.
LRESULT CALLBACK RendererWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Closing only hides the window; the default procedure would destroy it.
    if (message == WM_CLOSE) {
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    }
    // The user data is null until panels are stored, and messages arriving before then take the
    // default path.
    const auto* panels = reinterpret_cast<const RendererPanels*>(GetWindowLongA(hwnd, GWL_USERDATA));
    // The frame is asked first, and the overlay sees only what the frame declined.
    if (panels != nullptr &&
        (panels->frame->OnMessage(message, lParam) || panels->overlay->OnMessage(message, wParam, lParam)))
        return message == WM_COPYDATA ? TRUE : 0;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The window's content is the picture area, passed as the creation parameter.
GtkWidget* RendererWidget(HWND, const CREATESTRUCTA* create)
{
    return static_cast<GtkWidget*>(create->lpCreateParams);
}

// Runs when GLib drops the closure, releasing the share of the store that ConnectStore put on the
// heap.
void DeleteStoreClosure(gpointer data, GClosure*)
{
    delete static_cast<std::shared_ptr<PictureStore>*>(data);
}

constexpr const char* NoticeFont = "Sans Bold 12";

// The decoder's notice as the window's picture: light text centred on black.
cairo_surface_t* NoticePicture(PictureStore& store, int width, int height, const std::string& notice)
{
    // A picture made by the screen is preferred; without one, a plain image surface in memory
    // serves.
    cairo_surface_t* picture = store.screen != nullptr ? store.screen->NewPicture(width, height) : nullptr;
    if (picture == nullptr)
        picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(picture);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(NoticeFont);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, ToolkitText(notice.c_str()).c_str(), -1);
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    // With a width of 640 and a text 200 wide, x is 220. A text wider than the area gets a
    // negative x and is cut at both sides.
    cairo_move_to(cr, (width - textWidth) / 2, (height - textHeight) / 2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(picture);
    return picture;
}

}  // namespace

void RegisterRendererWindowClass()
{
    static bool registered = false;
    if (!registered) {
        // CS_DBLCLKS is needed for the window to receive double-click messages.
        RegisterSystemClass(VideoRendererWindowClass, RendererWindowProcedure, RendererWidget, CS_DBLCLKS);
        registered = true;
    }
}

void ConnectStore(GtkWidget* widget, const std::shared_ptr<PictureStore>& store, const char* signal, GCallback handler,
                  GConnectFlags flags)
{
    // Each connection owns its own shared_ptr, so the store outlives the renderer for as long as a
    // handler is connected.
    g_signal_connect_data(widget, signal, handler, new std::shared_ptr<PictureStore>(store), DeleteStoreClosure, flags);
}

gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer data)
{
    auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
    cairo_surface_t* picture = nullptr;
    cairo_surface_t* overlay = nullptr;
    std::uint32_t window = 0;
    int overlayX = 0, overlayY = 0;
    std::string notice;
    {
        // Surfaces are referenced under the lock, so they stay alive for drawing even if another
        // thread replaces them in the store meanwhile.
        std::lock_guard<std::mutex> lock(store->mutex);
        notice = store->notice;
        // One draw takes one waiting picture. With three queued, this draw shows the first and
        // schedules another for the rest, so none is skipped here.
        if (!store->waiting.empty()) {
            cairo_surface_t* next = store->waiting.front();
            store->waiting.pop_front();
            store->ReplaceShown(next, true);
            if (!store->waiting.empty())
                ScheduleRedraw(store);
        } else if (store->shown != nullptr && !store->shownCounted) {
            // A picture is counted at its first draw; later repaints of the same one leave the
            // counter alone.
            store->shownCounted = true;
            store->counters.CountShown();
        }
        if (store->shown != nullptr)
            picture = cairo_surface_reference(store->shown);
        // While unmapped or without a native window, `window` stays 0 and the picture is painted
        // through cairo only.
        if (store->mapped && store->window != 0) {
            window = store->window;
            if (store->overlay != nullptr)
                overlay = cairo_surface_reference(store->overlay);
            overlayX = store->overlayX;
            overlayY = store->overlayY;
        }
    }
    const int width = gtk_widget_get_allocated_width(area);
    const int height = gtk_widget_get_allocated_height(area);
    // A notice takes the picture's place, so the reference taken above is dropped first. The new
    // surface is released by the same code as a stored picture.
    if (!notice.empty() && width > 0 && height > 0) {
        if (picture != nullptr)
            cairo_surface_destroy(picture);
        picture = NoticePicture(*store, width, height, notice);
    }
    if (picture != nullptr && window != 0 && PictureScreen::IsScreenPicture(picture))
        PutAgain(*store, picture, window, width, height, overlay, overlayX, overlayY);
    if (overlay != nullptr)
        cairo_surface_destroy(overlay);
    if (picture != nullptr) {
        PaintPicture(cr, width, height, picture);
        cairo_surface_destroy(picture);
    } else {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    AlarmMarking marking;
    {
        // The marking is copied under a second short lock, since painting ran unlocked. It goes
        // over the picture, and the overlay panel comes last, on top of both.
        std::lock_guard<std::mutex> lock(store->mutex);
        marking = store->alarm;
    }
    DrawAlarmMarking(cr, width, height, marking);
    if (store->overlayPanel != nullptr)
        store->overlayPanel->Paint(cr);
    return TRUE;
}

void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data)
{
    auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
    std::lock_guard<std::mutex> lock(store->mutex);
    // An allocation that only moves the area keeps the spare surfaces; a new size discards them.
    if (store->width == allocation->width && store->height == allocation->height)
        return;
    store->width = allocation->width;
    store->height = allocation->height;
    for (cairo_surface_t* surface : store->spare)
        cairo_surface_destroy(surface);
    store->spare.clear();
}

// The area's window is made native, so that pictures can be put on it from
// the streaming thread, when the X server shares memory with the program.
void OnRealize(GtkWidget* area, gpointer data)
{
    auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
    GdkWindow* window = gtk_widget_get_window(area);
    // If any condition fails, the store's window is left unset and OnDraw does without direct
    // output.
    if (store->screen == nullptr || window == nullptr || !GDK_IS_X11_WINDOW(window) ||
        !gdk_window_ensure_native(window))
        return;
    // The toolkit's requests reach the server before the screen's connection asks of the window.
    gdk_display_sync(gdk_window_get_display(window));
    const std::uint32_t xid = static_cast<std::uint32_t>(gdk_x11_window_get_xid(window));
    if (!store->screen->Suits(xid))
        return;
    // The id is published only after the checks, which ran without holding the lock.
    std::lock_guard<std::mutex> lock(store->mutex);
    store->window = xid;
}

void OnUnrealize(GtkWidget*, gpointer data)
{
    auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
    std::lock_guard<std::mutex> lock(store->mutex);
    // The X window goes away with unrealizing, so its id must not be used any more.
    store->window = 0;
}

gboolean OnTopLevelMapping(GtkWidget*, GdkEvent* event, gpointer data)
{
    auto& store = *static_cast<std::shared_ptr<PictureStore>*>(data);
    std::lock_guard<std::mutex> lock(store->mutex);
    // Any event other than GDK_MAP counts as unmapped, while everMapped stays true once set.
    store->mapped = event->type == GDK_MAP;
    store->everMapped = store->everMapped || store->mapped;
    // FALSE lets the event go on to other handlers.
    return FALSE;
}
