// The pictures of a video renderer (platform/dshow/video_renderer.cpp)
// between its streaming thread and the screen, and the graph's picture
// counters: the store they wait in, the streaming thread's conversion and
// put, and the user-interface thread's painting of the picture of the moment.
#pragma once

#include "platform/dshow/alarm_frame_panel.h"
#include "platform/dshow/base/picture_counters.h"
#include "platform/dshow/looks_judge.h"
#include "platform/dshow/picture_converter.h"
#include "platform/dshow/picture_pacer.h"
#include "platform/dshow/picture_screen.h"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

class StreamOverlay;

// A converted picture waits at most this many behind the one on the screen:
// a burst of pictures (a stream catching up, data arriving in bunches) is
// shown one per frame of the window, and a longer one drops the oldest.
constexpr std::size_t MaxWaitingPictures = 3;
constexpr std::size_t MaxSparePictures = 2;

// The pictures between the streaming thread and the screen, and the graph's
// picture counters. Where the X server shares memory with the program (a
// PictureScreen), the streaming thread puts each picture on the area's own
// X window itself; the user-interface thread paints only on expose and for
// the overlay. Elsewhere the user-interface thread puts every picture on the
// screen, one per frame of the window.
// How interlaced pictures are shown: interpolated from one field (linear),
// by yadif (sharp), or as one field the converter takes without a
// deinterlacer (where the window shows the picture no taller than a field).
enum class Deinterlacing { Linear, Sharp, OneField };

struct PictureStore {
    std::mutex mutex;
    // Guarded by mutex:
    std::deque<cairo_surface_t*> waiting;  // for the user-interface thread: converted, not shown yet, oldest first
    cairo_surface_t* shown = nullptr;      // the newest on the screen, painted again on expose
    bool shownCounted = false;             // `shown` has reached the screen (and is counted)
    std::vector<cairo_surface_t*> spare;   // of the area's size, for the next pictures
    int width = 0, height = 0;             // the area's size, 0 before it has one
    GtkWidget* area = nullptr;             // null once the window has gone
    bool redrawQueued = false;
    std::shared_ptr<PictureScreen> screen;    // null: the user-interface thread puts the pictures
    std::uint32_t window = 0;                 // the area's X window, while pictures can be put on it
    bool mapped = false, everMapped = false;  // of the top-level window
    cairo_surface_t* overlay = nullptr;       // a copy of the overlay's box while it is on
    int overlayX = 0, overlayY = 0;
    std::string notice;  // the decoder's, while it cannot decode the stream (then no picture comes)
    AlarmMarking alarm;  // drawn over every picture while raised

    // Interlaced pictures: the deinterlacing for the window's size, chosen by
    // the streaming thread and applied before the deinterlacer's next picture
    // (it cannot change while it works on one).
    std::atomic<Deinterlacing> deinterlacing{Deinterlacing::Linear};
    Deinterlacing deinterlacingApplied = Deinterlacing::Linear;  // the deinterlacer's streaming thread's alone

    PicturePacer pacer;              // told of each picture as it reaches the renderer
    bool paced = false;              // the streaming thread's: the first picture has gone (at once)
    PictureConverter converter;      // the streaming thread's alone
    std::mutex putMutex;             // one put at a time (streaming thread, expose); guards `box`
    cairo_surface_t* box = nullptr;  // the picture under the overlay, with it
    PictureCounters counters;
    PictureJudge looks;                     // of each picture converted
    StreamOverlay* overlayPanel = nullptr;  // the renderer's; the user-interface thread's alone

    ~PictureStore()
    {
        for (cairo_surface_t* surface : waiting)
            cairo_surface_destroy(surface);
        for (cairo_surface_t* surface : spare)
            cairo_surface_destroy(surface);
        for (cairo_surface_t* surface : {shown, overlay, box})
            if (surface != nullptr)
                cairo_surface_destroy(surface);
    }

    // Under mutex: keeps a surface for reuse while it has the area's size and
    // nobody else paints from it.
    void Recycle(cairo_surface_t* surface)
    {
        if (spare.size() < MaxSparePictures && SurfaceWidth(surface) == width && SurfaceHeight(surface) == height &&
            cairo_surface_get_reference_count(surface) == 1)
            spare.push_back(surface);
        else
            cairo_surface_destroy(surface);
    }

    // Under mutex: `picture` is the newest for the screen; the one before it
    // goes, counted as dropped when it never reached the screen.
    void ReplaceShown(cairo_surface_t* picture, bool counted)
    {
        if (shown != nullptr) {
            if (!shownCounted)
                counters.CountDropped();
            Recycle(shown);
        }
        shown = picture;
        shownCounted = counted;
        if (counted)
            counters.CountShown();
    }

    // Under mutex: pictures waiting for the user-interface thread are older
    // than one put on the screen directly.
    void DropWaiting()
    {
        for (cairo_surface_t* surface : waiting) {
            counters.CountDropped();
            Recycle(surface);
        }
        waiting.clear();
    }
};

// Frees a `new std::shared_ptr<PictureStore>` handed to GLib or GStreamer.
void DeleteStoreReference(gpointer data);

// Under the store's mutex: asks the user-interface thread to paint.
void ScheduleRedraw(const std::shared_ptr<PictureStore>& store);

// The deinterlacer before the store: mode auto (interlaced pictures alone,
// progressive and telecine ones pass as they are), one picture per frame, by
// the method ApplyDeinterlacing sets.
GstElement* MakeDeinterlacer(const std::shared_ptr<PictureStore>& store);

// Converts a decoded picture to the area's size and puts it on the screen or
// in line for it (streaming thread).
void TakePicture(const std::shared_ptr<PictureStore>& store, GstSample* sample);

// Puts the picture on the screen at its size, or scaled when the area has
// changed size since it was converted. It is painted through a surface of
// its own over the same pixels, so that whatever the toolkit's drawing keeps
// with its source goes with that surface, on this thread.
void PaintPicture(cairo_t* cr, int areaWidth, int areaHeight, cairo_surface_t* picture);

// The toolkit's painting does not reach a window that pictures are put on:
// on expose and when the overlay changes, the picture of the moment goes
// there again, scaled to the area when it has changed size since, with the
// overlay and the alarm marking as of now (user-interface thread). Pictures
// the streaming thread puts carry the marking of their moment.
void PutAgain(PictureStore& store, cairo_surface_t* picture, std::uint32_t window, int width, int height,
              cairo_surface_t* overlay, int overlayX, int overlayY);

// The decoder's notice, or "" (streaming thread); the window shows it.
void TakeNotice(const std::shared_ptr<PictureStore>& store, const std::string& notice);

// Hands the overlay's box to the streaming thread (user-interface thread).
void PublishOverlayBox(PictureStore& store, cairo_surface_t* box, int x, int y);
// The alarm marking from now on, for both threads; the picture of the moment
// is painted again with it (user-interface thread).
void PublishAlarmMarking(const std::shared_ptr<PictureStore>& store, const AlarmMarking& marking);
