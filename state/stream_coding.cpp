/*
 * Sorts stream_type values into video and audio, and reduces a recorded stream to one coding byte
 * that the two name functions turn into text. A private stream's type does not say what it
 * carries, so its descriptor tag decides instead. The functions keep no state.
 */
#include "state/stream_coding.h"

bool IsVideoStreamType(BYTE streamType)
{
    switch (streamType) {
    case StreamTypeMpeg1Video:
    case StreamTypeMpeg2Video:
    case StreamTypeH264:
    case StreamTypeHevc:
        return true;
    default:
        return false;
    }
}

bool IsCodingDescriptorTag(BYTE tag)
{
    return tag == Ac3DescriptorTag || tag == EnhancedAc3DescriptorTag || tag == AacDescriptorTag;
}

bool IsAudioStreamType(BYTE streamType, BYTE codingDescriptor)
{
    switch (streamType) {
    case StreamTypeMpeg1Audio:
    case StreamTypeMpeg2Audio:
    case StreamTypeAacAdts:
    case StreamTypeAacLatm:
    case StreamTypeAc3:
    case StreamTypeEac3:
        return true;
    // Type 0x06 can carry subtitles or teletext as well, so without a coding tag it does not count
    // as audio.
    case StreamTypePrivatePes:
        return IsCodingDescriptorTag(codingDescriptor);
    default:
        return false;
    }
}

BYTE StreamCoding(const ProgramEntry& entry, int streamIndex)
{
    // The range test comes first, so a bad index never reaches the arrays. PID 0 marks a place
    // without a stream.
    if (streamIndex < 0 || streamIndex >= ProgramStreamCount || entry.streamPid[streamIndex] == 0)
        return 0;
    const BYTE streamType = entry.streamType[streamIndex];
    if (streamType != StreamTypePrivatePes)
        return streamType;
    // Tag 0x7A, for example, gives 0x87, the same result as a stream recorded with type 0x87.
    switch (entry.codingDescriptor[streamIndex]) {
    case Ac3DescriptorTag:
        return StreamTypeAc3;
    case EnhancedAc3DescriptorTag:
        return StreamTypeEac3;
    case AacDescriptorTag:
        return StreamTypeAacAdts;
    default:
        return 0;
    }
}

const char* StreamCodingName(BYTE coding)
{
    switch (coding) {
    case StreamTypeH264:
        return "H.264";
    case StreamTypeHevc:
        return "HEVC";
    case StreamTypeAacAdts:
    case StreamTypeAacLatm:
        return "AAC";
    case StreamTypeAc3:
        return "AC-3";
    case StreamTypeEac3:
        return "E-AC-3";
    default:
        return "";
    }
}

const char* StreamCodingFullName(BYTE coding)
{
    switch (coding) {
    case StreamTypeMpeg1Video:
        return "MPEG-1";
    case StreamTypeMpeg2Video:
        return "MPEG-2";
    case StreamTypeMpeg1Audio:
        return "MPEG-1 audio";
    case StreamTypeMpeg2Audio:
        return "MPEG-2 audio";
    default:
        // The remaining codings have one name for both uses; an unlisted type ends as the empty
        // string.
        return StreamCodingName(coding);
    }
}
