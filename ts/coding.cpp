/*
 * Translates between stream_type values and codings through one table, CodingStreamTypes, read in
 * both directions. A private PES stream has no row there: its coding comes from a descriptor tag
 * through PrivateCoding, which FindCodingDescriptor also uses, so both agree on the tags that
 * count.
 */
#include "ts/coding.h"

#include "ts/vocabulary.h"

namespace ts {

namespace {

// Each coding with the stream_type that names it.
struct CodingStreamType {
    Coding coding;
    std::uint8_t streamType;
};
// Both lookups take the first matching row, so a coding and a stream_type should each stand in one
// row only, or the way back gives another value.
constexpr CodingStreamType CodingStreamTypes[] = {
    {Coding::Mpeg1Video, StreamTypeMpeg1Video},
    {Coding::Mpeg2Video, StreamTypeMpeg2Video},
    {Coding::Mpeg4Visual, StreamTypeMpeg4Visual},
    {Coding::H264, StreamTypeH264},
    {Coding::Hevc, StreamTypeHevc},
    {Coding::Mpeg1Audio, StreamTypeMpeg1Audio},
    {Coding::Mpeg2Audio, StreamTypeMpeg2Audio},
    {Coding::AacAdts, StreamTypeAacAdts},
    {Coding::AacLatm, StreamTypeAacLatm},
    {Coding::Ac3, StreamTypeAc3},
    {Coding::Eac3, StreamTypeEac3},
};

Coding PrivateCoding(std::uint8_t codingDescriptorTag)
{
    switch (codingDescriptorTag) {
    case Ac3DescriptorTag:
        return Coding::Ac3;
    case EnhancedAc3DescriptorTag:
        return Coding::Eac3;
    case AacDescriptorTag:
        return Coding::AacAdts;
    default:
        return Coding::None;
    }
}

}  // namespace

bool IsVideo(Coding coding)
{
    switch (coding) {
    case Coding::Mpeg1Video:
    case Coding::Mpeg2Video:
    case Coding::Mpeg4Visual:
    case Coding::H264:
    case Coding::Hevc:
        return true;
    default:
        return false;
    }
}

bool IsAudio(Coding coding)
{
    // Audio is what remains, so a coding added to the enum counts as sound until IsVideo lists it.
    return coding != Coding::None && !IsVideo(coding);
}

std::uint8_t FindCodingDescriptor(const DescriptorLoop& descriptors)
{
    for (const Descriptor& descriptor : descriptors)
        if (PrivateCoding(descriptor.tag) != Coding::None)
            return descriptor.tag;
    return 0;
}

Coding ClassifyCoding(std::uint8_t streamType, std::uint8_t codingDescriptorTag)
{
    if (streamType == StreamTypePrivatePes)
        return PrivateCoding(codingDescriptorTag);
    for (const CodingStreamType& named : CodingStreamTypes)
        if (named.streamType == streamType)
            return named.coding;
    return Coding::None;
}

Coding ClassifyCoding(std::uint8_t streamType, const DescriptorLoop& descriptors)
{
    // The loop is walked only for a private stream; for any other type the tag is ignored.
    return ClassifyCoding(streamType, streamType == StreamTypePrivatePes ? FindCodingDescriptor(descriptors) : 0);
}

std::uint8_t StreamTypeOf(Coding coding)
{
    for (const CodingStreamType& named : CodingStreamTypes)
        if (named.coding == coding)
            return named.streamType;
    // Reached for None, the one coding without a row.
    return 0;
}

}  // namespace ts
