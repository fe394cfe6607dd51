// The wave output volume of device 0: the capabilities, the value kept, and
// its effect on the level of every DirectSound renderer, per channel; it is
// the volume of the program's streams in the sound server, as the desktop's
// mixer shows and changes it.
#include "media_test_support.h"

#include "platform/dshow/base/sound_name.h"
#include "platform/dshow/media_classes.h"
#include "platform/win32/winmm.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <map>
#include <sstream>

namespace {

TEST(WaveOut, DeviceZeroHasVolumeControlWhileTheSoundServerRuns)
{
    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    // Callers pass the structure's size, so its layout must match the Win32 one: 2 + 2 + 4 + 32 +
    // 4 + 2 + 2 + 4 bytes.
    EXPECT_EQ(sizeof caps, 52u);
    EXPECT_TRUE(caps.dwSupport & WAVECAPS_VOLUME);
    EXPECT_EQ(caps.wChannels, 2);
    EXPECT_EQ(waveOutGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetDevCapsA(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
}

// Needs to run before any other test in the process sets the volume, since the volume outlives a
// test. It leaves 0x12345678 behind, which is why the later tests set the volume they start from.
TEST(WaveOut, VolumeStartsFullAndKeepsWhatWasSet)
{
    DWORD volume = 0;
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    ASSERT_EQ(waveOutSetVolume(nullptr, 0x12345678u), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x12345678u);
    // A null handle stands for device 0 in the calls above; 1 names neither that device nor an
    // open output.
    EXPECT_EQ(waveOutSetVolume(reinterpret_cast<HWAVEOUT>(1), 0), MMSYSERR_INVALHANDLE);
}

// A tone through decoder 0 into a DirectSound renderer, held while the test runs.
struct TonePlayer {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    // Borrowed: the renderer's reference is the one in held, so it is not released a second time.
    IBaseFilter* renderer = nullptr;
    // One reference for each entry, released by the destructor.
    std::vector<IUnknown*> held;

    bool Start()
    {
        UseDecoderModule();
        if (ToneStreamFile().empty() || FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph))))
            return false;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        auto* source = new MemorySourceFilter(PinKindMediaType(2));
        IBaseFilter* decoder = CreateDecoder(DecoderClassIds[3]);
        if (decoder == nullptr || FAILED(CreateDSoundRenderer(IID_IBaseFilter, reinterpret_cast<void**>(&renderer))))
            return false;
        graph->AddFilter(source, L"Source");
        graph->AddFilter(decoder, L"Decoder");
        graph->AddFilter(renderer, L"Default DirectSound Device");
        IPin* pins[3] = {FirstPin(decoder, PINDIR_INPUT), FirstPin(decoder, PINDIR_OUTPUT),
                         FirstPin(renderer, PINDIR_INPUT)};
        // The source is cast to IBaseFilter first to fix which base its IUnknown pointer comes
        // from.
        held = {static_cast<IBaseFilter*>(source), decoder, renderer, pins[0], pins[1], pins[2]};
        EXPECT_EQ(graph->Connect(source->Output(), pins[0]), S_OK);
        EXPECT_EQ(graph->Connect(pins[1], pins[2]), S_OK);
        EXPECT_EQ(control->Run(), S_OK);
        EXPECT_TRUE(source->Push(ReadWholeFile(ToneStreamFile())));
        // The EXPECT checks above do not leave the function, so their failures are gathered here.
        // A failure from earlier in the same test also makes this false.
        return !::testing::Test::HasFailure();
    }
    ~TonePlayer()
    {
        // Playback stops before any reference is dropped, so the filters are not released while
        // data still runs through them. The graph holds references of its own to the filters added
        // and therefore goes last.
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
    // Waits for the tone to be heard before the reference is recorded; silence from the start-up
    // would otherwise count as full level.
    ASSERT_TRUE(HearTone(recorder, ToneFrequency, 10000, &level, &frequency)) << level << " " << frequency;
    std::vector<float> full = recorder.Record(200, 500);
    const double fullLeft = ChannelLevel(full, 0);
    const double fullRight = ChannelLevel(full, 1);
    // The levels below are divided by these two, so a silent reference must end the test here.
    ASSERT_GT(fullLeft, 0.03);
    ASSERT_GT(fullRight, 0.03);

    struct Case {
        DWORD volume;
        double left, right;  // expected fraction of the full level
    };
    // Each word divided by 0x10000 is the expected linear amplitude: 0x4000 gives 0.25 and 0xB000,
    // which is 45056 / 65536, gives 0.6875. The mixed cases would show swapped channels.
    const Case cases[] = {
        {0x80008000u, 0.5, 0.5},  {0x4000FFFFu, 1.0, 0.25},  // low word left, high word right
        {0xFFFF4000u, 0.25, 1.0}, {0x00000000u, 0.0, 0.0},  {0xB000B000u, 0.6875, 0.6875},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "volume 0x" << c.volume);
        ASSERT_EQ(waveOutSetVolume(nullptr, c.volume), MMSYSERR_NOERROR);
        std::vector<float> heard = recorder.Record(800, 500);
        // Each channel is compared with its own full level, which cancels the loudness of the tone
        // itself.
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
        // The block ends this player before the volume changes, so the quarter volume can reach
        // the later renderer only by being remembered.
        TonePlayer player;
        ASSERT_TRUE(player.Start());
        double frequency = 0.0;
        ASSERT_TRUE(HearTone(recorder, ToneFrequency, 10000, &fullLevel, &frequency));
        // Replaces HearTone's level with the left channel's, the same measure that the last line
        // divides by it.
        fullLevel = ChannelLevel(recorder.Record(200, 500), 0);
    }
    ASSERT_EQ(waveOutSetVolume(nullptr, 0x40004000u), MMSYSERR_NOERROR);
    TonePlayer later;
    ASSERT_TRUE(later.Start());
    double level = 0.0, frequency = 0.0;
    ASSERT_TRUE(HearTone(recorder, ToneFrequency, 10000, &level, &frequency, 0.005));
    EXPECT_NEAR(ChannelLevel(recorder.Record(200, 500), 0) / fullLevel, 0.25, 0.05);
}

// This process's sounds in the sound server as the mixer sees them.
std::vector<nlohmann::json> OurSinkInputs()
{
    std::vector<nlohmann::json> ours;
    // The last argument turns exceptions off: output that is not JSON, or none at all, gives a
    // discarded value, which is no array and so yields an empty list.
    nlohmann::json inputs = nlohmann::json::parse(RunCommand("pactl -f json list sink-inputs"), nullptr, false);
    if (!inputs.is_array())
        return ours;
    for (const auto& input : inputs) {
        const auto& properties = input["properties"];
        // The const operator[] does not add a missing key and must not be used on one, so the key
        // is looked for first. The id is compared as text, the way the properties carry it.
        if (properties.contains("application.process.id") &&
            properties["application.process.id"] == std::to_string(getpid()))
            ours.push_back(input);
    }
    return ours;
}

// Sink input index → the volumes of its two channels (65536 is 100 %).
std::map<int, std::pair<long, long>> MixerVolumes()
{
    std::map<int, std::pair<long, long>> volumes;
    for (const auto& input : OurSinkInputs()) {
        // Relies on the stream being stereo, as these two channel names have to be present.
        const auto& volume = input["volume"];
        volumes[input["index"].get<int>()] = {volume["front-left"]["value"].get<long>(),
                                              volume["front-right"]["value"].get<long>()};
    }
    return volumes;
}

// The properties of this process's one sound, from pactl's text listing
// (its JSON leaves out names that are not ASCII): empty while there is none.
std::map<std::string, std::string> OurProperties()
{
    std::istringstream listing(RunCommand("pactl list sink-inputs"));
    std::vector<std::map<std::string, std::string>> inputs;
    std::string line;
    while (std::getline(listing, line)) {
        // A heading opens a new sound, and the properties that follow go to the last one opened.
        // Lines before the first heading are skipped.
        if (line.rfind("Sink Input #", 0) == 0)
            inputs.emplace_back();
        // Property lines look like key = "value". An empty line has no such separator, so the test
        // stops before line.back() is reached.
        const size_t equals = line.find(" = \"");
        if (inputs.empty() || equals == std::string::npos || line.back() != '"')
            continue;
        const size_t key = line.find_first_not_of(" \t");
        // For two tabs and media.name = "Tone", key is 2, equals is 12 and the size 21: the name
        // is 10 characters from 2, the value starts at 16 and has 21 - 12 - 5 = 4 characters,
        // without the quotes.
        inputs.back()[line.substr(key, equals - key)] = line.substr(equals + 4, line.size() - equals - 5);
    }
    std::vector<std::map<std::string, std::string>> ours;
    for (const auto& input : inputs)
        if (input.count("application.process.id") != 0 &&
            input.at("application.process.id") == std::to_string(getpid()))
            ours.push_back(input);
    // With two sounds it would be unclear whose properties are meant, so that gives an empty map
    // as well.
    return ours.size() == 1 ? ours[0] : std::map<std::string, std::string>{};
}

// A missing property and a missing sound both read as empty text; PumpUntil callers simply try
// again.
std::string OurProperty(const char* key)
{
    const auto properties = OurProperties();
    return properties.count(key) != 0 ? properties.at(key) : "";
}

bool MixerShows(std::size_t streams, long volume)
{
    // The server takes changes over with a delay, so the whole state is read anew until it fits or
    // five seconds pass. The number of streams must match too, otherwise an empty list would pass
    // for any volume.
    return PumpUntil(
        [&] {
            // Both channels are compared with the one value, within 2 of 65536 steps for rounding.
            auto volumes = MixerVolumes();
            if (volumes.size() != streams)
                return false;
            for (const auto& [index, channels] : volumes)
                if (std::abs(channels.first - volume) > 2 || std::abs(channels.second - volume) > 2)
                    return false;
            return true;
        },
        5000);
}

// The server's volume is cubic in the linear amplitude: 65536 × cbrt(level).

TEST(WaveOut, TheMixerShowsTheOutputVolumeAsTheStreamVolume)
{
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Ok()) << "no sound server";
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFFu), MMSYSERR_NOERROR);
    TonePlayer player;
    ASSERT_TRUE(player.Start());
    EXPECT_TRUE(MixerShows(1, 65536)) << "full volume";
    // 0x8000 is 0.5, whose cube root 0.7937 times 65536 is 52016; 0x4000 is 0.25 and gives 41285.
    // In 0x4000B000 the left channel is the louder with 0.6875, so 57842 shows on both channels.
    struct Case {
        DWORD volume;
        long shown;  // the louder channel's level, on both channels
    } cases[] = {{0x80008000u, 52016}, {0x40004000u, 41285}, {0x4000B000u, 57842}, {0x00000000u, 0}};
    // The volume is set first and the mixer asked only if that worked; one expression lets the
    // message name the volume for either failure.
    for (const Case& c : cases)
        EXPECT_TRUE(waveOutSetVolume(nullptr, c.volume) == MMSYSERR_NOERROR && MixerShows(1, c.shown))
            << std::hex << "volume 0x" << c.volume;
}

TEST(WaveOut, AVolumeSetInTheMixerBecomesTheOutputVolumeOfEverySound)
{
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Ok()) << "no sound server";
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFF8000u), MMSYSERR_NOERROR);  // right louder
    TonePlayer first, second;
    ASSERT_TRUE(first.Start() && second.Start());
    // Waits until both sounds are listed, so that the index taken below belongs to a running one.
    ASSERT_TRUE(MixerShows(2, 65536));
    const auto volumes = MixerVolumes();
    ASSERT_FALSE(volumes.empty());
    const int index = volumes.begin()->first;
    // 52016 / 65536 cubed is 0.5. The right channel, the louder, thus goes from 0xFFFF to 0x8000,
    // and the left, at half of it, from 0x8000 to 0x4000.
    RunCommand("pactl set-sink-input-volume " + std::to_string(index) + " 52016");
    // Starts at the value set above, so the wait ends only when a different volume is read back.
    DWORD volume = 0xFFFF8000u;
    ASSERT_TRUE(PumpUntil([&] { return waveOutGetVolume(nullptr, &volume) == 0 && volume != 0xFFFF8000u; }, 5000));
    EXPECT_NEAR(HIWORD(volume), 0x8000, 3) << "the louder channel takes the mixer's level";
    EXPECT_NEAR(LOWORD(volume), 0x4000, 3) << "the other keeps its ratio to it";
    EXPECT_TRUE(MixerShows(2, 52016)) << "the other sound follows";
}

// The mixer shows the sound under the application's name and icon, with the
// name the program gives it, and follows a new one.
TEST(SoundServerStream, TheApplicationsNameAndIconAndTheSoundsOwn)
{
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Ok()) << "no sound server";
    TonePlayer player;
    ASSERT_TRUE(player.Start());
    IGstSoundName* name = nullptr;
    ASSERT_EQ(player.renderer->QueryInterface(IID_IGstSoundName, reinterpret_cast<void**>(&name)), S_OK);
    // The name expected first is the one TonePlayer::Start gave the renderer in AddFilter.
    EXPECT_TRUE(PumpUntil([] { return OurProperty("media.name") == "Default DirectSound Device"; }, 5000))
        << "before the program names it: " << OurProperty("media.name");
    EXPECT_EQ(OurProperty("application.name"), "Quovanel Player");
    EXPECT_EQ(OurProperty("application.icon_name"), "quovanel");
    // The second name holds a two-byte UTF-8 letter, which is why OurProperties reads the text
    // listing.
    for (const char* given : {"Quovanel One (eng)", "Quovanel Caf\xC3\xA9 (fra AC-3)"}) {
        EXPECT_EQ(name->SetSoundName(given), S_OK);
        EXPECT_TRUE(PumpUntil([&] { return OurProperty("media.name") == given; }, 5000))
            << given << ": " << OurProperty("media.name");
    }
    EXPECT_EQ(name->SetSoundName(nullptr), E_POINTER);
    // Gives back the reference from QueryInterface; the player's destructor releases only its own.
    name->Release();
}

}  // namespace
