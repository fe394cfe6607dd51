// Bitmaps 147 to 153 of the channel tree, 18 x 11 each: badges for the four
// kinds of program, the idle video and audio streams, and a playing stream.
#include <iterator>

#include "resources/resources.h"

namespace {

// Black letters on green (free programs).
const PaletteColour FreePalette[] = {
    {'o', 0x00006000},  // rim
    {'.', 0x0000C000},  // green
    {'x', 0x00000000},  // letters
};
// White letters on red (scrambled programs).
const PaletteColour ScrambledPalette[] = {
    {'o', 0x0000006E},  // rim
    {'.', 0x000000D0},  // red
    {'x', 0x00FFFFFF},  // letters
};
// Black letters on white (idle streams).
const PaletteColour StreamPalette[] = {
    {'o', 0x00808080},  // rim
    {'.', 0x00FFFFFF},  // white
    {'x', 0x00000000},  // letters
};
// Bitmap 148 keeps to colours of the 16-colour palette.
const PaletteColour PlayingPalette[] = {
    {'r', 0x000000FF},  // frame, bright red
    {'w', 0x00FFFFFF},  // white
    {'b', 0x00000080},  // level bars, dark red
};

const char* const TelevisionRows[] = {
    "oooooooooooooooooo", "o................o", "o..xxxxx..x...x..o", "o....x....x...x..o",
    "o....x....x...x..o", "o....x....x...x..o", "o....x.....x.x...o", "o....x.....x.x...o",
    "o....x......x....o", "o................o", "oooooooooooooooooo",
};

const char* const RadioRows[] = {
    "oooooooooooooooooo", "o................o", "o.....xxxx.......o", "o.....x...x......o",
    "o.....x...x......o", "o.....xxxx.......o", "o.....x.x........o", "o.....x..x.......o",
    "o.....x...x......o", "o................o", "oooooooooooooooooo",
};

const char* const VideoRows[] = {
    "oooooooooooooooooo", "o................o", "o.....x...x......o", "o.....x...x......o",
    "o.....x...x......o", "o.....x...x......o", "o......x.x.......o", "o......x.x.......o",
    "o.......x........o", "o................o", "oooooooooooooooooo",
};

const char* const AudioRows[] = {
    "oooooooooooooooooo", "o................o", "o......xxx.......o", "o.....x...x......o",
    "o.....x...x......o", "o.....xxxxx......o", "o.....x...x......o", "o.....x...x......o",
    "o.....x...x......o", "o................o", "oooooooooooooooooo",
};

const char* const PlayingRows[] = {
    "rrrrrrrrrrrrrrrrrr", "rwwwwwwwwwwwwwbbwr", "rwwwwwwwwwwwwwbbwr", "rwwwwwwwwwwbbwbbwr",
    "rwwwwwwwbbwbbwbbwr", "rwwwwwwwbbwbbwbbwr", "rwwwwbbwbbwbbwbbwr", "rwbbwbbwbbwbbwbbwr",
    "rwbbwbbwbbwbbwbbwr", "rwwwwwwwwwwwwwwwwr", "rrrrrrrrrrrrrrrrrr",
};

constexpr int Width = 18;
constexpr int Height = 11;

const PixelImage FreeTelevision{Width, Height, FreePalette, std::size(FreePalette), TelevisionRows};
const PixelImage ScrambledTelevision{Width, Height, ScrambledPalette, std::size(ScrambledPalette), TelevisionRows};
const PixelImage FreeRadio{Width, Height, FreePalette, std::size(FreePalette), RadioRows};
const PixelImage ScrambledRadio{Width, Height, ScrambledPalette, std::size(ScrambledPalette), RadioRows};
const PixelImage IdleVideo{Width, Height, StreamPalette, std::size(StreamPalette), VideoRows};
const PixelImage IdleAudio{Width, Height, StreamPalette, std::size(StreamPalette), AudioRows};
const PixelImage PlayingStream{Width, Height, PlayingPalette, std::size(PlayingPalette), PlayingRows};

ResourceEntry Bitmap(WORD id, const PixelImage& image)
{
    return ResourceEntry{RT_BITMAP, id, nullptr, &image, sizeof(PixelImage)};
}

}  // namespace

std::vector<ResourceEntry> TreeBitmapResources()
{
    return {
        Bitmap(147, IdleAudio),           Bitmap(148, PlayingStream), Bitmap(149, ScrambledRadio),
        Bitmap(150, ScrambledTelevision), Bitmap(151, FreeRadio),     Bitmap(152, FreeTelevision),
        Bitmap(153, IdleVideo),
    };
}
