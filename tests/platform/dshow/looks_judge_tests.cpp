// The renderers' judgement of pictures and sound for the alarms: the luma
// copy, when pictures are the same or black, the sound's levels and how long
// silence and full scale last.
#include "platform/dshow/looks_judge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One base time for all tests. They pass in times counted from it instead of waiting, so ten
// seconds of silence take no time and the durations can be compared exactly.
const LooksClock::time_point Start = LooksClock::now();

LumaCopy Filled(std::uint8_t luma)
{
    LumaCopy copy;
    copy.fill(luma);
    return copy;
}

// The rectangle starts at x = 10 and is 320 wide, so white covers its columns 0 to 159 and black
// the rest, and the edge falls between the two middle samples. If the offset were ignored, the
// first sample would be the black bar's. The last check reads the first sample of the bottom row,
// which also fixes the order of the samples as row by row.
TEST(LooksJudge, TheLumaCopySamplesTheRectangleGiven)
{
    // Left half white, right half black, inside a black bar of 10 px on the left.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 330, 180);
    cairo_t* cr = cairo_create(picture);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 10, 0, 160, 180);
    cairo_fill(cr);
    cairo_destroy(cr);
    const LumaCopy copy = LumaCopyOf(picture, 10, 0, 320, 180);
    EXPECT_EQ(copy[0], 255);
    EXPECT_EQ(copy[LumaColumns / 2 - 1], 255);
    EXPECT_EQ(copy[LumaColumns / 2], 0);
    EXPECT_EQ(copy[(LumaRows - 1) * LumaColumns], 255);
    cairo_surface_destroy(picture);
}

TEST(LooksJudge, APictureIsTheSameWhileNoSampleMovesBeyondCodingNoise)
{
    struct Case {
        const char* name;
        int change;  // of one sample in the second picture
        bool unchanged;
    } cases[] = {{"identical", 0, true},
                 {"noise", PictureJudge::UnchangedWithin, true},
                 {"one detail moved", PictureJudge::UnchangedWithin + 1, false}};
    for (const Case& c : cases) {
        PictureJudge judge;
        LumaCopy second = Filled(100);
        second[77] = static_cast<std::uint8_t>(100 + c.change);
        judge.Judge(Filled(100), Start);
        judge.Judge(second, Start + 40ms);
        judge.Judge(second, Start + 2s);
        EXPECT_EQ(judge.Read().unchangedSeconds > 1.9, c.unchanged) << c.name;
        // Each picture passed in is counted, whether it changed or not.
        EXPECT_EQ(judge.Read().judged, 3u);
    }
}

TEST(LooksJudge, ASlowDriftIsAChange)
{
    PictureJudge judge;
    for (int step = 0; step < 10; ++step)  // 3 a picture: each within the noise of the one before
        judge.Judge(Filled(static_cast<std::uint8_t>(60 + 3 * step)), Start + step * 1s);
    // The luma climbs from 60 to 87 over 9 s. Comparing each picture with the one before would
    // report all 9 s as unchanged, so the judge has to compare with the picture that began the
    // stretch.
    EXPECT_LT(judge.Read().unchangedSeconds, 3.1);
}

TEST(LooksJudge, BlackWhileNearlyEverySampleIsDark)
{
    PictureJudge judge;
    LumaCopy logo = Filled(16);
    for (std::size_t i = 0; i < 10; ++i)  // under 2 %: a channel's logo
        logo[i] = 200;
    judge.Judge(logo, Start);
    judge.Judge(Filled(0), Start + 5s);
    // The time in black runs on from the logo picture to the plain black one, although the two
    // differ. Twenty bright samples instead of ten then end it and set it back to 0.
    EXPECT_DOUBLE_EQ(judge.Read().blackSeconds, 5);
    LumaCopy grey = Filled(16);
    for (std::size_t i = 0; i < 20; ++i)
        grey[i] = 200;
    judge.Judge(grey, Start + 6s);
    EXPECT_EQ(judge.Read().blackSeconds, 0);
}

// A 1 kHz tone at 48 kHz with the same value in every channel, interleaved. A period is 48 frames,
// so the 480 and 4800 frames used here hold whole periods and the RMS is the amplitude divided by
// the square root of 2.
std::vector<float> Sine(double amplitude, std::size_t frames)
{
    std::vector<float> samples;
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < SoundLevelChannels; ++c)
            samples.push_back(static_cast<float>(amplitude * std::sin(2 * M_PI * 1000 * f / 48000.0)));
    return samples;
}

TEST(LooksJudge, PeakAndRmsOfEachChannel)
{
    SoundJudge judge;
    std::vector<float> samples = Sine(0.5, 4800);
    for (std::size_t f = 0; f < 4800; ++f)
        samples[2 * f + 1] = 0;  // the right channel silent
    judge.Judge(samples.data(), 4800, Start);
    const SoundLevels levels = judge.Read();
    // 20 log10(0.5) is -6.02 dB, and the RMS of 0.354 gives -9.03 dB. The silent channel has no
    // logarithm, so it reports NoSoundLevel.
    EXPECT_NEAR(levels.peak[0], -6.02, 0.05);
    EXPECT_NEAR(levels.rms[0], -9.03, 0.05);
    EXPECT_EQ(levels.peak[1], NoSoundLevel);
    EXPECT_EQ(levels.rms[1], NoSoundLevel);
}

TEST(LooksJudge, SilenceAndFullScaleLastWhileEveryBufferShowsThem)
{
    SoundJudge judge;
    judge.SetLimits(-60, -0.1);
    // The quiet tone peaks at -66 dBFS with an RMS near -69, so both lie below the first limit of
    // -60 and above the later one of -70. The loud tone reaches 0 dBFS, over the limit of -0.1,
    // and the last one, near -10 dBFS, is neither silence nor full scale.
    const std::vector<float> quiet = Sine(0.0005, 480), loud = Sine(1.0, 480), sound = Sine(0.3, 480);
    judge.Judge(quiet.data(), 480, Start);
    judge.Judge(quiet.data(), 480, Start + 10s);
    EXPECT_DOUBLE_EQ(judge.Read().silentSeconds, 10) << "-66 dBFS is silence";
    // A new limit applies from the next buffer on, and the silence counted so far ends with it.
    judge.SetLimits(-70, -0.1);
    judge.Judge(quiet.data(), 480, Start + 11s);
    EXPECT_EQ(judge.Read().silentSeconds, 0) << "not below -70 dBFS";
    judge.Judge(loud.data(), 480, Start + 12s);
    judge.Judge(loud.data(), 480, Start + 13s);
    EXPECT_DOUBLE_EQ(judge.Read().fullScaleSeconds, 1);
    judge.Judge(sound.data(), 480, Start + 14s);
    EXPECT_EQ(judge.Read().fullScaleSeconds, 0);
    EXPECT_EQ(judge.Read().judged, 6u);
}

}  // namespace
