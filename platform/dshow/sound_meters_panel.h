// The video renderer's side of the sound meters (platform/dshow/sound_meters.h):
// what the stream overlay's box draws of them, under its lines.
#pragma once

#include "platform/dshow/sound_meters.h"

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

struct MeterRow {
    std::string name;  // the sound's, on its first channel's row
    double peak, rms;  // dBFS
};

// A row per channel of each sound; empty while the meters are off.
std::vector<MeterRow> MeterRows(const SOUND_METERS& meters);

constexpr int MeterRowHeight = 10;
constexpr int MeterNameWidth = 56;  // the names' column, before the bars
constexpr double MeterFloor = -60;  // dBFS at the meter's left end

// Draws the rows from (x, y), `width` wide: the name, then a bar to the RMS
// and a tick at the peak, green, yellow above -18 dBFS and red above -6.
void PaintMeterRows(cairo_t* cr, const std::vector<MeterRow>& rows, int x, int y, int width);

// The meters of one renderer window, on the user-interface thread.
class SoundMeters {
public:
    // `changed` runs with each message.
    explicit SoundMeters(std::function<void()> changed)
        : changed_(std::move(changed))
    { }

    // WM_COPYDATA with SoundMetersCopyData. True when the message was one.
    bool OnMessage(UINT message, LPARAM lParam);
    bool shown() const { return meters_.shown != FALSE; }
    // The rows as of the latest message.
    std::vector<MeterRow> Rows() const { return MeterRows(meters_); }

private:
    std::function<void()> changed_;
    SOUND_METERS meters_{};
};
