/*
 * Writes what a scan found, the program records, the channel tree's plan and the refused sections,
 * as plain text or, except for the refusals, as JSON. The two forms share the helpers that convert
 * names, languages and times, so a record reads alike in both. Events are paired with records by
 * position, so both lists must be in the same order. Nothing here changes its input.
 */
#include "tools/scan/scan_dump.h"

#include "ts/section_assembler.h"
#include "platform/win32/text_internal.h"
#include "state/service_name.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// A byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. The size
// rules the length, so zero bytes are kept and no terminator is needed.
std::string Latin1ToUtf8(const char* bytes, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        // Where plain char is signed, 0xE9 would be negative and pass the test below as ASCII.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Format(const char* format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts the text to fit and still ends it with a zero, so a line over 255 bytes loses
    // its tail, a final newline included.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}

namespace {

std::string NameOf(const ProgramEntry& entry)
{
    // The cap keeps the read within ProgramNameMaxLength bytes whatever nameLength says; the text
    // and the JSON still give nameLength uncapped.
    return Latin1ToUtf8(entry.name, std::min<size_t>(entry.nameLength, ProgramNameMaxLength));
}

// Three zero bytes (no audio stream there) give the empty text.
std::string LanguageOf(const ProgramEntry& entry, int audio)
{
    // The index counts from the first audio stream, not from stream 0.
    const char* code = entry.audioLanguage[audio];
    if (code[0] == 0 && code[1] == 0 && code[2] == 0)
        return {};
    return Latin1ToUtf8(code, AudioLanguageBytes);
}

// " descriptor 0x6A" for a private stream whose descriptor names its coding.
std::string CodingDescriptorText(const ProgramEntry& entry, int streamIndex)
{
    const BYTE tag = entry.codingDescriptor[streamIndex];
    return tag != 0 ? Format(" descriptor 0x%02X", tag) : std::string();
}

// "2025-03-01T23:30:00Z"
std::string Iso8601Utc(std::int64_t seconds)
{
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds(seconds)};
    // Rounding down, not toward zero, keeps times before 1970 right: -1 falls on 1969-12-31 and
    // leaves 86399 s, 23:59:59. For 1740871800 the day is 2025-03-01 and the rest 84600 s,
    // 23:30:00.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> clock{time - day};
    return Format("%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
}

const PresentFollowing* EventsOf(const std::vector<PresentFollowing>& events, int entryIndex)
{
    // The list may be shorter than the program table; a record past its end has no events. The
    // pointer goes into the caller's vector and lasts only while that is unchanged.
    return entryIndex < static_cast<int>(events.size()) ? &events[entryIndex] : nullptr;
}

// "now: 2025-03-01T23:30:00Z 4500 s running status 4 \"Late Film\""
std::string EventText(const char* which, const std::optional<ProgrammeEvent>& event)
{
    if (!event)
        return {};
    // The strings made by Iso8601Utc and to_string live until the whole statement ends, so their
    // c_str() pointers hold through the Format call.
    return Format("  %s: %s %s s running status %u \"%s\"\n", which,
                  event->start ? Iso8601Utc(*event->start).c_str() : "undefined",
                  event->duration ? std::to_string(*event->duration).c_str() : "undefined", event->runningStatus,
                  event->title.c_str());
}

nlohmann::ordered_json EventJson(const ProgrammeEvent& event)
{
    // Start and duration go in as null first, so their keys are there, in this order, even when
    // undefined.
    nlohmann::ordered_json json = {
        {"title", event.title}, {"start", nullptr}, {"duration", nullptr}, {"runningStatus", event.runningStatus}};
    if (event.start)
        json["start"] = Iso8601Utc(*event.start);
    if (event.duration)
        json["duration"] = *event.duration;
    return json;
}

}  // namespace

std::string ProgramTableText(const ProgramEntry* entries, int entryCount, const std::vector<PresentFollowing>& events,
                             const std::vector<std::string>& names)
{
    std::string out = Format("%d program entries\n", entryCount);
    for (int i = 0; i < entryCount; ++i) {
        const ProgramEntry& entry = entries[i];
        out += Format("entry %d: program %u, PMT PID 0x%04X, name \"%s\" (%u bytes), shown as \"%s\", "
                      "service type %u, free CA mode %u, PCR PID 0x%04X\n",
                      i, entry.programNumber, entry.pmtPid, NameOf(entry).c_str(), entry.nameLength,
                      ProgramDisplayName(entry, i, names).c_str(), entry.serviceType, entry.freeCaMode, entry.pcrPid);
        for (int s = 0; s < ProgramStreamCount; ++s) {
            // PID 0 marks an unused slot. The printed number stays the slot's own, so it matches
            // the position in ProgramJson's arrays.
            if (entry.streamPid[s] == 0)
                continue;
            // Slots below FirstAudioStreamIndex hold video. Languages are stored per audio stream,
            // so the first audio slot reads language 0.
            if (s < FirstAudioStreamIndex)
                out += Format("  stream %d: video PID 0x%04X stream type 0x%02X\n", s, entry.streamPid[s],
                              entry.streamType[s]);
            else
                out += Format("  stream %d: audio PID 0x%04X language \"%s\" stream type 0x%02X%s\n", s,
                              entry.streamPid[s], LanguageOf(entry, s - FirstAudioStreamIndex).c_str(),
                              entry.streamType[s], CodingDescriptorText(entry, s).c_str());
        }
        if (const PresentFollowing* pf = EventsOf(events, i))
            out += EventText("now", pf->present) + EventText("next", pf->following);
    }
    return out;
}

std::string TreePlanText(const ChannelTreePlan& plan)
{
    std::string out = Format("channel tree: %zu items\n", plan.items.size());
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const PlannedTreeItem& item = plan.items[i];
        // An item with a parent, parentIndex 0 or more, is indented by two spaces, the same at any
        // depth.
        out += Format("item %zu:%s \"%s\" param %d image %d parent %d\n", i, item.parentIndex < 0 ? "" : "  ",
                      ToolkitText(item.text.c_str()).c_str(), item.param, item.imageSlot, item.parentIndex);
    }
    return out;
}

std::string RejectionsText(const std::vector<SectionRejection>& rejections)
{
    if (rejections.empty())
        return "sections refused: none\n";
    std::string out = "sections refused:\n";
    for (const SectionRejection& rejection : rejections)
        out += Format("  PID 0x%04X table_id 0x%02X: %u, %s\n", rejection.pid, rejection.tableId, rejection.count,
                      ts::SectionCheckText(static_cast<ts::SectionCheck>(rejection.check)));
    return out;
}

nlohmann::ordered_json ProgramJson(const ProgramEntry& entry, int entryIndex, const std::string& displayName,
                                   const PresentFollowing* events)
{
    // The arrays are written whole, zeros included, so one position in streamPid, streamType and
    // codingDescriptor means the same stream slot; audioLanguage starts at the first audio stream.
    nlohmann::ordered_json pids = nlohmann::ordered_json::array();
    for (WORD pid : entry.streamPid)
        pids.push_back(pid);
    nlohmann::ordered_json types = nlohmann::ordered_json::array();
    for (BYTE type : entry.streamType)
        types.push_back(type);
    nlohmann::ordered_json codingDescriptors = nlohmann::ordered_json::array();
    for (BYTE tag : entry.codingDescriptor)
        codingDescriptors.push_back(tag);
    nlohmann::ordered_json languages = nlohmann::ordered_json::array();
    for (int a = 0; a < ProgramAudioStreams; ++a)
        languages.push_back(LanguageOf(entry, a));
    // The JSON library by default refuses to write out strings that are not UTF-8, so the record's
    // name and languages go in through Latin1ToUtf8.
    nlohmann::ordered_json program = {{"entryIndex", entryIndex},
                                      {"programNumber", entry.programNumber},
                                      {"pmtPid", entry.pmtPid},
                                      {"nameLength", entry.nameLength},
                                      {"name", NameOf(entry)},
                                      {"displayName", displayName},
                                      {"serviceType", entry.serviceType},
                                      {"freeCaMode", entry.freeCaMode},
                                      {"pcrPid", entry.pcrPid},
                                      {"streamPid", pids},
                                      {"audioLanguage", languages},
                                      {"streamType", types},
                                      {"codingDescriptor", codingDescriptors}};
    // The events pointer may be null. A missing event leaves its key out, while an event with an
    // undefined start or duration keeps those as null.
    if (events && events->present)
        program["now"] = EventJson(*events->present);
    if (events && events->following)
        program["next"] = EventJson(*events->following);
    return program;
}

nlohmann::ordered_json TreeJson(const ChannelTreePlan& plan)
{
    nlohmann::ordered_json tree = nlohmann::ordered_json::array();
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const PlannedTreeItem& item = plan.items[i];
        tree.push_back({{"itemIndex", i},
                        // As the tree shows it.
                        {"text", ToolkitText(item.text.c_str())},
                        {"param", item.param},
                        {"image", item.imageSlot},
                        {"parentItem", item.parentIndex}});
    }
    return tree;
}

nlohmann::ordered_json ScanDumpJson(const ProgramEntry* entries, int entryCount, const ChannelTreePlan& plan,
                                    const std::vector<PresentFollowing>& events)
{
    nlohmann::ordered_json programs = nlohmann::ordered_json::array();
    // No name list is given here, so the display names are what ProgramDisplayName uses without
    // one, where ProgramTableText passes on its caller's list.
    for (int i = 0; i < entryCount; ++i)
        programs.push_back(ProgramJson(entries[i], i, ProgramDisplayName(entries[i], i), EventsOf(events, i)));
    return {{"programs", programs}, {"tree", TreeJson(plan)}};
}
