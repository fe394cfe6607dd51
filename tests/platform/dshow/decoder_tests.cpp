// Each decoder of the module, run in a real graph: the video decoders put the
// fixture's picture into the renderer's window, the audio decoders' tone
// reaches the sound server.
#include "media_test_support.h"

#include "platform/dshow/base/sound_counters.h"
#include "platform/dshow/media_classes.h"
#include "platform/win32/user.h"
#include "platform/win32/winmm.h"
#include "platform/win32/window_internal.h"

namespace {

// Pin kind of the source for each decoder number. The audio test adds 3 to its parameter, so
// choice 0 reads entry 3, kind 2, and choices 1 and 2 read entries 4 and 5, both kind 4.
const int DecoderKind[6] = {0, 1, 3, 2, 4, 4};

class VideoDecoders : public ::testing::TestWithParam<int> { };

TEST_P(VideoDecoders, PutThePictureIntoTheRendererWindow)
{
    RenderedVideoChain chain;
    ASSERT_NO_FATAL_FAILURE(chain.Build(GetParam()));
    HWND window = chain.window;
    ASSERT_TRUE(chain.source->Push(ReadWholeFile(VideoStreamFile())));
    unsigned left = 0, right = 0;
    // Decoding and drawing go on while messages are pumped, so the window is sampled again and
    // again until both halves of the picture show their colour or 15 s have passed.
    bool shown = PumpUntil(
        [&] {
            left = DrawnPixel(window, 0.25, 0.5);
            right = DrawnPixel(window, 0.75, 0.5);
            return ColourNear(left, LeftColour, 24) && ColourNear(right, RightColour, 24);
        },
        15000);
    EXPECT_TRUE(shown) << std::hex << "left 0x" << left << ", right 0x" << right;

    // In a wide window the 4:3 picture keeps its shape: 768 x 576 in the
    // middle of 1000 x 576, with black bars at the sides.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 1000, 576, SWP_NOZORDER));
    unsigned bar = 0;
    bool kept = PumpUntil(
        [&] {
            // The bars are (1000 - 768) / 2 = 116 px wide, so the picture spans x = 116 to 884.
            // 0.05 samples x = 50, inside the left bar; 0.3 and 0.7 sample 300 and 700, inside the
            // picture.
            bar = DrawnPixel(window, 0.05, 0.5);
            left = DrawnPixel(window, 0.3, 0.5);
            right = DrawnPixel(window, 0.7, 0.5);
            return ColourNear(bar, 0x000000, 24) && ColourNear(left, LeftColour, 24) &&
                   ColourNear(right, RightColour, 24);
        },
        5000);
    EXPECT_TRUE(kept) << std::hex << "bar 0x" << bar << ", left 0x" << left << ", right 0x" << right;

    chain.Release();
    // Releasing the chain must take the renderer's window with it.
    EXPECT_FALSE(IsWindow(window));
}

// Bytes that are no MPEG video at all, then a broken picture (the stream cut
// in the middle), then the whole stream: the graph keeps going and shows it.
TEST_P(VideoDecoders, KeepGoingAfterDamagedInput)
{
    RenderedVideoChain chain;
    ASSERT_NO_FATAL_FAILURE(chain.Build(GetParam()));
    HWND window = chain.window;
    MemorySourceFilter* source = chain.source;

    std::vector<BYTE> stream = ReadWholeFile(VideoStreamFile());
    std::vector<BYTE> noise(64 * 1024);
    // A fixed seed gives the same noise in every run, so a failure can be repeated. The top byte
    // of each step is used because the low bits of such a generator repeat in short cycles.
    std::uint32_t seed = 12345;
    for (BYTE& byte : noise)
        byte = static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(source->Push(noise));
    ASSERT_TRUE(source->Push(std::vector<BYTE>(stream.begin(), stream.begin() + stream.size() / 3)));
    PumpFor(300);
    unsigned left = 0;
    bool shown = PumpUntil(
        [&] {
            // The whole stream is pushed again on each round, so a decoder that needs several
            // sequence starts to recover from the damage still gets them before the time runs out.
            source->Push(stream);
            PumpFor(200);
            left = DrawnPixel(window, 0.25, 0.5);
            return ColourNear(left, LeftColour, 24);
        },
        15000);
    EXPECT_TRUE(shown) << std::hex << "left 0x" << left;
}

INSTANTIATE_TEST_SUITE_P(Choices, VideoDecoders, ::testing::Values(0, 1, 2));

class AudioDecoders : public ::testing::TestWithParam<int> { };

TEST_P(AudioDecoders, PlayTheToneOnTheSoundServer)
{
    const int decoder = 3 + GetParam();
    ASSERT_FALSE(ToneStreamFile().empty()) << "ffmpeg could not make the fixture";
    // Set up before the graph runs, so the recorder is there when the tone begins.
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Ok()) << "no sound server";
    // Full volume on both channels, the low word for the left and the high word for the right, so
    // that a setting left from before cannot spoil the measured level.
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFFu), MMSYSERR_NOERROR);
    UseDecoderModule();
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    ASSERT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    auto* source = new MemorySourceFilter(PinKindMediaType(DecoderKind[decoder]));
    IBaseFilter* filter = CreateDecoder(DecoderClassIds[decoder]);
    IBaseFilter* renderer = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&renderer)),
              S_OK);
    ASSERT_EQ(graph->AddFilter(source, L"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer, L"Default DirectSound Device"), S_OK);
    ASSERT_EQ(graph->AddFilter(filter, nullptr), S_OK);
    IPin* input = FirstPin(filter, PINDIR_INPUT);
    IPin* output = FirstPin(filter, PINDIR_OUTPUT);
    IPin* rendererInput = FirstPin(renderer, PINDIR_INPUT);
    ASSERT_EQ(graph->Connect(source->Output(), input), S_OK);
    ASSERT_EQ(graph->Connect(output, rendererInput), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    // Pushed only after Run, when the graph is ready to take data.
    ASSERT_TRUE(source->Push(ReadWholeFile(ToneStreamFile())));

    double level = 0.0, frequency = 0.0;
    EXPECT_TRUE(HearTone(recorder, ToneFrequency, 10000, &level, &frequency))
        << "level " << level << ", frequency " << frequency;

    // The renderer counts the frames the decoder made and the sink played,
    // and tells what they are and which element decoded them.
    IGstSoundCounters* counters = nullptr;
    ASSERT_EQ(renderer->QueryInterface(IID_IGstSoundCounters, reinterpret_cast<void**>(&counters)), S_OK);
    // Taken while the graph still runs, after the tone was heard, so both counts have had time to
    // grow.
    SoundCounts counts;
    EXPECT_EQ(counters->GetSoundCounts(&counts), S_OK);
    counters->Release();
    EXPECT_GT(counts.decoded, 10u);
    EXPECT_GT(counts.played, 10u);
    // Not an equality: a frame that is decoded but still waiting to be played is in neither of the
    // other two counts.
    EXPECT_LE(counts.played + counts.dropped, counts.decoded);
    EXPECT_EQ(counts.sampleRate, 48000);
    EXPECT_EQ(counts.channels, 2);
    // Indexed by the choice. The null entry stands for decodebin, which picks its own element, so
    // there the test asks only for a name that is not empty.
    const char* const elements[] = {"avdec_mp2float", "mpg123audiodec", nullptr};
    if (elements[GetParam()] != nullptr)
        EXPECT_STREQ(counts.decoder, elements[GetParam()]);
    else
        EXPECT_NE(counts.decoder[0], '\0') << "decodebin's choice is found inside it";

    // Stop the flow before the references go, so no data is moving through filters that are being
    // released.
    control->Stop();
    for (IUnknown* held : std::initializer_list<IUnknown*>{input, output, rendererInput, filter, renderer,
                                                           static_cast<IBaseFilter*>(source), control, graph})
        held->Release();
}

INSTANTIATE_TEST_SUITE_P(Choices, AudioDecoders, ::testing::Values(0, 1, 2));

}  // namespace

namespace {

// Pad probe that counts stream-start events. It may run on a streaming thread while the test reads
// the number, hence the atomic.
GstPadProbeReturn CountStreamStarts(GstPad*, GstPadProbeInfo* info, gpointer counter)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START)
        ++*static_cast<std::atomic<int>*>(counter);
    // OK lets the event travel on; the probe only watches.
    return GST_PAD_PROBE_OK;
}

// An element of the graph reports an error (as a decoder does when it cannot
// go on): nothing is shown to the user, the graph starts its flow again and
// pictures keep coming.
TEST(GraphErrors, AnElementErrorRestartsTheFlow)
{
    ASSERT_FALSE(VideoStreamFile().empty()) << "ffmpeg could not make the fixture";
    UseDecoderModule();
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    ASSERT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    auto* source = new MemorySourceFilter(PinKindMediaType(0));
    IBaseFilter* filter = CreateDecoder(DecoderClassIds[0]);
    ASSERT_EQ(graph->AddFilter(source, L"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(filter, nullptr), S_OK);
    IPin* input = FirstPin(filter, PINDIR_INPUT);
    IPin* output = FirstPin(filter, PINDIR_OUTPUT);
    ASSERT_EQ(graph->Connect(source->Output(), input), S_OK);
    ASSERT_EQ(graph->Render(output), S_OK);
    // Render chose and added the renderer by itself, so the test holds no pointer to it and finds
    // its window by title.
    HWND window = FindWindowA(nullptr, "ActiveMovie Window");
    std::atomic<int> starts{0};
    // Placed before Run, so the very first stream start is counted as well.
    gst_pad_add_probe(source->Output()->GetPad(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, CountStreamStarts, &starts,
                      nullptr);
    ASSERT_EQ(control->Run(), S_OK);
    // Wait for the first start before causing the error; only then does a count of 2 prove that
    // the flow began anew.
    ASSERT_TRUE(PumpUntil([&] { return starts == 1; }, 3000));

    IGstFilter* decoder = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IGstFilter, reinterpret_cast<void**>(&decoder)), S_OK);
    // Posts an error message in the name of the decoder's bin, as a failing element would, without
    // needing a stream that really breaks a decoder.
    GST_ELEMENT_ERROR(decoder->GetBin(), STREAM, DECODE, ("test: cannot decode"), (nullptr));
    decoder->Release();
    EXPECT_TRUE(PumpUntil([&] { return starts == 2; }, 5000)) << "stream starts: " << starts;

    unsigned left = 0;
    EXPECT_TRUE(PumpUntil(
        [&] {
            // Fresh data on every round: what was pushed before or during a restart may be lost,
            // and the picture has to come from the new flow.
            source->Push(ReadWholeFile(VideoStreamFile()));
            PumpFor(200);
            left = DrawnPixel(window, 0.25, 0.5);
            return ColourNear(left, LeftColour, 24);
        },
        10000))
        << std::hex << "left 0x" << left;

    control->Stop();
    for (IUnknown* held :
         std::initializer_list<IUnknown*>{input, output, filter, static_cast<IBaseFilter*>(source), control, graph})
        held->Release();
}

}  // namespace
