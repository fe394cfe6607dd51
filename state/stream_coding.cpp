/*
 * Sorts stream codings for the rest of the program: a stream_type, with a private stream's
 * descriptor tag where there is one, goes through ts::ClassifyCoding, and the answer becomes a yes
 * or no, a stream_type or a name.
 */
#include "state/stream_coding.h"

#include "ts/coding.h"

bool IsVideoStreamType(BYTE streamType)
{
    // MPEG-4 visual is a video coding the player has no decoder for.
    const ts::Coding coding = ts::ClassifyCoding(streamType);
    return ts::IsVideo(coding) && coding != ts::Coding::Mpeg4Visual;
}

bool IsAudioStreamType(BYTE streamType, BYTE codingDescriptor)
{
    return ts::IsAudio(ts::ClassifyCoding(streamType, codingDescriptor));
}

BYTE StreamCoding(const ProgramEntry& entry, int streamIndex)
{
    // PID 0 marks a slot without a stream; the index is tested before it is used to read the
    // record.
    if (streamIndex < 0 || streamIndex >= ProgramStreamCount || entry.streamPid[streamIndex] == 0)
        return 0;
    return ts::StreamTypeOf(ts::ClassifyCoding(entry.streamType[streamIndex], entry.codingDescriptor[streamIndex]));
}

const char* StreamCodingName(BYTE coding)
{
    switch (ts::ClassifyCoding(coding)) {
    case ts::Coding::H264:
        return "H.264";
    case ts::Coding::Hevc:
        return "HEVC";
    case ts::Coding::AacAdts:
    case ts::Coding::AacLatm:
        return "AAC";
    case ts::Coding::Ac3:
        return "AC-3";
    case ts::Coding::Eac3:
        return "E-AC-3";
    default:
        return "";
    }
}

const char* StreamCodingFullName(BYTE coding)
{
    switch (ts::ClassifyCoding(coding)) {
    case ts::Coding::Mpeg1Video:
        return "MPEG-1";
    case ts::Coding::Mpeg2Video:
        return "MPEG-2";
    case ts::Coding::Mpeg1Audio:
        return "MPEG-1 audio";
    case ts::Coding::Mpeg2Audio:
        return "MPEG-2 audio";
    default:
        // AC-3 (0x81), for one, has no case above and gets "AC-3" from the short names; an
        // unlisted coding comes back empty.
        return StreamCodingName(coding);
    }
}
