/*
 * Measures how long pictures have stood still or been black, and how long sound has been silent or
 * at full scale. A picture is first reduced to a small LumaCopy grid for PictureJudge, while
 * SoundJudge works on interleaved samples directly. Both feed their verdicts with the caller's
 * time into LookRun, which turns them into durations. In each judge a mutex lets one thread judge
 * while another reads.
 */
#include "platform/dshow/looks_judge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Seen present at 10, 12 and 15 s, a run lasts 5 s; one absent look brings it back to 0.
void LookRun::See(bool present, LooksClock::time_point now)
{
    if (!present)
        since_.reset();
    else if (!since_)
        since_ = now;
    last_ = now;
}

double LookRun::Seconds() const
{
    // Counts up to the last look, not to the present, so a run does not grow while nothing
    // arrives.
    return since_ ? std::chrono::duration<double>(last_ - *since_).count() : 0;
}

LumaCopy LumaCopyOf(cairo_surface_t* picture, int x, int y, int width, int height)
{
    LumaCopy copy{};
    cairo_surface_flush(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    if (data == nullptr || width <= 0 || height <= 0)
        return copy;
    for (int row = 0; row < LumaRows; ++row)
        for (int column = 0; column < LumaColumns; ++column) {
            // Takes the middle of each cell: with a width of ten times LumaColumns the offsets are
            // 5, 15, 25.
            const int px = x + (2 * column + 1) * width / (2 * LumaColumns);
            const int py = y + (2 * row + 1) * height / (2 * LumaRows);
            // The weights below add up to 256, so white (255 in each channel) stays 255 and fits
            // the byte.
            const unsigned char* bgrx = data + static_cast<std::ptrdiff_t>(py) * stride + 4 * px;
            // BT.601 weights, in 256ths.
            copy[row * LumaColumns + column] =
                static_cast<std::uint8_t>((77 * bgrx[2] + 150 * bgrx[1] + 29 * bgrx[0]) >> 8);
        }
    return copy;
}

void PictureJudge::Judge(const LumaCopy& copy, LooksClock::time_point now)
{
    int dark = 0;
    for (std::uint8_t luma : copy)
        dark += luma < BlackBelow;
    std::lock_guard<std::mutex> lock(mutex_);
    // The first picture has nothing to compare with and counts as changed.
    bool unchanged = last_.has_value();
    for (std::size_t i = 0; i < copy.size() && unchanged; ++i)
        unchanged = std::abs(copy[i] - (*last_)[i]) <= UnchangedWithin;
    unchanged_.See(unchanged, now);
    black_.See(dark >= BlackShare * copy.size(), now);
    // The reference stays that of the run's start, so a slow fade adds up until it counts as a
    // change.
    if (!unchanged)
        last_ = copy;
    ++judged_;
}

PictureLooks PictureJudge::Read() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {judged_, unchanged_.Seconds(), black_.Seconds()};
}

double Dbfs(double amplitude)
{
    // Full scale, 1.0, gives 0 and 0.5 about -6; zero skips the logarithm, which would be minus
    // infinity.
    return amplitude > 0 ? std::max(NoSoundLevel, 20 * std::log10(amplitude)) : NoSoundLevel;
}

void SoundJudge::SetLimits(double silenceLevel, double overloadLevel)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silenceLevel_ = silenceLevel;
    overloadLevel_ = overloadLevel;
}

void SoundJudge::Judge(const float* samples, std::size_t frames, LooksClock::time_point now)
{
    // No frames would mean a division by zero in the mean below.
    if (frames == 0)
        return;
    double peak[SoundLevelChannels] = {}, squares[SoundLevelChannels] = {};
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < SoundLevelChannels; ++c) {
            const double sample = samples[f * SoundLevelChannels + c];
            peak[c] = std::max(peak[c], std::abs(sample));
            squares[c] += sample * sample;
        }
    std::lock_guard<std::mutex> lock(mutex_);
    // Silence needs every channel below its limit; one channel at the overload limit is enough for
    // full scale.
    bool silent = true, fullScale = false;
    for (int c = 0; c < SoundLevelChannels; ++c) {
        levels_.peak[c] = Dbfs(peak[c]);
        levels_.rms[c] = Dbfs(std::sqrt(squares[c] / frames));
        silent = silent && levels_.peak[c] < silenceLevel_;
        fullScale = fullScale || levels_.peak[c] >= overloadLevel_;
    }
    silent_.See(silent, now);
    fullScale_.See(fullScale, now);
    ++levels_.judged;
}

SoundLevels SoundJudge::Read() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    SoundLevels levels = levels_;
    levels.silentSeconds = silent_.Seconds();
    levels.fullScaleSeconds = fullScale_.Seconds();
    return levels;
}
