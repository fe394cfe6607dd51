// Finding a filter's pin by its direction, for the graph's own code, the
// layer's tests and the benchmarks. Not a DirectShow call: the helper that
// clients of DirectShow write over IEnumPins.
#pragma once

#include "platform/dshow/dshow.h"

// The pin with this direction that comes n-th (0 the first) in the filter's
// pin enumeration, with a reference for the caller. EnumPins' failure passes
// through; E_FAIL, with *pin left null, when there is no such pin or no
// enumerator. A pin that does not tell its direction is passed over.
HRESULT FindPinByDirection(IBaseFilter* filter, PIN_DIRECTION direction, int n, IPin** pin);
// The first pin with this direction, or null (also for a null filter).
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);
