// The stream information overlay's lines and their drawing.
#include "platform/dshow/stream_overlay_panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Facts that fill seven lines. The cases below start from these and alter one thing, or start from
// empty facts to see which lines drop out.
StreamOverlayFacts PlayingFacts()
{
    StreamOverlayFacts facts;
    std::strcpy(facts.told.coding, "MPEG-2");
    std::strcpy(facts.told.decoder, "Elecard");
    std::strcpy(facts.told.now, "20:00\u201320:30 Evening News");
    std::strcpy(facts.told.next, "20:30\u201320:45 Weather");
    facts.width = 720;
    facts.height = 576;
    facts.fpsNumerator = 25;
    facts.fpsDenominator = 1;
    facts.counted = true;
    // The two rates round in different directions: 3011600 bit/s is 3011.6 and shows as 3012
    // kbit/s, 2990400 is 2990.4 and shows as 2990.
    facts.bitrate1s = 3011600;
    facts.bitrate10s = 2990400;
    facts.continuityErrors = 3;
    facts.shown = 1234;
    facts.dropped = 5;
    return facts;
}

TEST(StreamOverlay, LinesOfWhatIsKnown)
{
    struct Case {
        const char* name;
        StreamOverlayFacts facts;
        std::vector<std::string> lines;
    } cases[] = {
        {"playing",
         PlayingFacts(),
         {"MPEG-2 720x576 25 fps", "Bitrate 3012 kbit/s (10 s: 2990 kbit/s)", "Decoder Elecard", "Continuity errors 3",
          "Pictures shown 1234 / dropped 5", "Now 20:00\u201320:30 Evening News", "Next 20:30\u201320:45 Weather"}},
        {"nothing told, nothing counted, no picture yet", StreamOverlayFacts{}, {"Pictures shown 0 / dropped 0"}},
        {"the decoder element found in the graph",
         [] {
             // The name told and the element found differ, so the line gives both, with the
             // element in brackets.
             StreamOverlayFacts facts = PlayingFacts();
             facts.decoderElement = "avdec_mpeg2video";
             return facts;
         }(),
         {"MPEG-2 720x576 25 fps", "Bitrate 3012 kbit/s (10 s: 2990 kbit/s)", "Decoder Elecard (avdec_mpeg2video)",
          "Continuity errors 3", "Pictures shown 1234 / dropped 5", "Now 20:00\u201320:30 Evening News",
          "Next 20:30\u201320:45 Weather"}},
        {"an element but no choice told",
         [] {
             // With no name told, the element stands alone and without brackets. Size, bitrate and
             // continuity errors are unknown here and their lines are left out, while the picture
             // counts stay even at zero.
             StreamOverlayFacts facts;
             facts.decoderElement = "avdec_h264";
             return facts;
         }(),
         {"Decoder avdec_h264", "Pictures shown 0 / dropped 0"}},
        {"a decoder that cannot decode the stream",
         [] {
             StreamOverlayFacts facts;
             std::strcpy(facts.told.decoder, "InterVideo");
             facts.decoderElement = "openh264dec";
             // The notice gets a line of its own directly after the decoder's.
             facts.notice = "InterVideo: no interlaced H.264";
             return facts;
         }(),
         {"Decoder InterVideo (openh264dec)", "InterVideo: no interlaced H.264", "Pictures shown 0 / dropped 0"}},
        {"a rate of 30000/1001",
         [] {
             StreamOverlayFacts facts = PlayingFacts();
             // 30000 / 1001 is 29.97003 and is cut to two decimals, while 25 / 1 in the other
             // cases shows none. Emptying the next title takes its whole line away.
             facts.fpsNumerator = 30000;
             facts.fpsDenominator = 1001;
             facts.told.next[0] = '\0';
             return facts;
         }(),
         {"MPEG-2 720x576 29.97 fps", "Bitrate 3012 kbit/s (10 s: 2990 kbit/s)", "Decoder Elecard",
          "Continuity errors 3", "Pictures shown 1234 / dropped 5", "Now 20:00\u201320:30 Evening News"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, StreamOverlayLines(c.facts)) << c.name;
}

// ARGB32 in native byte order: alpha in the top byte, premultiplied colours.
std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    // Rows are stride bytes apart, which may be more than 4 bytes times the width.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
}

TEST(StreamOverlay, LightTextInADarkTranslucentBox)
{
    cairo_surface_t* box = PaintStreamOverlay(StreamOverlayLines(PlayingFacts()), 340);
    ASSERT_NE(nullptr, box);
    const int width = cairo_image_surface_get_width(box), height = cairo_image_surface_get_height(box);
    EXPECT_LE(width, 340);
    EXPECT_GT(width, 150);
    // Asks for more than ten pixels a line, which leaves the font's exact height open.
    EXPECT_GT(height, 7 * 10);  // seven lines
    // The corner is the box alone: black at about two thirds opacity.
    const std::uint32_t corner = PixelAt(box, 1, 1);
    // Premultiplied black has zero colour bytes at any opacity, so the opacity is checked apart,
    // in the top byte: 0.65 * 255 is 165.75, and 164 to 167 pass.
    EXPECT_EQ(0u, corner & 0x00FFFFFF);
    EXPECT_NEAR(0.65 * 255, corner >> 24, 2);
    // Somewhere inside, the text: pixels far lighter than the box.
    int light = 0;
    // Reads the green byte alone. The box's black gives 0 there, so a value above 0xC0 can only
    // come from the text.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (((PixelAt(box, x, y) >> 8) & 0xFF) > 0xC0)
                ++light;
    EXPECT_GT(light, 100);
    cairo_surface_destroy(box);

    // Without lines there is no surface at all, so callers must expect null.
    EXPECT_EQ(nullptr, PaintStreamOverlay({}, 340));
}

TEST(StreamOverlay, ALongLineIsCutToTheWidthGiven)
{
    StreamOverlayFacts facts = PlayingFacts();
    // The dash takes three bytes in UTF-8, so the prefix is 14 bytes and the title 134, or 135
    // with its terminator. The strcpy below is unbounded: told.now has to hold that much.
    std::string longTitle = "20:00\u201323:00 ";
    longTitle += std::string(120, 'W');
    std::strcpy(facts.told.now, longTitle.c_str());
    cairo_surface_t* box = PaintStreamOverlay(StreamOverlayLines(facts), 200);
    ASSERT_NE(nullptr, box);
    // Exactly the limit, whereas shorter lines may make a narrower box.
    EXPECT_EQ(200, cairo_image_surface_get_width(box));
    cairo_surface_destroy(box);
}

}  // namespace
