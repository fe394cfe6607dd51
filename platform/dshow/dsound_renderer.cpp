// The DirectSound renderer: decoded audio to the sound server, with the
// program's output volume (waveOutSetVolume) applied per channel.
//   audioconvert ! audioresample ! audiopanorama ! pulsesink
// The louder channel's level is the stream's volume in the sound server (the
// sink input's, which the desktop's mixer shows and changes); the panorama
// element (simple method: it only attenuates one side) gives the other
// channel its ratio to it. A change made in the mixer becomes the program's
// output volume (NoteMixerVolume). The renderer counts the audio frames
// that reach it and reads the sink's own counts of those it played and
// dropped (IGstSoundCounters).
#include "platform/dshow/base/media_filter.h"
#include "platform/com/query_interface.h"
#include "platform/dshow/decoder_in_use.h"
#include "platform/dshow/media_classes.h"
#include "platform/dshow/base/sound_counters.h"
#include "platform/win32/winmm.h"

#include <gst/audio/audio.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

GstElement* MakeElement(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    return element;
}

class DSoundRenderer final : public MediaFilter, public IGstSoundCounters {
public:
    DSoundRenderer()
        : MediaFilter("dsound")
    { }

    MEDIA_FILTER_IUNKNOWN

    STDMETHOD(GetSoundCounts)(SoundCounts* counts) override
    {
        if (counts == nullptr)
            return E_POINTER;
        *counts = SoundCounts{};
        counts->decoded = decoded_.load();
        GstStructure* stats = nullptr;
        g_object_get(sink_, "stats", &stats, nullptr);
        if (stats != nullptr) {
            guint64 rendered = 0, dropped = 0;
            gst_structure_get_uint64(stats, "rendered", &rendered);
            gst_structure_get_uint64(stats, "dropped", &dropped);
            counts->played = rendered;
            counts->dropped = dropped;
            gst_structure_free(stats);
        }
        GstCaps* caps = gst_pad_get_current_caps(input_);
        GstAudioInfo info;
        if (caps != nullptr && gst_audio_info_from_caps(&info, caps)) {
            counts->sampleRate = GST_AUDIO_INFO_RATE(&info);
            counts->channels = GST_AUDIO_INFO_CHANNELS(&info);
        }
        if (caps != nullptr)
            gst_caps_unref(caps);
        const std::string decoder = DecoderInUse(input_);
        std::strncpy(counts->decoder, decoder.c_str(), sizeof counts->decoder - 1);
        return S_OK;
    }

    bool Build()
    {
        GstElement* convert = MakeElement("audioconvert");
        GstElement* resample = MakeElement("audioresample");
        panorama_ = MakeElement("audiopanorama");
        sink_ = MakeElement("pulsesink");
        GstElement* all[] = {convert, resample, panorama_, sink_};
        for (GstElement* element : all)
            if (element == nullptr) {
                for (GstElement* made : all)
                    if (made != nullptr)
                        gst_object_unref(gst_object_ref_sink(made));
                panorama_ = sink_ = nullptr;
                return false;
            }
        // Playback follows the data as it arrives from the network.
        g_object_set(sink_, "sync", FALSE, "client-name", "Quovanel Player", nullptr);
        gst_util_set_object_arg(G_OBJECT(panorama_), "method", "simple");
        for (GstElement* element : all)
            AddElement(element);
        if (!gst_element_link_many(convert, resample, panorama_, sink_, nullptr))
            return false;
        g_signal_connect(sink_, "notify::volume", G_CALLBACK(&DSoundRenderer::OnStreamVolume), nullptr);
        input_ = gst_element_get_static_pad(convert, "sink");  // the renderer's reference
        gst_pad_add_probe(input_, GST_PAD_PROBE_TYPE_BUFFER, &DSoundRenderer::OnFrame, &decoded_, nullptr);
        auto* input = AddPin(std::make_unique<MediaPin>(this, L"Audio Input pin (rendered)", PINDIR_INPUT, input_));
        input->AcceptMediaType({MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL});
        listener_ = AddOutputVolumeListener([this](DWORD volume) { ApplyVolume(volume); });
        return true;
    }

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** object) override
    {
        return AnswerQueryInterface(riid, object, {{IID_IGstSoundCounters, static_cast<IGstSoundCounters*>(this)}});
    }

private:
    static GstPadProbeReturn OnFrame(GstPad*, GstPadProbeInfo*, gpointer decoded)
    {
        ++*static_cast<std::atomic<std::uint64_t>*>(decoded);
        return GST_PAD_PROBE_OK;
    }

    // The sink tells of a change of its stream's volume (ours or the mixer's)
    // on its streaming thread, with the sound server's lock held: the volume
    // is read on the user-interface thread.
    static void OnStreamVolume(GstElement* sink, GParamSpec*, gpointer)
    {
        g_idle_add_full(G_PRIORITY_DEFAULT, &DSoundRenderer::ReadStreamVolume, gst_object_ref(sink), gst_object_unref);
    }

    static gboolean ReadStreamVolume(gpointer sink)
    {
        gdouble level = 1.0;
        g_object_get(sink, "volume", &level, nullptr);
        NoteMixerVolume(level);
        return G_SOURCE_REMOVE;
    }

    ~DSoundRenderer() override
    {
        if (listener_ != 0)
            RemoveOutputVolumeListener(listener_);
        if (input_ != nullptr)
            gst_object_unref(input_);
    }

    void ApplyVolume(DWORD volume)
    {
        const double left = LOWORD(volume) / 65535.0;
        const double right = HIWORD(volume) / 65535.0;
        const double louder = std::max(left, right);
        // Positive panorama attenuates the left channel, negative the right.
        double pan = 0.0;
        if (louder > 0.0)
            pan = left < right ? 1.0 - left / louder : -(1.0 - right / louder);
        g_object_set(sink_, "volume", louder, nullptr);
        g_object_set(panorama_, "panorama", static_cast<gfloat>(pan), nullptr);
    }

    GstElement* panorama_ = nullptr;
    GstElement* sink_ = nullptr;
    GstPad* input_ = nullptr;  // audioconvert's sink pad
    std::atomic<std::uint64_t> decoded_{0};
    int listener_ = 0;
};

}  // namespace

HRESULT CreateDSoundRenderer(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    auto* renderer = new DSoundRenderer();
    if (!renderer->Build()) {
        renderer->Release();
        return E_FAIL;
    }
    return HandOutFilter(renderer, riid, object);
}
