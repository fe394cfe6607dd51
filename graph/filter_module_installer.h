// Installs one of the filter modules the program carries in its resources:
// writes it beside the program (the current directory, which start-up sets to
// the program's folder), starts the registration tool on it and waits 3 s.
#pragma once

#include "platform/com/com.h"

// 1 receiver ("RECEIVER" -> "dsnet.ax"), 2 sections and tables ("INFO" ->
// "mpeg2data.ax"), 3 demultiplexer ("DEMUX" -> "mpg2splt.ax").
using FilterModule = SHORT;

// The time given to the registration tool.
constexpr DWORD FilterModuleRegistrationWait = 3000;

// S_OK once the registration has been started and the wait is over; E_FAIL
// for an unknown module, a missing resource, or a file that cannot be created
// or written. Whether the registration itself worked shows only when the
// filter is created again.
HRESULT InstallFilterModule(FilterModule module);
