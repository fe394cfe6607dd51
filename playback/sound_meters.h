// The sound meters of a video window (an extension): the key "a" shows and
// hides, in the window's stream overlay box, the peak and RMS of each channel
// of its programme's playing sounds (platform/dshow/sound_meters.h), redrawn
// every MeterPeriod while shown. On the user-interface thread.
#pragma once

#include "platform/win32/types.h"

#include <chrono>

constexpr WPARAM SoundMetersKey = 'A';
constexpr auto MeterPeriod = std::chrono::milliseconds(100);

// The key in the video window of `slot`: "a" turns its meters on or off.
void OnSoundMetersKey(SHORT slot, WPARAM key);
// Sends each window whose meters are on its sounds' levels as of now.
void ShowSoundMeters();
bool SoundMetersShown(SHORT slot);
