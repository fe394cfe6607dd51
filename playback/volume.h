// Volume control: the mouse wheel over the main window or a video window steps
// the output volume of wave device 0. Both channels move together. As an
// extension the key "M" in a video window mutes and unmutes, and a video
// window shows the volume for a moment after a wheel turn or "M" over it.
#pragma once

#include "platform/win32/types.h"

// Set by ProbeVolumeControl at start-up; changed by every StepVolume, on the
// thread of the window that received the wheel message.
extern BYTE VolumeCapable;
extern WORD VolumeLeft;
extern WORD VolumeRight;
extern DWORD VolumeSetting;
// 1 while muted: the device has 0, VolumeSetting the level to come back to.
// Changed by ToggleMute, cleared by a wheel step.
extern BYTE VolumeMuted;

void ProbeVolumeControl();
void StepVolume(WPARAM wParam);
// Gives the device 0, or VolumeSetting again; nothing without volume control.
void ToggleMute();
// The volume display of a video window (platform/dshow/volume_display.h).
void ShowVolume(HWND window);
// The sound keys of a video window (WM_KEYDOWN): "M" mutes and unmutes.
void OnVolumeKey(HWND window, WPARAM key);
