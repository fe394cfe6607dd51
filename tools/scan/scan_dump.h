// The scan dump's output: every program record and the channel tree's
// insertion order, as plain text or as one JSON object.
#pragma once

#include "filters/sections/section_rejections.h"
#include "playback/channel_tree.h"
#include "state/program_entry.h"
#include "state/service_information.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// One line of printf formatting, at most 255 bytes.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Bytes taken as ISO-8859-1, in UTF-8.
std::string Latin1ToUtf8(const char* bytes, size_t size);

// With each record, what is on now and next (events by entry index, as
// CurrentPresentFollowing holds them).
// `names`: the records' whole service names (a channel list's group keeps its own).
std::string ProgramTableText(const ProgramEntry* entries, int entryCount,
                             const std::vector<PresentFollowing>& events = CurrentPresentFollowing,
                             const std::vector<std::string>& names = CurrentServiceNames);
std::string TreePlanText(const ChannelTreePlan& plan);
// What the sections filter refused (--verbose), one line per PID, table_id and
// what the envelope check found.
std::string RejectionsText(const std::vector<SectionRejection>& rejections);

// {"programs": [...], "tree": [...]}, the record fields under their own names;
// a program whose multiplex tells what is on now and next also has "now" and
// "next": {"title", "start" (ISO 8601, UTC), "duration" (seconds),
// "runningStatus"}, start and duration null where undefined.
nlohmann::ordered_json ScanDumpJson(const ProgramEntry* entries, int entryCount, const ChannelTreePlan& plan,
                                    const std::vector<PresentFollowing>& events = CurrentPresentFollowing);
// One record of "programs" (now and next where `events` holds them), and the
// "tree" of a plan.
nlohmann::ordered_json ProgramJson(const ProgramEntry& entry, int entryIndex, const std::string& displayName,
                                   const PresentFollowing* events);
nlohmann::ordered_json TreeJson(const ChannelTreePlan& plan);
