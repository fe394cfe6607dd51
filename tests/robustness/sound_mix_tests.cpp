// Every mix of streams up to the player's 36, sound included: the program's own graphs
// (BuildStreamGraph + Run, as stream toggling does) play quovanel-send's multiplex of 18
// programmes with two sounds each (sound_mix.h; make_sound_mix.cpp gives the ffmpeg
// command) to the real sound server, on a null sink of the test's own. Each sound is a
// tone of its own, told apart in the mix at the sink; every stop is timed, and what it
// leaves behind is looked for: its tone at the sink, its sink input, the threads.
#include "tests/robustness/harness.h"
#include "tests/robustness/sound_mix.h"

#include "graph/stream_graph.h"
#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "platform/dshow/base/sound_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace robustness {
namespace {

using namespace sound_mix;

constexpr double kHeard = 0.6;  // of a tone's amplitude: it plays
constexpr double kWhole = 0.8;  // it plays without a gap
// It has stopped. The MPEG audio coding's noise of the other tones of a band
// reaches 15 % at a tone's frequency in the mix of two dozen.
constexpr double kGone = 0.3;
constexpr double kStopSeconds = 0.2;  // a stop takes effect within this
constexpr double kGoneWindowSeconds = 0.2;
// Longer than the sink's monitor may take to deliver its recording on a busy machine.
constexpr double kMonitorSeconds = 5;
constexpr double kSettleSeconds = 20;
constexpr double kWatchSeconds = 0.5;
constexpr double kThreadsSeconds = 2;  // GLib lets its idle workers go
// The group's socket stays joined for 30 s after its last stream, its cache warm.
constexpr int kLingeringThreads = 1;
// PulseAudio mixes at most 32 streams on a sink, every program's together: the
// player keeps to 16 of its own and lets further sounds share them.
constexpr int kServerStreams = 16;

struct Sound {
    int programme;
    int sound;
};

std::string StreamFile(const char* name)
{
    return std::string(QUOVANEL_SOUND_MIX_STREAMS) + "/" + name;
}

void Remove(std::vector<Sound>& sounds, const Sound& sound)
{
    sounds.erase(std::find_if(sounds.begin(), sounds.end(), [&](const Sound& s) {
        return s.programme == sound.programme && s.sound == sound.sound;
    }));
}

std::string Describe(const Sound& sound)
{
    return "programme " + std::to_string(sound.programme + 1) + " sound " + std::to_string(sound.sound) + " (" +
           std::to_string(ToneHz(sound.programme, sound.sound)) + " Hz)";
}

class SoundMix : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!InPrivateNetwork())
            GTEST_SKIP() << "multicast tests run only under scripts/test-env.sh";
        ASSERT_TRUE(watch_.Ok()) << "no sound server";
    }

    // The sender plays the file to a group of the test's own; the sink plays.
    void Start(const char* file)
    {
        const Group group = UniqueGroup(0);
        graphs_ = std::make_unique<PlayerGraphs>(group);
        ASSERT_TRUE(graphs_->Ready());
        sender_ = std::make_unique<ChildProcess>(SenderCommand(StreamFile(file), group));
        // A sink just made plays after a moment.
        for (const double end = Now() + kSettleSeconds; Now() < end && watch_.Recent(kWatchSeconds).empty();)
            Observe(0.1, 50, [] {});
        ASSERT_FALSE(watch_.Recent(kWatchSeconds).empty()) << "the sink's monitor records nothing";
        threadsBefore_ = ThreadCount();
    }

    // Names the sound in the server as the program does, after its programme and sound.
    static void Name(SHORT slot, const Sound& sound)
    {
        IGstSoundName* name = nullptr;
        ASSERT_EQ(StreamSlotTable[slot]->filters[AudioRendererPosition]->QueryInterface(
                      IID_IGstSoundName, reinterpret_cast<void**>(&name)),
                  S_OK);
        name->SetSoundName(Describe(sound).c_str());
        name->Release();
    }

    SHORT Play(const Sound& sound)
    {
        const SHORT slot = graphs_->Play(SoundPid(sound.programme, sound.sound), AudioStreamKind);
        EXPECT_NE(slot, 0) << Describe(sound) << ": " << ::testing::PrintToString(graphs_->Messages());
        return slot;
    }

    // Every tone of `playing` at `share` of its amplitude or more in `windows` windows
    // in a row, every tone of `silent` under kGone meanwhile, within kSettleSeconds.
    ::testing::AssertionResult Steady(const std::vector<Sound>& playing, const std::vector<Sound>& silent,
                                      double windowSeconds = kWatchSeconds, int windows = 3, double share = kHeard)
    {
        std::vector<int> run(playing.size(), 0);
        std::string unheard;
        for (const double end = Now() + kSettleSeconds; Now() < end;) {
            Observe(windowSeconds, 50, [] {});
            const std::vector<float> window = watch_.Recent(windowSeconds);
            bool steady = true;
            std::ostringstream missing;
            for (size_t i = 0; i < playing.size(); ++i) {
                const double level = ToneAmplitude(window, ToneHz(playing[i].programme, playing[i].sound));
                run[i] = level >= share * kToneAmplitude ? run[i] + 1 : 0;
                steady = steady && run[i] >= windows;
                if (run[i] == 0)
                    missing << " " << Describe(playing[i]) << " at " << level / kToneAmplitude;
            }
            for (const Sound& sound : silent) {
                const double level = ToneAmplitude(window, ToneHz(sound.programme, sound.sound));
                if (level >= kGone * kToneAmplitude) {
                    steady = false;
                    missing << " stopped " << Describe(sound) << " still at " << level / kToneAmplitude;
                }
            }
            if (steady)
                return ::testing::AssertionSuccess();
            unheard = missing.str();
        }
        return ::testing::AssertionFailure() << "not steady; in the last window:" << unheard;
    }

    // Stops the slot as a click on its playing item does: at once, the server has
    // `sinkInputs` left kStopSeconds later (when given), and its tone is gone from
    // what the sink played from kStopSeconds after the stop on (counted in the
    // monitor's own frames, so that its late deliveries do not count).
    void Stop(SHORT slot, const Sound* sound, int sinkInputs = -1)
    {
        const std::uint64_t stopFrame = watch_.Frames();
        const double before = Now();
        graphs_->Release(slot);
        EXPECT_LT(Now() - before, kStopSeconds) << "stopping slot " << slot << " took too long";
        Observe(kStopSeconds, 20, [] {});
        if (sinkInputs >= 0) {
            EXPECT_EQ(watch_.SinkInputs(), sinkInputs) << "slot " << slot << " stopped";
        }
        if (sound == nullptr)
            return;
        const std::uint64_t first = stopFrame + static_cast<std::uint64_t>(kStopSeconds * kSampleRate);
        const std::size_t count = static_cast<std::size_t>(kGoneWindowSeconds * kSampleRate);
        for (const double end = Now() + kMonitorSeconds; Now() < end && watch_.Frames() < first + count;)
            Observe(0.05, 20, [] {});
        EXPECT_LT(ToneAmplitude(watch_.Span(first, count), ToneHz(sound->programme, sound->sound)),
                  kGone * kToneAmplitude)
            << Describe(*sound) << " still sounds after its stop";
    }

    // Nothing of the streams is left: no sink input, no thread but the socket's.
    void NothingLeft()
    {
        EXPECT_EQ(watch_.SinkInputs(), 0);
        int threads = ThreadCount();
        for (const double end = Now() + kThreadsSeconds; Now() < end && threads > threadsBefore_ + kLingeringThreads;
             threads = ThreadCount())
            Observe(0.1, 50, [] {});
        EXPECT_LE(threads, threadsBefore_ + kLingeringThreads);
        EXPECT_TRUE(graphs_->Messages().empty()) << ::testing::PrintToString(graphs_->Messages());
    }

    SoundWatch watch_;
    std::unique_ptr<PlayerGraphs> graphs_;
    std::unique_ptr<ChildProcess> sender_;
    int threadsBefore_ = 0;
};

TEST_F(SoundMix, ThirtySixSoundsAreHeardTogetherAndEachStopsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start("sound_mix.ts"));
    std::vector<Sound> sounds;
    std::vector<SHORT> slots;
    for (int p = 0; p < kProgrammes; ++p)
        for (int s = 0; s < kSoundsPerProgramme; ++s) {
            sounds.push_back({p, s});
            slots.push_back(Play(sounds.back()));
        }
    EXPECT_TRUE(Steady(sounds, {}));
    EXPECT_EQ(watch_.SinkInputs(), kServerStreams);
    // Each sound's name is in the name of the one stream that carries it.
    for (size_t i = 0; i < sounds.size(); ++i)
        Name(slots[i], sounds[i]);
    Observe(0.5, 50, [] {});
    const std::vector<std::string> names = watch_.StreamNames();
    EXPECT_EQ(names.size(), static_cast<size_t>(kServerStreams)) << ::testing::PrintToString(names);
    for (const Sound& sound : sounds)
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [&](const std::string& name) {
                                    return (", " + name + ", ").find(", " + Describe(sound) + ", ") !=
                                           std::string::npos;
                                }),
                  1)
            << Describe(sound) << " in " << ::testing::PrintToString(names);

    // In an order of their own (every seventh, round the list), half of them first.
    std::vector<Sound> playing = sounds, stopped;
    for (int k = 0; k < kSounds; ++k) {
        const int i = k * 7 % kSounds;
        Stop(slots[i], &sounds[i], k == kSounds - 1 ? 0 : -1);
        stopped.push_back(sounds[i]);
        Remove(playing, sounds[i]);
        if (k == kSounds / 2) {
            EXPECT_TRUE(Steady(playing, stopped)) << "with half of them stopped";
        }
    }
    NothingLeft();
}

TEST_F(SoundMix, TwelvePicturesAndTwentyFourSoundsPlayTogetherAndStopInAnyOrder)
{
    constexpr int kPictures = 12;
    ASSERT_NO_FATAL_FAILURE(Start("sound_mix.ts"));
    std::vector<Sound> sounds;
    std::vector<SHORT> soundSlots, pictureSlots;
    std::vector<HWND> windows;
    for (int p = 0; p < kPictures; ++p) {
        const std::vector<HWND> before = RendererWindows();
        pictureSlots.push_back(graphs_->Play(VideoPid(p), VideoStreamKind));
        windows.push_back(NewRendererWindow(before));
        ASSERT_NE(windows.back(), nullptr) << "programme " << p + 1;
        for (int s = 0; s < kSoundsPerProgramme; ++s) {
            sounds.push_back({p, s});
            soundSlots.push_back(Play(sounds.back()));
        }
    }
    EXPECT_TRUE(Steady(sounds, {}));
    int shown = 0;
    for (const double end = Now() + kSettleSeconds; Now() < end && shown < kPictures; Observe(
             0.2, 50, [] {})) {
        shown = 0;
        for (int p = 0; p < kPictures; ++p)
            shown += ColourNear(LookAt(windows[p]).colour, Colour(p), 30);
    }
    EXPECT_EQ(shown, kPictures) << "pictures of their programmes";
    EXPECT_EQ(watch_.SinkInputs(), kServerStreams);

    // From the last programme back: its second sound, its picture, its first sound.
    std::vector<Sound> playing = sounds, stopped;
    for (int p = kPictures - 1; p >= 0; --p) {
        for (const int s : {1, -1, 0}) {
            if (s < 0) {
                Stop(pictureSlots[p], nullptr);
                EXPECT_EQ(RendererWindows().size(), static_cast<size_t>(p)) << "programme " << p + 1;
                continue;
            }
            const int i = p * kSoundsPerProgramme + s;
            Stop(soundSlots[i], &sounds[i], p == 0 && s == 0 ? 0 : -1);
            stopped.push_back(sounds[i]);
            Remove(playing, sounds[i]);
        }
        if (p == kPictures / 2) {
            EXPECT_TRUE(Steady(playing, stopped)) << "with half of them stopped";
        }
    }
    NothingLeft();
}

TEST_F(SoundMix, ASoundSentInBurstsPlaysWithoutGapsOnceSettled)
{
    ASSERT_NO_FATAL_FAILURE(Start("sound_bursts.ts"));
    const std::vector<Sound> sounds = {{0, 0}, {0, 1}};
    std::vector<SHORT> slots;
    for (const Sound& sound : sounds)
        slots.push_back(Play(sound));
    // A quarter of a second at a time, for three seconds.
    EXPECT_TRUE(Steady(sounds, {}, 0.25, 12, kWhole));
    // A stream each: each stop takes its sink input away.
    for (size_t i = 0; i < slots.size(); ++i)
        Stop(slots[i], &sounds[i], static_cast<int>(slots.size() - 1 - i));
    NothingLeft();
}

}  // namespace
}  // namespace robustness
