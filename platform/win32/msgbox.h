// Private to the platform layer: the seam through which tests take over
// MessageBoxA (platform/testing/message_box_recorder.h).
#pragma once

#include "platform/win32/types.h"

// While a hook is set, MessageBoxA calls it instead of showing a box and
// returns its result. Null shows boxes again.
using MessageBoxHook = int (*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
void SetMessageBoxHook(MessageBoxHook hook);
