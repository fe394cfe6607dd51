// The alarm frame of the video renderer's window: the border and label drawn
// over a picture, and the messages that bring them.
#include "platform/dshow/alarm_frame_panel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Size of the test picture in pixels; the sample points below are worked out from it and
// AlarmBorderWidth.
constexpr int Width = 320, Height = 240;
constexpr std::uint32_t Grey = 0x808080;

std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    // Cairo may hold back drawing, so flush before reading the memory directly.
    cairo_surface_flush(surface);
    // Rows are stride bytes apart, which may be more than 4 * Width, so the row is found in bytes
    // and only then indexed as 32-bit pixels.
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // The top byte of an RGB24 pixel is undefined and is masked off, leaving 0xRRGGBB.
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

// A grey picture with the frame drawn over it.
cairo_surface_t* Framed(const ALARM_FRAME& frame)
{
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
    cairo_t* cr = cairo_create(picture);
    // 0.5 + 0.5 / 255 is 128 / 255, so each channel comes out as exactly 0x80 and can be compared
    // with Grey. The caller destroys the returned surface.
    cairo_set_source_rgb(cr, 0.5 + 0.5 / 255, 0.5 + 0.5 / 255, 0.5 + 0.5 / 255);
    cairo_paint(cr);
    DrawAlarmMarking(cr, Width, Height, MarkingOf(frame, Width - 2 * AlarmBorderWidth));
    cairo_destroy(cr);
    return picture;
}

ALARM_FRAME Frame(BOOL raised, COLORREF colour, const char* label)
{
    ALARM_FRAME frame{raised, colour, {}};
    // The label is zeroed above and at most size - 1 characters are copied, so a long label is cut
    // but still ends in a zero.
    std::strncpy(frame.label, label, sizeof frame.label - 1);
    return frame;
}

TEST(AlarmFrame, ABorderOfItsColourRoundThePictureAndTheLabelBottomLeft)
{
    // A COLORREF is 0x00BBGGRR while PixelAt gives 0xRRGGBB, so 0x000000E0 is a red that is read
    // back as 0xE00000.
    cairo_surface_t* picture = Framed(Frame(TRUE, 0x000000E0, "no-data: no datagram for 1.0 s"));
    for (auto [x, y] : {std::pair{0, 0},
                        {Width - 1, Height / 2},
                        {Width / 2, 0},
                        {Width / 2, Height - 1},
                        {AlarmBorderWidth - 1, Height / 3}})
        EXPECT_EQ(PixelAt(picture, x, y), 0xE00000u) << x << "," << y;
    EXPECT_EQ(PixelAt(picture, Width / 2, Height / 2), Grey) << "the picture inside";
    EXPECT_EQ(PixelAt(picture, AlarmBorderWidth, Height / 2), Grey) << "the border is 4 px wide";
    // The label's box, red with white text, just above the bottom border.
    int white = 0, red = 0;
    // Scans one row, 8 px above the bottom border (y = 228 with a 4 px border), across the left
    // half. Only exact colours count, so the blended edges of the letters are left out of both
    // sums.
    for (int x = AlarmBorderWidth; x < Width / 2; ++x) {
        const std::uint32_t pixel = PixelAt(picture, x, Height - AlarmBorderWidth - 8);
        white += pixel == 0xFFFFFF;
        red += pixel == 0xE00000;
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 0);
    // The same row at its right end, just inside the border: a box stretched over the full width
    // would colour it.
    EXPECT_EQ(PixelAt(picture, Width - AlarmBorderWidth - 1, Height - AlarmBorderWidth - 8), Grey)
        << "the label is as long as its text";
    cairo_surface_destroy(picture);
}

TEST(AlarmFrame, DarkTextOnALightColour)
{
    // As a COLORREF this is red 0xF0, green 0xA8, blue 0: an amber on which white would be hard to
    // read.
    cairo_surface_t* picture = Framed(Frame(TRUE, 0x0000A8F0, "continuity: 1 continuity errors"));
    bool dark = false;
    for (int x = AlarmBorderWidth; x < Width / 2; ++x)
        dark = dark || PixelAt(picture, x, Height - AlarmBorderWidth - 8) == 0;
    EXPECT_TRUE(dark);
    cairo_surface_destroy(picture);
}

TEST(AlarmFrame, NothingWhileNotRaised)
{
    cairo_surface_t* picture = Framed(Frame(FALSE, 0x000000E0, "no-data"));
    // A grid of every seventh pixel is enough: it includes row 0 and column 0, which a border
    // would cover.
    for (int y = 0; y < Height; y += 7)
        for (int x = 0; x < Width; x += 7)
            ASSERT_EQ(PixelAt(picture, x, y), Grey) << x << "," << y;
    cairo_surface_destroy(picture);
}

TEST(AlarmFrame, TakesOnlyItsOwnMessage)
{
    int published = 0;
    bool raised = false;
    AlarmFrame frame([] { return Width; },
                     [&](const AlarmMarking& marking) {
                         ++published;
                         raised = marking.raised();
                     });
    ALARM_FRAME message = Frame(TRUE, 0x000000E0, "pcr");
    COPYDATASTRUCT data{AlarmFrameCopyData, sizeof message, &message};
    EXPECT_TRUE(frame.OnMessage(WM_COPYDATA, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(raised);
    // One byte short of the structure, so a sender with another layout is refused instead of being
    // read past its data.
    COPYDATASTRUCT shorter{AlarmFrameCopyData, sizeof message - 1, &message};
    COPYDATASTRUCT other{0x51564931, sizeof message, &message};
    EXPECT_FALSE(frame.OnMessage(WM_COPYDATA, reinterpret_cast<LPARAM>(&shorter)));
    EXPECT_FALSE(frame.OnMessage(WM_COPYDATA, reinterpret_cast<LPARAM>(&other)));
    // The data is valid here; only the message number is wrong.
    EXPECT_FALSE(frame.OnMessage(WM_KEYDOWN, reinterpret_cast<LPARAM>(&data)));
    // Still one: the three refused messages must not have published anything.
    EXPECT_EQ(published, 1);
    // A label that fills its field without its terminating zero is read to the field's end.
    std::memset(message.label, 'x', sizeof message.label);
    EXPECT_TRUE(frame.OnMessage(WM_COPYDATA, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(published, 2);
}

}  // namespace
