// What a scan waits for, on the main window while it waits (an extension):
// below "Connecting . . ." the table awaited and the seconds left of its time
// limit, counted down by a timer that runs while the wait keeps the screen
// going; and when no PAT comes, what the receiver's socket saw and what to
// check.
#pragma once

#include "platform/dshow/dshow.h"
#include "ts/stream_health.h"

#include <cstdint>
#include <string>
#include <vector>

// One wait of the scan: the table ("PAT", "SDT", "PMT", "EIT"), for a PMT
// its record's place (from 1) among count, and the wait's time limit.
struct ScanStep {
    const char* table = "";
    int index = 0;
    int count = 0;
    DWORD limit = 0;  // ms
};
using ScanStepReport = void (*)(const ScanStep& step);

// The line told for a step with secondsLeft of its limit: "Waiting for the
// PAT: 17 s left", "Waiting for PMT 4 of 12" (a limit under a second shows
// no seconds).
std::string ScanStepText(const ScanStep& step, DWORD secondsLeft);

// What the receiver counted on the group, for the lines told when no PAT came.
struct ReceivedCounts {
    std::uint64_t datagrams = 0;
    ULONG pids = 0;                // PIDs of whole transport-stream packets seen
    std::uint64_t patPackets = 0;  // packets of PID 0
};
// The lines told when no PAT came: what came to the group and port, then
// what to check.
std::vector<std::string> NoPatDiagnosis(const ReceivedCounts& counts, DWORD group, DWORD port);

// The counts of the receiver filter (IGstStreamHealth); false when it has none.
bool ReadReceivedCounts(IBaseFilter* receiver, ReceivedCounts* counts);

// Tells the step on the main window and counts its seconds down (a
// ScanStepReport).
void ShowScanStep(const ScanStep& step);
// The scan has read what it waits for: the countdown stops, its line goes.
void EndScanProgress();
// The PAT did not come: the countdown stops, and the diagnosis of what the
// receiver saw takes the countdown's place.
void ShowNoPatDiagnosis(IBaseFilter* receiver);
