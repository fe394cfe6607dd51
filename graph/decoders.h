// The decoders of other makers that the menu chooses between, and the
// identifiers the graph assembly uses for them. None of them is carried or
// installed by the program; each must already be present on the machine.
#pragma once

#include "platform/dshow/dshow.h"

// Set by the menu (0, 1 or 2 only) and read by every build, so a change
// applies to streams started afterwards. 0 at program start.
extern SHORT VideoDecoderChoice;  // 0 Elecard, 1 InterVideo, 2 CyberLink
extern SHORT AudioDecoderChoice;  // 0 Moonlight, 1 InterVideo, 2 CyberLink

struct DecoderEntry {
    CLSID clsid;
    LPCWSTR filterName;  // null: the graph picks the name
    SHORT pinMediaKind;  // the demultiplexer pin's media type (DemuxPinConfigurator)
    const char* loadMessage;
    const char* connectMessage;
};

constexpr int DecoderChoices = 3;
extern const DecoderEntry VideoDecoders[DecoderChoices];
extern const DecoderEntry AudioDecoders[DecoderChoices];
