// Live service information: the connected group's tables, sent by the test
// (PSI versions that change, programmes added, removed and renamed, streams
// moved and removed) or by quovanel-send (the demo with its PIDs moved), read
// by the group's receiver and taken into the program table, the tree and the
// playing streams, which play through real graphs.
#include "tests/platform/dshow/media_test_support.h"
#include "tests/platform/dshow/network_test_support.h"
#include "tests/playback/stand_in_player.h"

#include "app/commands.h"
#include "graph/decoders.h"
#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/live_streams.h"
#include "playback/standby_groups.h"
#include "playback/stream_toggling.h"
#include "playback/video_windows.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"
#include "si/live_service_information.h"
#include "si/program_table.h"
#include "state/network_settings.h"
#include "state/shell.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/base/sound_counters.h"
#include "platform/dshow/transport_indicators.h"
#include "state/alarm_model.h"
#include "state/transport_alarms.h"
#include "tests/robustness/harness.h"
#include "tests/support/ts_builder.h"
#include "tools/demo/demo_programs.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using namespace fixtures;

// The tables a head-end sends, each PID counting on; sent again whenever
// Repeat is called 100 ms after the last time.
class HeadEnd {
public:
    explicit HeadEnd(const Group& group)
        : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        in_addr loopback{inet_addr("127.0.0.1")};
        setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = inet_addr(group.address.c_str());
        to_.sin_port = htons(static_cast<std::uint16_t>(group.port));
    }
    ~HeadEnd() { close(fd_); }

    std::map<std::uint16_t, Bytes> tables;  // by PID: one section each

    void Repeat()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        for (const auto& [pid, section] : tables) {
            const Bytes packets = Concat(PacketizeSections(pid, {section}, counters_[pid]));
            for (std::size_t at = 0; at < packets.size(); at += 7 * 188)
                [[maybe_unused]] const ssize_t sent =
                    sendto(fd_, packets.data() + at, std::min<std::size_t>(7 * 188, packets.size() - at), 0,
                           reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
        }
    }

private:
    int fd_;
    sockaddr_in to_{};
    std::map<std::uint16_t, std::uint8_t> counters_;
    std::chrono::steady_clock::time_point last_{};
};

// quovanel-send playing a file of the robustness streams to the group,
// looping, while the object lives.
class FileSender {
public:
    // `file` in the robustness streams' folder, or a path.
    FileSender(const std::string& file, const Group& group)
        : started_(std::chrono::steady_clock::now())
    {
        const std::string path =
            file.find('/') != std::string::npos ? file : std::string(QUOVANEL_STREAMS_DIR) + "/" + file;
        const std::string port = std::to_string(group.port);
        pid_ = fork();
        if (pid_ == 0) {
            execl(QUOVANEL_SEND_PATH, "quovanel-send", path.c_str(), group.address.c_str(), port.c_str(), "127.0.0.1",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~FileSender()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // Seconds since the sender started.
    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }

private:
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_;
};

// The current record of a programme, or null.
ProgramEntry* LiveServiceInformationEntry(WORD programNumber)
{
    for (int i = 0; i < CurrentProgramTable->entryCount; ++i)
        if (CurrentProgramTable->entries[i].programNumber == programNumber)
            return &CurrentProgramTable->entries[i];
    return nullptr;
}

std::uint64_t PictureOf(HWND window);
std::uint64_t SoundOf(SHORT slot);

class LiveServiceInformation : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        group_ = TestGroup(1);
        SetUpStandInPlayer(group_, "LiveMain");
        MessageBoxRecorder quiet;  // a table without a sections filter says so
        CurrentProgramTable = new ProgramTable(nullptr);
        KeepConnectedGroupJoined();
        StartFollowingServiceInformation();
    }
    void TearDown() override
    {
        StopFollowingServiceInformation();
        KeepGroupsJoined({});
        TearDownStandInPlayer();
        DestroyCurrentProgramTable();
    }

    static int Item(const std::string& programme, int streamIndex = -1) { return TreeItemOf(programme, streamIndex); }
    static ProgramEntry* Entry(WORD programNumber) { return LiveServiceInformationEntry(programNumber); }
    static void Select(int item) { SelectTreeItem(item); }
    static std::string Title(HWND window) { return WindowTitle(window); }
    // Runs the user-interface thread, the head-end repeating its tables, until
    // `done` or 5 s.
    bool Until(HeadEnd& head, const std::function<bool()>& done)
    {
        return PumpMessagesUntil(
            [&] {
                head.Repeat();
                return done();
            },
            5000);
    }

    Group group_{};
    robustness::SoundWatch sound_;  // the sounds play to a null sink of this test
};

// One change of the head-end's tables after the other, each taken in place
// while News's video and French sound and Sport's video play.
TEST_F(LiveServiceInformation, EveryNewVersionUpdatesTheTreeInPlaceAndThePlayingStreamsFollow)
{
    HeadEnd head(group_);
    head.tables[ts::PatPid] = MakePat({{1, 0x100}, {2, 0x200}});
    head.tables[0x100] = MakePmt(
        1, 0x101, {{0x02, 0x101}, {0x03, 0x102, LanguageDescriptor("eng")}, {0x03, 0x103, LanguageDescriptor("fra")}});
    head.tables[0x200] = MakePmt(2, 0x201, {{0x02, 0x201}, {0x03, 0x202, LanguageDescriptor("eng")}});
    head.tables[ts::SdtPid] = MakeSdt({{.serviceId = 1, .descriptors = ServiceDescriptor(1, "Q", "News")},
                                       {.serviceId = 2, .descriptors = ServiceDescriptor(1, "Q", "Sport")}});
    ASSERT_TRUE(Until(head, [] { return Item("News", 3) >= 0 && Item("Sport", 0) >= 0; }));
    SendMessageA(ChannelTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(TreeItemTable.handles[Item("News")]));
    Select(Item("News", 0));
    Select(Item("News", 3));
    Select(Item("Sport", 0));
    const BYTE newsVideo = Entry(1)->playingSlot[0], french = Entry(1)->playingSlot[3],
               sport = Entry(2)->playingSlot[0];
    ASSERT_NE(newsVideo, 0);
    ASSERT_NE(french, 0);
    ASSERT_NE(sport, 0);
    const HWND newsWindow = VideoWindowTable.window[newsVideo];
    const HWND sportWindow = VideoWindowTable.window[sport];

    // The French sound moves to 0x113: it plays on in its slot, from there.
    head.tables[0x100] = MakePmt(
        1, 0x101, {{0x02, 0x101}, {0x03, 0x102, LanguageDescriptor("eng")}, {0x03, 0x113, LanguageDescriptor("fra")}},
        {}, {.version = 1});
    EXPECT_TRUE(Until(head, [&] { return Entry(1)->streamPid[3] == 0x113; }));
    EXPECT_NE(Entry(1)->playingSlot[3], 0);
    EXPECT_EQ(TreeItemTable.records[Item("News", 3)].itemex.iImage, TreeImages[6]);

    // Sport is renamed and a programme comes; the windows keep their streams.
    head.tables[ts::SdtPid] = MakeSdt({{.serviceId = 1, .descriptors = ServiceDescriptor(1, "Q", "News")},
                                       {.serviceId = 2, .descriptors = ServiceDescriptor(1, "Q", "Sport HD")},
                                       {.serviceId = 3, .descriptors = ServiceDescriptor(2, "Q", "Music")}},
                                      {.version = 1});
    head.tables[ts::PatPid] = MakePat({{1, 0x100}, {2, 0x200}, {3, 0x300}}, {.version = 1});
    head.tables[0x300] = MakePmt(3, 0x301, {{0x03, 0x301}});
    EXPECT_TRUE(Until(head, [] { return Item("Sport HD", 0) >= 0 && Item("Music", 2) >= 0; }));
    EXPECT_EQ(Title(sportWindow), "Sport HD");
    EXPECT_EQ(VideoWindowTable.treeItem[sport], Item("Sport HD", 0));
    EXPECT_EQ(VideoWindowTable.treeItem[newsVideo], Item("News", 0));
    EXPECT_EQ(TreeItemTable.records[Item("Sport HD", 0)].itemex.iImage, TreeImages[6]);
    TVITEMA news{};
    news.mask = TVIF_STATE;
    news.hItem = TreeItemTable.handles[Item("News")];
    SendMessageA(ChannelTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&news));
    EXPECT_NE(news.state & TVIS_EXPANDED, 0u) << "the refill collapsed News";

    // News's video leaves its PMT: it stops; its window stays until closed.
    head.tables[0x100] =
        MakePmt(1, 0x102, {{0x03, 0x102, LanguageDescriptor("eng")}, {0x03, 0x113, LanguageDescriptor("fra")}}, {},
                {.version = 2});
    EXPECT_TRUE(Until(head, [] { return Item("News", 0) < 0 && Item("News", 2) >= 0; }));
    EXPECT_EQ(VideoWindowTable.treeItem[newsVideo], -1);
    EXPECT_EQ(VideoWindowTable.window[newsVideo], newsWindow);
    EXPECT_NE(StreamSlotTable[newsVideo], nullptr);
    EXPECT_NE(Entry(1)->playingSlot[3], 0);
    SendMessageA(newsWindow, WM_CLOSE, 0, 0);
    PumpMessages(200);
    EXPECT_EQ(StreamSlotTable[newsVideo], nullptr) << "closing the window of a stream gone released nothing";

    // Sport leaves the PAT: its video stops the same way.
    head.tables[ts::PatPid] = MakePat({{1, 0x100}, {3, 0x300}}, {.version = 2});
    head.tables.erase(0x200);
    EXPECT_TRUE(Until(head, [] { return Item("Sport HD") < 0; }));
    EXPECT_EQ(VideoWindowTable.treeItem[sport], -1);
    EXPECT_NE(StreamSlotTable[sport], nullptr);
    EXPECT_NE(StreamSlotTable[Entry(1)->playingSlot[3]], nullptr);
}

// A PMT the PAT names that never comes holds a reading back for a second
// only: then its programme is listed without streams, as the scan lists it.
TEST_F(LiveServiceInformation, APmtThatNeverComesHoldsTheReadingBackForASecond)
{
    HeadEnd head(group_);
    head.tables[ts::PatPid] = MakePat({{1, 0x100}, {2, 0x200}});
    head.tables[0x100] = MakePmt(1, 0x101, {{0x02, 0x101}});
    head.tables[ts::SdtPid] = MakeSdt({{.serviceId = 1, .descriptors = ServiceDescriptor(1, "Q", "News")},
                                       {.serviceId = 2, .descriptors = ServiceDescriptor(1, "Q", "Sport")}});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Until(head, [] { return Item("News", 0) >= 0 && Item("Sport") >= 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(IncompleteReadingWait));
    EXPECT_EQ(Entry(2)->streamPid[0], 0);
}

std::string NowOn(WORD programNumber)
{
    for (int i = 0; i < CurrentProgramTable->entryCount; ++i)
        if (CurrentProgramTable->entries[i].programNumber == programNumber &&
            static_cast<std::size_t>(i) < CurrentPresentFollowing.size() && CurrentPresentFollowing[i].present)
            return CurrentPresentFollowing[i].present->title;
    return {};
}

// The EIT present/following moves on: now and next follow it.
TEST_F(LiveServiceInformation, NowAndNextFollowTheEit)
{
    HeadEnd head(group_);
    head.tables[ts::PatPid] = MakePat({{1, 0x100}});
    head.tables[0x100] = MakePmt(1, 0x101, {{0x02, 0x101}});
    head.tables[ts::SdtPid] =
        MakeSdt({{.serviceId = 1, .descriptors = ServiceDescriptor(1, "Q", "News"), .presentFollowing = true}});
    auto event = [](const char* title) {
        return EitEvent{.descriptors = ShortEventDescriptor("eng", Bytes(title, title + std::strlen(title)))};
    };
    head.tables[ts::EitPid] = MakeEitPresentFollowing(1, {event("Headlines")}, {.number = 0, .last = 0});
    ASSERT_TRUE(Until(head, [] { return NowOn(1) == "Headlines"; }));
    Select(Item("News", 0));
    ASSERT_NE(Entry(1)->playingSlot[0], 0);
    head.tables[ts::EitPid] = MakeEitPresentFollowing(1, {event("Weather")}, {.version = 1, .number = 0, .last = 0});
    EXPECT_TRUE(Until(head, [] { return NowOn(1) == "Weather"; }));
    EXPECT_NE(Entry(1)->playingSlot[0], 0);
    EXPECT_GE(Item("News", 0), 0);
}

// What a playing stream has put out so far: the signature of its window's
// picture (the demo's moving mark), or the sound frames its renderer decoded.
std::uint64_t PictureOf(HWND window)
{
    return robustness::LookAt(window).markSignature;
}

std::uint64_t SoundOf(SHORT slot)
{
    ComPtr<IGstSoundCounters> counters;
    SoundCounts counts;
    IBaseFilter* renderer = StreamSlotTable[slot]->filters[AudioRendererPosition].get();
    if (FAILED(renderer->QueryInterface(IID_IGstSoundCounters, counters.put_void())) ||
        FAILED(counters->GetSoundCounts(&counts)))
        return 0;
    return counts.decoded;
}

// The demo with programme One's PIDs moved by a new PMT version at 40 % of
// the file (pmt_move.ts): its video and sound play on from the new PIDs.
TEST_F(LiveServiceInformation, APlayingStreamWhosePidMovesPlaysOnFromTheNewPidWithinASecond)
{
    const demo::DemoProgram& one = demo::kPrograms[0];
    FileSender sender("pmt_move.ts", group_);
    ASSERT_TRUE(PumpMessagesUntil([] { return Item(demo::kPrograms[0].name, 2) >= 0; }, 5000));
    Select(Item(one.name, 0));
    Select(Item(one.name, 2));
    const BYTE video = Entry(one.programNumber)->playingSlot[0], sound = Entry(one.programNumber)->playingSlot[2];
    ASSERT_NE(video, 0);
    ASSERT_NE(sound, 0);
    const double change = demo::kDurationSeconds * 0.4;
    ASSERT_LT(sender.Seconds(), change - 1) << "the start took too long to see the change";
    PumpMessagesUntil([&] { return sender.Seconds() >= change; }, 10000);

    const bool followed =
        PumpMessagesUntil([&] { return Entry(one.programNumber)->streamPid[0] == one.videoPid + 0x10; }, 3000);
    ASSERT_TRUE(followed) << "the PMT's new version was not taken";
    std::printf("new PIDs followed %.2f s after the change\n", sender.Seconds() - change);
    EXPECT_EQ(Entry(one.programNumber)->playingSlot[0], video);
    const BYTE movedSound = Entry(one.programNumber)->playingSlot[2];  // started again
    ASSERT_NE(movedSound, 0);
    PumpMessagesUntil([&] { return sender.Seconds() >= change + 1; }, 3000);
    const HWND window = VideoWindowTable.window[video];
    const std::uint64_t picture = PictureOf(window), frames = SoundOf(movedSound);
    EXPECT_TRUE(PumpMessagesUntil([&] { return PictureOf(window) != picture; }, 1000))
        << "no new picture a second after the change";
    EXPECT_TRUE(PumpMessagesUntil([&] { return SoundOf(movedSound) > frames + 20; }, 1000))
        << "no sound a second after the change";
}

// What the user sees of the playing streams after an outage: when each shows
// a new picture, or decodes sound again, after the sender came back.
class ReturnWatch {
public:
    // The streams of the programmes' first video and first sound.
    explicit ReturnWatch(std::vector<WORD> programmes)
        : programmes_(std::move(programmes))
    { }

    // Looks once, `seconds` after the return.
    void Look(double seconds)
    {
        for (std::size_t p = 0; p < programmes_.size(); ++p) {
            const ProgramEntry* entry = LiveServiceInformationEntry(programmes_[p]);
            if (entry == nullptr)
                continue;
            const BYTE video = entry->playingSlot[0], sound = entry->playingSlot[FirstAudioStreamIndex];
            if (video != 0 && VideoWindowTable.window[video] != nullptr)
                Note(2 * p, PictureOf(VideoWindowTable.window[video]), seconds);
            if (sound != 0 && StreamSlotTable[sound] != nullptr)
                Note(2 * p + 1, SoundOf(sound) / SoundFramesSeen, seconds);
        }
    }
    // The latest of the streams' first signs after the return; negative when one
    // gave none.
    double AllBack() const
    {
        double latest = 0;
        for (std::size_t i = 0; i < 2 * programmes_.size(); ++i) {
            const auto found = back_.find(i);
            if (found == back_.end())
                return -1;
            latest = std::max(latest, found->second);
        }
        return latest;
    }

private:
    static constexpr std::uint64_t SoundFramesSeen = 4;  // a few frames, not a leftover one

    // A stream's picture signature or sound frames (by 2 * programme, + 1 for
    // the sound) as of `seconds`: the first change is its return.
    void Note(std::size_t stream, std::uint64_t value, double seconds)
    {
        const auto before = last_.find(stream);
        if (before != last_.end() && before->second != value && back_.count(stream) == 0 && seconds > 0)
            back_[stream] = seconds;
        last_[stream] = value;
    }

    std::vector<WORD> programmes_;
    std::map<std::size_t, std::uint64_t> last_;
    std::map<std::size_t, double> back_;
};

struct ReturnCase {
    const char* name;
    const char* file;  // what the sender comes back with
};

void PrintTo(const ReturnCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutageReturn : public LiveServiceInformation, public ::testing::WithParamInterface<ReturnCase> { };

// A 20 ms block at the sink louder than this is sound heard (the demo's tones).
constexpr double HeardLevel = 0.02;

// The outage's length: 3 s, or QUOVANEL_OUTAGE_SECONDS (bench/outage runs it
// with 30 s and 2 min).
std::chrono::milliseconds OutageLength()
{
    const char* seconds = std::getenv("QUOVANEL_OUTAGE_SECONDS");
    return std::chrono::milliseconds(seconds != nullptr ? static_cast<long>(std::atof(seconds) * 1000) : 3000);
}

// The demo plays One and Two (picture and first sound each); the sender
// stops for 3 s and comes back: the same stream, its PIDs moved with new PSI
// versions, or another multiplex. Every stream moves and sounds again within
// about a second, by itself, and the outage shows as the group's no-data alarm.
TEST_P(OutageReturn, EveryPlayingStreamMovesAndSoundsAgainWithinASecond)
{
    auto sender = std::make_unique<FileSender>(QUOVANEL_DEMO_TS, group_);
    const std::vector<WORD> programmes = {demo::kPrograms[0].programNumber, demo::kPrograms[1].programNumber};
    ASSERT_TRUE(PumpMessagesUntil([] { return Item(demo::kPrograms[1].name, 2) >= 0; }, 5000));
    for (int p = 0; p < 2; ++p)
        for (int e : {0, 2})
            Select(Item(demo::kPrograms[p].name, e));
    PumpMessages(1500);

    std::vector<AlarmEvent> alarms;
    AlarmModel model(group_.address, static_cast<std::uint16_t>(group_.port), AlarmThresholds(),
                     [&](const AlarmEvent& event) { alarms.push_back(event); });
    TransportAlarms transport(model);
    ComPtr<IGstTransportIndicators> indicators;
    ASSERT_EQ(FirstKeptGroupReceiver()->QueryInterface(IID_IGstTransportIndicators, indicators.put_void()), S_OK);
    auto judge = [&] {
        TransportReading reading;
        indicators->GetTr101290(&reading.indicators);
        transport.Judge(reading, {}, AlarmClock::Now());
    };

    sender.reset();
    const auto outage = std::chrono::steady_clock::now();
    const std::chrono::milliseconds length = OutageLength();
    PumpMessagesUntil(
        [&] {
            judge();
            return std::chrono::steady_clock::now() - outage >= length;
        },
        static_cast<int>(length.count()) + 2000);
    sender = std::make_unique<FileSender>(GetParam().file, group_);
    const double returned = robustness::Now();
    ReturnWatch watch(programmes);
    PumpMessagesUntil(
        [&] {
            judge();
            watch.Look(sender->Seconds());
            return sender->Seconds() > 4;
        },
        6000);
    const double back = watch.AllBack();
    const double heard = robustness::FirstAfter(sound_.LoudBlocks(HeardLevel), returned) - returned;
    std::printf("%s, outage of %.0f s: every stream back %.2f s after the return, sound heard after %.2f s\n",
                GetParam().name, std::chrono::duration<double>(length).count(), back, heard);
    EXPECT_GE(back, 0) << "a stream stayed frozen or silent";
    EXPECT_LT(back, 1.5) << "the streams came back late";
    EXPECT_GE(heard, 0) << "no sound heard after the return";
    EXPECT_LT(heard, 1.5) << "the sound was heard late";
    const auto groupNoData = [](const AlarmEvent& e, AlarmEventKind kind) {
        return e.alarm == Alarm::NoData && !e.subject.program && e.event == kind;
    };
    EXPECT_TRUE(std::any_of(alarms.begin(), alarms.end(), [&](const AlarmEvent& e) {
        return groupNoData(e, AlarmEventKind::Start);
    })) << "the outage raised no no-data alarm";
    EXPECT_TRUE(std::any_of(alarms.begin(), alarms.end(), [&](const AlarmEvent& e) {
        return groupNoData(e, AlarmEventKind::End);
    })) << "the no-data alarm did not end";
}

INSTANTIATE_TEST_SUITE_P(Sender, OutageReturn,
                         ::testing::Values(ReturnCase{"TheSameStream", QUOVANEL_DEMO_TS},
                                           ReturnCase{"OtherPidsAndPsiVersions", "moved_pids.ts"},
                                           ReturnCase{"AnotherMultiplex", "other_multiplex.ts"}),
                         [](const ::testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

}  // namespace
