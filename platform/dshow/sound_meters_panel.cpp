/*
 * Turns the latest SOUND_METERS record into rows and paints them with cairo and pango.
 * SoundMeters::OnMessage stores the record and then runs the callback; MeterRows rebuilds the rows
 * from that record on request. PaintMeterRows keeps nothing between calls, so it draws just the
 * rows it is given.
 */
#include "platform/dshow/sound_meters_panel.h"

#include "platform/dshow/copy_data_record.h"
#include "platform/win32/text_internal.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* MeterFont = "Sans 7";
constexpr int BarHeight = MeterRowHeight - 3;
constexpr double LoudAbove = -18, HotAbove = -6;  // dBFS
constexpr double GreyTrack = 0.3;

// The share of the meter's length at a level.
double Share(double dbfs)
{
    // Linear in dB and clamped to the track: -18 dBFS gives 42 / 60 = 0.7, and anything from 0 up
    // fills it.
    return std::clamp((dbfs - MeterFloor) / -MeterFloor, 0.0, 1.0);
}

void SetLevelColour(cairo_t* cr, double dbfs)
{
    // Both limits are exclusive: exactly -6 is still yellow, exactly -18 still green.
    if (dbfs > HotAbove)
        cairo_set_source_rgb(cr, 0.9, 0.15, 0.1);
    else if (dbfs > LoudAbove)
        cairo_set_source_rgb(cr, 0.9, 0.8, 0.1);
    else
        cairo_set_source_rgb(cr, 0.2, 0.8, 0.3);
}

void PaintName(cairo_t* cr, const std::string& name, int x, int y)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(MeterFont);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, (MeterNameWidth - 4) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout, name.c_str(), -1);
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
    cairo_move_to(cr, x, y - 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

}  // namespace

std::vector<MeterRow> MeterRows(const SOUND_METERS& meters)
{
    std::vector<MeterRow> rows;
    if (!meters.shown)
        return rows;
    // The count comes with the message; the cap keeps the loop inside the array.
    const DWORD count = std::min<DWORD>(meters.count, MaxSoundMeters);
    for (DWORD s = 0; s < count; ++s) {
        const SOUND_METER& sound = meters.sounds[s];
        // strnlen stops at the field's end when a name fills all 24 bytes with no terminator.
        const std::string name(sound.name, strnlen(sound.name, sizeof sound.name));
        for (int c = 0; c < SoundMeterChannels; ++c)
            rows.push_back({c == 0 ? ToolkitText(name.c_str()) : "", sound.peak[c], sound.rms[c]});
    }
    return rows;
}

void PaintMeterRows(cairo_t* cr, const std::vector<MeterRow>& rows, int x, int y, int width)
{
    const double length = width - MeterNameWidth;
    if (length <= 0)
        return;
    for (const MeterRow& row : rows) {
        if (!row.name.empty())
            PaintName(cr, row.name, x, y);
        const double left = x + MeterNameWidth;
        cairo_set_source_rgb(cr, GreyTrack, GreyTrack, GreyTrack);
        cairo_rectangle(cr, left, y, length, BarHeight);
        cairo_fill(cr);
        // The whole bar takes the colour of its RMS and the tick that of its peak, so a green bar
        // can carry a red tick.
        SetLevelColour(cr, row.rms);
        cairo_rectangle(cr, left, y, length * Share(row.rms), BarHeight);
        cairo_fill(cr);
        if (row.peak > MeterFloor) {
            SetLevelColour(cr, row.peak);
            // The tick ends at the peak; near the floor, max keeps it from starting in the names'
            // column.
            cairo_rectangle(cr, left + std::max(0.0, length * Share(row.peak) - 2), y, 2, BarHeight);
            cairo_fill(cr);
        }
        y += MeterRowHeight;
    }
}

bool SoundMeters::OnMessage(UINT message, LPARAM lParam)
{
    if (!ReadCopyDataRecord(message, lParam, SoundMetersCopyData, meters_))
        return false;
    // Runs after meters_ is filled, so a callback that asks for Rows gets the new levels.
    changed_();
    return true;
}
