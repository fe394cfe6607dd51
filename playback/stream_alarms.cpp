/*
 * Watches the playing streams for transport, picture and sound alarms, and shows what is raised as
 * frames in the video windows and marks in the tree. Watching a slot records its stream and graph,
 * opens the alarm model of its group and starts a thread timer. Each tick drops slots whose graph
 * has gone, judges each group's transport and each slot's renderer into the group's model, then
 * refreshes frames and marks. A group lives as long as one of its streams is watched, and its
 * model's events go to the log. All of this state is in Watch, without a lock.
 */
#include "playback/stream_alarms.h"

#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/video_windows.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/alarm_frame.h"
#include "platform/dshow/media_classes.h"
#include "platform/dshow/stream_looks.h"
#include "platform/dshow/transport_indicators.h"
#include "state/alarm_log.h"
#include "state/alarm_settings.h"
#include "state/m3u_reader.h"
#include "state/network_settings.h"
#include "state/shell.h"
#include "state/transport_alarms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

constexpr const char* NoLongerWatched = "the stream is no longer watched";
constexpr const char* PlayerEnded = "the player ended";

// The defaulted comparison gives both the order the map needs and the equality used to match
// streams to groups: the address text first, then the port.
struct GroupKey {
    std::string group;
    std::uint16_t port;
    auto operator<=>(const GroupKey&) const = default;
};

// The alarms of one group: its model and the transport alarms judged into it.
struct GroupWatch {
    // The transport alarms are built on this model. Members are destroyed in reverse order, so the
    // model, declared first, outlives them.
    std::unique_ptr<AlarmModel> model;
    std::unique_ptr<TransportAlarms> transport;
    bool limitsSet = false;  // the receiver judges by the user's TR 101 290 limits
};

struct SlotWatch {
    PlayingStream stream;
    // Not owned. ForgetEndedSlots compares it with the slot table before a tick follows it.
    StreamGraph* graph;      // the slot's graph when watching began
    bool limitsSet = false;  // its sound renderer judges by the user's levels
};

struct AlarmWatchState {
    // Read once, together with the creation of the log, when the first stream is watched.
    AlarmThresholds thresholds;
    std::unique_ptr<AlarmLog> log;
    std::map<SHORT, SlotWatch> slots;
    std::map<GroupKey, GroupWatch> groups;
    UINT_PTR timer = 0;
    std::map<SHORT, std::string> shownFrames;  // by video slot: the label last sent, "" for none
    std::set<SHORT> markedItems;               // tree items that show AlarmMark
};
AlarmWatchState Watch;

GroupKey KeyOf(const PlayingStream& stream)
{
    return {stream.group, stream.port};
}

void CALLBACK OnWatchTick(HWND, UINT, UINT_PTR, DWORD)
{
    // One reading of the clock serves the whole pass, so the alarms judged in it share the same
    // time.
    JudgeStreamAlarms(AlarmClock::Now());
}

GroupWatch& WatchGroup(const GroupKey& key)
{
    GroupWatch& watch = Watch.groups[key];
    // The map has just made an empty entry when the model is null; a group already watched keeps
    // its model and the alarms raised in it.
    if (watch.model == nullptr) {
        // The callback uses the log when an event comes, so the log has to exist before a group is
        // watched.
        watch.model = std::make_unique<AlarmModel>(key.group, key.port, Watch.thresholds,
                                                   [](const AlarmEvent& event) { Watch.log->Append(event); });
        watch.transport = std::make_unique<TransportAlarms>(*watch.model);
    }
    return watch;
}

// The streams watched in the group, as the transport alarms take them.
std::vector<WatchedStream> GroupStreams(const GroupKey& key)
{
    std::vector<WatchedStream> streams;
    for (const auto& [slot, watch] : Watch.slots)
        if (KeyOf(watch.stream) == key)
            streams.push_back({watch.stream.program, watch.stream.pid});
    return streams;
}

// A group none of whose streams plays any more has its alarms ended.
void ForgetSilentGroups(const AlarmClock& now)
{
    for (auto group = Watch.groups.begin(); group != Watch.groups.end();)
        if (GroupStreams(group->first).empty()) {
            // Ended before the erase destroys the model, so that the ends can still be reported.
            group->second.model->EndAll(NoLongerWatched, now);
            group = Watch.groups.erase(group);
        } else {
            ++group;
        }
}

void ForgetSlot(SHORT slot, const AlarmClock& now)
{
    // The slot goes first: ForgetSilentGroups looks at the slots left, and would otherwise still
    // count this one.
    Watch.slots.erase(slot);
    Watch.shownFrames.erase(slot);
    ForgetSilentGroups(now);
    if (Watch.slots.empty() && Watch.timer != 0) {
        KillTimer(nullptr, Watch.timer);
        Watch.timer = 0;
    }
}

// Slots whose graph has gone without a stop of its own (the tree cleared).
void ForgetEndedSlots(const AlarmClock& now)
{
    // Gathered first and forgotten afterwards, because ForgetSlot erases from the map this loop
    // walks.
    std::vector<SHORT> ended;
    for (const auto& [slot, watch] : Watch.slots)
        if (StreamSlotTable[slot] != watch.graph)
            ended.push_back(slot);
    for (SHORT slot : ended)
        ForgetSlot(slot, now);
}

void JudgeTransport(const GroupKey& key, GroupWatch& group, const AlarmClock& now)
{
    // Any slot of the group will do, as they all receive the same group. There is one: groups
    // without a slot were forgotten at the start of the pass.
    const auto any = std::find_if(Watch.slots.begin(), Watch.slots.end(),
                                  [&key](const auto& watch) { return KeyOf(watch.second.stream) == key; });
    IBaseFilter* receiver = any->second.graph->filters[ReceiverPosition].get();
    ComPtr<IGstTransportIndicators> indicators;
    if (receiver == nullptr || FAILED(receiver->QueryInterface(IID_IGstTransportIndicators, indicators.put_void())))
        return;
    if (!group.limitsSet) {
        const ts::Tr101290Limits limits = UserTr101290Limits(Watch.thresholds);
        // Stays false when the receiver refuses the limits, so that the next tick hands them over
        // again.
        group.limitsSet = SUCCEEDED(indicators->SetTr101290Limits(&limits));
    }
    TransportReading reading;
    if (ReadTransport(indicators.get(), reading))
        group.transport->Judge(reading, GroupStreams(key), now);
}

// A condition a renderer measured against its threshold: on once it has held
// that long, with what was found either way.
void ReportHeld(AlarmModel& model, Alarm alarm, const PlayingStream& stream, double seconds, const std::string& held,
                const std::string& gone, const AlarmClock& now)
{
    const AlarmSeconds threshold = Watch.thresholds[alarm];
    // With a threshold of 5 seconds, 4.9 is reported as off and 5.0 as on. The off state is
    // reported too, as that is how the model learns that the condition is over.
    const bool on = AlarmSeconds(seconds) >= threshold;
    model.Report(alarm, {stream.program, stream.pid}, on,
                 on ? held + " for " + SecondsText(AlarmSeconds(seconds)) : gone, now);
}

std::string LevelText(double dbfs)
{
    char text[32];
    // The format drops trailing zeros: -60.0 gives "-60 dBFS" and -0.5 gives "-0.5 dBFS".
    std::snprintf(text, sizeof text, "%g dBFS", dbfs);
    return text;
}

void JudgePicture(AlarmModel& model, SlotWatch& watch, const AlarmClock& now)
{
    ComPtr<IGstPictureLooks> renderer;
    PictureLooks looks{};
    // Until the renderer has judged a picture nothing is reported, neither on nor off: zero
    // seconds would otherwise read as a picture found to be fine.
    if (QueryLatestGraphFilter(watch.graph->graphBuilder.get(), IID_IGstPictureLooks, renderer.put_void()) != S_OK ||
        FAILED(renderer->GetPictureLooks(&looks)) || looks.judged == 0)
        return;
    ReportHeld(model, Alarm::Frozen, watch.stream, looks.unchangedSeconds, "picture unchanged", "the picture changes",
               now);
    ReportHeld(model, Alarm::Black, watch.stream, looks.blackSeconds, "picture black", "the picture is not black", now);
}

void JudgeSound(AlarmModel& model, SlotWatch& watch, const AlarmClock& now)
{
    IBaseFilter* filter = watch.graph->filters[AudioRendererPosition].get();
    ComPtr<IGstSoundLevels> renderer;
    SoundLevels levels{};
    if (filter == nullptr || FAILED(filter->QueryInterface(IID_IGstSoundLevels, renderer.put_void())))
        return;
    // The limits go in before the levels are read, since the renderer measures silence and
    // overload against them. A refusal is tried again at the next tick.
    if (!watch.limitsSet)
        watch.limitsSet =
            SUCCEEDED(renderer->SetLevelLimits(Watch.thresholds.silenceLevel, Watch.thresholds.overloadLevel));
    if (FAILED(renderer->GetSoundLevels(&levels)) || levels.judged == 0)
        return;
    const std::string silence = LevelText(Watch.thresholds.silenceLevel);
    ReportHeld(model, Alarm::Silence, watch.stream, levels.silentSeconds, "sound below " + silence,
               "sound above " + silence, now);
    ReportHeld(model, Alarm::Overload, watch.stream, levels.fullScaleSeconds, "sound at full scale",
               "sound below " + LevelText(Watch.thresholds.overloadLevel), now);
}

// The picture and sound alarms of every stream watched.
void JudgeRenderers(const AlarmClock& now)
{
    for (auto& [slot, watch] : Watch.slots) {
        // Looked up with find, because the index operator would add a group without a model.
        const auto group = Watch.groups.find(KeyOf(watch.stream));
        if (group == Watch.groups.end())
            continue;
        if (watch.stream.video)
            JudgePicture(*group->second.model, watch, now);
        else
            JudgeSound(*group->second.model, watch, now);
    }
}

// The alarms raised on any of the streams, each once.
std::vector<RaisedAlarm> AlarmsOfStreams(const std::vector<const PlayingStream*>& streams)
{
    // The streams must all be of one group, as the model is taken from the first.
    std::vector<RaisedAlarm> alarms;
    if (streams.empty())
        return alarms;
    const auto group = Watch.groups.find(KeyOf(*streams.front()));
    if (group == Watch.groups.end())
        return alarms;
    for (const RaisedAlarm& alarm : group->second.model->Raised())
        for (const PlayingStream* stream : streams)
            if (AlarmConcerns(alarm, stream->program, stream->pid)) {
                alarms.push_back(alarm);
                // One match is enough: an alarm of the whole group concerns the video and its two
                // sounds alike, yet is listed once.
                break;
            }
    return alarms;
}

// The video's stream and the playing sounds of its programme.
std::vector<const PlayingStream*> WindowStreams(SHORT videoSlot)
{
    // The pointers lead into the slot map, whose elements stay in place while others come and go.
    // They hold until their own slot is forgotten. The video slot must be watched, or at throws.
    std::vector<const PlayingStream*> streams{&Watch.slots.at(videoSlot).stream};
    for (SHORT sound : ProgrammeSoundSlots(videoSlot))
        streams.push_back(&Watch.slots.at(sound).stream);
    return streams;
}

void ShowWindowFrame(SHORT slot, const std::vector<RaisedAlarm>& alarms)
{
    HWND window = VideoWindowTable.window[slot];
    const std::string label = AlarmLabel(alarms);
    auto shown = Watch.shownFrames.find(slot);
    // Sent when the label differs from the last one, so a tick without news costs no message. A
    // slot not shown before gets its frame even when the label is empty.
    if (window == nullptr || (shown != Watch.shownFrames.end() && shown->second == label))
        return;
    ALARM_FRAME frame{};
    frame.raised = !alarms.empty();
    frame.colour = AlarmColourOf(alarms);
    // A long label is cut, and the zeroed structure keeps it terminated. The full label is what
    // gets remembered, so a change beyond the cut is still sent.
    std::strncpy(frame.label, label.c_str(), sizeof frame.label - 1);
    COPYDATASTRUCT data{AlarmFrameCopyData, sizeof frame, &frame};
    SendMessageA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(MainWindow), reinterpret_cast<LPARAM>(&data));
    Watch.shownFrames[slot] = label;
}

bool IsTreeItem(SHORT item)
{
    // Marks are kept by table index and may outlast a refill of the tree, so the index is checked
    // against the present table. Items taken out have a null handle.
    return item >= 0 && item < TreeItemTable.count && TreeItemTable.handles[item] != nullptr;
}

// The item's text with the mark or without, set where the tree shows it
// otherwise (a refill of the tree shows its texts anew).
void MarkTreeItem(SHORT item, bool marked)
{
    if (!IsTreeItem(item))
        return;
    // The table holds the text without the mark, so marking twice does not add it twice.
    std::string text = std::string(marked ? AlarmMark : "") + TreeItemTable.texts[item];
    char shown[TreeItemTextBytes + 8] = {};
    TVITEMEXA fields{};
    fields.mask = TVIF_TEXT;
    fields.hItem = TreeItemTable.handles[item];
    fields.pszText = shown;
    fields.cchTextMax = sizeof shown;
    SendMessageA(ChannelTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
    // Setting a text makes the control redraw the item, so one that is already right is left
    // alone.
    if (text == shown)
        return;
    fields.pszText = text.data();
    SendMessageA(ChannelTree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
}

void ShowTreeMarks(const std::set<SHORT>& marked)
{
    for (SHORT item : Watch.markedItems)
        if (!marked.contains(item))
            MarkTreeItem(item, false);
    // Items marked before are gone through again, because a refill of the tree loses their marks.
    for (SHORT item : marked)
        MarkTreeItem(item, true);
    Watch.markedItems = marked;
}

// The alarms of a stream that stopped: its own, and its programme's PCR when
// no other stream of the programme plays.
void EndStreamAlarms(AlarmModel& model, const PlayingStream& stream, const AlarmClock& now)
{
    // The stopped stream must have left the slot map before this, or it would count itself as a
    // stream still playing and the PCR alarm would never end here.
    const std::vector<WatchedStream> left = GroupStreams(KeyOf(stream));
    const bool programmeLeft = std::any_of(
        left.begin(), left.end(), [&stream](const WatchedStream& other) { return other.program == stream.program; });
    for (const RaisedAlarm& alarm : model.Raised()) {
        // The PCR may travel on the stopped stream's own PID, yet it matters to the whole
        // programme. If a video stops while a sound of its programme plays on, its frozen alarm
        // ends and the PCR alarm stays.
        const bool own = alarm.subject == AlarmSubject{stream.program, stream.pid} && alarm.alarm != Alarm::Pcr;
        const bool pcr = alarm.alarm == Alarm::Pcr && alarm.subject.program == stream.program && !programmeLeft;
        if (own || pcr)
            model.End(alarm.alarm, alarm.subject, NoLongerWatched, now);
    }
}

void ShowStreamAlarms()
{
    std::set<SHORT> marked;
    // Filled when the first alarm turns up, so a pass without alarms does not walk the tree's
    // items.
    std::map<SHORT, SlotItems> items;
    for (const auto& [slot, watch] : Watch.slots) {
        if (!AlarmsOfStreams({&watch.stream}).empty()) {
            if (items.empty())
                items = TreeItemsOfSlots();
            if (const auto found = items.find(slot); found != items.end())
                marked.insert({found->second.stream, found->second.program});
        }
        // A video's frame also covers the sounds of its programme, which have no window of their
        // own.
        if (watch.stream.video)
            ShowWindowFrame(slot, AlarmsOfStreams(WindowStreams(slot)));
    }
    ShowTreeMarks(marked);
}

}  // namespace

PlayingStream PlayingStreamOf(const ShownProgram& program, SHORT streamIndex)
{
    PlayingStream stream;
    // A program with an origin carries its own group; otherwise the group is that of the network
    // settings. Both go through AddressText, so the same group gives the same key either way.
    if (program.origin) {
        stream.group = AddressText(program.origin->address.length, program.origin->address.group);
        stream.port = program.origin->address.port;
    } else {
        stream.group = AddressText(Ipv4AddressBytes, reinterpret_cast<const BYTE*>(&MulticastAddress));
        stream.port = static_cast<std::uint16_t>(Port);
    }
    stream.program = program.entry->programNumber;
    stream.pid = program.entry->streamPid[streamIndex];
    stream.video = streamIndex < FirstAudioStreamIndex;
    return stream;
}

void WatchStreamAlarms(SHORT slot, const PlayingStream& stream)
{
    // Slot 0 stands for a stream that is not playing.
    if (slot <= 0 || slot >= StreamSlotCount)
        return;
    if (Watch.log == nullptr) {
        Watch.thresholds = LoadAlarmThresholds();
        Watch.log = std::make_unique<AlarmLog>();
    }
    // Watching a slot again replaces its record, which also clears limitsSet, so the new renderer
    // is given the limits.
    Watch.slots[slot] = {stream, StreamSlotTable[slot]};
    WatchGroup(KeyOf(stream));
    if (Watch.timer == 0)
        Watch.timer = SetTimer(nullptr, 0, static_cast<UINT>(AlarmWatchPeriod.count()), OnWatchTick);
}

void UnwatchStreamAlarms(SHORT slot)
{
    const auto watch = Watch.slots.find(slot);
    if (watch == Watch.slots.end())
        return;
    const AlarmClock now = AlarmClock::Now();
    // Copied, because ForgetSlot destroys the record it is read from.
    const PlayingStream stream = watch->second.stream;
    ForgetSlot(slot, now);
    // If the group has gone, ForgetSlot has already ended all its alarms. If it is still there,
    // other streams play in it, and just this stream's alarms end.
    if (const auto group = Watch.groups.find(KeyOf(stream)); group != Watch.groups.end())
        EndStreamAlarms(*group->second.model, stream, now);
    ShowStreamAlarms();
}

void FollowStreamAlarms(SHORT oldSlot, SHORT newSlot, std::uint16_t program, std::uint16_t pid)
{
    const PlayingStream* watched = PlayingStreamIn(oldSlot);
    // A stream that has not moved keeps its record, and with it the alarms already raised.
    if (watched == nullptr || (newSlot == oldSlot && watched->program == program && watched->pid == pid))
        return;
    // Copied before the unwatching, which leaves the pointer dangling. The group and the kind of
    // stream carry over; the program and PID are replaced.
    PlayingStream stream = *watched;
    UnwatchStreamAlarms(oldSlot);
    stream.program = program;
    stream.pid = pid;
    // A new slot of 0 means the stream did not start again, so it stays unwatched.
    if (newSlot != 0)
        WatchStreamAlarms(newSlot, stream);
}

void EndWatchingStreamAlarms()
{
    const AlarmClock now = AlarmClock::Now();
    // Ended before the models are cleared, so that the log gets the ends. The log itself stays,
    // and a later stream can be watched as before.
    for (auto& [key, group] : Watch.groups)
        group.model->EndAll(PlayerEnded, now);
    Watch.groups.clear();
    Watch.slots.clear();
    Watch.shownFrames.clear();
    Watch.markedItems.clear();
    if (Watch.timer != 0)
        KillTimer(nullptr, Watch.timer);
    Watch.timer = 0;
}

void JudgeStreamAlarms(const AlarmClock& now)
{
    // First, because the steps after it follow the graph pointers kept with the slots, and count
    // on each group having a slot.
    ForgetEndedSlots(now);
    for (auto& [key, group] : Watch.groups)
        JudgeTransport(key, group, now);
    JudgeRenderers(now);
    ShowStreamAlarms();
}

std::vector<RaisedAlarm> StreamAlarmsOf(SHORT slot)
{
    const auto watch = Watch.slots.find(slot);
    if (watch == Watch.slots.end())
        return {};
    if (watch->second.stream.video)
        return AlarmsOfStreams(WindowStreams(slot));
    return AlarmsOfStreams({&watch->second.stream});
}

std::vector<SHORT> ProgrammeSoundSlots(SHORT videoSlot)
{
    std::vector<SHORT> sounds;
    const PlayingStream* video = PlayingStreamIn(videoSlot);
    if (video == nullptr)
        return sounds;
    // The slots come out in ascending order, as the map is sorted by them.
    for (const auto& [slot, watch] : Watch.slots)
        if (!watch.stream.video && KeyOf(watch.stream) == KeyOf(*video) && watch.stream.program == video->program)
            sounds.push_back(slot);
    return sounds;
}

const PlayingStream* PlayingStreamIn(SHORT slot)
{
    const auto watch = Watch.slots.find(slot);
    // Points into the slot map: valid until the slot is forgotten, so callers that unwatch it copy
    // the stream first.
    return watch != Watch.slots.end() ? &watch->second.stream : nullptr;
}

std::map<SHORT, SlotItems> TreeItemsOfSlots()
{
    // Stream items know their parent by handle, so handles are turned back into table indexes.
    // Null handles are left out, which also leaves the streams of a removed program without a
    // parent.
    std::map<HTREEITEM, SHORT> indexOf;
    for (SHORT i = 0; i < TreeItemTable.count; ++i)
        if (TreeItemTable.handles[i] != nullptr)
            indexOf[TreeItemTable.handles[i]] = i;
    std::map<SHORT, SlotItems> items;
    for (SHORT i = 0; i < TreeItemTable.count; ++i) {
        const auto parent = indexOf.find(TreeItemTable.records[i].hParent);
        // A stream item's parameter is the base plus its stream index: base plus 3 is stream 3.
        // Values outside the range of stream indexes belong to other items and are skipped below.
        const auto stream = static_cast<SHORT>(TreeItemTable.records[i].itemex.lParam - TreeItemStreamParamBase);
        if (TreeItemTable.handles[i] == nullptr || parent == indexOf.end() || stream < 0 || stream >= StreamIndexCount)
            continue;
        // The parent's parameter is what identifies the program, whose record then tells the slot
        // the stream plays in; 0 there means it is idle.
        const ShownProgram program =
            FindShownProgram(static_cast<SHORT>(TreeItemTable.records[parent->second].itemex.lParam));
        if (program.entry != nullptr && program.entry->playingSlot[stream] != 0)
            items[program.entry->playingSlot[stream]] = {i, parent->second};
    }
    return items;
}

bool AlarmConcerns(const RaisedAlarm& alarm, std::uint16_t program, std::uint16_t pid)
{
    // An alarm without a program is about the whole group, so it concerns each of its streams.
    if (!alarm.subject.program)
        return true;
    // A PCR alarm concerns all streams of its programme, whichever PID it names.
    return *alarm.subject.program == program && (alarm.subject.pid == pid || alarm.alarm == Alarm::Pcr);
}

std::string AlarmLabel(const std::vector<RaisedAlarm>& alarms)
{
    if (alarms.empty())
        return {};
    std::vector<RaisedAlarm> ordered = alarms;
    // Sorted by the order of the Alarm values so that equal alarms stand side by side. The stable
    // sort keeps the given order among them, which decides whose detail is shown.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const RaisedAlarm& a, const RaisedAlarm& b) { return a.alarm < b.alarm; });
    std::string label(AlarmNameOf(ordered.front().alarm));
    // Each alarm is named once: for A, A and B the label is the names of A and B, then the detail
    // of the first A.
    for (std::size_t i = 1; i < ordered.size(); ++i)
        if (ordered[i].alarm != ordered[i - 1].alarm)
            label += std::string(", ") + std::string(AlarmNameOf(ordered[i].alarm));
    return label + ": " + ordered.front().detail;
}

COLORREF AlarmColourOf(const std::vector<RaisedAlarm>& alarms)
{
    for (const RaisedAlarm& alarm : alarms)
        switch (alarm.alarm) {
        case Alarm::NoData:
        case Alarm::Frozen:
        case Alarm::Black:
        case Alarm::Silence:
            // One alarm of this kind decides the colour, wherever it stands in the list.
            return LostAlarmColour;
        default:
            break;
        }
    return AlarmColour;
}
