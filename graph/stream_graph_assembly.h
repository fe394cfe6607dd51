// Builds, in a new slot, the complete graph for one stream: the receiver and
// the demultiplexer, then
//  - video (kind 0): the chosen video decoder, rendered to the video renderer;
//  - audio (kind 1): the chosen audio decoder and the DirectSound renderer;
//  - information (kind 10): the MPEG-2 Sections and Tables filter.
// The graph is not run; on success the caller finds it in LastAllocatedSlot.
#pragma once

#include "platform/win32/types.h"

constexpr SHORT VideoStreamKind = 0;
constexpr SHORT AudioStreamKind = 1;
constexpr SHORT InformationStreamKind = 10;

// The coding of a video or audio stream. Mpeg (MPEG-1/2 video, MPEG-1/2
// audio) types the demultiplexer pin for the chosen decoder, as each decoder
// entry says; every other coding has a pin kind of its own.
enum class StreamCoding : BYTE { Mpeg, H264, Hevc, AacAdts, AacLatm, Ac3, Eac3 };

// The coding from the PMT: the stream_type and, for a private PES stream
// (0x06), the tag of its AC-3 (0x6A), enhanced AC-3 (0x7A) or AAC (0x7C)
// descriptor. Mpeg for stream types 1 to 4 and for anything not listed.
StreamCoding CodingOfStream(BYTE streamType, BYTE privateCodingTag);

// S_OK: the graph is complete and stopped in slot LastAllocatedSlot.
// E_FAIL: the user has been shown a message and no slot is left taken by the
// build; when a carried filter module could not be installed the main window
// has been destroyed as well, which ends the program. The PID is not used
// for the information graph. A kind other than 0, 1 and 10, or a decoder
// choice outside 0 to 2, fails at once, silently and without taking a slot.
// The coding chooses the demultiplexer pin's media type (unused for the
// information graph).
HRESULT BuildStreamGraph(LONG pid, SHORT streamKind, StreamCoding coding = StreamCoding::Mpeg);
