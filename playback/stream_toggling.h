// Starting and stopping a stream from the channel tree's selection.
#pragma once

#include "platform/win32/types.h"

HRESULT ToggleSelectedStream();
