// The one classification of an elementary stream's coding, from what its PMT entry says:
// its stream_type (ISO/IEC 13818-1 2.4.4.9, table 2-34) and, for a PES of private data
// (stream_type 0x06), the descriptor of its ES loop that names the coding (EN 300 468
// Annex D: AC-3 and enhanced AC-3; Annex H: AAC).
#pragma once

#include "ts/descriptors.h"

#include <cstdint>

namespace ts {

enum class Coding : std::uint8_t {
    None,  // not a coding of pictures or sound named here
    Mpeg1Video,
    Mpeg2Video,
    Mpeg4Visual,
    H264,
    Hevc,
    Mpeg1Audio,
    Mpeg2Audio,
    AacAdts,
    AacLatm,
    Ac3,
    Eac3,
};

bool IsVideo(Coding coding);
bool IsAudio(Coding coding);

// The tag of the first descriptor of a loop that names a private stream's coding
// (AC-3, enhanced AC-3 or AAC), 0 when none does.
std::uint8_t FindCodingDescriptor(const DescriptorLoop& descriptors);

// The coding of a stream of `streamType`; a private stream's comes from the tag its
// coding descriptor has (0: none).
Coding ClassifyCoding(std::uint8_t streamType, std::uint8_t codingDescriptorTag = 0);
// The same from the stream's ES descriptor loop.
Coding ClassifyCoding(std::uint8_t streamType, const DescriptorLoop& descriptors);

// The stream_type that names a coding by itself: a private stream's AC-3, enhanced
// AC-3 and AAC as 0x81, 0x87 and 0x0F (AAC in ADTS, as the descriptor announces it);
// 0 for None.
std::uint8_t StreamTypeOf(Coding coding);

}  // namespace ts
