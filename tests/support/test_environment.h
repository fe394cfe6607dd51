// The environment of a test process that plays media, set once before main and
// so before any thread starts: setenv while another thread reads the
// environment (GLib, GStreamer and libpulse do, on their own threads) lets the
// reader run into freed memory. Tests that need a class registry or a null sink
// of their own use these instead of setting the variables themselves.
//   QUOVANEL_CLASSES  the class registry of this process
//   PULSE_SINK        the null sink of this process (tests/platform/dshow/null_sink_monitor.h makes it)
#pragma once

#include <string>

// The class registry file of this process (QUOVANEL_CLASSES), in a folder of its
// own that goes when the process ends.
const std::string& TestRegistryPath();
// Removes the registry file: the next registration starts a new one.
void ClearTestRegistry();
// The name of this process's null sink (PULSE_SINK).
const std::string& TestSinkName();
