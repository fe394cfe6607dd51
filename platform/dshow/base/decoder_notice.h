// What a decoder tells the renderer after it when it cannot decode its stream
// ("InterVideo: no interlaced H.264"): a custom sticky event down the graph,
// so that the renderer, which then receives no picture, can say so in its
// window instead of staying black.
#pragma once

#include <gst/gst.h>

#include <string>

GstEvent* MakeDecoderNotice(const std::string& text);

// The text of a decoder's notice; false for any other event.
bool ReadDecoderNotice(GstEvent* event, std::string* text);
