// Media types of the layer: copying and freeing AM_MEDIA_TYPE, matching a type
// against an accept rule, and the mapping of media types to GStreamer caps.
//
// Caps used on the pads of the layer's filters:
//   MEDIATYPE_Stream  + MEDIASUBTYPE_MPEG2_TRANSPORT -> video/mpegts, systemstream=true, packetsize=188
//   any major type    + MEDIASUBTYPE_MPEG2_VIDEO     -> video/mpeg, mpegversion=2, systemstream=false
//   MEDIATYPE_Audio   + MEDIASUBTYPE_MPEG1Audio or MEDIASUBTYPE_MPEG2_AUDIO
//                                                    -> audio/mpeg, mpegversion=1
//   MEDIASUBTYPE_H264                                -> video/x-h264, stream-format=byte-stream
//   MEDIASUBTYPE_HEVC                                -> video/x-h265, stream-format=byte-stream
//   MEDIASUBTYPE_MPEG_ADTS_AAC                       -> audio/mpeg, mpegversion=4, stream-format=adts
//   MEDIASUBTYPE_MPEG_LOAS                           -> audio/mpeg, mpegversion=4, stream-format=loas
//   MEDIASUBTYPE_DOLBY_AC3                           -> audio/x-ac3
//   MEDIASUBTYPE_DOLBY_DDPLUS                        -> audio/x-eac3
//   MEDIATYPE_MPEG2_SECTIONS                         -> application/x-quovanel-sections
//   MEDIATYPE_Video   + a decoded subtype            -> video/x-raw
//   MEDIATYPE_Audio   + MEDIASUBTYPE_PCM             -> audio/x-raw
//   anything else                                    -> ANY
#pragma once

#include "platform/dshow/dshow.h"

#include <gst/gst.h>

// Decoded media, as the decoders offer it on their output pins. FourCC-based
// subtypes ({XXXXXXXX-0000-0010-8000-00AA00389B71}).
extern const GUID MEDIASUBTYPE_I420;  // planar 4:2:0 video
extern const GUID MEDIASUBTYPE_PCM;   // integer or float PCM audio

// What the sections pin of the demultiplexer carries to the sections filter.
inline constexpr const char* SectionsCapsName = "application/x-quovanel-sections";

// A media type with every field zero but the three GUIDs; no format block.
AM_MEDIA_TYPE MakeMediaType(REFGUID majortype, REFGUID subtype, REFGUID formattype);

// Deep copy: the format block of the copy comes from CoTaskMemAlloc.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source);
// Frees the format block (CoTaskMemFree) and releases pUnk; the type is zeroed.
void FreeMediaType(AM_MEDIA_TYPE& type);

// An accept rule for input pins: GUID_NULL in a field matches any value.
struct MediaTypePattern {
    GUID majortype;
    GUID subtype;
    GUID formattype;
};
bool MediaTypeMatches(const AM_MEDIA_TYPE& type, const MediaTypePattern& pattern);

// New caps (caller owns them) for the media type; never null.
GstCaps* CapsFromMediaType(const AM_MEDIA_TYPE& type);

// Human-readable form for failure notes, e.g. "{E436EB83-...}/{E06D8026-...}".
std::string DescribeMediaType(const AM_MEDIA_TYPE& type);
