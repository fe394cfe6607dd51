// The renderers' side of platform/dshow/stream_looks.h: the judgement of
// pictures (on a luma copy of LumaColumns x LumaRows samples) and of sound
// buffers, on the streaming threads, read on any thread.
#pragma once

#include "platform/dshow/stream_looks.h"

#include <cairo.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

using LooksClock = std::chrono::steady_clock;

// A condition's run without a break, up to the latest look.
class LookRun {
public:
    void See(bool present, LooksClock::time_point now);
    double Seconds() const;

private:
    std::optional<LooksClock::time_point> since_;
    LooksClock::time_point last_{};
};

constexpr int LumaColumns = 32, LumaRows = 18;
using LumaCopy = std::array<std::uint8_t, LumaColumns * LumaRows>;

// The luma of a grid of points of the rectangle of a BGRx picture.
LumaCopy LumaCopyOf(cairo_surface_t* picture, int x, int y, int width, int height);

class PictureJudge {
public:
    // Two copies none of whose samples differ by more than this (of 255) are
    // the same picture: coding noise of a still picture, not a moving detail.
    static constexpr int UnchangedWithin = 8;
    // A copy whose samples are nearly all this dark is black.
    static constexpr int BlackBelow = 32;
    static constexpr double BlackShare = 0.98;

    void Judge(const LumaCopy& copy, LooksClock::time_point now);
    PictureLooks Read() const;

private:
    mutable std::mutex mutex_;
    std::optional<LumaCopy> last_;  // guarded by mutex_, as all below
    std::uint64_t judged_ = 0;
    LookRun unchanged_, black_;
};

class SoundJudge {
public:
    void SetLimits(double silenceLevel, double overloadLevel);
    // Interleaved float frames of SoundLevelChannels channels.
    void Judge(const float* samples, std::size_t frames, LooksClock::time_point now);
    SoundLevels Read() const;

private:
    mutable std::mutex mutex_;
    double silenceLevel_ = -60, overloadLevel_ = -0.1;  // guarded by mutex_, as all below
    SoundLevels levels_{0, {NoSoundLevel, NoSoundLevel}, {NoSoundLevel, NoSoundLevel}, 0, 0};
    LookRun silent_, fullScale_;
};

// 20 log10 of an amplitude of full scale 1, no lower than NoSoundLevel.
double Dbfs(double amplitude);
