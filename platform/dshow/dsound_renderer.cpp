// The DirectSound renderer: decoded audio to the sound server, with the
// program's output volume (waveOutSetVolume) applied per channel.
//   audioconvert ! audioresample ! audiopanorama ! volume ! pulsesink
// The panorama element (simple method: it only attenuates one side) and the
// volume element together give a linear gain per channel: the louder channel
// through volume, the other one's ratio to it through the panorama.
#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/media_classes.h"
#include "platform/win32/winmm.h"

#include <algorithm>

namespace {

GstElement* MakeElement(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    return element;
}

class DSoundRenderer final : public MediaFilter {
public:
    DSoundRenderer() : MediaFilter("dsound") {}

    bool Build()
    {
        GstElement* convert = MakeElement("audioconvert");
        GstElement* resample = MakeElement("audioresample");
        panorama_ = MakeElement("audiopanorama");
        volume_ = MakeElement("volume");
        GstElement* sink = MakeElement("pulsesink");
        GstElement* all[] = {convert, resample, panorama_, volume_, sink};
        for (GstElement* element : all)
            if (element == nullptr) {
                for (GstElement* made : all)
                    if (made != nullptr)
                        gst_object_unref(gst_object_ref_sink(made));
                panorama_ = volume_ = nullptr;
                return false;
            }
        // Playback follows the data as it arrives from the network.
        g_object_set(sink, "sync", FALSE, "client-name", "Quovanel Player", nullptr);
        gst_util_set_object_arg(G_OBJECT(panorama_), "method", "simple");
        for (GstElement* element : all)
            AddElement(element);
        if (!gst_element_link_many(convert, resample, panorama_, volume_, sink, nullptr))
            return false;
        GstPad* volumeOutput = gst_element_get_static_pad(volume_, "src");
        gst_pad_add_probe(volumeOutput, GST_PAD_PROBE_TYPE_BUFFER, &DSoundRenderer::ClearGap, nullptr, nullptr);
        gst_object_unref(volumeOutput);
        GstPad* target = gst_element_get_static_pad(convert, "sink");
        auto* input = AddPin(std::make_unique<MediaPin>(this, L"Audio Input pin (rendered)", PINDIR_INPUT, target));
        gst_object_unref(target);
        input->AcceptMediaType({MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL});
        listener_ = AddOutputVolumeListener([this](DWORD volume) { ApplyVolume(volume); });
        return true;
    }

private:
    // The volume element marks silenced buffers as gaps; the sound server's
    // sink then stays silent after the volume is raised again. Silence is
    // played as samples instead.
    static GstPadProbeReturn ClearGap(GstPad*, GstPadProbeInfo* info, gpointer)
    {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (buffer != nullptr && GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_GAP)) {
            buffer = gst_buffer_make_writable(buffer);
            GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_GAP);
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        }
        return GST_PAD_PROBE_OK;
    }

    ~DSoundRenderer() override
    {
        if (listener_ != 0)
            RemoveOutputVolumeListener(listener_);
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
        g_object_set(volume_, "volume", louder, nullptr);
        g_object_set(panorama_, "panorama", static_cast<gfloat>(pan), nullptr);
    }

    GstElement* panorama_ = nullptr;
    GstElement* volume_ = nullptr;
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
