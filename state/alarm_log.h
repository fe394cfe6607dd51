// The alarm log: each alarm's start and end as one JSON object per line,
//   {"time": "2025-03-01T23:30:00.250Z", "event": "start", "alarm": "no-data",
//    "group": "239.1.1.1", "port": 1234, "program": 1, "pid": 257, "detail": "..."}
// ("program" and "pid" null for an alarm of the whole group), appended to
// $XDG_STATE_HOME/quovanel/alarms.jsonl (default ~/.local/state/quovanel/). Each line
// goes to the file in one write at its end the moment its event happens, so a process
// that dies loses no line it has told of, and several processes may log at once. A
// process killed in the middle of that write (a fatal signal can stop a write to a
// file where it crosses a page) leaves the line it was writing unfinished: the next
// line written starts on a line of its own. A file that has reached its size limit is
// renamed "alarms.jsonl.1" (an older one moving on to ".2", and so on; the oldest is
// dropped) before the next line. The files get mode 0644 at most, the folders made
// for them 0755 at most, whatever the umask.
#pragma once

#include "state/alarm_model.h"

#include <cstdint>
#include <mutex>
#include <string>

// "2025-03-01T23:30:00.250Z": UTC, to the millisecond.
std::string IsoTime(WallTime time);

// The event's line, without its newline.
std::string AlarmEventLine(const AlarmEvent& event);

// $XDG_STATE_HOME/quovanel/alarms.jsonl.
std::string AlarmLogPath();

class AlarmLog {
public:
    static constexpr std::uint64_t DefaultRotationBytes = 1024 * 1024;
    static constexpr int KeptOlderFiles = 3;  // alarms.jsonl.1 to .3

    explicit AlarmLog(std::string path = AlarmLogPath(), std::uint64_t rotationBytes = DefaultRotationBytes);

    // Appends the event's line; false when it cannot be written (the first failure said
    // on stderr).
    bool Append(const AlarmEvent& event);
    const std::string& path() const { return path_; }

private:
    void Rotate() const;
    bool MakeFolders() const;

    std::string path_;
    std::uint64_t rotationBytes_;
    std::mutex lock_;
    bool failureSaid_ = false;  // guarded by lock_
};
