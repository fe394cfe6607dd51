// Playback through a lossy network and through stream changes, as a user sees and hears
// it: quovanel-send plays the demo multiplex, quovanel-relay spoils it on the way (from a
// fixed seed, so a failure repeats), and the program's own graphs (BuildStreamGraph, Run)
// play one programme's picture and another's sound. The tests watch the renderer
// window's pixels (the demo's moving mark changes with every picture) and the level at
// a null sink of their own.
#include "tests/robustness/harness.h"

#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "si/program_table.h"
#include "tools/demo/demo_programs.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace robustness {
namespace {

constexpr double kSoundLevel = 0.02;  // a tone at full volume is about 0.35
constexpr double kMaxStall = 2.0;     // seconds without a new picture or sound
constexpr int kSamplePeriodMs = 40;

const demo::DemoProgram& PictureProgramme()
{
    return demo::kPrograms[0];  // "Quovanel One", red
}
const demo::DemoAudio& SoundStream()
{
    return demo::kPrograms[1].audio[0];  // "Quovanel Two", 660 Hz
}

// One watched picture stream and one watched sound stream, from the time Start is called.
class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(sound_.Ok()) << "no sound server";
    }

    // Starts the sender (through the relay when faults are given) and both streams.
    void Start(const std::string& file, const std::vector<std::string>& faults, unsigned groupIndex)
    {
        const Group player = UniqueGroup(groupIndex);
        const Group sender = UniqueGroup(groupIndex + 1);
        graphs_ = std::make_unique<PlayerGraphs>(player);
        ASSERT_TRUE(graphs_->Ready());
        if (faults.empty()) {
            senderProcess_ = std::make_unique<ChildProcess>(SenderCommand(file, player));
        } else {
            relayProcess_ = std::make_unique<ChildProcess>(RelayCommand(sender, player, faults));
            usleep(200 * 1000);  // the relay has joined before anything is sent
            senderProcess_ = std::make_unique<ChildProcess>(SenderCommand(file, sender));
        }
        started_ = Now();
        const std::vector<HWND> before = RendererWindows();
        videoSlot_ = graphs_->Play(PictureProgramme().videoPid, VideoStreamKind);
        audioSlot_ = graphs_->Play(SoundStream().pid, AudioStreamKind);
        ASSERT_NE(videoSlot_, 0) << ::testing::PrintToString(graphs_->Messages());
        ASSERT_NE(audioSlot_, 0) << ::testing::PrintToString(graphs_->Messages());
        window_ = NewRendererWindow(before);
        ASSERT_NE(window_, nullptr);
    }

    // Watches for the time; picture changes and the longest pause of the loop itself.
    void Watch(double seconds)
    {
        double lastSample = Now();
        Observe(seconds, kSamplePeriodMs, [&] {
            const double now = Now();
            loopPause_ = std::max(loopPause_, now - lastSample);
            lastSample = now;
            const Picture picture = LookAt(window_);
            lastColour_ = picture.colour;
            if (picture.shown && ColourNear(picture.colour, PictureProgramme().colour, 40)) {
                if (picture.markSignature != lastSignature_)
                    pictures_.push_back(now);
                lastSignature_ = picture.markSignature;
            }
        });
    }

    std::vector<double> Sounds() const { return sound_.LoudBlocks(kSoundLevel); }

    // Both streams are playing: a first picture and a first sound within 5 s of the start.
    double Playing()
    {
        const double picture = FirstAfter(pictures_, started_);
        const double sound = FirstAfter(Sounds(), started_);
        EXPECT_GT(picture, 0) << "no picture of the programme; last colour 0x" << std::hex << lastColour_;
        EXPECT_GT(sound, 0) << "no sound of the programme";
        EXPECT_LT(picture - started_, 5.0);
        EXPECT_LT(sound - started_, 5.0);
        return std::max(picture, sound);
    }

    // Releasing the graphs, as stopping the streams does, ends promptly.
    void ReleaseBoth()
    {
        const double before = Now();
        graphs_->Release(videoSlot_);
        graphs_->Release(audioSlot_);
        EXPECT_LT(Now() - before, 2.0) << "stopping the streams took too long";
        EXPECT_TRUE(graphs_->Messages().empty()) << ::testing::PrintToString(graphs_->Messages());
    }

    void TearDown() override
    {
        graphs_.reset();
        senderProcess_.reset();
        relayProcess_.reset();
    }

    SoundWatch sound_;
    std::unique_ptr<PlayerGraphs> graphs_;
    std::unique_ptr<ChildProcess> relayProcess_, senderProcess_;
    double started_ = 0;
    SHORT videoSlot_ = 0, audioSlot_ = 0;
    HWND window_ = nullptr;
    std::vector<double> pictures_;
    uint64_t lastSignature_ = 0;
    double loopPause_ = 0;
    unsigned lastColour_ = 0;
};

// The measured figure, for the log of the run.
void Report(const std::string& what, const char* measure, double seconds)
{
    std::printf("%s: %s %.2f s\n", what.c_str(), measure, seconds);
}

struct LossCase {
    const char* name;
    std::vector<std::string> faults;
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name;
}

class LossyNetwork : public Playback, public ::testing::WithParamInterface<LossCase> { };

TEST_P(LossyNetwork, PictureAndSoundNeverStallForTwoSeconds)
{
    Start(QUOVANEL_DEMO_TS, GetParam().faults, 0);
    if (HasFatalFailure())
        return;
    Watch(14);
    const double playing = Playing();
    const double end = Now();
    const double pictureGap = LongestGap(pictures_, playing, end), soundGap = LongestGap(Sounds(), playing, end);
    Report(GetParam().name, "longest pause of pictures", pictureGap);
    Report(GetParam().name, "longest pause of sound", soundGap);
    EXPECT_LT(pictureGap, kMaxStall) << "pictures stalled; " << pictures_.size() << " new pictures seen";
    EXPECT_LT(soundGap, kMaxStall) << "sound stalled";
    EXPECT_LT(loopPause_, 1.0) << "the user-interface thread was held";
    ReleaseBoth();
}

INSTANTIATE_TEST_SUITE_P(
    Relay, LossyNetwork,
    ::testing::Values(LossCase{"RandomLoss5Percent", {"--seed", "5", "--drop", "0.05"}},
                      // About 7 % lost in bursts of 25 datagrams (some 90 ms of the stream).
                      LossCase{"BurstLoss", {"--seed", "7", "--drop", "0.003", "--burst-drop", "25"}},
                      LossCase{"DuplicatesReorderingAndCorruption",
                               {"--seed", "9", "--duplicate", "0.02", "--reorder", "0.02", "--corrupt", "0.02"}}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST_F(Playback, RecoversWithinAboutASecondAfterAThreeSecondOutage)
{
    constexpr double kOutageAfter = 6, kOutageFor = 3;
    Start(QUOVANEL_DEMO_TS, {"--seed", "3", "--outage-after", "6", "--outage-for", "3"}, 4);
    if (HasFatalFailure())
        return;
    Watch(14);
    const double playing = Playing();
    // The relay counts from its first datagram, which comes right after the start.
    const double outageEnd = started_ + kOutageAfter + kOutageFor;
    const double end = Now();
    EXPECT_LT(LongestGap(pictures_, playing, started_ + kOutageAfter), kMaxStall);
    const double picture = FirstAfter(pictures_, outageEnd);
    const double sound = FirstAfter(Sounds(), outageEnd);
    ASSERT_GT(picture, 0) << "no picture after the outage";
    ASSERT_GT(sound, 0) << "no sound after the outage";
    Report("Outage", "pictures back after", picture - outageEnd);
    Report("Outage", "sound back after", sound - outageEnd);
    EXPECT_LT(picture - outageEnd, 1.5) << "pictures came back late";
    EXPECT_LT(sound - outageEnd, 1.5) << "sound came back late";
    EXPECT_LT(LongestGap(pictures_, picture, end), kMaxStall);
    EXPECT_LT(loopPause_, 1.0);
    ReleaseBoth();
}

// The demo's pictures change from one to the next: the white mark slides along the top
// (the tests above tell new pictures by it). Read back with ffmpeg, as a viewer decodes it.
int MarkPosition(double seconds)
{
    const std::string command = "ffmpeg -loglevel error -ss " + std::to_string(seconds) + " -i '" + QUOVANEL_DEMO_TS +
                                "' -map 0:v:0 -frames:v 1 -vf crop=" + std::to_string(demo::kWidth) +
                                ":2:0:" + std::to_string(demo::kMarkTop + 16) +
                                " -f rawvideo -pix_fmt gray - 2>/dev/null";
    std::vector<unsigned char> row(demo::kWidth);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -2;
    const size_t got = std::fread(row.data(), 1, row.size(), pipe);
    pclose(pipe);
    if (got != row.size())
        return -2;
    for (int x = 0; x < demo::kWidth; ++x)
        if (row[x] > 200)
            return x;
    return -1;
}

TEST(DemoPictures, MarkSlidesAlongTheTop)
{
    const int first = MarkPosition(1.0), second = MarkPosition(2.0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NEAR(second - first, 160, 8) << "the mark moves 160 pixels a second";
}

std::string ChangedStream(const char* name)
{
    return std::string(QUOVANEL_ROBUSTNESS_STREAMS) + "/" + name;
}

// The video PID of programme 1 as a scan reads it now: an information graph of its own,
// the PAT, then the programme's PMT.
int ReadMovedVideoPid()
{
    if (BuildStreamGraph(0, InformationStreamKind) != S_OK)
        return -1;
    const SHORT slot = LastAllocatedSlot;
    StreamSlotTable[slot]->Run();
    int pid = -1;
    {
        ProgramTable table(StreamSlotTable[slot]->filters[SectionsFilterPosition].get());
        if (table.ReadPat() == S_OK)
            for (int i = 0; i < table.entryCount; ++i)
                if (table.entries[i].pmtPid == PictureProgramme().pmtPid &&
                    table.ReadPmt(table.entries[i].pmtPid, static_cast<WORD>(i)) == S_OK)
                    pid = table.entries[i].streamPid[0];
    }
    ReleaseSlot(slot);
    return pid;
}

// From 4 s on, programme 1's PMT moves its PIDs: the playing picture keeps its PID (it is
// toggled to follow), so it stops; the other programme's sound plays on; nothing hangs.
TEST_F(Playback, PmtMovingThePlayingPidsNeitherCrashesNorHangs)
{
    Start(ChangedStream("pmt_move.ts"), {}, 8);
    if (HasFatalFailure())
        return;
    const double change = started_ + demo::kDurationSeconds * 0.4;
    Watch(change + 1.5 - Now());
    // A scan now reads the new version: the reader follows the PMT, the playing stream does not.
    EXPECT_EQ(ReadMovedVideoPid(), PictureProgramme().videoPid + 0x10);
    Watch(started_ + 8 - Now());
    const double playing = Playing();
    EXPECT_LT(playing, change);
    EXPECT_LT(LongestGap(Sounds(), playing, Now()), kMaxStall) << "the other programme's sound stalled";
    EXPECT_LT(FirstAfter(pictures_, change + 1.0), 0) << "pictures of a PID that no longer carries them";
    EXPECT_LT(loopPause_, 1.0);
    // Started again, the picture's stream plays on its old PID once the file loops.
    ReleaseBoth();
    EXPECT_NE(graphs_->Play(PictureProgramme().videoPid, VideoStreamKind), 0);
}

TEST_F(Playback, PatDisappearingMidPlayChangesNothing)
{
    Start(ChangedStream("pat_gone.ts"), {}, 12);
    if (HasFatalFailure())
        return;
    Watch(8);
    const double playing = Playing();
    const double end = Now();
    EXPECT_LT(playing, started_ + demo::kDurationSeconds * 0.4);
    EXPECT_LT(LongestGap(pictures_, playing, end), kMaxStall);
    EXPECT_LT(LongestGap(Sounds(), playing, end), kMaxStall);
    EXPECT_LT(loopPause_, 1.0);
    ReleaseBoth();
}

}  // namespace
}  // namespace robustness
