/*
 * Shows pictures in X windows through memory shared with the X server, so their pixels need not
 * travel over the connection. Connect opens a connection and keeps it only if a trial picture can
 * be attached. NewPicture makes a cairo surface over a shared segment and hangs the segment's
 * record on the surface, where Put finds it again to name the segment to the server. Each record
 * holds a reference to its screen, so the connection closes only after the last picture is gone.
 */
#include "platform/dshow/picture_screen.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr std::uint8_t PictureDepth = 24;

// What a picture of the screen keeps: its segment, and the screen, whose
// connection must outlive the segment's detaching.
struct SharedPicture {
    std::shared_ptr<PictureScreen> screen;
    xcb_connection_t* connection;
    // The server's name for the segment, not the id shmget returned.
    std::uint32_t segment;
    void* memory;
};

// Cairo tells user data apart by the address of the key; its content is never used.
const cairo_user_data_key_t SharedPictureKey{};

// Runs when cairo destroys the surface, or by hand where NewPicture could not hand the record
// over. The detach request is only queued, hence the flush.
void ReleaseSharedPicture(void* data)
{
    auto* picture = static_cast<SharedPicture*>(data);
    xcb_shm_detach(picture->connection, picture->segment);
    xcb_flush(picture->connection);
    shmdt(picture->memory);
    // Last, as this may drop the final reference to the screen and so close the connection used
    // above.
    delete picture;
}

SharedPicture* SharedPictureOf(cairo_surface_t* surface)
{
    return surface != nullptr ? static_cast<SharedPicture*>(cairo_surface_get_user_data(surface, &SharedPictureKey))
                              : nullptr;
}

// Takes the answer to a checked request: true when the server accepted it.
bool Accepted(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    // Waits for the server, so the request has been carried out or refused on return. A broken
    // connection also yields no error, which is why Put tests the connection as well.
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    std::free(error);
    return error == nullptr;
}

// Whether the server's images of depth 24 are 32 bits a pixel, least
// significant byte first: the layout of cairo's RGB24.
bool ServerLaysOutAsRgb24(const xcb_setup_t* setup)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == PictureDepth)
            return it.data->bits_per_pixel == 32;
    return false;
}

// A visual of another depth, such as 32 with alpha, is refused: Put sends images of depth 24, and
// the server requires the window's depth to match.
bool IsRgb24Visual(const xcb_setup_t* setup, xcb_visualid_t visual)
{
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen))
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem > 0; xcb_depth_next(&depth))
            for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem > 0; xcb_visualtype_next(&type))
                if (type.data->visual_id == visual)
                    return depth.data->depth == PictureDepth && type.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           type.data->red_mask == 0xFF0000u && type.data->green_mask == 0xFF00u &&
                           type.data->blue_mask == 0xFFu;
    return false;
}

struct Band {
    int x, y, width, height;
};

// The parts of a picture of width x height outside the rectangle `box`, as
// bands: above it, beside it on its rows, below it.
std::vector<Band> BandsAround(int width, int height, Band box)
{
    // For a picture of 100 x 80 and a box of 30 x 40 at (10, 20): 100 x 20 above, 10 x 40 left, 60
    // x 40 right from x = 40, 100 x 20 below from y = 60. An empty box at (0, 0) leaves one band,
    // the whole picture. The box is not clipped here, so it must lie within the picture.
    std::vector<Band> bands;
    auto add = [&bands](int x, int y, int w, int h) {
        if (w > 0 && h > 0)
            bands.push_back({x, y, w, h});
    };
    add(0, 0, width, box.y);
    add(0, box.y, box.x, box.height);
    add(box.x + box.width, box.y, width - box.x - box.width, box.height);
    add(0, box.y + box.height, width, height - box.y - box.height);
    return bands;
}

}  // namespace

std::shared_ptr<PictureScreen> PictureScreen::Connect(const char* displayName)
{
    xcb_connection_t* connection = xcb_connect(displayName, nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and it must still be released.
        xcb_disconnect(connection);
        return nullptr;
    }
    // From here the screen owns the connection, so the early returns below close it. NewPicture
    // also needs the shared_ptr to exist, for shared_from_this.
    std::shared_ptr<PictureScreen> screen(new PictureScreen(connection));
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
    const bool offered = version != nullptr;
    std::free(version);
    if (!offered || !ServerLaysOutAsRgb24(xcb_get_setup(connection)))
        return nullptr;
    // The server may know the extension and still be unable to attach this
    // process's memory: try a segment of one page.
    cairo_surface_t* trial = screen->NewPicture(32, 32);
    if (trial == nullptr)
        return nullptr;
    cairo_surface_destroy(trial);
    return screen;
}

PictureScreen::~PictureScreen()
{
    if (gc_ != 0)
        xcb_free_gc(connection_, gc_);
    xcb_disconnect(connection_);
}

// False also for a window the server does not know, as no attributes come back.
bool PictureScreen::Suits(std::uint32_t window)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool suits = attributes != nullptr && IsRgb24Visual(xcb_get_setup(connection_), attributes->visual);
    std::free(attributes);
    return suits;
}

bool PictureScreen::AttachSegment(int shmId, std::uint32_t* segment)
{
    *segment = xcb_generate_id(connection_);
    // The final 1 attaches read-only: the server only reads pictures. Waiting for the answer lets
    // NewPicture remove the id straight afterwards.
    return Accepted(connection_, xcb_shm_attach_checked(connection_, *segment, static_cast<std::uint32_t>(shmId), 1));
}

cairo_surface_t* PictureScreen::NewPicture(int width, int height)
{
    // Put passes positions as signed 16-bit numbers, so no side may exceed 32767.
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF)
        return nullptr;
    // Put tells the server only the width, so rows must be packed as the server expects: 4 bytes a
    // pixel, 400 for a width of 100.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    const int shmId = shmget(IPC_PRIVATE, static_cast<std::size_t>(stride) * height, IPC_CREAT | 0600);
    if (shmId < 0)
        return nullptr;
    void* memory = shmat(shmId, nullptr, 0);
    std::uint32_t segment = 0;
    const bool attached = memory != reinterpret_cast<void*>(-1) && AttachSegment(shmId, &segment);
    // Removed now: the memory goes when both sides have detached, or with them.
    shmctl(shmId, IPC_RMID, nullptr);
    if (!attached) {
        if (memory != reinterpret_cast<void*>(-1))
            shmdt(memory);
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(memory),
                                                                   CAIRO_FORMAT_RGB24, width, height, stride);
    auto* picture = new SharedPicture{shared_from_this(), connection_, segment, memory};
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &SharedPictureKey, picture, ReleaseSharedPicture) !=
            CAIRO_STATUS_SUCCESS) {
        // The surface has not taken the record, so destroying it releases nothing of the segment;
        // that is done separately.
        cairo_surface_destroy(surface);
        ReleaseSharedPicture(picture);
        return nullptr;
    }
    return surface;
}

bool PictureScreen::IsScreenPicture(cairo_surface_t* surface)
{
    return SharedPictureOf(surface) != nullptr;
}

std::uint32_t PictureScreen::GraphicsContext(std::uint32_t window)
{
    // One context is kept, for the latest window, since a context only fits drawables of the same
    // root and depth. Alternating between windows makes it anew each time. Put calls this with
    // mutex_ held.
    if (gcWindow_ != window) {
        if (gc_ != 0)
            xcb_free_gc(connection_, gc_);
        gc_ = xcb_generate_id(connection_);
        // No exposure events: nothing reads this connection's events.
        const std::uint32_t noExposures = 0;
        xcb_create_gc(connection_, gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        gcWindow_ = window;
    }
    return gc_;
}

// Errors of requests that were not checked end up among the events, which
// nothing else reads.
void PictureScreen::DiscardEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
        std::free(event);
}

// Without a box, or with one that did not come from NewPicture, the whole picture is put. False
// means that the server refused some part or the connection is broken; other parts may already
// show.
bool PictureScreen::Put(std::uint32_t window, cairo_surface_t* picture, cairo_surface_t* box, int boxX, int boxY)
{
    SharedPicture* shared = SharedPictureOf(picture);
    SharedPicture* sharedBox = SharedPictureOf(box);
    if (shared == nullptr || window == 0 || xcb_connection_has_error(connection_))
        return false;
    // Completes cairo's pending drawing, as the server reads the memory directly.
    cairo_surface_flush(picture);
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    Band over{0, 0, 0, 0};
    if (sharedBox != nullptr) {
        cairo_surface_flush(box);
        over = {boxX, boxY, cairo_image_surface_get_width(box), cairo_image_surface_get_height(box)};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    DiscardEvents();
    const std::uint32_t gc = GraphicsContext(window);
    // The picture around the box first, then the box: no moment shows the
    // picture without the box over it.
    std::vector<xcb_void_cookie_t> cookies;
    // Source and destination positions are equal, so each band lands where it lies in the picture.
    for (const Band& band : BandsAround(width, height, over))
        cookies.push_back(xcb_shm_put_image_checked(
            connection_, window, gc, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
            static_cast<std::uint16_t>(band.x), static_cast<std::uint16_t>(band.y),
            static_cast<std::uint16_t>(band.width), static_cast<std::uint16_t>(band.height),
            static_cast<std::int16_t>(band.x), static_cast<std::int16_t>(band.y), PictureDepth,
            XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shared->segment, 0));
    if (sharedBox != nullptr)
        cookies.push_back(xcb_shm_put_image_checked(
            connection_, window, gc, static_cast<std::uint16_t>(over.width), static_cast<std::uint16_t>(over.height), 0,
            0, static_cast<std::uint16_t>(over.width), static_cast<std::uint16_t>(over.height),
            static_cast<std::int16_t>(over.x), static_cast<std::int16_t>(over.y), PictureDepth,
            XCB_IMAGE_FORMAT_Z_PIXMAP, 0, sharedBox->segment, 0));
    bool accepted = true;
    // Accepted comes first in the condition so that every request is waited for, even after a
    // refusal. Once the loop ends on a working connection, the server has finished reading both
    // segments and they may be drawn in again.
    for (xcb_void_cookie_t cookie : cookies)
        accepted = Accepted(connection_, cookie) && accepted;
    return accepted && !xcb_connection_has_error(connection_);
}
