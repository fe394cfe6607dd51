// What the scan tells on the main window: the step it waits for, and what
// the receiver saw when no PAT came. The steps come from the scan's reads over
// a fake IMpeg2Data serving sections of the one builder.

#include "si/scan_progress.h"
#include "si/service_scan.h"
#include "tests/si/fake_mpeg2_data.h"
#include "tests/si/message_capture.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fixtures;

// The seconds are told for the PAT, SDT and EIT, even at 0 left. The PMT step is given 1 second
// left and still shows none, because its text tells the position among the PMTs instead.
TEST(ScanProgress, StepsAreToldWithTheSecondsLeftOfLimitsOfASecondOrMore)
{
    struct Case {
        ScanStep step;
        DWORD secondsLeft;
        const char* text;
    };
    const Case cases[] = {
        {{"PAT", 0, 0, PatTimeLimit}, 20, "Waiting for the PAT: 20 s left"},
        {{"SDT", 0, 0, SdtTimeLimit}, 0, "Waiting for the SDT: 0 s left"},
        {{"PMT", 4, 12, PmtTimeLimit}, 1, "Waiting for PMT 4 of 12"},
        {{"EIT", 0, 0, 2000}, 2, "Waiting for the EIT: 2 s left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanStepText(c.step, c.secondsLeft), c.text);
}

// Each case: what came, the first line told, and words the advice holds.
TEST(ScanProgress, NoPatDiagnosisTellsWhatCameAndWhatToCheck)
{
    struct Case {
        const char* name;
        // In order: datagrams, PIDs seen and packets of PID 0, so {900, 7, 35} is told by its 35
        // PAT packets.
        ReceivedCounts counts;
        std::string first;
        std::vector<std::string> advice;
    };
    const Case cases[] = {
        {"nothing",
         {0, 0, 0},
         "No datagram came to group 235.10.10.10 port 33033.",
         {"adapter", "route", "rp_filter", "firewall", "IGMP snooping"}},
        {"datagrams without packets",
         {417, 0, 0},
         "417 datagrams came to group 235.10.10.10 port 33033,",
         {"no transport stream", "188-byte packets"}},
        {"a stream without PID 0",
         {900, 6, 0},
         "A transport stream came to group 235.10.10.10 port 33033 (6 PIDs),",
         {"no PAT (PID 0)", "head-end"}},
        {"PAT packets without a whole PAT",
         {900, 7, 35},
         "35 packets of the PAT (PID 0) came to group 235.10.10.10 port 33033,",
         {"no whole, correct PAT", "--verbose"}},
    };
    // The first octet goes into the lowest byte, so on a little-endian machine the four octets lie
    // in memory as they are written.
    const DWORD group = 235 | 10 << 8 | 10 << 16 | 10u << 24;  // network byte order
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = NoPatDiagnosis(c.counts, group, 33033);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.first);
        std::string all;
        // Joined with spaces, so a phrase is found whichever line holds it, and even where it runs
        // over from one line to the next.
        for (const std::string& line : lines)
            all += line + " ";
        for (const std::string& word : c.advice)
            EXPECT_NE(all.find(word), std::string::npos) << word << " in: " << all;
    }
}

// The scan reports through RecordStep, which has no object to write to, so the texts gather here
// and SetUp empties them before each test.
std::vector<std::string> Steps;

void RecordStep(const ScanStep& step)
{
    // The full limit stands in for the seconds left, as at the start of a wait: a limit of 20000
    // ms gives 20.
    Steps.push_back(ScanStepText(step, step.limit / 1000));
}

class ScanSteps : public ::testing::Test {
protected:
    void SetUp() override { Steps.clear(); }
    // Declared before the filter, which keeps its address.
    FakeMpeg2Data data;
    FakeSectionsFilter filter{&data};
    MessageCapture messages;
};

TEST_F(ScanSteps, EveryWaitOfTheScanIsReportedBeforeItBegins)
{
    // Only a PAT with three programs is served. The SDT, the PMTs and the EIT never come, yet each
    // wait is reported and the scan still returns S_OK.
    data.SetTable(0x0000, 0x00, {MakePat({{1, 0x100}, {2, 0x200}, {3, 0x300}})});
    ProgramTable table(&filter);
    EXPECT_EQ(ReadServiceInformation(&table, RecordStep), S_OK);
    EXPECT_EQ(Steps, (std::vector<std::string>{"Waiting for the PAT: 20 s left", "Waiting for the SDT: 10 s left",
                                               "Waiting for PMT 1 of 3", "Waiting for PMT 2 of 3",
                                               "Waiting for PMT 3 of 3", "Waiting for the EIT: 2 s left"}));
}

TEST_F(ScanSteps, WithoutAPatOnlyItsWaitIsReported)
{
    // No table is set, so the first wait fails and the scan goes no further.
    ProgramTable table(&filter);
    EXPECT_EQ(ReadServiceInformation(&table, RecordStep), E_FAIL);
    EXPECT_EQ(Steps, std::vector<std::string>{"Waiting for the PAT: 20 s left"});
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Cannot get PAT table"});
}

}  // namespace
