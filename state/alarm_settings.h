// The thresholds file: "alarms.conf" in $XDG_CONFIG_HOME/quovanel (default
// ~/.config/quovanel), text of lines "NAME = VALUE", '#' starting a comment. NAME is an
// alarm's name (its threshold in seconds), "silence-level" or "overload-level" (dBFS),
// "clear" (seconds an alarm's condition must stay gone before it ends) or "pid-error"
// (seconds a PID a PMT refers to may be absent, TR 101 290 PID_error). What the file
// does not set, or sets wrongly, keeps its default; no file at all is all defaults.
#pragma once

#include "state/alarm_definitions.h"

#include <string>
#include <string_view>
#include <vector>

struct AlarmSettingsReading {
    AlarmThresholds thresholds;
    std::vector<std::string> problems;  // "line 3: ...", one per line refused
};

// The thresholds a file's text sets.
AlarmSettingsReading ReadAlarmSettings(std::string_view text);

// Where the thresholds file is.
std::string AlarmSettingsPath();

// The thresholds of the file at AlarmSettingsPath(); each line refused, and a file
// that cannot be read, said on stderr.
AlarmThresholds LoadAlarmThresholds();
