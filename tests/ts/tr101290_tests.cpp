// The TR 101 290 indicators of hand-made streams with known faults: one clean multiplex,
// and a table of faults, each one change of it, with the indicators it must raise on
// the PIDs it must raise them on (and nothing else).
#include "ts/tr101290.h"

#include "tests/support/fault_multiplex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace fixtures;
using namespace std::chrono_literals;

namespace {

// Every arrival time in these tests is an offset from this fixed point and none is read from a
// running clock, so the gaps measured are the same on each run.
const ts::HealthClock::time_point T0{};

constexpr std::uint16_t Pmt1 = FaultMultiplex::Pmt1, Video = FaultMultiplex::Video, English = FaultMultiplex::English,
                        German = FaultMultiplex::German, Pmt2 = FaultMultiplex::Pmt2, Pcr2 = FaultMultiplex::Pcr2,
                        Aac = FaultMultiplex::Aac;
constexpr auto StepTime = FaultMultiplex::StepTime;
constexpr int Steps = 300;  // 3 s

using Step = std::vector<Bytes>;
using Stream = std::vector<Step>;
using Plan = MultiplexPlan;

// The multiplex of tests/support/fault_multiplex.h for 3 s.
Stream MakeStream(const Plan& plan = {})
{
    FaultMultiplex multiplex(plan);
    Stream stream;
    for (int s = 0; s < Steps; ++s)
        stream.push_back(multiplex.NextStep());
    return stream;
}

// The first packet of `pid` in a step.
Bytes& PacketOf(Stream& stream, int step, std::uint16_t pid)
{
    // Only the first match is handed back, so a second packet of the PID in the same step stays
    // untouched. The reference points into the step and is good only until packets are added to or
    // removed from it.
    for (Bytes& packet : stream[static_cast<std::size_t>(step)])
        if (ts::PacketPid(packet.data()) == pid)
            return packet;
    ADD_FAILURE() << "no packet of PID " << pid << " in step " << step;
    // ADD_FAILURE does not stop the test, so some packet must still be returned; this needs a step
    // that holds at least one.
    return stream[static_cast<std::size_t>(step)][0];
}

// The PCR of a packet in 27 MHz ticks: adding 27 to it moves it by 1 us, adding 11 by about 407
// ns. A packet without a PCR fails the test here, but the run goes on.
std::uint64_t PcrOf(const Bytes& packet)
{
    ts::PacketHeader header;
    EXPECT_TRUE(ts::ParsePacket(packet.data(), packet.size(), header) && header.hasPcr);
    return header.pcr;
}

void Scramble(Bytes& packet)
{
    packet[3] |= 0x80;  // transport_scrambling_control 10
}

// A packet of `pid` carrying `section` in place of the packet at `at`, keeping its
// continuity_counter.
void CarrySection(Bytes& at, std::uint16_t pid, const Bytes& section)
{
    // Read before the packet is overwritten. With the old counter in the new packet the PID's
    // count runs on, so the swap raises no continuity error of its own. Only the first packet made
    // is kept, so the section must fit in one.
    std::uint8_t counter = at[3] & 0x0F;
    at = PacketizeSections(pid, {section}, counter)[0];
}

ts::Tr101290Limits TestLimits()
{
    ts::Tr101290Limits limits;
    // With one second, a stream that stops at 1 s is overdue twice by the report at 3 s.
    limits.pidAbsence = 1s;  // the user's
    return limits;
}

// The stream's steps as datagrams, each at its time; the report 10 ms after the last.
ts::Tr101290Report Analyse(const Stream& stream, std::size_t cutEvery = 0,
                           const ts::Tr101290Limits& limits = TestLimits())
{
    // Each step goes to both objects under the same time, and the report is drawn from the two
    // together. The health count gets whole datagrams even when the indicators get cut pieces, so
    // cutting tests the framing of the indicators alone.
    ts::Tr101290 indicators(T0, limits);
    ts::StreamHealth health(T0);
    Bytes carried;
    for (std::size_t s = 0; s < stream.size(); ++s) {
        const Bytes datagram = Concat(stream[s]);
        const auto now = T0 + static_cast<int>(s) * StepTime;
        health.CountDatagram(datagram.data(), datagram.size(), now);
        if (cutEvery == 0) {
            indicators.Count(datagram.data(), datagram.size(), now);
            continue;
        }
        // Bytes short of a full piece wait here for the next step, so a piece may span two
        // datagrams and then arrives with the later one's time. What is left after the last step
        // is not counted.
        carried = carried + datagram;
        for (; carried.size() >= cutEvery; carried.erase(carried.begin(), carried.begin() + long(cutEvery)))
            indicators.Count(carried.data(), cutEvery, now);
    }
    return indicators.Report(T0 + static_cast<int>(stream.size()) * StepTime, health);
}

// One row gives the exact count of one indicator on one PID. An indicator or PID without a row
// must count zero.
struct Expected {
    std::optional<std::uint16_t> pid;  // none: the stream's own (sync)
    ts::Indicator indicator;
    std::uint64_t count;
};

// A fault is made in one of two ways. The plan has the multiplex leave something out as it is
// built, which raises no continuity error; `spoil` changes finished packets, so one erased there
// is a break in its PID's continuity_counter. `spoil` may be null.
struct Fault {
    const char* name;
    Plan plan;
    std::function<void(Stream&)> spoil;
    std::vector<Expected> expected;
};

using ts::Indicator;

// A step is 10 ms, so step 150 lies at 1.5 s. The steps are chosen to hold the packet they change:
// PAT at 150, first PMT at 151, SDT at 152, PCRs of Video in even steps and of Pcr2 in odd ones. A
// long gap counts more than once: the PAT stays away from step 90 to 220, 1.3 s, and counts two,
// while the PMT's 0.8 s counts one.
const Fault Faults[] = {
    {"clean", {}, nullptr, {}},
    {"a sync byte wrong",
     {},
     [](Stream& s) { PacketOf(s, 150, ts::NullPid)[0] = 0x00; },
     {{{}, Indicator::SyncByteError, 1}}},
    {"two sync bytes wrong in a row lose sync",
     {},
     [](Stream& s) {
         // Chosen by position and not by PID, because the two wrong bytes must be in neighbouring
         // packets; a single one, as in the row above, does not lose sync.
         s[150][5][0] = 0x46;
         s[150][6][0] = 0x00;
     },
     {{{}, Indicator::TsSyncLoss, 1}, {{}, Indicator::SyncByteError, 2}}},
    {"PAT missing for 1.3 s",
     {.sent = [](std::uint16_t pid, int step) { return pid != ts::PatPid || step < 100 || step >= 220; }},
     nullptr,
     {{ts::PatPid, Indicator::PatError, 2}}},
    {"another table on PID 0x0000",
     {},
     [](Stream& s) { CarrySection(PacketOf(s, 150, ts::PatPid), ts::PatPid, MakeSdt({{.serviceId = 1}})); },
     {{ts::PatPid, Indicator::PatError, 1}}},
    {"a PAT packet scrambled",
     {},
     [](Stream& s) { Scramble(PacketOf(s, 150, ts::PatPid)); },
     {{ts::PatPid, Indicator::PatError, 1}}},
    {"a packet lost",
     {},
     [](Stream& s) { std::erase(s[150], PacketOf(s, 150, English)); },
     {{English, Indicator::ContinuityCountError, 1}}},
    {"a PMT missing for 0.8 s",
     {.sent = [](std::uint16_t pid, int step) { return pid != Pmt2 || step < 100 || step >= 170; }},
     nullptr,
     {{Pmt2, Indicator::PmtError, 1}}},
    {"a PMT packet scrambled",
     {},
     [](Stream& s) { Scramble(PacketOf(s, 151, Pmt1)); },
     {{Pmt1, Indicator::PmtError, 1}}},
    {"a stream absent from 1 s on",
     {.sent = [](std::uint16_t pid, int step) { return pid != German || step < 100; }},
     nullptr,
     {{German, Indicator::PidError, 2}, {German, Indicator::PtsError, 2}}},
    {"transport_error_indicator",
     {},
     [](Stream& s) { PacketOf(s, 150, Video)[1] |= 0x80; },
     {{Video, Indicator::TransportError, 1}}},
    {"the SDT's CRC_32 wrong",
     {},
     [](Stream& s) { PacketOf(s, 152, ts::SdtPid)[20] ^= 0x01; },
     {{ts::SdtPid, Indicator::CrcError, 1}}},
    {"a PMT's CRC_32 wrong",
     {},
     [](Stream& s) { PacketOf(s, 151, Pmt1)[12] ^= 0x01; },
     {{Pmt1, Indicator::CrcError, 1}}},
    {"PCR missing for 100 ms",
     {.sent = [](std::uint16_t pid, int step) { return pid != Pcr2 || step < 101 || step > 107; }},
     nullptr,
     {{Pcr2, Indicator::PcrRepetitionError, 2}}},
    {"the PCR jumps without discontinuity_indicator",
     {},
     [](Stream& s) {
         // All later PCRs of Video move by the same half second. Were only one moved, the return
         // to the old time would be a second jump.
         for (int step = 150; step < Steps; step += 2)
             WritePcr(PacketOf(s, step, Video).data(), PcrOf(PacketOf(s, step, Video)) + ts::PcrHz / 2);
     },
     {{Video, Indicator::PcrDiscontinuityIndicatorError, 1}}},
    {"the PCR jumps with discontinuity_indicator",
     {},
     [](Stream& s) {
         for (int step = 150; step < Steps; step += 2)
             WritePcr(PacketOf(s, step, Video).data(), PcrOf(PacketOf(s, step, Video)) + ts::PcrHz / 2);
         // Bit 0x80 of the adaptation field's flags is the discontinuity_indicator. Only the first
         // moved PCR needs it, as those after it run on evenly from there.
         PacketOf(s, 150, Video)[5] |= 0x80;
     },
     {}},
    {"a PCR 1 us off",
     {},
     [](Stream& s) { WritePcr(PacketOf(s, 150, Video).data(), PcrOf(PacketOf(s, 150, Video)) + 27); },
     {{Video, Indicator::PcrAccuracyError, 1}}},
    {"a PCR 400 ns off, within 500 ns",
     {},
     [](Stream& s) { WritePcr(PacketOf(s, 150, Video).data(), PcrOf(PacketOf(s, 150, Video)) + 11); },
     {}},
    {"no PTS for 1 s",
     {.stamped = [](std::uint16_t pid, int step) { return pid != Aac || step < 100 || step >= 200; }},
     nullptr,
     {{Aac, Indicator::PtsError, 1}}},
    {"a scrambled packet and no CAT",
     {},
     [](Stream& s) { Scramble(PacketOf(s, 150, English)); },
     {{English, Indicator::CatError, 1}}},
    {"a scrambled packet with a CAT", {.cat = true}, [](Stream& s) { Scramble(PacketOf(s, 150, English)); }, {}},
    {"another table on PID 0x0001",
     {},
     [](Stream& s) { CarrySection(PacketOf(s, 150, ts::NullPid), ts::CatPid, MakeSdt({{.serviceId = 1}})); },
     {{ts::CatPid, Indicator::CatError, 1}}},
};

std::string Named(std::optional<std::uint16_t> pid, Indicator indicator)
{
    // A longer text is cut at 63 characters, not written past the end.
    char text[64];
    std::snprintf(text, sizeof text, "%s of %s", std::string(ts::IndicatorName(indicator)).c_str(),
                  pid ? ("PID " + std::to_string(*pid)).c_str() : "the stream");
    return text;
}

void ExpectIndicators(const ts::Tr101290Report& report, const std::vector<Expected>& expected)
{
    // The index also serves as the enum value, so the indicators must be numbered from 0 without
    // holes.
    for (std::size_t i = 0; i < ts::IndicatorCount; ++i) {
        const auto indicator = static_cast<Indicator>(i);
        std::uint64_t total = 0;
        for (const Expected& e : expected)
            total += e.indicator == indicator ? e.count : 0;
        // The total is the only check on rows without a PID, such as sync loss, and on a PID that
        // is absent from the report, since the loop below visits reported PIDs only.
        EXPECT_EQ(report.total[i], total) << Named({}, indicator) << " in all";
        for (const ts::Tr101290Pid& pid : report.pids) {
            std::uint64_t want = 0;
            for (const Expected& e : expected)
                want += e.indicator == indicator && e.pid == pid.pid ? e.count : 0;
            EXPECT_EQ(pid.counts[i], want) << Named(pid.pid, indicator);
        }
    }
}

TEST(Tr101290, EachFaultRaisesItsIndicatorsOnItsPidsAndNothingElse)
{
    for (const Fault& fault : Faults) {
        SCOPED_TRACE(fault.name);
        // Built anew for each fault, so that no change carries over into the next row.
        Stream stream = MakeStream(fault.plan);
        if (fault.spoil)
            fault.spoil(stream);
        ExpectIndicators(Analyse(stream), fault.expected);
    }
}

// Bytes cut anywhere, as some senders cut them, frame into the same packets.
TEST(Tr101290, BytesCutAtAnySizeAreFramedAsWholeDatagramsAre)
{
    // 1 and 100 are less than a packet; 1317 is seven packets of 188 bytes and one byte more, so
    // the cut moves through the packet one byte at a time.
    for (std::size_t cut : {1u, 100u, 1000u, 1317u}) {
        SCOPED_TRACE(cut);
        ExpectIndicators(Analyse(MakeStream(), cut), {});
        Stream spoiled = MakeStream();
        spoiled[150][5][0] = 0x46;
        spoiled[150][6][0] = 0x00;
        ExpectIndicators(Analyse(spoiled, cut), {{{}, Indicator::TsSyncLoss, 1}, {{}, Indicator::SyncByteError, 2}});
    }
}

TEST(Tr101290, ProgrammesAndArrivalAreReportedAsTheyCame)
{
    const ts::Tr101290Report report = Analyse(MakeStream());
    ASSERT_EQ(report.programs.size(), 2u);
    EXPECT_EQ(report.programs[0].programNumber, 1);
    EXPECT_EQ(report.programs[0].pmtPid, Pmt1);
    EXPECT_EQ(report.programs[0].pcrPid, Video);
    EXPECT_EQ(report.programs[0].streams, (std::vector<std::uint16_t>{Video, English, German}));
    EXPECT_EQ(report.programs[1].pcrPid, Pcr2);
    EXPECT_EQ(report.programs[1].streams, std::vector<std::uint16_t>{Aac});
    EXPECT_EQ(report.lastPacket, T0 + 2990ms);
    std::map<std::uint16_t, ts::Tr101290Pid> byPid;
    for (const ts::Tr101290Pid& pid : report.pids)
        byPid[pid.pid] = pid;
    // Video's PCRs come in even steps, the last in 298; those of Pcr2 come in odd ones, the last
    // in 299.
    EXPECT_EQ(byPid[Video].lastPcr, T0 + 2980ms);
    EXPECT_EQ(byPid[Video].longestPcrGap, 20ms);
    EXPECT_EQ(byPid[Pcr2].lastPcr, T0 + 2990ms);
    EXPECT_EQ(byPid[German].lastPacket, T0 + 2980ms);
    EXPECT_FALSE(byPid[English].lastPcr);
    EXPECT_EQ(byPid[English].longestPcrGap, 0ms);
}

// A gap of PCRs shows as the longest gap while it lies in the last two seconds.
TEST(Tr101290, TheLongestRecentPcrGapIsThatOfTheLastTwoSeconds)
{
    // Without step 151 the PCRs of Pcr2 come at 1.49 s and 1.53 s, a gap of 40 ms in place of the
    // usual 20 ms.
    Stream stream = MakeStream({.sent = [](std::uint16_t pid, int step) { return pid != Pcr2 || step != 151; }});
    ts::Tr101290 indicators(T0, TestLimits());
    ts::StreamHealth health(T0);
    // Feeds the ten steps before `upTo` and then asks for a report. Calls must go up by ten, or
    // steps would be skipped or counted twice.
    auto gapAt = [&](int upTo) {
        for (int s = upTo - 10; s < upTo; ++s) {
            const Bytes datagram = Concat(stream[static_cast<std::size_t>(s)]);
            indicators.Count(datagram.data(), datagram.size(), T0 + s * StepTime);
        }
        for (const ts::Tr101290Pid& pid : indicators.Report(T0 + upTo * StepTime, health).pids)
            if (pid.pid == Pcr2)
                return pid.longestPcrGap;
        // Zero when the PID is not reported, which fails either expectation below.
        return ts::HealthClock::duration{};
    };
    // Called for the feeding alone; the gaps returned are dropped.
    for (int s = 10; s <= 160; s += 10)
        gapAt(s);
    EXPECT_EQ(gapAt(170), 40ms);
    for (int s = 180; s <= 290; s += 10)
        gapAt(s);
    EXPECT_EQ(gapAt(300), 20ms) << "the gap at 1.5 s lies before the last two seconds";
}

// A PMT whose new version leaves a stream out ends that stream's requirements: no
// PID_error or PTS_error once it is gone.
TEST(Tr101290, AStreamAPmtNoLongerNamesIsNoLongerAwaited)
{
    // The same loss as in the table's row of a stream absent from 1 s on, which there counts two
    // PID and two PTS errors.
    Stream stream = MakeStream({.sent = [](std::uint16_t pid, int step) { return pid != German || step < 100; }});
    const Bytes pmt1 = MakePmt(
        1, Video, {{ts::StreamTypeMpeg2Video, Video}, {ts::StreamTypeMpeg1Audio, English, LanguageDescriptor("eng")}},
        {}, {.version = 1});
    // The first PMT comes in the steps ending in 1. Every one from 101 on is replaced, since a
    // later old one would name German again, and 101 comes well before German's second of absence
    // is over.
    for (int step = 101; step < Steps; step += 10)
        CarrySection(PacketOf(stream, step, Pmt1), Pmt1, pmt1);
    const ts::Tr101290Report report = Analyse(stream);
    ExpectIndicators(report, {});
    EXPECT_EQ(report.programs[0].streams, (std::vector<std::uint16_t>{Video, English}));
}

// A limit of zero (set through the receiver's interface) asks for nothing.
TEST(Tr101290, ALimitOfZeroIsNoRequirement)
{
    ts::Tr101290Limits limits = TestLimits();
    limits.pat = {};
    // The PAT stays away for the last two seconds, longer than the gap that counts two errors
    // under the usual limit.
    const Stream stream =
        MakeStream({.sent = [](std::uint16_t pid, int step) { return pid != ts::PatPid || step < 100; }});
    ExpectIndicators(Analyse(stream, 0, limits), {});
}

}  // namespace
