/*
 * Packs a text into a named structure inside a custom sticky event and reads it back, checking
 * both event type and structure name first.
 */
#include "platform/dshow/base/decoder_notice.h"

namespace {

constexpr const char* NoticeName = "quovanel-decoder-notice";
constexpr const char* NoticeText = "text";

}  // namespace

GstEvent* MakeDecoderNotice(const std::string& text)
{
    return gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM_STICKY,
                                gst_structure_new(NoticeName, NoticeText, G_TYPE_STRING, text.c_str(), nullptr));
}

bool ReadDecoderNotice(GstEvent* event, std::string* text)
{
    if (GST_EVENT_TYPE(event) != GST_EVENT_CUSTOM_DOWNSTREAM_STICKY || !gst_event_has_name(event, NoticeName))
        return false;
    // The string belongs to the event, so it is copied out; without the field the text is empty.
    const char* told = gst_structure_get_string(gst_event_get_structure(event), NoticeText);
    *text = told != nullptr ? told : "";
    return true;
}
