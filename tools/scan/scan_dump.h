// The scan dump's output: every program record and the channel tree's
// insertion order, as plain text or as one JSON object.
#pragma once

#include "playback/channel_tree.h"
#include "state/program_entry.h"

#include <nlohmann/json.hpp>

#include <string>

// Bytes taken as ISO-8859-1, in UTF-8.
std::string Latin1ToUtf8(const char* bytes, size_t size);

std::string ProgramTableText(const ProgramEntry* entries, int entryCount);
std::string TreePlanText(const ChannelTreePlan& plan);

// {"programs": [...], "tree": [...]}, the record fields under their own names.
nlohmann::ordered_json ScanDumpJson(const ProgramEntry* entries, int entryCount, const ChannelTreePlan& plan);
