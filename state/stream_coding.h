// The codings of elementary streams that the player lists, as the PMT names
// them: by stream_type, and for a private stream (stream_type 0x06) by the
// descriptor of its ES descriptor loop that names the coding.
#pragma once

#include "state/program_entry.h"

// stream_type values of ISO/IEC 13818-1 and of the codings carried in DVB
// and ATSC multiplexes.
constexpr BYTE StreamTypeMpeg1Video = 0x01;
constexpr BYTE StreamTypeMpeg2Video = 0x02;
constexpr BYTE StreamTypeMpeg1Audio = 0x03;
constexpr BYTE StreamTypeMpeg2Audio = 0x04;
constexpr BYTE StreamTypePrivatePes = 0x06;
constexpr BYTE StreamTypeAacAdts = 0x0F;
constexpr BYTE StreamTypeAacLatm = 0x11;
constexpr BYTE StreamTypeH264 = 0x1B;
constexpr BYTE StreamTypeHevc = 0x24;
constexpr BYTE StreamTypeAc3 = 0x81;
constexpr BYTE StreamTypeEac3 = 0x87;

// Descriptors that name the coding of a private stream.
constexpr BYTE Ac3DescriptorTag = 0x6A;
constexpr BYTE EnhancedAc3DescriptorTag = 0x7A;
constexpr BYTE AacDescriptorTag = 0x7C;

bool IsVideoStreamType(BYTE streamType);
// codingDescriptor: for a private stream, the tag of the first coding
// descriptor of its loop (one of the three above), else 0.
bool IsAudioStreamType(BYTE streamType, BYTE codingDescriptor);
bool IsCodingDescriptorTag(BYTE tag);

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
