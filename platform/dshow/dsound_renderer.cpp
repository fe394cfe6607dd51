// The DirectSound renderer: decoded audio to the sound server, with the
// program's output volume (waveOutSetVolume) applied per channel.
//   audioconvert ! audioresample ! capsfilter (48 kHz float stereo) ! appsink
// Each buffer goes to the renderer's sound in the server
// (platform/dshow/sound_server.h) on the streaming thread, as it arrives from
// the network. The louder channel's level is the stream's volume in the sound
// server (which the desktop's mixer shows and changes); the other channel
// keeps its ratio to it. A change made in the mixer becomes the program's
// output volume (NoteMixerVolume). The renderer counts the audio frames that
// reach it and what the sound server took and left (IGstSoundCounters); the
// program names its sound in the server (IGstSoundName). The samples handed
// on are judged for the program's silence and overload alarms and its level
// meters (IGstSoundLevels).
#include "platform/dshow/base/media_filter.h"
#include "platform/com/query_interface.h"
#include "platform/dshow/base/sound_counters.h"
#include "platform/dshow/decoder_in_use.h"
#include "platform/dshow/looks_judge.h"
#include "platform/dshow/media_classes.h"
#include "platform/dshow/base/sound_name.h"
#include "platform/dshow/sound_server.h"
#include "platform/win32/winmm.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// What the sound server's streams take (platform/dshow/sound_server.h).
const std::string kSoundCaps =
    "audio/x-raw,format=F32LE,layout=interleaved,rate=" + std::to_string(SoundStream::kRate) +
    ",channels=" + std::to_string(SoundStream::kChannels);

class DSoundRenderer final : public MediaFilter,
                             public IGstSoundCounters,
                             public IGstSoundName,
                             public IGstSoundLevels {
public:
    DSoundRenderer()
        : MediaFilter("dsound")
        , sound_("Default DirectSound Device")
    { }

    MEDIA_FILTER_IUNKNOWN

    STDMETHOD(GetSoundCounts)(SoundCounts* counts) override
    {
        if (counts == nullptr)
            return E_POINTER;
        *counts = SoundCounts{};
        counts->decoded = decoded_.load();
        const SoundStreamCounts sound = sound_.Counts();
        counts->played = sound.played;
        counts->dropped = sound.dropped;
        counts->underruns = sound.underruns;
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

    STDMETHOD(SetSoundName)(LPCSTR name) override
    {
        if (name == nullptr)
            return E_POINTER;
        sound_.SetName(name);
        return S_OK;
    }

    STDMETHOD(SetLevelLimits)(double silenceLevel, double overloadLevel) override
    {
        levels_.SetLimits(silenceLevel, overloadLevel);
        return S_OK;
    }

    STDMETHOD(GetSoundLevels)(SoundLevels* levels) override
    {
        if (levels == nullptr)
            return E_POINTER;
        *levels = levels_.Read();
        return S_OK;
    }

    bool Build()
    {
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        sink_ = gst_element_factory_make("appsink", nullptr);
        GstElement* all[] = {convert, resample, filter, sink_};
        for (GstElement* element : all)
            if (element == nullptr) {
                for (GstElement* made : all)
                    if (made != nullptr)
                        gst_object_unref(gst_object_ref_sink(made));
                sink_ = nullptr;
                return false;
            }
        GstCaps* caps = gst_caps_from_string(kSoundCaps.c_str());
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // Playback follows the data as it arrives from the network.
        g_object_set(sink_, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &DSoundRenderer::OnSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink_), &callbacks, this, nullptr);
        for (GstElement* element : all)
            AddElement(element);
        if (!gst_element_link_many(convert, resample, filter, sink_, nullptr))
            return false;
        input_ = gst_element_get_static_pad(convert, "sink");  // the renderer's reference
        gst_pad_add_probe(input_, GST_PAD_PROBE_TYPE_BUFFER, &DSoundRenderer::OnFrame, &decoded_, nullptr);
        auto* input = AddPin(std::make_unique<MediaPin>(this, L"Audio Input pin (rendered)", PINDIR_INPUT, input_));
        input->AcceptMediaType({MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL});
        listener_ = AddOutputVolumeListener([this](DWORD volume) { sound_.SetVolume(volume); });
        return true;
    }

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** object) override
    {
        return AnswerQueryInterface(riid, object,
                                    {{IID_IGstSoundCounters, static_cast<IGstSoundCounters*>(this)},
                                     {IID_IGstSoundName, static_cast<IGstSoundName*>(this)},
                                     {IID_IGstSoundLevels, static_cast<IGstSoundLevels*>(this)}});
    }

    void OnRun() override { sound_.Open(); }
    // The sound leaves the server at once, before the pipeline shuts down.
    void OnStop() override { sound_.Close(); }

private:
    static GstPadProbeReturn OnFrame(GstPad*, GstPadProbeInfo*, gpointer decoded)
    {
        ++*static_cast<std::atomic<std::uint64_t>*>(decoded);
        return GST_PAD_PROBE_OK;
    }

    static GstFlowReturn OnSample(GstAppSink* sink, gpointer self)
    {
        static_assert(SoundStream::kChannels == SoundLevelChannels);
        return DeliverNextSample(sink, [self](const MediaSample& sample) {
            auto* renderer = static_cast<DSoundRenderer*>(self);
            const auto* samples = reinterpret_cast<const float*>(sample.data);
            const std::size_t frames = sample.size / (SoundStream::kChannels * sizeof(float));
            renderer->levels_.Judge(samples, frames, LooksClock::now());
            renderer->sound_.Write(samples, frames);
        });
    }

    ~DSoundRenderer() override
    {
        if (listener_ != 0)
            RemoveOutputVolumeListener(listener_);
        if (sink_ != nullptr) {
            GstAppSinkCallbacks none{};
            gst_app_sink_set_callbacks(GST_APP_SINK(sink_), &none, nullptr, nullptr);
        }
        if (input_ != nullptr)
            gst_object_unref(input_);
    }

    GstElement* sink_ = nullptr;
    GstPad* input_ = nullptr;  // audioconvert's sink pad
    std::atomic<std::uint64_t> decoded_{0};
    int listener_ = 0;
    SoundStream sound_;
    SoundJudge levels_;  // of the samples handed on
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
