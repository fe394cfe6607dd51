/*
 * Checks how one mouse wheel message changes the stored channel levels and the value sent to the
 * wave output device. Each case fills the volume globals, passes a packed wheel parameter to
 * StepVolume and compares the globals and the device's own reading with the table. A separate test
 * covers the case with volume control switched off.
 */
#include "playback/volume.h"

#include "platform/win32/winmm.h"

#include <gtest/gtest.h>

namespace {

WPARAM Wheel(int delta)
{
    // The delta travels in the high word as a signed 16-bit pattern, so -120 becomes 0xFF88 there.
    return MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(delta)));
}

struct VolumeCase {
    const char* name;
    WORD left, right;  // stored before the step
    int delta;         // wheel delta of the message
    // Right level in the high word, left in the low one.
    DWORD device;      // value given to the device
    WORD storedLeft, storedRight;
};

class VolumeStepTest : public ::testing::TestWithParam<VolumeCase> { };

TEST_P(VolumeStepTest, DeviceAndStoredValues)
{
    const VolumeCase& c = GetParam();
    VolumeCapable = 1;
    VolumeLeft = c.left;
    VolumeRight = c.right;
    StepVolume(Wheel(c.delta));
    EXPECT_EQ(VolumeSetting, c.device);
    DWORD device = 0;
    waveOutGetVolume(nullptr, &device);
    EXPECT_EQ(device, c.device);
    EXPECT_EQ(VolumeLeft, c.storedLeft);
    EXPECT_EQ(VolumeRight, c.storedRight);
}

// A delta of 120 moves each channel by 1200, and 60 by 600. Stepping 1200 down silences the device
// but keeps 1200 stored, so the next step up gives 2400.
INSTANTIATE_TEST_SUITE_P(
    Steps, VolumeStepTest,
    ::testing::Values(VolumeCase{"UpFromFull", 0xFFFF, 0xFFFF, 120, 0xFFFFFFFF, 64300, 64300},
                      VolumeCase{"DownFromFullStaysFull", 0xFFFF, 0xFFFF, -120, 0xFFFFFFFF, 64300, 64300},
                      VolumeCase{"DownFromTop", 64300, 64300, -120, 63100u * 65536 + 63100, 63100, 63100},
                      VolumeCase{"DownTo1200", 2400, 2400, -120, 1200u * 65536 + 1200, 1200, 1200},
                      VolumeCase{"DownToSilence", 1200, 1200, -120, 0, 1200, 1200},
                      VolumeCase{"UpFromStoredSilence", 1200, 1200, 120, 2400u * 65536 + 2400, 2400, 2400},
                      VolumeCase{"DownFromDeviceSilence", 0, 0, -120, 0, 1200, 1200},
                      VolumeCase{"TwoNotchesToFull", 64300, 64300, 240, 0xFFFFFFFF, 64300, 64300},
                      VolumeCase{"HighResolutionDelta", 30000, 30000, 60, 30600u * 65536 + 30600, 30600, 30600},
                      VolumeCase{"BalanceKeepsDifference", 10000, 20000, -120, 18800u * 65536 + 8800, 8800, 18800},
                      VolumeCase{"OneChannelRestsAtZero", 1000, 5000, -120, 3800u * 65536 + 0, 0, 3800},
                      VolumeCase{"ZeroChannelStaysZeroGoingDown", 0, 3800, -120, 2600u * 65536 + 0, 0, 2600}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

TEST(VolumeStep, NothingWithoutVolumeControl)
{
    VolumeCapable = 0;
    VolumeLeft = 5000;
    VolumeRight = 5000;
    // An arbitrary marker that shows whether the setting was written.
    VolumeSetting = 123;
    StepVolume(Wheel(120));
    EXPECT_EQ(VolumeLeft, 5000);
    EXPECT_EQ(VolumeSetting, 123u);
}

}  // namespace
