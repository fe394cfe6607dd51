// Volume control: the mouse wheel over the main window or a video window steps
// the output volume of wave device 0. Both channels move together.
#pragma once

#include "platform/win32/types.h"

// Set by ProbeVolumeControl at start-up; changed by every StepVolume, on the
// thread of the window that received the wheel message.
extern BYTE VolumeCapable;
extern WORD VolumeLeft;
extern WORD VolumeRight;
extern DWORD VolumeSetting;

void ProbeVolumeControl();
void StepVolume(WPARAM wParam);
