// The video renderer's side of the volume display (platform/dshow/volume_display.h):
// the line it shows and how long. The stream overlay's box carries it
// (platform/dshow/stream_overlay_panel.h): alone while the overlay is off, as
// its last line while it is on.
#pragma once

#include "platform/dshow/volume_display.h"

#include <glib.h>

#include <functional>
#include <string>

// "Volume 70 %" (the louder channel), with ", left 35 %" or ", right 35 %"
// when the other channel is quieter; "Muted".
std::string VolumeDisplayLine(const VOLUME_DISPLAY& display);

// The volume display of one renderer window, on the user-interface thread.
class VolumeMoment {
public:
    // `changed` runs when the line comes and when it goes.
    explicit VolumeMoment(std::function<void()> changed)
        : changed_(std::move(changed))
    { }
    ~VolumeMoment();
    VolumeMoment(const VolumeMoment&) = delete;
    VolumeMoment& operator=(const VolumeMoment&) = delete;

    // WM_COPYDATA with VolumeDisplayCopyData: the line is shown for a moment
    // (from the last one). True when the message was one.
    bool OnMessage(UINT message, LPARAM lParam);
    // The line while it is shown, else empty.
    const std::string& Line() const { return line_; }

private:
    static gboolean OnEnd(gpointer self);

    std::function<void()> changed_;
    std::string line_;
    guint timer_ = 0;
};
