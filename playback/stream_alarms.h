// The alarms of the playing streams (an extension). Each stream that starts is
// watched until it stops: every AlarmWatchPeriod the receiver of each group
// that plays is judged for the transport alarms (state/transport_alarms.h),
// and every alarm's start and end goes to the alarm log. What is raised shows
// where the eye is: the video window of a programme gets a coloured border and
// a one-line label for the alarms of its video and of its programme's playing
// sounds (platform/dshow/alarm_frame.h), and the tree item of each stream with
// an alarm, and of its program item, begins with AlarmMark. All on the
// user-interface thread.
#pragma once

#include "platform/win32/types.h"
#include "state/alarm_model.h"
#include "state/channel_list.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr auto AlarmWatchPeriod = std::chrono::milliseconds(100);
// The tree item's text of a stream with an alarm begins with this.
constexpr const char* AlarmMark = "\u26A0 ";

// Colours of the border: red while the picture or the sound is lost (no
// data, frozen, black, silence), amber for the other alarms.
constexpr COLORREF LostAlarmColour = 0x000000E0;
constexpr COLORREF AlarmColour = 0x0000A8F0;

// What the player knows of a playing stream.
struct PlayingStream {
    std::string group;  // "239.1.1.1"
    std::uint16_t port = 0;
    std::uint16_t program = 0;  // program_number
    std::uint16_t pid = 0;
    bool video = false;
};

// The stream `streamIndex` of the program.
PlayingStream PlayingStreamOf(const ShownProgram& program, SHORT streamIndex);

// From the start of the stream in `slot` to its stop. The thresholds and the
// log are read when the first stream starts.
void WatchStreamAlarms(SHORT slot, const PlayingStream& stream);
// Its alarms end at once ("the stream is no longer watched").
void UnwatchStreamAlarms(SHORT slot);
// A stream that followed its programme into new service information: from
// `newSlot` on (the same, or a sound's new graph; 0: it stopped) it is watched
// as `program` and `pid`, its alarms so far ended where it changed.
void FollowStreamAlarms(SHORT oldSlot, SHORT newSlot, std::uint16_t program, std::uint16_t pid);
// Every alarm ends ("the player ended") and nothing is watched any more.
void EndWatchingStreamAlarms();
// One look at every watched stream, as the watch's timer takes it.
void JudgeStreamAlarms(const AlarmClock& now);
// The alarms raised on what the slot's window or item shows.
std::vector<RaisedAlarm> StreamAlarmsOf(SHORT slot);

// The slots of the playing sounds of the programme whose video plays in
// `videoSlot`, in slot order.
std::vector<SHORT> ProgrammeSoundSlots(SHORT videoSlot);
// The stream watched in `slot`, or null.
const PlayingStream* PlayingStreamIn(SHORT slot);
// The tree items that show the stream playing in each slot, as the tree is now.
struct SlotItems {
    SHORT stream = -1, program = -1;
};
std::map<SHORT, SlotItems> TreeItemsOfSlots();

// Whether an alarm of the stream's group is about the stream: the group's own,
// its PID's, its programme's PCR.
bool AlarmConcerns(const RaisedAlarm& alarm, std::uint16_t program, std::uint16_t pid);
// The window's label: the alarms' names in the order of Alarm, then what the
// first one found ("no-data, continuity: no packet of PID 0x0102 for 1.2 s").
std::string AlarmLabel(const std::vector<RaisedAlarm>& alarms);
COLORREF AlarmColourOf(const std::vector<RaisedAlarm>& alarms);
