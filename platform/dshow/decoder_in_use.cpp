#include "platform/dshow/decoder_in_use.h"

namespace {

bool IsDecoder(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    const char* klass =
        factory != nullptr ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass != nullptr && g_strstr_len(klass, -1, "Decoder") != nullptr;
}

// The source pad of the element that feeds `input`, across the bins of the
// graph: a ghost pad leads into its bin, the inner side of a bin's own input
// leads out of it to whatever feeds the bin.
GstPad* SourceFeeding(GstPad* input)
{
    // Each step goes through one bin boundary; a graph nests two deep at most.
    constexpr int MostBoundaries = 8;
    GstPad* pad = gst_pad_get_peer(input);
    for (int i = 0; i < MostBoundaries && pad != nullptr; ++i) {
        GstPad* next = nullptr;
        if (GST_IS_GHOST_PAD(pad)) {
            next = gst_ghost_pad_get_target(GST_GHOST_PAD(pad));
        } else if (GST_IS_PROXY_PAD(pad)) {
            GstProxyPad* outer = gst_proxy_pad_get_internal(GST_PROXY_PAD(pad));
            if (outer != nullptr) {
                next = gst_pad_get_peer(GST_PAD(outer));
                gst_object_unref(outer);
            }
        } else {
            return pad;
        }
        gst_object_unref(pad);
        pad = next;
    }
    if (pad != nullptr)
        gst_object_unref(pad);
    return nullptr;
}

// The element's sink pad, if it has exactly one.
GstPad* OnlySinkPad(GstElement* element)
{
    GstPad* found = nullptr;
    int count = 0;
    GstIterator* pads = gst_element_iterate_sink_pads(element);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        if (++count == 1)
            found = GST_PAD(g_value_dup_object(&item));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
    if (count != 1 && found != nullptr) {
        gst_object_unref(found);
        found = nullptr;
    }
    return found;
}

}  // namespace

std::string DecoderInUse(GstPad* rendererInput)
{
    // A chain of a few elements at most: parser, decoder, converters, queue.
    constexpr int MostElements = 16;
    GstPad* input = rendererInput != nullptr ? GST_PAD(gst_object_ref(rendererInput)) : nullptr;
    std::string name;
    for (int i = 0; i < MostElements && input != nullptr && name.empty(); ++i) {
        GstPad* source = SourceFeeding(input);
        gst_object_unref(input);
        input = nullptr;
        GstElement* element = source != nullptr ? gst_pad_get_parent_element(source) : nullptr;
        if (source != nullptr)
            gst_object_unref(source);
        if (element == nullptr)
            break;
        if (IsDecoder(element))
            name = GST_OBJECT_NAME(gst_element_get_factory(element));
        else
            input = OnlySinkPad(element);
        gst_object_unref(element);
    }
    if (input != nullptr)
        gst_object_unref(input);
    return name;
}
