// The decoder module: the six decoders the program asks for by class id, each
// a parser and decoder of this machine's GStreamer per coding, three different
// implementations per kind (README: the decoder table):
//
//   video 0  {F50B3F13-...}  libavcodec: avdec_mpeg2video, avdec_h264, avdec_h265
//   video 1  {0246CA20-...}  mpeg2dec (libmpeg2), openh264dec, libde265dec
//   video 2  {9BC1B781-...}  decodebin (automatic choice)
//   audio 0  {E32C3B01-...}  libavcodec: avdec_mp2float, avdec_aac, avdec_aac_latm, avdec_ac3, avdec_eac3
//   audio 1  {7E2E0DC1-...}  mpg123audiodec, faad, avdec_aac_latm, a52dec, avdec_eac3
//   audio 2  {9BC1B780-...}  decodebin (automatic choice)
//
// AAC announced as LATM may come in ADTS frames: aacparse finds the framing,
// and of the choice's LATM and ADTS decoders decodebin plugs the one that
// takes it.
//
// Each input pin accepts the media types that the graph assembly gives the
// demultiplexer's pin for that decoder: its own MPEG-2 video or MPEG audio
// type, and one type per further coding. The filter is made with its MPEG
// chain; a connection with another coding puts that coding's chain in its
// place. Each output pin offers decoded video (I420) or audio (PCM).
//
// A decoder that cannot decode its stream (DecoderLimits: OpenH264 decodes no
// interlaced H.264) is given none of it and tells the renderer so
// (platform/dshow/base/decoder_notice.h), naming itself by the program's
// name of the choice: "InterVideo: no interlaced H.264".
#include "platform/com/module.h"
#include "platform/dshow/base/decoder_notice.h"
#include "platform/dshow/base/media_filter.h"

#include <gst/video/video.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include <algorithm>
#include <cstring>
#include <iterator>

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

// The types of the further codings, the same for every decoder choice.
const MediaTypePattern H264Input{MEDIATYPE_Video, MEDIASUBTYPE_H264, FORMAT_MPEG2Video};
const MediaTypePattern HevcInput{MEDIATYPE_Video, MEDIASUBTYPE_HEVC, FORMAT_MPEG2Video};
const MediaTypePattern AacAdtsInput{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG_ADTS_AAC, FORMAT_WaveFormatEx};
const MediaTypePattern AacLatmInput{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG_LOAS, FORMAT_WaveFormatEx};
const MediaTypePattern Ac3Input{MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, FORMAT_WaveFormatEx};
const MediaTypePattern Eac3Input{MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_DDPLUS, FORMAT_WaveFormatEx};

// One coding as the decoder choices 0, 1 and 2 take it: the demultiplexer pin's media
// type for each (MPEG-2 video and MPEG audio: the pin kinds 0, 1, 3 and 2, 4, 4), the
// parser and the decoder of choices 0 and 1, and their decoders of another framing the
// parser may find in the stream (or none). Choice 2 is decodebin alone. The first
// coding of each kind is the one a decoder is made with.
struct Coding {
    MediaTypePattern input[3];
    const char* parser;
    const char* decoder[2];
    const char* otherFraming[2] = {nullptr, nullptr};
};

const Coding VideoCodings[] = {
    {{{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_VideoInfo},
      {MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_VideoInfo},
      {MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video}},
     "mpegvideoparse",
     {"avdec_mpeg2video", "mpeg2dec"}},
    {{H264Input, H264Input, H264Input}, "h264parse", {"avdec_h264", "openh264dec"}},
    {{HevcInput, HevcInput, HevcInput}, "h265parse", {"avdec_h265", "libde265dec"}},
};

// faad takes no LOAS and liba52 no enhanced AC-3: libavcodec decodes those two with choice 1
// too. Streams announced as LATM may carry ADTS frames, which the ADTS decoders take.
const Coding AudioCodings[] = {
    {{{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio, FORMAT_WaveFormatEx},
      {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx},
      {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx}},
     "mpegaudioparse",
     {"avdec_mp2float", "mpg123audiodec"}},
    {{AacAdtsInput, AacAdtsInput, AacAdtsInput}, "aacparse", {"avdec_aac", "faad"}},
    {{AacLatmInput, AacLatmInput, AacLatmInput},
     "aacparse",
     {"avdec_aac_latm", "avdec_aac_latm"},
     {"avdec_aac", "faad"}},
    {{Ac3Input, Ac3Input, Ac3Input}, "ac3parse", {"avdec_ac3", "a52dec"}},
    {{Eac3Input, Eac3Input, Eac3Input}, "ac3parse", {"avdec_eac3", "avdec_eac3"}},
};

// What a decoder of this machine cannot decode, as its parser's caps tell.
struct DecoderLimit {
    const char* decoder;    // the element
    const char* field;      // a string field of the parser's output caps
    const char* decodable;  // the one value of it that the decoder takes
    const char* notice;     // what the window says, after the choice's name
};

// OpenH264 decodes frame_mbs_only streams alone: no field or MBAFF pictures.
const DecoderLimit DecoderLimits[] = {
    {"openh264dec", "coded-picture-structure", "frame", "no interlaced H.264"},
};

// Decoders that give each field of a field-coded stream as a picture of its
// own without saying so (libde265: HEVC fields signalled by pic_struct SEI):
// their pictures are told to be the fields the parser marked, one field a
// buffer (interlace mode alternate), so that the renderer deinterlaces them.
const char* const FieldBlindDecoders[] = {"libde265dec"};
constexpr std::size_t MostFieldMarks = 64;  // pictures between parser and decoder output
constexpr guint FieldFlags =
    GST_VIDEO_BUFFER_FLAG_INTERLACED | GST_VIDEO_BUFFER_FLAG_TFF | GST_VIDEO_BUFFER_FLAG_ONEFIELD;

bool IsFieldBlind(const char* decoder)
{
    return std::any_of(std::begin(FieldBlindDecoders), std::end(FieldBlindDecoders),
                       [decoder](const char* name) { return std::strcmp(name, decoder) == 0; });
}

// The decoder's output caps for pictures that are single fields: the frame's
// height, one field a buffer.
GstCaps* FieldCaps(GstCaps* pictures)
{
    GstCaps* fields = gst_caps_copy(pictures);
    GstStructure* structure = gst_caps_get_structure(fields, 0);
    int height = 0;
    gst_structure_get_int(structure, "height", &height);
    gst_structure_set(structure, "height", G_TYPE_INT, 2 * height, "interlace-mode", G_TYPE_STRING, "alternate",
                      nullptr);
    gst_caps_set_features(fields, 0, gst_caps_features_new(GST_CAPS_FEATURE_FORMAT_INTERLACED, nullptr));
    return fields;
}

constexpr int AutomaticChoice = 2;

struct DecoderDescription {
    const char* name;  // bin name prefix
    bool video;
    int choice;         // 0, 1 or 2
    const char* maker;  // the choice as the program's menu names it
};

const DecoderDescription VideoDecoder0{"video-decoder-avdec", true, 0, "Elecard"};
const DecoderDescription VideoDecoder1{"video-decoder-mpeg2dec", true, 1, "InterVideo"};
const DecoderDescription VideoDecoder2{"video-decoder-auto", true, AutomaticChoice, "CyberLink"};
const DecoderDescription AudioDecoder0{"audio-decoder-avdec", false, 0, "Moonlight"};
const DecoderDescription AudioDecoder1{"audio-decoder-mpg123", false, 1, "InterVideo"};
const DecoderDescription AudioDecoder2{"audio-decoder-auto", false, AutomaticChoice, "CyberLink"};

constexpr char Decodebin[] = "decodebin";

// The elements of one coding with one choice.
struct Chain {
    const char* parser;   // null: the decoder takes the stream as it comes
    const char* decoder;  // "decodebin": automatic choice, output pad appears at run time
    // Set: the decoder is decodebin plugging only these, the one that takes
    // the framing the parser found.
    const char* framings[2];
};

Chain ChainOf(const Coding& coding, int choice)
{
    if (choice == AutomaticChoice)
        return {nullptr, Decodebin, {}};
    if (coding.otherFraming[choice] != nullptr)
        return {coding.parser, Decodebin, {coding.decoder[choice], coding.otherFraming[choice]}};
    return {coding.parser, coding.decoder[choice], {}};
}

bool ElementExists(const char* factory)
{
    if (factory == nullptr)
        return true;
    GstElementFactory* found = gst_element_factory_find(factory);
    if (found != nullptr)
        gst_object_unref(found);
    return found != nullptr;
}

bool SameFactory(const char* a, const char* b)
{
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

bool SameElements(const Chain& a, const Chain& b)
{
    return SameFactory(a.parser, b.parser) && SameFactory(a.decoder, b.decoder) &&
           SameFactory(a.framings[0], b.framings[0]) && SameFactory(a.framings[1], b.framings[1]);
}

bool ChainExists(const Chain& chain)
{
    return ElementExists(chain.parser) && ElementExists(chain.decoder) && ElementExists(chain.framings[0]) &&
           ElementExists(chain.framings[1]);
}

// decodebin's answers to a factory it may plug (GstAutoplugSelectResult).
constexpr int AutoplugTry = 0;
constexpr int AutoplugSkip = 2;

class DecoderFilter;

// Accepts a type when one of the filter's chains carries it and this machine
// has that chain's elements; once connected, the filter takes that chain.
class DecoderInputPin final : public MediaPin {
public:
    DecoderInputPin(DecoderFilter* filter, GstPad* target);

protected:
    bool CheckMediaType(const AM_MEDIA_TYPE& type) const override;
    void OnConnected(const AM_MEDIA_TYPE& type) override;

private:
    DecoderFilter* decoder_;
};

// One decoding thread per stream: the streaming thread that feeds the
// decoder. A libavcodec decoder otherwise starts a thread per core, for
// every stream playing.
void DecodeOnOneThread(GstElement* element)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads") != nullptr)
        g_object_set(element, "max-threads", 1, nullptr);
}

void OnDecodebinElement(GstBin*, GstBin*, GstElement* element, gpointer)
{
    DecodeOnOneThread(element);
}

class DecoderFilter final : public MediaFilter {
public:
    explicit DecoderFilter(const DecoderDescription& description)
        : MediaFilter(description.name)
        , description_(description)
    { }

    // The pins and the MPEG chain.
    bool Build()
    {
        input_ = AddPin(std::make_unique<DecoderInputPin>(this, nullptr));
        output_ = AddPin(std::make_unique<MediaPin>(this, L"Out", PINDIR_OUTPUT, nullptr));
        output_->SetMediaType(description_.video
                                  ? MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo)
                                  : MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx));
        return BuildChain(ChainOf(description_.video ? VideoCodings[0] : AudioCodings[0], description_.choice));
    }

    // The chain of the coding that `type` carries, if this machine has its elements.
    bool ChainFor(const AM_MEDIA_TYPE& type, Chain* chain) const
    {
        const Coding* first = description_.video ? std::begin(VideoCodings) : std::begin(AudioCodings);
        const Coding* last = description_.video ? std::end(VideoCodings) : std::end(AudioCodings);
        for (const Coding* coding = first; coding != last; ++coding) {
            if (!MediaTypeMatches(type, coding->input[description_.choice]))
                continue;
            *chain = ChainOf(*coding, description_.choice);
            return ChainExists(*chain);
        }
        return false;
    }

    void UseChainFor(const AM_MEDIA_TYPE& type)
    {
        Chain chain{};
        if (!ChainFor(type, &chain) || SameElements(chain, current_))
            return;
        RemoveChain();
        if (!BuildChain(chain))
            g_warning("decoder module: cannot make the chain %s ! %s", chain.parser ? chain.parser : "", chain.decoder);
    }

private:
    bool BuildChain(const Chain& chain)
    {
        current_ = chain;
        GstElement* parser = nullptr;
        if (chain.parser != nullptr) {
            parser = gst_element_factory_make(chain.parser, nullptr);
            if (parser == nullptr)
                return false;
            Keep(parser);
        }
        GstElement* decoder = gst_element_factory_make(chain.decoder, nullptr);
        if (decoder == nullptr)
            return false;
        DecodeOnOneThread(decoder);
        if (GST_IS_BIN(decoder))
            g_signal_connect(decoder, "deep-element-added", G_CALLBACK(OnDecodebinElement), nullptr);
        if (chain.framings[0] != nullptr)
            g_signal_connect(decoder, "autoplug-select", G_CALLBACK(&DecoderFilter::OnAutoplugSelect), this);
        Keep(decoder);
        if (parser != nullptr && !gst_element_link(parser, decoder))
            return false;
        if (parser != nullptr && IsFieldBlind(chain.decoder))
            MarkFields(parser, decoder);
        if (parser != nullptr && LimitOf(chain.decoder) != nullptr) {
            GstPad* parsed = gst_element_get_static_pad(parser, "src");
            gst_pad_add_probe(
                parsed, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                &DecoderFilter::OnParsed, this, nullptr);
            gst_object_unref(parsed);
        }

        GstPad* inputTarget = gst_element_get_static_pad(parser != nullptr ? parser : decoder, "sink");
        input_->SetTarget(inputTarget);
        gst_object_unref(inputTarget);
        GstPad* outputTarget = gst_element_get_static_pad(decoder, "src");  // null for decodebin
        if (outputTarget != nullptr) {
            output_->SetTarget(outputTarget);
            gst_object_unref(outputTarget);
        } else {
            g_signal_connect(decoder, "pad-added", G_CALLBACK(&DecoderFilter::OnPadAdded), this);
        }
        return true;
    }

    void Keep(GstElement* element)
    {
        AddElement(element);
        elements_.push_back(element);
    }

    void RemoveChain()
    {
        input_->SetTarget(nullptr);
        output_->SetTarget(nullptr);
        for (GstElement* element : elements_) {
            g_signal_handlers_disconnect_by_data(element, this);
            gst_element_set_state(element, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(Bin()), element);
        }
        elements_.clear();
    }

    // decodebin, on the streaming thread: of the factories that take the
    // parser's caps, only the chain's decoders.
    static int OnAutoplugSelect(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer self)
    {
        const Chain& chain = static_cast<DecoderFilter*>(self)->current_;
        for (const char* framing : chain.framings)
            if (SameFactory(GST_OBJECT_NAME(factory), framing))
                return AutoplugTry;
        return AutoplugSkip;
    }

    void MarkFields(GstElement* parser, GstElement* decoder)
    {
        GstPad* parsed = gst_element_get_static_pad(parser, "src");
        gst_pad_add_probe(parsed, GST_PAD_PROBE_TYPE_BUFFER, &DecoderFilter::OnParsedField, this, nullptr);
        gst_object_unref(parsed);
        GstPad* decoded = gst_element_get_static_pad(decoder, "src");
        gst_pad_add_probe(decoded,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          &DecoderFilter::OnDecodedField, this, nullptr);
        gst_object_unref(decoded);
    }

    // The parser marks each field of a field-coded stream: kept by timestamp.
    static GstPadProbeReturn OnParsedField(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        auto* filter = static_cast<DecoderFilter*>(self);
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_VIDEO_BUFFER_FLAG_ONEFIELD) || !GST_BUFFER_PTS_IS_VALID(buffer))
            return GST_PAD_PROBE_OK;
        std::lock_guard<std::mutex> lock(filter->fieldMutex_);
        filter->fieldMarks_[GST_BUFFER_PTS(buffer)] = GST_BUFFER_FLAGS(buffer) & FieldFlags;
        if (filter->fieldMarks_.size() > MostFieldMarks)
            filter->fieldMarks_.erase(filter->fieldMarks_.begin());
        filter->fields_ = true;
        return GST_PAD_PROBE_OK;
    }

    // The decoder's pictures of fields: caps and flags of fields again.
    static GstPadProbeReturn OnDecodedField(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        auto* filter = static_cast<DecoderFilter*>(self);
        if (!filter->fields_)
            return GST_PAD_PROBE_OK;
        if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) == 0) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
                return GST_PAD_PROBE_OK;
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            GstCaps* fields = FieldCaps(caps);
            GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(fields);
            gst_caps_unref(fields);
            gst_event_unref(event);
            return GST_PAD_PROBE_OK;
        }
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        std::lock_guard<std::mutex> lock(filter->fieldMutex_);
        const auto mark = filter->fieldMarks_.find(GST_BUFFER_PTS(buffer));
        if (mark == filter->fieldMarks_.end())
            return GST_PAD_PROBE_OK;
        buffer = gst_buffer_make_writable(buffer);
        GST_BUFFER_FLAG_SET(buffer, mark->second);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        filter->fieldMarks_.erase(mark);
        return GST_PAD_PROBE_OK;
    }

    static const DecoderLimit* LimitOf(const char* decoder)
    {
        for (const DecoderLimit& limit : DecoderLimits)
            if (std::strcmp(limit.decoder, decoder) == 0)
                return &limit;
        return nullptr;
    }

    // What the window says of a stream of `caps` that the decoder cannot
    // decode; "" when it can.
    std::string NoticeFor(GstCaps* caps) const
    {
        const DecoderLimit* limit = LimitOf(current_.decoder);
        const char* value = gst_caps_get_size(caps) > 0
                                ? gst_structure_get_string(gst_caps_get_structure(caps, 0), limit->field)
                                : nullptr;
        if (value == nullptr || std::strcmp(value, limit->decodable) == 0)
            return {};
        return std::string(description_.maker) + ": " + limit->notice;
    }

    // The parser's output: each new format is judged against the decoder's
    // limit; while the decoder cannot decode it, it is given no picture and
    // the renderer is told why (an empty notice when it can again).
    static GstPadProbeReturn OnParsed(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        auto* filter = static_cast<DecoderFilter*>(self);
        if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) != 0)
            return filter->refused_ ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const std::string notice = filter->NoticeFor(caps);
        if (!notice.empty() || filter->refused_)
            gst_pad_push_event(filter->output_->GetPad(), MakeDecoderNotice(notice));
        filter->refused_ = !notice.empty();
        return GST_PAD_PROBE_OK;
    }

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
    Chain current_{};
    std::vector<GstElement*> elements_;  // in the bin, which holds them
    std::atomic<bool> refused_{false};   // the decoder cannot decode the stream's format
    std::atomic<bool> fields_{false};    // the stream is coded as fields (field-blind decoders)
    std::mutex fieldMutex_;
    std::map<GstClockTime, guint> fieldMarks_;  // guarded by fieldMutex_: the parser's field flags
    MediaPin* input_ = nullptr;
    MediaPin* output_ = nullptr;
};

DecoderInputPin::DecoderInputPin(DecoderFilter* filter, GstPad* target)
    : MediaPin(filter, L"In", PINDIR_INPUT, target)
    , decoder_(filter)
{ }

bool DecoderInputPin::CheckMediaType(const AM_MEDIA_TYPE& type) const
{
    Chain chain{};
    return decoder_->ChainFor(type, &chain);
}

void DecoderInputPin::OnConnected(const AM_MEDIA_TYPE& type)
{
    decoder_->UseChainFor(type);
}

template <const DecoderDescription& Description> HRESULT CreateDecoder(REFIID riid, void** object)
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
