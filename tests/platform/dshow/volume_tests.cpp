// The wave output volume of device 0: the capabilities, the value kept, and
// its effect on the level of every DirectSound renderer, per channel.
#include "media_test_support.h"

#include "platform/dshow/media_classes.h"
#include "platform/win32/winmm.h"

namespace {

TEST(WaveOut, DeviceZeroHasVolumeControlWhileTheSoundServerRuns)
{
    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(sizeof caps, 52u);
    EXPECT_TRUE(caps.dwSupport & WAVECAPS_VOLUME);
    EXPECT_EQ(caps.wChannels, 2);
    EXPECT_EQ(waveOutGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetDevCapsA(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
}

TEST(WaveOut, VolumeStartsFullAndKeepsWhatWasSet)
{
    DWORD volume = 0;
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    ASSERT_EQ(waveOutSetVolume(nullptr, 0x12345678u), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x12345678u);
    EXPECT_EQ(waveOutSetVolume(reinterpret_cast<HWAVEOUT>(1), 0), MMSYSERR_INVALHANDLE);
}

// A tone through decoder 0 into a DirectSound renderer, held while the test runs.
struct TonePlayer {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    std::vector<IUnknown*> held;

    bool Start()
    {
        UseDecoderModule();
        if (ToneStreamFile().empty() || FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph))))
            return false;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        auto* source = new MemorySourceFilter(PinKindMediaType(2));
        IBaseFilter* decoder = CreateDecoder(DecoderClassIds[3]);
        IBaseFilter* renderer = nullptr;
        if (decoder == nullptr || FAILED(CreateDSoundRenderer(IID_IBaseFilter, reinterpret_cast<void**>(&renderer))))
            return false;
        graph->AddFilter(source, L"Source");
        graph->AddFilter(decoder, L"Decoder");
        graph->AddFilter(renderer, L"Default DirectSound Device");
        IPin* pins[3] = {FirstPin(decoder, PINDIR_INPUT), FirstPin(decoder, PINDIR_OUTPUT),
                         FirstPin(renderer, PINDIR_INPUT)};
        held = {static_cast<IBaseFilter*>(source), decoder, renderer, pins[0], pins[1], pins[2]};
        EXPECT_EQ(graph->Connect(source->Output(), pins[0]), S_OK);
        EXPECT_EQ(graph->Connect(pins[1], pins[2]), S_OK);
        EXPECT_EQ(control->Run(), S_OK);
        EXPECT_TRUE(source->Push(ReadWholeFile(ToneStreamFile())));
        return !::testing::Test::HasFailure();
    }
    ~TonePlayer()
    {
        if (control != nullptr)
            control->Stop();
        for (IUnknown* object : held)
            object->Release();
        if (control != nullptr)
            control->Release();
        if (graph != nullptr)
            graph->Release();
    }
};

TEST(WaveOut, LevelAtTheSinkFollowsEachChannel)
{
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Ok()) << "no sound server";
    TonePlayer player;
    ASSERT_TRUE(player.Start());
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFFu), MMSYSERR_NOERROR);
    double level = 0.0, frequency = 0.0;
    ASSERT_TRUE(HearTone(recorder, ToneFrequency, 10000, &level, &frequency)) << level << " " << frequency;
    std::vector<float> full = recorder.Record(200, 500);
    const double fullLeft = ChannelLevel(full, 0);
    const double fullRight = ChannelLevel(full, 1);
    ASSERT_GT(fullLeft, 0.03);
    ASSERT_GT(fullRight, 0.03);

    struct Case {
        DWORD volume;
        double left, right;  // expected fraction of the full level
    };
    const Case cases[] = {
        {0x80008000u, 0.5, 0.5},
        {0x4000FFFFu, 1.0, 0.25},  // low word left, high word right
        {0xFFFF4000u, 0.25, 1.0},
        {0x00000000u, 0.0, 0.0},
        {0xB000B000u, 0.6875, 0.6875},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "volume 0x" << c.volume);
        ASSERT_EQ(waveOutSetVolume(nullptr, c.volume), MMSYSERR_NOERROR);
        std::vector<float> heard = recorder.Record(800, 500);
        EXPECT_NEAR(ChannelLevel(heard, 0) / fullLeft, c.left, 0.06);
        EXPECT_NEAR(ChannelLevel(heard, 1) / fullRight, c.right, 0.06);
    }
}

TEST(WaveOut, RendererStartedLaterTakesTheVolumeSet)
{
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Ok()) << "no sound server";
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFFu), MMSYSERR_NOERROR);
    double fullLevel = 0.0;
    {
        TonePlayer player;
        ASSERT_TRUE(player.Start());
        double frequency = 0.0;
        ASSERT_TRUE(HearTone(recorder, ToneFrequency, 10000, &fullLevel, &frequency));
        fullLevel = ChannelLevel(recorder.Record(200, 500), 0);
    }
    ASSERT_EQ(waveOutSetVolume(nullptr, 0x40004000u), MMSYSERR_NOERROR);
    TonePlayer later;
    ASSERT_TRUE(later.Start());
    double level = 0.0, frequency = 0.0;
    ASSERT_TRUE(HearTone(recorder, ToneFrequency, 10000, &level, &frequency, 0.005));
    EXPECT_NEAR(ChannelLevel(recorder.Record(200, 500), 0) / fullLevel, 0.25, 0.05);
}

}  // namespace
