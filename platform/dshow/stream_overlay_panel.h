// The video renderer's side of the stream information overlay
// (platform/dshow/stream_overlay.h): the lines it shows and their drawing.
#pragma once

#include "platform/dshow/sound_meters_panel.h"
#include "platform/dshow/stream_notice.h"
#include "platform/dshow/stream_overlay.h"
#include "platform/dshow/volume_display_panel.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct StreamOverlayFacts {
    STREAM_OVERLAY_TEXT told{};                   // what the program sent; all empty until it has
    int width = 0, height = 0;                    // of the pictures; 0 before the first
    int fpsNumerator = 0, fpsDenominator = 0;     // the stream's frame rate; 0 when it gives none
    bool counted = false;                         // the stream's PID has been counted (the lines below)
    std::uint64_t bitrate1s = 0, bitrate10s = 0;  // bits per second
    std::uint64_t continuityErrors = 0;           // since the stream started
    std::uint64_t shown = 0, dropped = 0;         // pictures
    std::string decoderElement;                   // the decoder in use ("avdec_mpeg2video"), "" while unknown
    std::string notice;                           // why the decoder gives no picture, "" while it does
};

// "MPEG-2 720x576 25 fps", "Bitrate 3012 kbit/s (10 s: 2990 kbit/s)", "Decoder
// Elecard (avdec_mpeg2video)", "Continuity errors 0", "Pictures shown 1234 / dropped 5", "Now
// 20:00–20:30 News", "Next ..."; a line whose facts are all unknown is left out.
std::vector<std::string> StreamOverlayLines(const StreamOverlayFacts& facts);

// How a box of text looks: its font, its background (red, green, blue, alpha)
// and its text's colour.
struct TextBoxLook {
    const char* font;
    double background[4];
    double text[3];
};

// A part of a box under its lines: its size and its painting at (x, y), as wide as the box's inside.
struct BoxPart {
    int width, height;
    std::function<void(cairo_t* cr, int x, int y, int width)> paint;
};

// The lines, and the part under them, in a box of that look, at most
// maxWidth wide (a longer line ends in an ellipsis). Null with neither.
cairo_surface_t* PaintTextBox(const std::vector<std::string>& lines, int maxWidth, const TextBoxLook& look,
                              const BoxPart* under = nullptr);

// The lines as the overlay shows them: light text in a dark translucent box.
cairo_surface_t* PaintStreamOverlay(const std::vector<std::string>& lines, int maxWidth);
// The same box with the sound meters' rows under the lines.
cairo_surface_t* PaintOverlayBox(const std::vector<std::string>& lines, const std::vector<MeterRow>& meters,
                                 int maxWidth);

// The overlay of one renderer window, on the user-interface thread only. Off
// at first; while it is on, its lines are made again once a second from the
// facts the renderer gives and the text the program sent. Its box also
// carries the volume display's line for a moment (alone while the overlay is
// off), and the sound meters while the program sends them. Each new box (null when there is none) is also handed to `publish`
// with its place in the window, for pictures put on the screen without the
// toolkit.
class StreamOverlay {
public:
    using FactsSource = std::function<void(StreamOverlayFacts& facts)>;
    using BoxSink = std::function<void(cairo_surface_t* box, int x, int y)>;
    using NoticeSink = std::function<void(const std::string& notice)>;

    StreamOverlay(GtkWidget* area, FactsSource source, BoxSink publish, NoticeSink notice = nullptr)
        : area_(area)
        , source_(std::move(source))
        , publish_(std::move(publish))
        , notice_(std::move(notice))
    { }
    ~StreamOverlay();
    StreamOverlay(const StreamOverlay&) = delete;
    StreamOverlay& operator=(const StreamOverlay&) = delete;

    // The window's messages that are the overlay's: the key "I" (WM_KEYDOWN)
    // turns it on and off, WM_COPYDATA with StreamOverlayCopyData brings the
    // program's text, with VolumeDisplayCopyData the volume to show, with
    // StreamNoticeCopyData the program's notice (handed to `notice`), with
    // SoundMetersCopyData the meters. True
    // when the message was one of them.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Draws the box over the picture, in the top-left corner, while it has one.
    void Paint(cairo_t* cr) const;
    bool shown() const { return timer_ != 0; }

private:
    static gboolean OnTick(gpointer self);
    // Gathers the overlay's lines anew, then redraws.
    void Refresh();
    // The box again with the lines as last gathered: the meters change more often than once a second.
    void Redraw();
    void Hide();

    GtkWidget* area_;
    FactsSource source_;
    BoxSink publish_;
    NoticeSink notice_;
    STREAM_OVERLAY_TEXT told_{};
    guint timer_ = 0;  // the once-a-second refresh, 0 while off
    cairo_surface_t* surface_ = nullptr;
    VolumeMoment volume_{[this] { Refresh(); }};
    SoundMeters meters_{[this] { Redraw(); }};
    std::vector<std::string> lines_;  // the overlay's, as last gathered; empty while it is off
};
