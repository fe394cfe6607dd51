// The decoder module: the six MPEG decoders the program asks for by class id,
// each a parser and decoder of this machine's GStreamer, three different
// implementations per kind:
//
//   video 0  {F50B3F13-...}  mpegvideoparse ! avdec_mpeg2video   (libavcodec)
//   video 1  {0246CA20-...}  mpegvideoparse ! mpeg2dec           (libmpeg2)
//   video 2  {9BC1B781-...}  decodebin                           (automatic choice)
//   audio 0  {E32C3B01-...}  mpegaudioparse ! avdec_mp2float     (libavcodec)
//   audio 1  {7E2E0DC1-...}  mpegaudioparse ! mpg123audiodec     (libmpg123)
//   audio 2  {9BC1B780-...}  decodebin                           (automatic choice)
//
// Each input pin accepts exactly the media type that the graph assembly gives
// the demultiplexer's pin for that decoder; each output pin offers decoded
// video (I420) or audio (PCM). Decoding errors in the stream are skipped.
#include "platform/com/module.h"
#include "platform/dshow/base/media_filter.h"

#include <cstring>

namespace {

// {F50B3F13-19C4-11CF-AA9A-02608C9BABA2}
const CLSID CLSID_VideoDecoder0 = {0xF50B3F13, 0x19C4, 0x11CF, {0xAA, 0x9A, 0x02, 0x60, 0x8C, 0x9B, 0xAB, 0xA2}};
// {0246CA20-776D-11D2-8010-00104B9B8592}
const CLSID CLSID_VideoDecoder1 = {0x0246CA20, 0x776D, 0x11D2, {0x80, 0x10, 0x00, 0x10, 0x4B, 0x9B, 0x85, 0x92}};
// {9BC1B781-85E3-11D2-98D0-0080C84E9C39}
const CLSID CLSID_VideoDecoder2 = {0x9BC1B781, 0x85E3, 0x11D2, {0x98, 0xD0, 0x00, 0x80, 0xC8, 0x4E, 0x9C, 0x39}};
// {E32C3B01-C81B-4D01-8AD4-2B93F7FA544C}
const CLSID CLSID_AudioDecoder0 = {0xE32C3B01, 0xC81B, 0x4D01, {0x8A, 0xD4, 0x2B, 0x93, 0xF7, 0xFA, 0x54, 0x4C}};
// {7E2E0DC1-31FD-11D2-9C21-00104B3801F6}
const CLSID CLSID_AudioDecoder1 = {0x7E2E0DC1, 0x31FD, 0x11D2, {0x9C, 0x21, 0x00, 0x10, 0x4B, 0x38, 0x01, 0xF6}};
// {9BC1B780-85E3-11D2-98D0-0080C84E9C39}
const CLSID CLSID_AudioDecoder2 = {0x9BC1B780, 0x85E3, 0x11D2, {0x98, 0xD0, 0x00, 0x80, 0xC8, 0x4E, 0x9C, 0x39}};

struct DecoderDescription {
    const char* name;     // bin name prefix
    const char* parser;   // null: the decoder takes the stream as it comes
    const char* decoder;  // "decodebin": automatic choice, output pad appears at run time
    bool video;
    MediaTypePattern input;
};

// The input types match the demultiplexer pin kinds 0, 1, 3 (video) and 2, 4 (audio).
const DecoderDescription VideoDecoder0{"video-decoder-avdec", "mpegvideoparse", "avdec_mpeg2video", true,
                                       {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_VideoInfo}};
const DecoderDescription VideoDecoder1{"video-decoder-mpeg2dec", "mpegvideoparse", "mpeg2dec", true,
                                       {MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_VideoInfo}};
const DecoderDescription VideoDecoder2{"video-decoder-auto", nullptr, "decodebin", true,
                                       {MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video}};
const DecoderDescription AudioDecoder0{"audio-decoder-avdec", "mpegaudioparse", "avdec_mp2float", false,
                                       {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio, FORMAT_WaveFormatEx}};
const DecoderDescription AudioDecoder1{"audio-decoder-mpg123", "mpegaudioparse", "mpg123audiodec", false,
                                       {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx}};
const DecoderDescription AudioDecoder2{"audio-decoder-auto", nullptr, "decodebin", false,
                                       {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx}};

class DecoderFilter final : public MediaFilter {
public:
    explicit DecoderFilter(const DecoderDescription& description)
        : MediaFilter(description.name), description_(description)
    {
    }

    bool Build()
    {
        GstElement* parser = nullptr;
        if (description_.parser != nullptr) {
            parser = gst_element_factory_make(description_.parser, nullptr);
            if (parser == nullptr)
                return false;
            AddElement(parser);
        }
        GstElement* decoder = gst_element_factory_make(description_.decoder, nullptr);
        if (decoder == nullptr)
            return false;
        AddElement(decoder);
        if (parser != nullptr && !gst_element_link(parser, decoder))
            return false;

        GstPad* inputTarget = gst_element_get_static_pad(parser != nullptr ? parser : decoder, "sink");
        auto* input = AddPin(std::make_unique<MediaPin>(this, L"In", PINDIR_INPUT, inputTarget));
        gst_object_unref(inputTarget);
        input->AcceptMediaType(description_.input);

        GstPad* outputTarget = gst_element_get_static_pad(decoder, "src");  // null for decodebin
        output_ = AddPin(std::make_unique<MediaPin>(this, L"Out", PINDIR_OUTPUT, outputTarget));
        if (outputTarget != nullptr)
            gst_object_unref(outputTarget);
        else
            g_signal_connect(decoder, "pad-added", G_CALLBACK(&DecoderFilter::OnPadAdded), this);
        output_->SetMediaType(description_.video
                                  ? MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo)
                                  : MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx));
        return true;
    }

private:
    // decodebin's decoded pad: the output pin's ghost pad takes it as target.
    static void OnPadAdded(GstElement*, GstPad* pad, gpointer self)
    {
        auto* filter = static_cast<DecoderFilter*>(self);
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (caps == nullptr)
            caps = gst_pad_query_caps(pad, nullptr);
        const char* wanted = filter->description_.video ? "video/x-raw" : "audio/x-raw";
        const bool decoded = gst_caps_get_size(caps) > 0 &&
                             std::strcmp(gst_structure_get_name(gst_caps_get_structure(caps, 0)), wanted) == 0;
        gst_caps_unref(caps);
        if (decoded)
            filter->output_->SetTarget(pad);
    }

    const DecoderDescription& description_;
    MediaPin* output_ = nullptr;
};

template <const DecoderDescription& Description>
HRESULT CreateDecoder(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    auto* filter = new DecoderFilter(Description);
    if (!filter->Build()) {
        filter->Release();
        return E_FAIL;
    }
    return HandOutFilter(filter, riid, object);
}

const ModuleClass DecoderClasses[] = {
    {&CLSID_VideoDecoder0, CreateDecoder<VideoDecoder0>}, {&CLSID_VideoDecoder1, CreateDecoder<VideoDecoder1>},
    {&CLSID_VideoDecoder2, CreateDecoder<VideoDecoder2>}, {&CLSID_AudioDecoder0, CreateDecoder<AudioDecoder0>},
    {&CLSID_AudioDecoder1, CreateDecoder<AudioDecoder1>}, {&CLSID_AudioDecoder2, CreateDecoder<AudioDecoder2>},
};

}  // namespace

QUOVANEL_MODULE_EXPORTS(DecoderClasses)
