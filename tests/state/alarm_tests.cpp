// The alarm model (raising, clearing with hysteresis), the conditions detectors keep,
// the thresholds file and the alarm log.
#include "state/alarm_log.h"
#include "state/alarm_model.h"
#include "state/alarm_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The steady clock starts at its zero and the wall clock at 23:30 UTC, so an expected time is the
// start plus an offset.
const SteadyTime Start{};
const WallTime WallStart = std::chrono::sys_days{std::chrono::March / 1 / 2025} + 23h + 30min;

// Moves both clocks by the same offset, as if no one had set the wall clock meanwhile.
AlarmClock At(std::chrono::milliseconds offset)
{
    return {Start + offset, WallStart + offset};
}

// A model of the group 239.1.1.1:1234 with the default thresholds, and the events it told.
class AlarmModelTest : public ::testing::Test {
protected:
    // Declared before the model, whose callback writes here, so the list is there before the model
    // is made and until after it is gone.
    std::vector<AlarmEvent> events;
    AlarmModel model{"239.1.1.1", 1234, AlarmThresholds(),
                     [this](const AlarmEvent& event) { events.push_back(event); }};
};

// Video and Audio share a program and differ only in PID, so a test that tells them apart proves
// that the PID counts.
const AlarmSubject Video{.program = 1, .pid = 0x101};
const AlarmSubject Audio{.program = 1, .pid = 0x102};

// With the default of 2 s for clearing, the condition is first found gone at 2000 ms. At 3900 ms
// it has been gone for 1.9 s and the alarm stays raised; at 4000 ms the 2 s are full and it ends.
TEST_F(AlarmModelTest, RaisedAtOnceAndEndedOnceTheConditionHasBeenGoneForClearAfter)
{
    model.Report(Alarm::NoData, Video, true, "no packet for 1.0 s", At(1000ms));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, AlarmEventKind::Start);
    EXPECT_EQ(events[0].alarm, Alarm::NoData);
    EXPECT_EQ(events[0].group, "239.1.1.1");
    EXPECT_EQ(events[0].port, 1234);
    EXPECT_EQ(events[0].subject, Video);
    EXPECT_EQ(events[0].detail, "no packet for 1.0 s");
    EXPECT_EQ(events[0].time, WallStart + 1000ms);
    // A condition that is still there tells nothing new, even with another detail.
    model.Report(Alarm::NoData, Video, true, "no packet for 1.5 s", At(1500ms));
    model.Report(Alarm::NoData, Video, false, "packets again after 2.0 s", At(2000ms));
    model.Report(Alarm::NoData, Video, false, "packets", At(3900ms));
    EXPECT_EQ(events.size(), 1u) << "gone for 1.9 s of the 2 s";
    EXPECT_EQ(model.Raised().size(), 1u);
    model.Report(Alarm::NoData, Video, false, "packets", At(4000ms));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event, AlarmEventKind::End);
    EXPECT_EQ(events[1].detail, "packets again after 2.0 s") << "the detail of the first report that found it gone";
    EXPECT_EQ(events[1].time, WallStart + 4000ms);
    EXPECT_TRUE(model.Raised().empty());
}

// Each second the condition returns after half a second, which starts the clearing time again. The
// last absence begins at 9500 ms, so the report at 11500 ms comes exactly 2 s later and ends the
// alarm.
TEST_F(AlarmModelTest, AConditionThatComesBackBeforeClearAfterKeepsItsOneAlarm)
{
    for (int second = 0; second < 10; ++second) {
        model.Report(Alarm::Continuity, Video, true, "errors", At(second * 1000ms));
        model.Report(Alarm::Continuity, Video, false, "none", At(second * 1000ms + 500ms));
    }
    EXPECT_EQ(events.size(), 1u);
    model.Report(Alarm::Continuity, Video, false, "none", At(11500ms));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event, AlarmEventKind::End);
}

// Four reports raise four alarms. The audio's absence at 100 ms only starts its clearing time, and
// the PCR report finds nothing raised to end, so the count stays at four.
TEST_F(AlarmModelTest, EachAlarmAndSubjectIsItsOwnAndEndAllEndsEveryOne)
{
    model.Report(Alarm::NoData, Video, true, "video", At(0ms));
    model.Report(Alarm::NoData, Audio, true, "audio", At(0ms));
    model.Report(Alarm::Continuity, Video, true, "errors", At(0ms));
    model.Report(Alarm::Source, {}, true, "two senders", At(0ms));
    model.Report(Alarm::NoData, Audio, false, "back", At(100ms));
    model.Report(Alarm::Pcr, {.program = 2, .pid = 0x200}, false, "never raised", At(100ms));
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(model.Raised().size(), 4u);
    // Ends the alarms without waiting for the clearing time. The audio alarm, already clearing
    // with the detail "back", ends with the detail given here too.
    model.EndAll("the monitor ends", At(200ms));
    // Stops the test on a wrong count, because the loop below reads events 4 to 7.
    ASSERT_EQ(events.size(), 8u);
    for (std::size_t i = 4; i < 8; ++i) {
        EXPECT_EQ(events[i].event, AlarmEventKind::End);
        EXPECT_EQ(events[i].detail, "the monitor ends");
    }
    EXPECT_TRUE(model.Raised().empty());
}

// The threshold itself counts as held: false after 4.9 s, true after 5 s. The break at 5100 ms
// drops the time gathered, so the next run counts from 6000 ms and is held at 11000 ms.
TEST(HeldCondition, HeldOnceItLastedTheThresholdWithoutABreak)
{
    HeldCondition frozen;
    EXPECT_FALSE(frozen.Held(true, Start, 5s));
    EXPECT_FALSE(frozen.Held(true, Start + 4900ms, 5s));
    EXPECT_TRUE(frozen.Held(true, Start + 5000ms, 5s));
    EXPECT_FALSE(frozen.Held(false, Start + 5100ms, 5s));
    EXPECT_EQ(frozen.HeldFor(Start + 5100ms), AlarmSeconds(0));
    EXPECT_FALSE(frozen.Held(true, Start + 6000ms, 5s));
    EXPECT_FALSE(frozen.Held(true, Start + 10900ms, 5s)) << "counted afresh after the break";
    EXPECT_TRUE(frozen.Held(true, Start + 11000ms, 5s));
}

// The first argument is a running total, not the number of new errors. From 40 it rises by 3 at
// second 2 and by 1 at second 5, which makes 4 in the window.
TEST(RecentEvents, RecentWhileTheLatestIncreaseCameWithinTheWindow)
{
    RecentEvents errors;
    EXPECT_FALSE(errors.Recent(40, Start, 10s)) << "the first count is where counting starts";
    EXPECT_FALSE(errors.Recent(40, Start + 1s, 10s));
    EXPECT_TRUE(errors.Recent(43, Start + 2s, 10s));
    EXPECT_TRUE(errors.Recent(44, Start + 5s, 10s));
    EXPECT_EQ(errors.InWindow(), 4u);
    // The 10 s window now reaches back to second 2.1, so only the one error of second 5 is left in
    // it.
    EXPECT_TRUE(errors.Recent(44, Start + 12100ms, 10s));
    EXPECT_EQ(errors.InWindow(), 1u) << "the three of second 2 left the window";
    // The last error is exactly 10 s old here and no longer counts, so the far edge of the window
    // is outside it.
    EXPECT_FALSE(errors.Recent(44, Start + 15s, 10s));
    EXPECT_EQ(errors.InWindow(), 0u);
}

// ---- The thresholds file ------------------------------------------------------------

TEST(AlarmSettings, WithoutAFileEveryThresholdIsItsDefault)
{
    const AlarmThresholds thresholds = ReadAlarmSettings("").thresholds;
    const std::pair<Alarm, double> defaults[] = {
        {Alarm::NoData, 1},   {Alarm::Continuity, 10}, {Alarm::Pcr, 0.1},    {Alarm::Frozen, 5}, {Alarm::Black, 5},
        {Alarm::Silence, 10}, {Alarm::Overload, 1},    {Alarm::Decoder, 10}, {Alarm::Source, 1},
    };
    for (const auto& [alarm, seconds] : defaults)
        EXPECT_EQ(thresholds[alarm].count(), seconds) << AlarmNameOf(alarm);
    // These four settings belong to no single entry of the alarm list and have fields of their
    // own.
    EXPECT_EQ(thresholds.silenceLevel, -60);
    EXPECT_EQ(thresholds.overloadLevel, -0.1);
    EXPECT_EQ(thresholds.clearAfter.count(), 2);
    EXPECT_EQ(thresholds.pidAbsence.count(), 5);
}

TEST(AlarmSettings, EveryNameIsSetAndCommentsBlanksAndSpacesAreAllowed)
{
    // The text mixes the forms a hand-edited file may have: a comment line, a blank line, leading
    // spaces, no spaces around the equals sign, a comment after a value, a CRLF line end and a
    // last line without a newline.
    const AlarmSettingsReading reading = ReadAlarmSettings("# thresholds of the head-end\n"
                                                           "no-data = 0.5\n"
                                                           "\n"
                                                           "  continuity=30   # half a minute\r\n"
                                                           "pcr = 0.04\nfrozen = 2\nblack = 3\nsilence = 20\n"
                                                           "silence-level = -70\noverload = 0.5\noverload-level = -1\n"
                                                           "decoder = 4\nsource = 5\nclear = 10\npid-error = 2");
    EXPECT_TRUE(reading.problems.empty());
    const AlarmThresholds& got = reading.thresholds;
    EXPECT_EQ(got[Alarm::NoData].count(), 0.5);
    EXPECT_EQ(got[Alarm::Continuity].count(), 30);
    EXPECT_EQ(got[Alarm::Pcr].count(), 0.04);
    EXPECT_EQ(got[Alarm::Frozen].count(), 2);
    EXPECT_EQ(got[Alarm::Black].count(), 3);
    EXPECT_EQ(got[Alarm::Silence].count(), 20);
    EXPECT_EQ(got[Alarm::Overload].count(), 0.5);
    EXPECT_EQ(got[Alarm::Decoder].count(), 4);
    EXPECT_EQ(got[Alarm::Source].count(), 5);
    EXPECT_EQ(got.silenceLevel, -70);
    EXPECT_EQ(got.overloadLevel, -1);
    // The names in the file differ from the fields here: clear sets clearAfter, and pid-error sets
    // pidAbsence.
    EXPECT_EQ(got.clearAfter.count(), 10);
    EXPECT_EQ(got.pidAbsence.count(), 2);
}

// A value is read as a number first and checked against its range after that. So "5s" is no number
// because of the letter behind it, while nan and 1e9 are numbers and fail the range.
TEST(AlarmSettings, ALineRefusedIsNamedWithItsReasonAndKeepsTheDefault)
{
    struct Refused {
        const char* line;
        const char* reason;
    } cases[] = {
        {"no-data", "not NAME = VALUE"},
        {"frozen = soon", "the value is not a number"},
        {"black = 5s", "the value is not a number"},
        {"pcr = 0", "seconds above 0 and at most 86400"},
        {"silence = -1", "seconds above 0 and at most 86400"},
        {"decoder = 1e9", "seconds above 0 and at most 86400"},
        {"continuity = nan", "seconds above 0 and at most 86400"},
        {"silence-level = 3", "a level in dBFS from -150 to 0"},
        {"overload-level = -200", "a level in dBFS from -150 to 0"},
        {"freeze = 5", "not a threshold"},
        {"= 5", "not a threshold"},
    };
    for (const Refused& refused : cases) {
        const AlarmSettingsReading reading = ReadAlarmSettings(std::string("clear = 3\n") + refused.line + "\n");
        ASSERT_EQ(reading.problems.size(), 1u) << refused.line;
        EXPECT_EQ(reading.problems[0], std::string("line 2: \"") + refused.line + "\": " + refused.reason);
        EXPECT_EQ(reading.thresholds.clearAfter.count(), 3) << "the other lines still count";
        // Several cases try to set these two thresholds, or a misspelt name for one, and the
        // defaults must stand.
        EXPECT_EQ(reading.thresholds[Alarm::Frozen].count(), 5);
        EXPECT_EQ(reading.thresholds.silenceLevel, -60);
    }
}

// A temporary home whose XDG folders the library finds.
class UserFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the name it made in place of the six X
        // characters.
        char pattern[] = "/tmp/quovanel-alarms-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    }
    void TearDown() override
    {
        // The variables belong to the whole process, so they are taken away before a later test
        // could look into the removed folder.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
        std::filesystem::remove_all(home);
    }
    std::string home;
};

TEST_F(UserFolders, TheThresholdsFileIsReadFromTheConfigFolder)
{
    EXPECT_EQ(AlarmSettingsPath(), home + "/config/quovanel/alarms.conf");
    // The folder and the file do not exist yet, so the default of 5 s comes back.
    EXPECT_EQ(LoadAlarmThresholds()[Alarm::Frozen].count(), 5);
    std::filesystem::create_directories(home + "/config/quovanel");
    // The unnamed stream closes at the end of this statement, so its text is in the file before
    // the next line reads it.
    std::ofstream(AlarmSettingsPath()) << "frozen = 8\n";
    EXPECT_EQ(LoadAlarmThresholds()[Alarm::Frozen].count(), 8);
    // With the relative folder passed over, the path falls back to .config under HOME, which
    // therefore has to point into the temporary home too.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(AlarmSettingsPath(), home + "/.config/quovanel/alarms.conf") << "a relative XDG folder is ignored";
}

// ---- The log --------------------------------------------------------------------------

AlarmEvent Event(AlarmEventKind kind, const std::string& detail = "no packet for 1.0 s")
{
    // The 250 ms show up as .250Z in the log line, and the PID 0x101 of Video as 257.
    return {WallStart + 250ms, kind, Alarm::NoData, "239.1.1.1", 1234, Video, detail};
}

TEST(AlarmLogLine, IsOneJsonObjectWithTheFieldsInTheirOrder)
{
    EXPECT_EQ(AlarmEventLine(Event(AlarmEventKind::Start)),
              R"({"time":"2025-03-01T23:30:00.250Z","event":"start","alarm":"no-data","group":"239.1.1.1",)"
              R"("port":1234,"program":1,"pid":257,"detail":"no packet for 1.0 s"})");
    // An event of the whole group has no program or PID, and both are written as null. The detail
    // brings a quote and a newline, which must be escaped to keep the object on one line, and the
    // byte FF, which is not valid UTF-8.
    AlarmEvent group{WallStart, AlarmEventKind::End, Alarm::Source, "239.1.1.1", 1234, {}, "one \"sender\"\n\xFF"};
    // The byte FF comes out as U+FFFD, the bytes EF BF BD. They stand in an ordinary literal,
    // since a raw one would keep the escapes as text.
    EXPECT_EQ(AlarmEventLine(group),
              R"({"time":"2025-03-01T23:30:00.000Z","event":"end","alarm":"source","group":"239.1.1.1",)"
              R"("port":1234,"program":null,"pid":null,"detail":"one \"sender\"\n)"
              "\xEF\xBF\xBD\"}");
}

std::vector<std::string> Lines(const std::string& path)
{
    // A file that does not exist gives no lines, and text after the last newline counts as a line
    // of its own.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(UserFolders, TheLogIsMadeWithItsFoldersInTheStateFolderWhateverTheUmask)
{
    EXPECT_EQ(AlarmLogPath(), home + "/state/quovanel/alarms.jsonl");
    // A umask of 0 takes no bits away, so the modes checked below are those the log itself asks
    // for.
    const mode_t umaskBefore = umask(0);
    AlarmLog log;
    const bool appended = log.Append(Event(AlarmEventKind::Start)) && log.Append(Event(AlarmEventKind::End));
    // Put back before the first ASSERT, which would leave the test with the umask still at 0.
    umask(umaskBefore);
    ASSERT_TRUE(appended);
    const std::vector<std::string> lines = Lines(AlarmLogPath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[0]).at("event"), "start");
    EXPECT_EQ(nlohmann::json::parse(lines[1]).at("event"), "end");
    // The word struct is needed because stat is also the name of the function.
    struct stat status { };
    for (const std::string& folder : {home + "/state", home + "/state/quovanel"}) {
        ASSERT_EQ(stat(folder.c_str(), &status), 0);
        // The mask drops the file type and keeps the permissions with the set-ID and sticky bits,
        // so an extra one of those would fail as well.
        EXPECT_EQ(status.st_mode & 07777, 0755u) << folder;
    }
    ASSERT_EQ(stat(AlarmLogPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST_F(UserFolders, AFullLogIsRotatedAndTheOldestFileDropped)
{
    const std::string path = home + "/alarms.jsonl";
    // A detail of one digit gives every line the same length, and the 1 is for the newline. A
    // limit of three such lengths is filled exactly by three lines.
    const std::size_t lineBytes = AlarmEventLine(Event(AlarmEventKind::Start, "0")).size() + 1;
    AlarmLog log(path, 3 * lineBytes);
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(log.Append(Event(AlarmEventKind::Start, std::to_string(i % 10))));
    // Three lines a file: of 15 lines the last three are in the log, the nine before
    // them in .1 to .3, and the first three went with the oldest file.
    auto details = [](const std::string& file) {
        std::string text;
        for (const std::string& line : Lines(file))
            text += nlohmann::json::parse(line).at("detail").get<std::string>();
        return text;
    };
    EXPECT_EQ(details(path), "234");
    EXPECT_EQ(details(path + ".1"), "901");
    EXPECT_EQ(details(path + ".2"), "678");
    EXPECT_EQ(details(path + ".3"), "345");
    EXPECT_FALSE(std::filesystem::exists(path + ".4"));
}

TEST_F(UserFolders, ALogThatCannotBeWrittenIsSaidAndRefused)
{
    // A plain file stands where the log needs a folder, so no log can be opened under it.
    std::ofstream(home + "/file") << "not a folder";
    AlarmLog log(home + "/file/alarms.jsonl");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(log.Append(Event(AlarmEventKind::Start)));
    EXPECT_FALSE(log.Append(Event(AlarmEventKind::End)));
    // Both appends are refused, but the message comes only once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), home + "/file/alarms.jsonl: the alarm log cannot be written\n");
}

// Processes killed at random moments while they log: every line is whole but the one a
// writer was killed in the middle of, which stays on its own line (a fatal signal may
// stop a write to a file where it crosses a page), and is where that writer's lines end.
TEST_F(UserFolders, AWriterKilledWhileItLogsLeavesNoLineButItsLastUnfinished)
{
    const std::string path = home + "/alarms.jsonl";
    const std::string longDetail(20000, 'x');  // across pages, where a kill may stop a write
    // The writers log one and the same line, so each line found can be compared with this text.
    const std::string whole = AlarmEventLine(Event(AlarmEventKind::Start, longDetail));
    constexpr int Writers = 400;
    for (int round = 0; round < Writers; ++round) {
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        // The child stays in this loop until it is killed and never returns into the test
        // framework.
        if (writer == 0) {
            AlarmLog log(path);
            for (;;)
                log.Append(Event(AlarmEventKind::Start, longDetail));
        }
        // The product is taken modulo 1000 first, giving delays from 50 to 1049 microseconds:
        // round 11 gives 1067, then 67, then 117. They are spread widely but are the same in every
        // run.
        usleep(static_cast<useconds_t>(50 + round * 97 % 1000));
        kill(writer, SIGKILL);
        // Waits until the killed writer is gone, so two writers are never at work together and no
        // zombie is left behind.
        waitpid(writer, nullptr, 0);
    }
    int wholeLines = 0, unfinished = 0;
    for (const std::string& file : {path, path + ".1", path + ".2", path + ".3"}) {
        for (const std::string& line : Lines(file)) {
            if (line == whole) {
                ++wholeLines;
                continue;
            }
            ++unfinished;
            // Comparing with the start of the whole line also catches two lines run together: such
            // a line is longer than the whole one and cannot match.
            EXPECT_EQ(whole.compare(0, line.size(), line), 0) << "not the start of a line: " << line.substr(0, 80);
        }
    }
    // Without this, a log in which nothing was ever written would pass.
    EXPECT_GT(wholeLines, 20);
    // Each writer is killed once and so may leave one unfinished line at most.
    EXPECT_LE(unfinished, Writers);
}

}  // namespace
