// The multiplexes of the sound mix tests, made at build time by make_sound_mix.cpp with
// ffmpeg: kProgrammes programmes, each a plain picture of its colour and two sounds, a
// pure tone each in both channels. The tones lie 40 Hz apart, so a window of 200 ms
// tells each one apart in the mix at the sink.
#pragma once

#include <cstdint>

namespace sound_mix {

constexpr int kProgrammes = 18;
constexpr int kSoundsPerProgramme = 2;
constexpr int kSounds = kProgrammes * kSoundsPerProgramme;  // 36, the player's limit
// A whole number of MPEG audio frames (1152 samples at 48 kHz) and of every tone's
// periods: a looping sender plays each tone on without a jump.
constexpr int kSeconds = 15;
constexpr int kSampleRate = 48000;
constexpr double kToneAmplitude = 0.02;  // 36 tones together stay below full scale
constexpr int kMuxRate = 12000000;       // room for one audio frame per PES of every sound
constexpr int kBurstsMuxRate = 1000000;  // the first programme alone
constexpr int kWidth = 352, kHeight = 288, kFramesPerSecond = 25;

constexpr uint16_t VideoPid(int programme)
{
    return static_cast<uint16_t>(0x200 + 0x10 * programme);
}

constexpr uint16_t SoundPid(int programme, int sound)
{
    return static_cast<uint16_t>(VideoPid(programme) + 1 + sound);
}

constexpr int ToneHz(int programme, int sound)
{
    return 200 + 40 * (kSoundsPerProgramme * programme + sound);
}

// Colours (0xRRGGBB) on a 3 x 3 x 2 grid: any two differ by 88 or more in a channel.
constexpr uint32_t Colour(int programme)
{
    const uint32_t red = 40 + 88 * (programme % 3);
    const uint32_t green = 40 + 88 * (programme / 3 % 3);
    const uint32_t blue = 64 + 128 * (programme / 9);
    return red << 16 | green << 8 | blue;
}

}  // namespace sound_mix
