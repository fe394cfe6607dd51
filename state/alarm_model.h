// The alarms of one group: detectors report their conditions, the model raises an
// alarm when its condition is reported on and ends it once the condition has been gone
// for the thresholds' clearAfter, and tells each start and end to its sink (the log,
// the scan tool's output, the screen).
//
// A detector judges its own threshold (a condition is "on" when the picture has been
// unchanged for 5 s, not when it is unchanged now): HeldCondition and RecentEvents
// below keep the time for the two kinds of conditions there are. Not thread-safe: one
// thread reports, the owner guards it otherwise.
#pragma once

#include "state/alarm_definitions.h"

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// The moment of a report: the steady clock times the alarms, the wall clock stamps them.
struct AlarmClock {
    SteadyTime steady;
    WallTime wall;

    static AlarmClock Now();
};

// What an alarm is about within its group: a programme and a PID where it has them
// (no-data of the whole group and source have neither).
struct AlarmSubject {
    std::optional<std::uint16_t> program;
    std::optional<std::uint16_t> pid;

    auto operator<=>(const AlarmSubject&) const = default;
};

enum class AlarmEventKind { Start, End };

struct AlarmEvent {
    WallTime time;
    AlarmEventKind event = AlarmEventKind::Start;
    Alarm alarm = Alarm::NoData;
    std::string group;  // "239.1.1.1"
    std::uint16_t port = 0;
    AlarmSubject subject;
    std::string detail;
};

// An alarm raised now, for a screen to show.
struct RaisedAlarm {
    Alarm alarm;
    AlarmSubject subject;
    std::string detail;
    WallTime since;
};

class AlarmModel {
public:
    using Sink = std::function<void(const AlarmEvent&)>;

    AlarmModel(std::string group, std::uint16_t port, const AlarmThresholds& thresholds, Sink sink);

    // A detector's judgement of one condition now: on, with what it found, or off,
    // with what it finds instead (the end of the alarm tells the detail of the first
    // report that found the condition gone).
    void Report(Alarm alarm, const AlarmSubject& subject, bool on, const std::string& detail, const AlarmClock& now);
    // Ends the alarm at once when it is raised (its stream stopped, or left the
    // programme), with `detail`.
    void End(Alarm alarm, const AlarmSubject& subject, const std::string& detail, const AlarmClock& now);
    // Ends every alarm raised (the monitor ends), with `detail`.
    void EndAll(const std::string& detail, const AlarmClock& now);

    std::vector<RaisedAlarm> Raised() const;
    const AlarmThresholds& thresholds() const { return thresholds_; }

private:
    struct Key {
        Alarm alarm;
        AlarmSubject subject;
        auto operator<=>(const Key&) const = default;
    };
    struct State {
        std::string detail;  // of the start
        WallTime raisedAt;
        SteadyTime raisedSteady;
        std::optional<SteadyTime> goneSince;  // the condition is off since then
        std::string goneDetail;               // as the first report of it gone said
    };

    void Emit(AlarmEventKind kind, const Key& key, const std::string& detail, WallTime time) const;
    void End(std::map<Key, State>::iterator raised, const std::string& detail, WallTime time);

    std::string group_;
    std::uint16_t port_;
    AlarmThresholds thresholds_;
    Sink sink_;
    std::map<Key, State> raised_;
};

// A condition that raises its alarm once it has held without a break for a threshold:
// a frozen or black picture, silence, overload.
class HeldCondition {
public:
    // The condition as seen now; true once it has held for `threshold`.
    bool Held(bool present, SteadyTime now, AlarmSeconds threshold);
    // How long it has held, 0 when absent.
    AlarmSeconds HeldFor(SteadyTime now) const;

private:
    std::optional<SteadyTime> since_;
};

// Events that keep their alarm raised while the latest came within a window:
// continuity errors, decoder errors. Fed with a running count.
class RecentEvents {
public:
    // The count as of now (it only grows); true while an event came within `window`.
    bool Recent(std::uint64_t total, SteadyTime now, AlarmSeconds window);
    // The events counted within the window, as of the latest call.
    std::uint64_t InWindow() const;

private:
    struct Step {
        SteadyTime at;
        std::uint64_t events;
    };
    std::optional<std::uint64_t> total_;
    std::vector<Step> steps_;  // the increases within the window, oldest first
};

// "1.0 s", "0.25 s": a span as the details give it.
std::string SecondsText(AlarmSeconds seconds);
