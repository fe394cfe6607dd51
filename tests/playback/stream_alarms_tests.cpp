// What the screen shows of the alarms raised: which alarms are about a
// stream, the window's label and the border's colour.
#include "playback/stream_alarms.h"

#include <gtest/gtest.h>

namespace {

// Leaving out both program and pid makes an alarm about the group as a whole.
RaisedAlarm Raised(Alarm alarm, std::optional<std::uint16_t> program, std::optional<std::uint16_t> pid,
                   const char* detail = "")
{
    return {alarm, {program, pid}, detail, {}};
}

TEST(StreamAlarms, WhichAlarmsAreAboutAStream)
{
    struct Case {
        const char* name;
        RaisedAlarm alarm;
        bool concerns;  // programme 1, PID 0x101
    } cases[] = {
        {"the group's no-data", Raised(Alarm::NoData, {}, {}), true},
        {"the group's source", Raised(Alarm::Source, {}, {}), true},
        {"its PID's no-data", Raised(Alarm::NoData, 1, 0x101), true},
        {"another PID's continuity", Raised(Alarm::Continuity, 1, 0x102), false},
        {"its programme's PCR on another PID", Raised(Alarm::Pcr, 1, 0x1FF), true},
        {"another programme's PCR", Raised(Alarm::Pcr, 2, 0x101), false},
        {"another programme's alarm on the same PID", Raised(Alarm::Frozen, 2, 0x101), false},
    };
    // An alarm without a programme concerns every stream of the group. One with a programme has to
    // match programme and PID, except that a PCR alarm needs the programme only: 0x1FF on
    // programme 1 concerns the stream, while programme 2 does not, even on PID 0x101.
    for (const Case& c : cases)
        EXPECT_EQ(AlarmConcerns(c.alarm, 1, 0x101), c.concerns) << c.name;
}

TEST(StreamAlarms, TheLabelNamesEachKindOnceInOrderWithTheFirstOnesDetail)
{
    EXPECT_EQ(AlarmLabel({}), "");
    EXPECT_EQ(AlarmLabel({Raised(Alarm::Continuity, 1, 0x101, "2 continuity errors")}),
              "continuity: 2 continuity errors");
    // The alarms are raised as source, continuity, continuity, no-data, yet the label starts with
    // no-data: the order is that of the kinds, not of raising. The detail comes from the first
    // kind in the label, so "no packet" wins over "two senders", which was raised first.
    EXPECT_EQ(
        AlarmLabel({Raised(Alarm::Source, {}, {}, "two senders"), Raised(Alarm::Continuity, 1, 0x102, "of 0x102"),
                    Raised(Alarm::Continuity, 1, 0x101, "of 0x101"), Raised(Alarm::NoData, 1, 0x103, "no packet")}),
        "no-data, continuity, source: no packet");
}

TEST(StreamAlarms, RedWhilePictureOrSoundIsLostAmberOtherwise)
{
    EXPECT_EQ(AlarmColourOf({Raised(Alarm::Continuity, 1, 1), Raised(Alarm::Pcr, 1, 1)}), AlarmColour);
    // The source alarm stands first in each pair, so a single lost kind has to decide the colour
    // from behind it.
    for (Alarm lost : {Alarm::NoData, Alarm::Frozen, Alarm::Black, Alarm::Silence})
        EXPECT_EQ(AlarmColourOf({Raised(Alarm::Source, {}, {}), Raised(lost, 1, 1)}), LostAlarmColour)
            << AlarmNameOf(lost);
}

}  // namespace
