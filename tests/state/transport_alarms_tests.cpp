// The transport alarms judged from hand-made receiver reports: a group of programme 1
// (video 0x101 carrying the PCR, audio 0x102) and programme 2 (audio 0x201, PCR 0x200),
// judged every 100 ms as the scan tool's monitor judges.
#include "state/transport_alarms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const SteadyTime T0{};
const WallTime Wall0{};

constexpr std::size_t Continuity = static_cast<std::size_t>(ts::Indicator::ContinuityCountError);

AlarmClock At(std::chrono::milliseconds offset)
{
    return {T0 + offset, Wall0 + offset};
}

// A reading in which every PID last came at `last` and each PCR PID's PCRs 20 ms apart.
TransportReading ReadingAt(std::chrono::milliseconds last)
{
    TransportReading reading;
    reading.indicators.lastPacket = T0 + last;
    reading.indicators.programs = {{1, 0x100, 0x101, {0x101, 0x102}}, {2, 0x210, 0x200, {0x201}}};
    for (std::uint16_t pid : {0x100, 0x101, 0x102, 0x200, 0x201, 0x210}) {
        ts::Tr101290Pid entry;
        entry.pid = pid;
        entry.lastPacket = T0 + last;
        if (pid == 0x101 || pid == 0x200) {
            entry.lastPcr = T0 + last;
            entry.longestPcrGap = 20ms;
        }
        reading.indicators.pids.push_back(entry);
    }
    ts::DatagramSender sender;
    sender.address = {192, 0, 2, 1};
    sender.port = 5000;
    sender.last = T0 + last;
    reading.senders.push_back(sender);
    return reading;
}

ts::Tr101290Pid& PidOf(TransportReading& reading, std::uint16_t pid)
{
    for (ts::Tr101290Pid& entry : reading.indicators.pids)
        if (entry.pid == pid)
            return entry;
    ADD_FAILURE() << pid;
    return reading.indicators.pids[0];
}

class TransportAlarmsTest : public ::testing::Test {
protected:
    // "start no-data 1:0x102 <detail>", one line per event.
    std::vector<std::string> lines;
    AlarmModel model{"239.1.1.1", 1234, AlarmThresholds(), [this](const AlarmEvent& event) {
                         char subject[32] = "group";
                         if (event.subject.pid)
                             std::snprintf(subject, sizeof subject, "%u:0x%03X", unsigned(*event.subject.program),
                                           unsigned(*event.subject.pid));
                         lines.push_back(std::string(event.event == AlarmEventKind::Start ? "start " : "end ") +
                                         std::string(AlarmNameOf(event.alarm)) + " " + subject + " " + event.detail);
                     }};
    TransportAlarms alarms{model};

    // Judges every 100 ms from `from` to `to` (inclusive), the reading made for each.
    void JudgeEvery100ms(int from, int to, const std::function<TransportReading(std::chrono::milliseconds)>& reading)
    {
        for (int ms = from; ms <= to; ms += 100) {
            const TransportReading now = reading(std::chrono::milliseconds(ms));
            alarms.Judge(now, EveryProgrammeStream(now.indicators), At(std::chrono::milliseconds(ms)));
        }
    }
};

TEST_F(TransportAlarmsTest, ACleanGroupRaisesNothing)
{
    JudgeEvery100ms(0, 20000, [](auto ms) { return ReadingAt(ms); });
    EXPECT_TRUE(lines.empty()) << lines[0];
}

TEST_F(TransportAlarmsTest, ASilentGroupRaisesItsOwnNoDataAndNoneOfItsStreams)
{
    // Datagrams until 2 s, none until 5 s, then again; the audio 0x102 only from 5.5 s,
    // and the PCRs 3 s apart across the silence while that gap is recent.
    JudgeEvery100ms(0, 9000, [](auto ms) {
        TransportReading reading = ReadingAt(ms < 2000ms || ms >= 5000ms ? ms : 2000ms);
        if (ms >= 5000ms && ms < 5500ms)
            PidOf(reading, 0x102).lastPacket = T0 + 2000ms;
        if (ms >= 5000ms && ms < 7000ms)
            PidOf(reading, 0x101).longestPcrGap = 3000ms;
        return reading;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"start no-data group no datagram for 1.0 s",
                                               "end no-data group datagrams again after 3.0 s without"}));
}

TEST_F(TransportAlarmsTest, ASilentPidRaisesNoDataOfItsStream)
{
    JudgeEvery100ms(0, 6000, [](auto ms) {
        TransportReading reading = ReadingAt(ms);
        PidOf(reading, 0x102).lastPacket = T0 + (ms < 1000ms || ms >= 3500ms ? ms : 1000ms);
        return reading;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"start no-data 1:0x102 no packet of PID 0x0102 for 1.0 s",
                                               "end no-data 1:0x102 packets again after 2.5 s without"}));
}

TEST_F(TransportAlarmsTest, ContinuityErrorsKeepTheirAlarmForTheWindow)
{
    // Errors at 1 s and 4 s; the alarm ends when none has come for 10 s, and 2 s more.
    JudgeEvery100ms(0, 20000, [](auto ms) {
        TransportReading reading = ReadingAt(ms);
        PidOf(reading, 0x201).counts[Continuity] = ms >= 4000ms ? 3 : ms >= 1000ms ? 1 : 0;
        return reading;
    });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"start continuity 2:0x201 1 continuity errors of PID 0x0201 in the last 10.0 s",
                                        "end continuity 2:0x201 no continuity error for 10.0 s"}));
}

TEST_F(TransportAlarmsTest, PcrsMissingOrTooFarApartRaiseThePcrAlarmOfTheProgramme)
{
    JudgeEvery100ms(0, 9000, [](auto ms) {
        TransportReading reading = ReadingAt(ms);
        if (ms >= 1000ms && ms < 2000ms)
            PidOf(reading, 0x200).lastPcr = T0 + 1000ms;  // none for a second
        if (ms >= 5000ms && ms < 6000ms)
            PidOf(reading, 0x101).longestPcrGap = 150ms;  // they come, but 150 ms apart
        return reading;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"start pcr 2:0x200 no PCR on PID 0x0200 for 0.20 s",
                                               "end pcr 2:0x200 PCRs again at most 0.10 s apart",
                                               "start pcr 1:0x101 PCRs of PID 0x0101 0.15 s apart",
                                               "end pcr 1:0x101 PCRs again at most 0.10 s apart"}));
}

TEST_F(TransportAlarmsTest, ASecondSenderRaisesSourceUntilItHasBeenGoneAWhile)
{
    JudgeEvery100ms(0, 8000, [](auto ms) {
        TransportReading reading = ReadingAt(ms);
        ts::DatagramSender second = reading.senders[0];
        second.port = 5002;
        second.last = T0 + std::min(ms, 3000ms);
        if (ms >= 1000ms)
            reading.senders.push_back(second);
        return reading;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"start source group 2 senders: 192.0.2.1:5000, 192.0.2.1:5002",
                                               "end source group one sender: 192.0.2.1:5000"}));
}

// A stream the PMT no longer names is no longer watched: its alarms end at once.
TEST_F(TransportAlarmsTest, AStreamNoLongerWatchedHasItsAlarmsEndedAtOnce)
{
    TransportReading reading = ReadingAt(5000ms);
    PidOf(reading, 0x102).lastPacket = T0;
    alarms.Judge(reading, EveryProgrammeStream(reading.indicators), At(5000ms));
    reading.indicators.programs[0].streams = {0x101};
    alarms.Judge(reading, EveryProgrammeStream(reading.indicators), At(5100ms));
    EXPECT_EQ(lines, (std::vector<std::string>{"start no-data 1:0x102 no packet of PID 0x0102 for 5.0 s",
                                               "end no-data 1:0x102 the stream is no longer watched"}));
}

}  // namespace
