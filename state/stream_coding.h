// The codings of elementary streams that the player lists, as the PMT names
// them: by stream_type, and for a private stream (stream_type 0x06) by the
// descriptor of its ES descriptor loop that names the coding. The
// classification is the transport-stream core's (ts/coding.h); this is what
// the program makes of it.
#pragma once

#include "state/program_entry.h"

// MPEG-1/2 video, H.264 and HEVC.
bool IsVideoStreamType(BYTE streamType);
// codingDescriptor: for a private stream, the tag of the first coding
// descriptor of its loop, else 0. Every audio coding of the core.
bool IsAudioStreamType(BYTE streamType, BYTE codingDescriptor);

// The coding of the stream at a stream index, given as the stream_type that
// names it: the recorded stream_type, or for a private stream the type of the
// coding its descriptor names (AC-3 0x81, enhanced AC-3 0x87, AAC 0x0F).
// 0 where the record has no stream.
BYTE StreamCoding(const ProgramEntry& entry, int streamIndex);

// The name tree items add to their first word for a coding ("H.264", "AC-3");
// empty for MPEG-1/2 video and MPEG audio, whose items keep their plain texts.
const char* StreamCodingName(BYTE coding);

// The name of every coding, MPEG-1/2 too ("MPEG-2", "MPEG-1 audio", "H.264"),
// as the video window's overlay and the scan dump's statistics give it; empty
// for a stream_type the player does not list.
const char* StreamCodingFullName(BYTE coding);
