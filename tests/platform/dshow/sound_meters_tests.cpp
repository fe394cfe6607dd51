// The sound meters in the stream overlay's box: their rows, their bars and
// the box that carries them under the overlay's lines or alone.
#include "platform/dshow/sound_meters_panel.h"
#include "platform/dshow/stream_overlay_panel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

SOUND_METERS Meters(std::initializer_list<const char*> names)
{
    // The zeroed array matters below: strncpy copies at most one byte less than the field, so the
    // last byte stays the terminator. The names given must fit in the array, as the loop does not
    // check.
    SOUND_METERS meters{TRUE, 0, {}};
    for (const char* name : names) {
        SOUND_METER& sound = meters.sounds[meters.count++];
        std::strncpy(sound.name, name, sizeof sound.name - 1);
        sound.peak[0] = -3, sound.peak[1] = -12;
        sound.rms[0] = -20, sound.rms[1] = -30;
    }
    return meters;
}

// Compares the three colour bytes one by one and lets each differ by 2, so that rounding in the
// drawing does not fail a test.
bool Near(std::uint32_t actual, std::uint32_t expected)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    // Cairo may hold back drawing until the flush. The stride counts bytes, so the row is found on
    // the byte pointer before it is read as 32-bit pixels; the mask drops the top byte, which
    // RGB24 leaves undefined.
    cairo_surface_flush(surface);
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

TEST(SoundMeters, ARowPerChannelNamedOnTheFirst)
{
    const std::vector<MeterRow> rows = MeterRows(Meters({"eng", "fra AC-3"}));
    // Two channels for each of two sounds: rows 0 and 1 are "eng", rows 2 and 3 "fra AC-3".
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "eng");
    EXPECT_EQ(rows[1].name, "");
    EXPECT_EQ(rows[2].name, "fra AC-3");
    EXPECT_EQ(rows[0].peak, -3);
    EXPECT_EQ(rows[1].rms, -30);
    SOUND_METERS off = Meters({"eng"});
    off.shown = FALSE;
    EXPECT_TRUE(MeterRows(off).empty());
    SOUND_METERS tooMany = Meters({"eng"});
    // The count comes from the message and must be cut to the array's size before rows are read,
    // here to two rows for each of MaxSoundMeters.
    tooMany.count = 1000;  // more than the message holds
    EXPECT_EQ(MeterRows(tooMany).size(), 2u * MaxSoundMeters);
}

TEST(SoundMeters, TheBarReachesTheRmsAndTheTickThePeak)
{
    const int width = 260, length = width - MeterNameWidth;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, MeterRowHeight);
    cairo_t* cr = cairo_create(surface);
    PaintMeterRows(cr, {{"", -3, -30}}, 0, 0, width);
    cairo_destroy(cr);
    const int left = width - length, y = 2;
    // Linear in dB: MeterFloor falls on the bar's left end and 0 dBFS on its right. With the RMS
    // at -30 and the peak at -3, -45 lies in the filled part, -20 in the gap between them, and one
    // pixel left of -3 on the tick.
    const auto at = [&](double dbfs) { return left + static_cast<int>(length * (dbfs - MeterFloor) / -MeterFloor); };
    EXPECT_TRUE(Near(PixelAt(surface, at(-45), y), 0x33CC4D)) << "green up to the RMS";
    EXPECT_TRUE(Near(PixelAt(surface, at(-20), y), 0x4D4D4D)) << "the track beyond it";
    EXPECT_TRUE(Near(PixelAt(surface, at(-3) - 1, y), 0xE62619)) << "the peak's tick, red above -6 dBFS";
    cairo_surface_destroy(surface);
}

TEST(SoundMeters, TheOverlaysBoxCarriesThemUnderItsLinesOrAlone)
{
    const std::vector<MeterRow> rows = MeterRows(Meters({"eng"}));
    cairo_surface_t* lines = PaintStreamOverlay({"MPEG-2 720x576 25 fps"}, 400);
    cairo_surface_t* both = PaintOverlayBox({"MPEG-2 720x576 25 fps"}, rows, 400);
    cairo_surface_t* alone = PaintOverlayBox({}, rows, 400);
    ASSERT_NE(alone, nullptr);
    // One sound has two channels, hence two rows more than the box with the lines alone.
    EXPECT_GE(cairo_image_surface_get_height(both), cairo_image_surface_get_height(lines) + 2 * MeterRowHeight);
    EXPECT_LT(cairo_image_surface_get_height(alone), cairo_image_surface_get_height(both));
    EXPECT_EQ(PaintOverlayBox({}, {}, 400), nullptr) << "nothing to show";
    for (cairo_surface_t* box : {lines, both, alone})
        cairo_surface_destroy(box);
}

TEST(SoundMeters, TakesOnlyItsOwnMessage)
{
    int changes = 0;
    SoundMeters meters([&] { ++changes; });
    SOUND_METERS message = Meters({"eng"});
    COPYDATASTRUCT data{SoundMetersCopyData, sizeof message, &message};
    // One byte short of the structure. It is sent first, so that shown() still being false proves
    // the refusal left no trace; the single change counted at the end belongs to the whole
    // message.
    COPYDATASTRUCT shorter{SoundMetersCopyData, sizeof message - 1, &message};
    EXPECT_FALSE(meters.OnMessage(WM_COPYDATA, reinterpret_cast<LPARAM>(&shorter)));
    EXPECT_FALSE(meters.shown());
    EXPECT_TRUE(meters.OnMessage(WM_COPYDATA, reinterpret_cast<LPARAM>(&data)));
    EXPECT_TRUE(meters.shown());
    EXPECT_EQ(meters.Rows().size(), 2u);
    EXPECT_EQ(changes, 1);
}

}  // namespace
