// What the renderers judge of what they show and play, for the program's
// picture and sound alarms (interfaces of this platform, asked of the video
// renderer and of the DirectSound renderer with QueryInterface). Each is
// judged on what the renderer already has: the video renderer on a small luma
// copy of each picture it converts, the DirectSound renderer on the samples it
// hands on to the sound server. Durations run up to the latest picture or
// samples judged: while nothing comes, they stay as they were.
#pragma once

#include "platform/dshow/dshow.h"

#include <cstdint>

struct PictureLooks {
    std::uint64_t judged;     // pictures judged since the renderer started
    double unchangedSeconds;  // the pictures have stayed the same this long
    double blackSeconds;      // they have been black this long; 0 while the latest is not
};

struct IGstPictureLooks : IUnknown {
    STDMETHOD(GetPictureLooks)(PictureLooks* looks) = 0;

protected:
    ~IGstPictureLooks() = default;
};

inline constexpr int SoundLevelChannels = 2;
inline constexpr double NoSoundLevel = -150;  // dBFS: what digital silence reads as

struct SoundLevels {
    std::uint64_t judged;             // buffers of samples judged since the renderer started
    double peak[SoundLevelChannels];  // dBFS, of the latest buffer
    double rms[SoundLevelChannels];   // dBFS, of the latest buffer
    double silentSeconds;             // every channel's peak below the silence level this long
    double fullScaleSeconds;          // a channel's peak at or above the overload level this long
};

struct IGstSoundLevels : IUnknown {
    // The levels (dBFS) the sound is judged by from now on.
    STDMETHOD(SetLevelLimits)(double silenceLevel, double overloadLevel) = 0;
    STDMETHOD(GetSoundLevels)(SoundLevels* levels) = 0;

protected:
    ~IGstSoundLevels() = default;
};

// {9E2B4C61-7A15-4F0D-B3C8-1D6E5A2F8C47}
inline constexpr IID IID_IGstPictureLooks = {
    0x9E2B4C61, 0x7A15, 0x4F0D, {0xB3, 0xC8, 0x1D, 0x6E, 0x5A, 0x2F, 0x8C, 0x47}};
// {3F7A9D12-C4E6-4B85-A1D3-6E8F0B2C5D79}
inline constexpr IID IID_IGstSoundLevels = {
    0x3F7A9D12, 0xC4E6, 0x4B85, {0xA1, 0xD3, 0x6E, 0x8F, 0x0B, 0x2C, 0x5D, 0x79}};
