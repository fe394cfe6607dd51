#include "playback/volume.h"

#include "platform/dshow/volume_display.h"
#include "platform/win32/winmm.h"
#include "state/shell.h"

BYTE VolumeCapable = 0;
WORD VolumeLeft = 0;
WORD VolumeRight = 0;
DWORD VolumeSetting = 0;
BYTE VolumeMuted = 0;

namespace {

constexpr int VolumeStepPerDelta = 10;  // one notch (120) moves a channel by 1200
constexpr int VolumeTop = 64300;
constexpr int VolumeBottom = 1200;
constexpr WPARAM MuteKey = 'M';

// One channel after a step: the device gets the ends of the range exactly.
WORD SteppedChannel(WORD stored, int step)
{
    const int sum = static_cast<int>(stored) + step;
    if (sum > VolumeTop)
        return 0xFFFF;
    if (sum < VolumeBottom)
        return 0;
    return static_cast<WORD>(sum);
}

}  // namespace

void ProbeVolumeControl()
{
    WAVEOUTCAPSA caps{};
    if (waveOutGetDevCapsA(0, &caps, sizeof(caps)) != MMSYSERR_NOERROR || (caps.dwSupport & WAVECAPS_VOLUME) == 0)
        return;
    VolumeCapable = 1;
    waveOutGetVolume(nullptr, &VolumeSetting);
    VolumeLeft = static_cast<WORD>(VolumeSetting & 0xFFFF);
    VolumeRight = static_cast<WORD>(VolumeSetting >> 16);
}

void StepVolume(WPARAM wParam)
{
    if (VolumeCapable == 0)
        return;
    VolumeMuted = 0;
    const int step = VolumeStepPerDelta * GET_WHEEL_DELTA_WPARAM(wParam);
    VolumeLeft = SteppedChannel(VolumeLeft, step);
    VolumeRight = SteppedChannel(VolumeRight, step);
    VolumeSetting = static_cast<DWORD>(VolumeRight) * 65536u + VolumeLeft;
    waveOutSetVolume(nullptr, VolumeSetting);

    // The next step starts one notch inside the range, so that one notch up
    // from silence is audible and one notch down from full is a real step.
    if (VolumeSetting == 0) {
        VolumeLeft = VolumeBottom;
        VolumeRight = VolumeBottom;
        return;
    }
    if (VolumeLeft == 0xFFFF)
        VolumeLeft = VolumeTop;
    if (VolumeRight == 0xFFFF)
        VolumeRight = VolumeTop;
}

void ToggleMute()
{
    if (VolumeCapable == 0)
        return;
    VolumeMuted = VolumeMuted == 0 ? 1 : 0;
    waveOutSetVolume(nullptr, VolumeMuted != 0 ? 0 : VolumeSetting);
}

void ShowVolume(HWND window)
{
    if (VolumeCapable == 0)
        return;
    VOLUME_DISPLAY display{VolumeSetting, VolumeMuted != 0};
    COPYDATASTRUCT data{VolumeDisplayCopyData, sizeof display, &display};
    SendMessageA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(MainWindow), reinterpret_cast<LPARAM>(&data));
}

void OnVolumeKey(HWND window, WPARAM key)
{
    if (key != MuteKey)
        return;
    ToggleMute();
    ShowVolume(window);
}
