// Pictures put on a window straight from a video renderer's streaming thread.
// A picture is converted into memory shared with the X server (MIT-SHM), so
// that putting it on the screen is one copy inside the server and the
// user-interface thread has no part in it: at 36 windows the pictures of all
// of them reach the screen in parallel. Each renderer has a connection of its
// own (xcb, which may be used from any thread).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <mutex>

struct xcb_connection_t;

class PictureScreen : public std::enable_shared_from_this<PictureScreen> {
public:
    // A connection to the X server of `displayName`; null where the server
    // offers no shared memory that it can attach (a remote display, an X
    // server without MIT-SHM, another IPC namespace).
    static std::shared_ptr<PictureScreen> Connect(const char* displayName);
    ~PictureScreen();
    PictureScreen(const PictureScreen&) = delete;
    PictureScreen& operator=(const PictureScreen&) = delete;

    // Whether pictures can be put on `window` as they are: a window of depth
    // 24, TrueColor, whose pixels are laid out as cairo's RGB24 (BGRx).
    bool Suits(std::uint32_t window);

    // An RGB24 picture in shared memory, null when none can be made. It may
    // be painted from and destroyed on any thread; it keeps the connection.
    cairo_surface_t* NewPicture(int width, int height);
    static bool IsScreenPicture(cairo_surface_t* surface);

    // Puts a picture of this screen at the window's top-left corner, with
    // `box` (another, or null) over it at boxX, boxY, and waits until the
    // server has copied them. False when the server refused (the window has
    // gone) or the connection is lost.
    bool Put(std::uint32_t window, cairo_surface_t* picture, cairo_surface_t* box, int boxX, int boxY);

private:
    explicit PictureScreen(xcb_connection_t* connection)
        : connection_(connection)
    { }
    bool AttachSegment(int shmId, std::uint32_t* segment);
    std::uint32_t GraphicsContext(std::uint32_t window);
    void DiscardEvents();

    xcb_connection_t* connection_;
    std::mutex mutex_;  // guards the window and graphics context below
    std::uint32_t gcWindow_ = 0;
    std::uint32_t gc_ = 0;
};
