/*
 * Handles AM_MEDIA_TYPE as an owned value, tests it against patterns and translates it to
 * GStreamer caps. A copy made by CopyMediaType owns its format block and a reference to pUnk, and
 * is given up through FreeMediaType. Matching and the choice of caps look only at the GUIDs, never
 * at the format block.
 */
#include "platform/dshow/base/media_types.h"

#include <cstring>

// {30323449-0000-0010-8000-00AA00389B71}: FourCC "I420".
const GUID MEDIASUBTYPE_I420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {00000001-0000-0010-8000-00AA00389B71}: wave format tag 1.
const GUID MEDIASUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

AM_MEDIA_TYPE MakeMediaType(REFGUID majortype, REFGUID subtype, REFGUID formattype)
{
    // Both pointers start out null, so FreeMediaType has nothing to release on such a type.
    AM_MEDIA_TYPE type{};
    type.majortype = majortype;
    type.subtype = subtype;
    type.formattype = formattype;
    return type;
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source)
{
    if (target == nullptr)
        return E_POINTER;
    *target = source;
    // The assignment above also copied the source's block pointer; clearing it keeps the two types
    // from owning the same block. The target's former contents are not freed, so callers pass an
    // empty type, and it must not be the source itself.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source.cbFormat != 0 && source.pbFormat != nullptr) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
        if (target->pbFormat == nullptr) {
            // No reference to pUnk has been taken yet, so it is cleared; FreeMediaType on the
            // failed copy then releases nothing that belongs to the source.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source.pbFormat, source.cbFormat);
        target->cbFormat = source.cbFormat;
    }
    // The reference is added only once nothing can fail any more.
    if (target->pUnk != nullptr)
        target->pUnk->AddRef();
    return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat != nullptr)
        CoTaskMemFree(type.pbFormat);
    if (type.pUnk != nullptr)
        type.pUnk->Release();
    // Zeroing makes a second call on the same type harmless.
    type = AM_MEDIA_TYPE{};
}

bool MediaTypeMatches(const AM_MEDIA_TYPE& type, const MediaTypePattern& pattern)
{
    // The wildcard works one way: a pattern of MEDIATYPE_Video with two GUID_NULL fields accepts
    // every video type, but GUID_NULL in the type itself matches only a GUID_NULL in the pattern.
    auto fieldMatches = [](const GUID& value, const GUID& wanted) { return wanted == GUID_NULL || value == wanted; };
    return fieldMatches(type.majortype, pattern.majortype) && fieldMatches(type.subtype, pattern.subtype) &&
           fieldMatches(type.formattype, pattern.formattype);
}

GstCaps* CapsFromMediaType(const AM_MEDIA_TYPE& type)
{
    // The tests run in order and the first hit wins. Most compressed formats are recognised by
    // subtype alone, whatever the major type.
    if (type.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT)
        return gst_caps_new_simple("video/mpegts", "systemstream", G_TYPE_BOOLEAN, TRUE, "packetsize", G_TYPE_INT, 188,
                                   nullptr);
    if (type.subtype == MEDIASUBTYPE_MPEG2_VIDEO)
        return gst_caps_new_simple("video/mpeg", "mpegversion", G_TYPE_INT, 2, "systemstream", G_TYPE_BOOLEAN, FALSE,
                                   nullptr);
    // GStreamer uses mpegversion 1 for the MPEG-2 layer audio too; versions 2 and 4 stand for AAC.
    if (type.majortype == MEDIATYPE_Audio &&
        (type.subtype == MEDIASUBTYPE_MPEG1Audio || type.subtype == MEDIASUBTYPE_MPEG2_AUDIO))
        return gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 1, nullptr);
    // byte-stream means NAL units separated by start codes, with parameter sets carried in the
    // stream, so no codec data is needed in the caps.
    if (type.subtype == MEDIASUBTYPE_H264)
        return gst_caps_new_simple("video/x-h264", "stream-format", G_TYPE_STRING, "byte-stream", nullptr);
    if (type.subtype == MEDIASUBTYPE_HEVC)
        return gst_caps_new_simple("video/x-h265", "stream-format", G_TYPE_STRING, "byte-stream", nullptr);
    if (type.subtype == MEDIASUBTYPE_MPEG_ADTS_AAC || type.subtype == MEDIASUBTYPE_MPEG_LOAS)
        return gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 4, "stream-format", G_TYPE_STRING,
                                   type.subtype == MEDIASUBTYPE_MPEG_LOAS ? "loas" : "adts", nullptr);
    if (type.subtype == MEDIASUBTYPE_DOLBY_AC3)
        return gst_caps_new_empty_simple("audio/x-ac3");
    if (type.subtype == MEDIASUBTYPE_DOLBY_DDPLUS)
        return gst_caps_new_empty_simple("audio/x-eac3");
    if (type.majortype == MEDIATYPE_MPEG2_SECTIONS)
        return gst_caps_new_empty_simple(SectionsCapsName);
    // Raw caps name only the kind of media; size, rate and sample format are left open.
    if (type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_I420)
        return gst_caps_new_empty_simple("video/x-raw");
    if (type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM)
        return gst_caps_new_empty_simple("audio/x-raw");
    // ANY caps put no limit on linking, so an unknown type is not turned down at this point.
    return gst_caps_new_any();
}

std::string DescribeMediaType(const AM_MEDIA_TYPE& type)
{
    return GuidToString(type.majortype) + "/" + GuidToString(type.subtype) + "/" + GuidToString(type.formattype);
}
