// The decoder element that feeds a renderer: the nearest element upstream of
// the renderer's input whose factory is classified as a decoder, found
// through the graph's bins (and through decodebin, which picks its own).
#pragma once

#include <gst/gst.h>

#include <string>

// Its factory's name ("avdec_h264"), "" when none is linked yet.
std::string DecoderInUse(GstPad* rendererInput);
