// The whole Windows subset of the platform layer, for the program's code.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/user.h"
#include "platform/win32/winmm.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/iphlpapi.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "platform/win32/menu.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"
