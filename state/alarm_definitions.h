// The alarms a playing stream can raise, each with its name (as the log and the
// thresholds file write it), what raises it and the threshold that decides, and the
// thresholds as the user has set them (alarm_settings.h reads them from their file).
//
// The transport alarms (no-data, continuity, pcr, source) are judged from the counts
// the receiver keeps (transport_alarms.h); the picture, sound and decoder alarms by
// detectors of the renderers. Every detector reports its condition to an AlarmModel
// (alarm_model.h), which raises and clears the alarm.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

enum class Alarm {
    NoData,      // the stream's PID, or the whole group, silent
    Continuity,  // continuity errors lately
    Pcr,         // the programme's PCR missing or too far apart
    Frozen,      // the picture unchanged
    Black,       // the picture black
    Silence,     // the sound below the silence level
    Overload,    // the sound at full scale
    Decoder,     // the decoder reported errors lately
    Source,      // a second sender on the group and port
};
constexpr std::size_t AlarmCount = 9;

// What each alarm's threshold means: how long its condition must hold (or how recent
// its events must be) before it is raised.
struct AlarmDefinition {
    Alarm alarm;
    std::string_view name;     // "no-data", ...
    double threshold;          // the default, in seconds
    std::string_view meaning;  // what raises it, for the README and the file's comments
    bool transport;            // judged from the receiver's counts
};

const std::array<AlarmDefinition, AlarmCount>& AlarmDefinitions();
const AlarmDefinition& DefinitionOf(Alarm alarm);
std::string_view AlarmNameOf(Alarm alarm);
std::optional<Alarm> AlarmNamed(std::string_view name);

using AlarmSeconds = std::chrono::duration<double>;

// The thresholds in force. Levels are in dBFS.
struct AlarmThresholds {
    std::array<AlarmSeconds, AlarmCount> seconds;  // by Alarm
    double silenceLevel = -60;                     // sound below this is silence
    double overloadLevel = -0.1;                   // peaks at or above this are at full scale
    // An alarm ends once its condition has been gone this long, so that a condition
    // that comes and goes keeps one alarm rather than many.
    AlarmSeconds clearAfter{2};
    // TR 101 290 PID_error: how long a PID a PMT refers to may be absent.
    AlarmSeconds pidAbsence{5};

    AlarmThresholds();
    AlarmSeconds operator[](Alarm alarm) const { return seconds[static_cast<std::size_t>(alarm)]; }
};
