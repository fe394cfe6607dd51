// The scan dump's statistics from two readings of the receiver's counts.

#include "state/stream_coding.h"
#include "tools/scan/pid_stats.h"
#include "ts/vocabulary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds hand-made receiver counts to the measuring functions and checks the differences they
// return, then the JSON and text made from them. Two tests share a fixture of program entries that
// ties PIDs to programs, kinds and codings; the third compares two TR 101 290 reports and needs no
// fixture. Both parts follow one path: an earlier and a later reading go in, a stats value comes
// out, and the JSON and text functions take that value alone. The helper here leaves a PID's own
// bitrates at 0, so the expected bitrates have to come from packets and span.
ts::PidHealth Counts(std::uint16_t pid, std::uint64_t packets, std::uint64_t continuityErrors = 0,
                     std::uint64_t transportErrors = 0, std::uint64_t scrambled = 0)
{
    return {.pid = pid,
            .packets = packets,
            .continuityErrors = continuityErrors,
            .duplicates = 0,
            .transportErrors = transportErrors,
            .scrambled = scrambled,
            .bitrate1s = 0,
            .bitrate10s = 0};
}

class StreamStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Program 1: MPEG-2 video 0x101 carrying the PCR, MPEG audio 0x102,
        // PMT 0x1000. Program 2: H.264 video 0x201, PCR on 0x200 alone, PMT
        // 0x1001, and program 1's audio 0x102 too. The network PID 0x0010.
        entries[0].programNumber = 0;
        // Program number 0 marks the network entry, so this PID is expected as "NIT" with no
        // program rather than as a PMT.
        entries[0].pmtPid = 0x0010;
        entries[1].programNumber = 1;
        entries[1].pmtPid = 0x1000;
        // The PCR shares the video PID, which is expected to be named "video" and not "PCR".
        entries[1].pcrPid = 0x101;
        entries[1].streamPid[0] = 0x101;
        entries[1].streamType[0] = ts::StreamTypeMpeg2Video;
        // Slot 0 holds the video and audio starts at slot 2; slot 1 stays 0 here.
        entries[1].streamPid[2] = 0x102;
        entries[1].streamType[2] = ts::StreamTypeMpeg1Audio;
        entries[2].programNumber = 2;
        entries[2].pmtPid = 0x1001;
        // No stream slot lists 0x200, so the PCR is the sole thing that ties this PID to program
        // 2.
        entries[2].pcrPid = 0x200;
        entries[2].streamPid[0] = 0x201;
        entries[2].streamType[0] = ts::StreamTypeH264;
        // The same PID as in program 1: the measurement must give one row with programs 1 and 2,
        // not two rows.
        entries[2].streamPid[2] = 0x102;
        entries[2].streamType[2] = ts::StreamTypeMpeg1Audio;
    }
    // The braces zero the slots that SetUp leaves alone, and 0 stands for an unused slot.
    ProgramEntry entries[3]{};
};

TEST_F(StreamStatsTest, EachPidIsNamedAndMeasuredOverTheSpan)
{
    // PIDs missing from this reading count from 0: 0x0010 has 4 packets later and is expected with
    // 4.
    const std::vector<ts::PidHealth> before = {Counts(0x0000, 10), Counts(0x0101, 1000, 3, 1, 0), Counts(0x0102, 100),
                                               Counts(0x0300, 50)};
    // Deliberately not in PID order, with 0x0777 after 0x1FFF, while the expected rows ascend.
    const std::vector<ts::PidHealth> after = {Counts(0x0000, 30),
                                              Counts(0x0010, 4),
                                              Counts(0x0011, 5),
                                              Counts(0x0012, 6),
                                              Counts(0x0101, 3000, 5, 2, 500),
                                              Counts(0x0102, 300),
                                              Counts(0x0200, 20),
                                              Counts(0x0201, 2000),
                                              Counts(0x0300, 50),
                                              Counts(0x1000, 20),
                                              Counts(0x1FFF, 400),
                                              Counts(0x0777, 8)};
    // The datagram triples are received, gaps and late, and each is subtracted: 300 - 100 = 200, 4
    // - 1 = 3, 2 - 0 = 2.
    const StreamStats stats = MeasureStreamStats(before, {100, 1, 0}, after, {300, 4, 2}, 2.0, entries, 3);

    EXPECT_EQ(2.0, stats.seconds);
    EXPECT_EQ(200u, stats.datagrams.datagrams);
    EXPECT_EQ(3u, stats.datagrams.gaps);
    EXPECT_EQ(2u, stats.datagrams.late);

    struct Expected {
        std::uint16_t pid;
        std::vector<int> programs;
        std::string kind, coding;
        // A bitrate is packets times 188 bytes times 8 bits over the span: 20 * 1504 / 2.0 s =
        // 15040 bit/s.
        std::uint64_t packets, bitrate, continuityErrors, transportErrors;
        // Scrambled packets over packets within the span: for 0x0101 that is 500 / 2000 = 0.25.
        double scrambledShare;
    } expected[] = {
        {0x0000, {}, "PAT", "", 20, 15040, 0, 0, 0},
        {0x0010, {}, "NIT", "", 4, 3008, 0, 0, 0},
        {0x0011, {}, "SDT", "", 5, 3760, 0, 0, 0},
        {0x0012, {}, "EIT", "", 6, 4512, 0, 0, 0},
        {0x0101, {1}, "video", "MPEG-2", 2000, 1504000, 2, 1, 0.25},
        {0x0102, {1, 2}, "audio", "MPEG-1 audio", 200, 150400, 0, 0, 0},
        {0x0200, {2}, "PCR", "", 20, 15040, 0, 0, 0},
        {0x0201, {2}, "video", "H.264", 2000, 1504000, 0, 0, 0},
        // 0x0300 sent nothing in the span: left out.
        {0x0777, {}, "other", "", 8, 6016, 0, 0, 0},
        {0x1000, {1}, "PMT", "", 20, 15040, 0, 0, 0},
        {0x1FFF, {}, "null", "", 400, 300800, 0, 0, 0},
    };
    // Must be fatal, because the loop below runs to the measured size and indexes the expected
    // rows with it.
    ASSERT_EQ(std::size(expected), stats.pids.size());
    for (size_t i = 0; i < stats.pids.size(); ++i) {
        const PidStats& got = stats.pids[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(want.pid);
        EXPECT_EQ(want.pid, got.pid);
        EXPECT_EQ(want.programs, got.programs);
        EXPECT_EQ(want.kind, got.kind);
        EXPECT_EQ(want.coding, got.coding);
        EXPECT_EQ(want.packets, got.packets);
        EXPECT_EQ(want.bitrate, got.bitrate);
        EXPECT_EQ(want.continuityErrors, got.continuityErrors);
        EXPECT_EQ(want.transportErrors, got.transportErrors);
        EXPECT_DOUBLE_EQ(want.scrambledShare, got.scrambledShare);
    }
    const std::string text = StreamStatsText(stats);
    // The leading newline pins the match to the start of a line. The text gives kbit/s with one
    // decimal, so 15040 reads 15.0.
    EXPECT_NE(std::string::npos, text.find("\nPID 0x0000 PAT: 15.0 kbit/s, 20 packets,")) << text;
    EXPECT_NE(std::string::npos, text.find("\nPID 0x0102 programs 1,2 audio (MPEG-1 audio): 150.4 kbit/s")) << text;
}

TEST_F(StreamStatsTest, JsonAndTextCarryEveryField)
{
    // With an empty earlier reading the later counts are the span itself: 500 packets in 0.5 s
    // make 500 * 1504 / 0.5 = 1504000 bit/s, and 50 of 500 scrambled make 0.1.
    const StreamStats stats = MeasureStreamStats({}, {}, {Counts(0x0101, 500, 7, 1, 50)}, {60, 2, 1}, 0.5, entries, 3);
    const nlohmann::json json = StreamStatsJson(stats);
    EXPECT_EQ(0.5, json.at("seconds"));
    EXPECT_EQ(60, json.at("datagrams").at("received"));
    EXPECT_EQ(2, json.at("datagrams").at("gaps"));
    EXPECT_EQ(1, json.at("datagrams").at("late"));
    // Fatal, since indexing a const JSON array past its end is undefined.
    ASSERT_EQ(1u, json.at("pids").size());
    const nlohmann::json& pid = json.at("pids")[0];
    EXPECT_EQ(0x101, pid.at("pid"));
    EXPECT_EQ((std::vector<int>{1}), pid.at("programs").get<std::vector<int>>());
    EXPECT_EQ("video", pid.at("kind"));
    EXPECT_EQ("MPEG-2", pid.at("coding"));
    EXPECT_EQ(500, pid.at("packets"));
    EXPECT_EQ(1504000, pid.at("bitrate"));
    EXPECT_EQ(7, pid.at("continuityErrors"));
    EXPECT_EQ(1, pid.at("transportErrors"));
    EXPECT_EQ(50, pid.at("scrambledPackets"));
    EXPECT_DOUBLE_EQ(0.1, pid.at("scrambledShare").get<double>());
    // Compares the whole text, so wording, order and line ends are fixed too. "1 PIDs" has no
    // singular form, whereas a lone program reads "program 1" and two read "programs 1,2".
    EXPECT_EQ("stream statistics over 0.5 s: 1 PIDs, 60 datagrams, 2 gaps, 1 late\n"
              "PID 0x0101 program 1 video (MPEG-2): 1504.0 kbit/s, 500 packets, 7 continuity errors, "
              "1 TEI packets, 10.0 % scrambled\n",
              StreamStatsText(stats));
}

// The TR 101 290 indicators of the span: the later report less the earlier one, in all
// and per PID (a PID the earlier report did not know counts from 0).
TEST(Tr101290Stats, TheSpanIsTheLaterCountsLessTheEarlier)
{
    // Builds a full set of counts from the few that matter; indicators not listed stay 0. The enum
    // value is the index into the array.
    auto counts = [](std::initializer_list<std::pair<ts::Indicator, std::uint64_t>> set) {
        ts::IndicatorCounts counted{};
        for (const auto& [indicator, count] : set)
            counted[static_cast<std::size_t>(indicator)] = count;
        return counted;
    };
    ts::Tr101290Report before, after;
    before.total = counts({{ts::Indicator::SyncByteError, 2}, {ts::Indicator::PatError, 1}});
    before.pids = {{.pid = 0x0000, .counts = counts({{ts::Indicator::PatError, 1}})}};
    after.total =
        counts({{ts::Indicator::SyncByteError, 5}, {ts::Indicator::PatError, 3}, {ts::Indicator::PcrAccuracyError, 4}});
    after.pids = {{.pid = 0x0000, .counts = counts({{ts::Indicator::PatError, 3}})},
                  {.pid = 0x0101, .counts = counts({{ts::Indicator::PcrAccuracyError, 4}})}};
    // One limit is changed from its default, so the JSON below shows both that a set limit is
    // carried through and what the others default to.
    ts::Tr101290Limits limits;
    limits.pidAbsence = std::chrono::seconds(3);
    const Tr101290Stats stats = MeasureTr101290(before, after, limits);

    const nlohmann::json json = Tr101290Json(stats);
    EXPECT_EQ(json.at("limits"), nlohmann::json::parse(R"({"pat": 0.5, "pmt": 0.5, "pid": 3.0,
        "pcrRepetition": 0.04, "pcrDiscontinuity": 0.1, "pcrAccuracy": 5e-07, "pts": 0.7})"));
    // 5 - 2 = 3 sync byte errors and 3 - 1 = 2 PAT errors; indicators that never counted still
    // appear, as 0.
    EXPECT_EQ(json.at("priority1"), nlohmann::json::parse(R"({"TS_sync_loss": 0, "Sync_byte_error": 3,
        "PAT_error": 2, "Continuity_count_error": 0, "PMT_error": 0, "PID_error": 0})"));
    EXPECT_EQ(json.at("priority2"), nlohmann::json::parse(R"({"Transport_error": 0, "CRC_error": 0,
        "PCR_repetition_error": 0, "PCR_discontinuity_indicator_error": 0, "PCR_accuracy_error": 4,
        "PTS_error": 0, "CAT_error": 0})"));
    ASSERT_EQ(json.at("pids").size(), 2u);
    // A PID's object leaves out TS_sync_loss and Sync_byte_error, which appear in the totals
    // alone.
    EXPECT_EQ(json.at("pids")[0], nlohmann::json::parse(R"({"pid": 0, "PAT_error": 2,
        "Continuity_count_error": 0, "PMT_error": 0, "PID_error": 0, "Transport_error": 0, "CRC_error": 0,
        "PCR_repetition_error": 0, "PCR_discontinuity_indicator_error": 0, "PCR_accuracy_error": 0,
        "PTS_error": 0, "CAT_error": 0})"));
    // The earlier report lacks this PID, so its 4 errors count in full.
    EXPECT_EQ(json.at("pids")[1].at("PCR_accuracy_error"), 4);
    // The first line lists the totals, zeros included, while a PID's line names just the
    // indicators above 0.
    EXPECT_EQ(Tr101290Text(stats),
              "TR 101 290: TS_sync_loss 0, Sync_byte_error 3, PAT_error 2, Continuity_count_error 0, PMT_error 0, "
              "PID_error 0, Transport_error 0, CRC_error 0, PCR_repetition_error 0, "
              "PCR_discontinuity_indicator_error 0, PCR_accuracy_error 4, PTS_error 0, CAT_error 0\n"
              "PID 0x0000: PAT_error 2\n"
              "PID 0x0101: PCR_accuracy_error 4\n");
}

}  // namespace
