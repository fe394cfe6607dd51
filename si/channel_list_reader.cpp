#include "si/channel_list_reader.h"

#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "playback/list_tree.h"
#include "playback/standby_groups.h"
#include "si/group_reader.h"
#include "si/program_table.h"
#include "state/service_name.h"
#include "state/shell.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace {

constexpr char NoSignal[] = " (no signal)";
constexpr char CannotJoin[] = " (cannot join: ";
constexpr char DefaultName[] = "Unknown";
// Where the progress text stands: in the title bar, right of the tree panel.
constexpr RECT ProgressRect = {260, 0, 700, 26};

// The reads of the open list; null while none is open.
std::unique_ptr<GroupReaders> Readers;
// The list entries of the silent groups being read again.
std::set<int> ReadAgain;

void ShowProgress()
{
    InvalidateRect(MainWindow, &ProgressRect, TRUE);
}

// A text cut to the tree's room on a character boundary of UTF-8.
std::string FitTreeText(std::string text)
{
    std::size_t room = TreeItemTextBytes - 1;
    if (text.size() <= room)
        return text;
    while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80)
        --room;
    return text.substr(0, room);
}

// The SDT gave the program a name of its own (not the "Unknown" of a
// service without one).
bool NamedBySdt(const ProgramEntry& entry)
{
    return entry.nameLength > 0 &&
           !(entry.nameLength == sizeof DefaultName - 1 && std::memcmp(entry.name, DefaultName, entry.nameLength) == 0);
}

// A program without an SDT name takes the list's name; where its group lists
// several programs, with its number.
std::string ListedName(const GroupReading& reading, std::size_t entryIndex, const std::string& listName,
                       int listedInGroup)
{
    const ProgramEntry& entry = reading.entries[entryIndex];
    if (NamedBySdt(entry))
        return ProgramDisplayName(entry, static_cast<int>(entryIndex), reading.names);
    if (listedInGroup > 1)
        return listName + " (Program " + std::to_string(entry.programNumber) + ")";
    return listName;
}

void AddListedPrograms(std::vector<ListedProgram> programs)
{
    for (ListedProgram& program : programs) {
        CurrentChannelList.programs.push_back(std::move(program));
        InsertListedProgram(static_cast<int>(CurrentChannelList.programs.size() - 1));
    }
}

// "(cannot join: No buffer space available)": the system's reason, without
// the step that met it.
std::string StandInText(const GroupReading& reading)
{
    if (reading.answer != GroupAnswer::Refused)
        return NoSignal;
    const std::size_t colon = reading.refusal.rfind(": ");
    return CannotJoin + (colon == std::string::npos ? reading.refusal : reading.refusal.substr(colon + 2)) + ")";
}

// The silent group's item that a new reading of the group replaces.
void RemoveStandIn(int channel)
{
    std::vector<ListedProgram>& programs = CurrentChannelList.programs;
    for (std::size_t p = 0; p < programs.size(); ++p) {
        if (programs[p].silent && !programs[p].removed && programs[p].channel == channel) {
            RemoveListedProgram(static_cast<int>(p));
            programs[p].removed = true;
        }
    }
}

// The first information graph is built as Connect builds it, on this thread,
// so that missing carried modules are installed (with the messages of the
// build). False when a failed installation has ended the program.
bool InstallCarriedModules(const GroupOrigin& origin)
{
    if (BuildStreamGraph(0, InformationStreamKind, 0, &origin) == S_OK)
        ReleaseSlot(LastAllocatedSlot);
    return IsWindow(MainWindow);
}

}  // namespace

std::vector<ListedProgram> ListedProgramsOf(int channel, const std::string& listName, const GroupReading& reading)
{
    std::vector<ListedProgram> programs;
    if (reading.answer != GroupAnswer::Programs) {
        ListedProgram standIn;
        standIn.channel = channel;
        standIn.silent = true;
        standIn.name = FitTreeText(listName + StandInText(reading));
        programs.push_back(std::move(standIn));
        return programs;
    }
    const bool withoutSdt = std::all_of(reading.entries.begin(), reading.entries.end(),
                                        [](const ProgramEntry& entry) { return entry.nameLength == 0; });
    const int listed = static_cast<int>(
        std::count_if(reading.entries.begin(), reading.entries.end(),
                      [withoutSdt](const ProgramEntry& entry) { return TreeRunOf(entry, withoutSdt) >= 0; }));
    for (std::size_t i = 0; i < reading.entries.size(); ++i) {
        ListedProgram program;
        program.entry = reading.entries[i];
        program.channel = channel;
        program.withoutSdt = withoutSdt;
        program.name = FitTreeText(ListedName(reading, i, listName, listed));
        if (i < reading.events.size())
            program.events = reading.events[i];
        programs.push_back(std::move(program));
    }
    return programs;
}

void OpenChannelList(const std::vector<ChannelListEntry>& channels, DWORD adapter)
{
    CloseChannelList();
    KeepGroupsJoined({});
    ReleaseAllSlots();
    DestroyCurrentProgramTable();
    CurrentPresentFollowing.clear();
    BeginListTree();
    if (channels.empty() || !InstallCarriedModules({channels.front().address, adapter}))
        return;
    CurrentChannelList.channels = channels;
    CurrentChannelList.adapter = adapter;
    CurrentChannelList.groupsAsked = static_cast<int>(channels.size());
    Readers = std::make_unique<GroupReaders>(ChannelListReadLimits, ChannelListJoinsAtOnce,
                                             [] { PostMessageA(MainWindow, WM_CHANNEL_GROUPS_READ, 0, 0); });
    for (std::size_t channel = 0; channel < channels.size(); ++channel)
        Readers->Read(static_cast<int>(channel), OriginOfChannel(static_cast<int>(channel)));
    ShowProgress();
}

void CloseChannelList()
{
    Readers.reset();
    ReadAgain.clear();
    CurrentChannelList = {};
}

void TakeChannelGroupReadings()
{
    if (!Readers)
        return;
    for (GroupReading& reading : Readers->TakeReadings()) {
        ++CurrentChannelList.groupsAnswered;
        ReadAgain.erase(reading.request);
        RemoveStandIn(reading.request);
        const std::size_t channel = static_cast<std::size_t>(reading.request);
        AddListedPrograms(ListedProgramsOf(reading.request, CurrentChannelList.channels[channel].name, reading));
    }
    ShowProgress();
}

void ReadSelectedChannelAgain()
{
    HTREEITEM selected = reinterpret_cast<HTREEITEM>(SendMessageA(ChannelTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!Readers || selected == nullptr)
        return;
    for (SHORT i = 0; i < TreeItemTable.count; ++i) {
        if (TreeItemTable.handles[i] != selected || TreeItemTable.records[i].hParent != TVI_ROOT)
            continue;
        const auto p = static_cast<std::size_t>(static_cast<SHORT>(TreeItemTable.records[i].itemex.lParam));
        if (p >= CurrentChannelList.programs.size())
            return;
        const ListedProgram& program = CurrentChannelList.programs[p];
        if (!program.silent || program.removed || !ReadAgain.insert(program.channel).second)
            return;
        ++CurrentChannelList.groupsAsked;
        Readers->Read(program.channel, OriginOfChannel(program.channel));
        ShowProgress();
        return;
    }
}
