#include "si/live_service_information.h"

#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/live_streams.h"
#include "playback/standby_groups.h"
#include "playback/stream_overlay.h"
#include "playback/video_windows.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/live_tables.h"
#include "platform/win32/win32.h"
#include "si/present_following.h"
#include "si/program_table.h"
#include "state/channel_list.h"
#include "state/service_name.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The timer, the generation of the tables taken last, and since when the
// readings of a newer one have been short of a table.
struct FollowingState {
    UINT_PTR timer = 0;
    ULONGLONG generation = 0;
    std::optional<DWORD> shortSince;
    // While a reading is taken: a message box of a graph built meanwhile runs
    // a modal loop, whose timer ticks must not take another.
    bool taking = false;
};
FollowingState Following;

// A reading of the group's tables, without waits or messages.
struct LiveReading {
    std::vector<std::string> names;
    std::unique_ptr<ProgramTable> table;
    std::vector<PresentFollowing> events;
    // How long a reading short of a table waits before it is taken as it is:
    // 0 when it is whole.
    DWORD shortWait = 0;
};

void CALLBACK OnLiveTablesTick(HWND, UINT, UINT_PTR, DWORD)
{
    FollowServiceInformation();
}

// The receiver of the connected group: the graph that keeps it joined, else
// any playing stream's (all play on that group while no list is open).
IBaseFilter* ConnectedGroupReceiver()
{
    if (IBaseFilter* kept = FirstKeptGroupReceiver())
        return kept;
    for (StreamGraph* graph : StreamSlotTable)
        if (graph != nullptr && graph->filters[ReceiverPosition] != nullptr)
            return graph->filters[ReceiverPosition].get();
    return nullptr;
}

bool HadSdt(const ProgramTable& table)
{
    for (int i = 0; i < table.entryCount; ++i)
        if (table.entries[i].serviceType != 0)
            return true;
    return false;
}

std::unique_ptr<LiveReading> ReadLiveTables(IBaseFilter* receiver)
{
    auto reading = std::make_unique<LiveReading>();
    TableReadLimits limits{0, 0, 0, true};
    reading->table = std::make_unique<ProgramTable>(receiver, limits, &reading->names);
    ProgramTable& table = *reading->table;
    if (table.ReadPat() == E_FAIL)
        return nullptr;
    for (int i = 0; i < table.entryCount; ++i)
        if (table.ReadPmt(table.entries[i].pmtPid, static_cast<WORD>(i)) != S_OK && table.entries[i].programNumber != 0)
            reading->shortWait = IncompleteReadingWait;
    // The SDT is read after the PMTs, whose reads it does not touch, since
    // ReadSdt takes the names into the records.
    if (table.ReadSdt() != S_OK && HadSdt(*CurrentProgramTable))
        reading->shortWait = SdtTimeLimit;
    reading->events = ReadTablePresentFollowing(&table);
    return reading;
}

// Whether the records (playing slots aside) or their names differ.
bool RecordsChanged(const ProgramEntry* old, int oldCount, const ProgramEntry* fresh, int freshCount,
                    const std::vector<std::string>& freshNames)
{
    if (oldCount != freshCount || freshNames != CurrentServiceNames)
        return true;
    for (int i = 0; i < oldCount; ++i) {
        ProgramEntry a = old[i], b = fresh[i];
        std::memset(a.playingSlot, 0, sizeof a.playingSlot);
        std::memset(b.playingSlot, 0, sizeof b.playingSlot);
        if (std::memcmp(&a, &b, sizeof a) != 0)
            return true;
    }
    return false;
}

// Each playing video window with its programme's name and now/next again.
void DescribePlayingVideos()
{
    for (int p = 0; p < CurrentProgramTable->entryCount; ++p) {
        const ProgramEntry& entry = CurrentProgramTable->entries[p];
        for (SHORT e = 0; e < FirstAudioStreamIndex; ++e) {
            const SHORT slot = entry.playingSlot[e];
            if (slot == 0 || VideoWindowTable.window[slot] == nullptr)
                continue;
            SetWindowTextA(VideoWindowTable.window[slot], ProgramDisplayName(entry, p).c_str());
            DescribeVideoWindow(slot, entry, e);
        }
    }
}

// The reading replaces the program table's records, names and now/next; the
// playing streams follow, and the tree is filled again where more than now
// and next changed.
void TakeReading(LiveReading& reading)
{
    ProgramTable& current = *CurrentProgramTable;
    const ProgramTable& fresh = *reading.table;
    const bool changed =
        RecordsChanged(current.entries, current.entryCount, fresh.entries, fresh.entryCount, reading.names);
    const ChannelTreeState tree = SaveChannelTreeState();
    auto* entries = new ProgramEntry[fresh.entryCount]();
    std::memcpy(entries, fresh.entries, sizeof(ProgramEntry) * fresh.entryCount);
    MovePlayingStreams(current.entries, entries,
                       FollowPlayingStreams(current.entries, current.entryCount, entries, fresh.entryCount),
                       reading.names);
    delete[] current.entries;
    current.entries = entries;
    current.entryCount = fresh.entryCount;
    CurrentServiceNames = reading.names;
    CurrentPresentFollowing = reading.events;
    if (changed)
        RefillChannelTree(tree);
    DescribePlayingVideos();
}

}  // namespace

void StartFollowingServiceInformation()
{
    StopFollowingServiceInformation();
    Following.timer = SetTimer(nullptr, 0, LiveTablesPoll, OnLiveTablesTick);
}

void StopFollowingServiceInformation()
{
    if (Following.timer != 0)
        KillTimer(nullptr, Following.timer);
    Following = {};
}

void FollowServiceInformation()
{
    IBaseFilter* receiver = ConnectedGroupReceiver();
    if (Following.taking || CurrentProgramTable == nullptr || ChannelListOpen() || receiver == nullptr)
        return;
    ComPtr<IGstLiveTables> live;
    ULONGLONG generation = 0;
    if (FAILED(receiver->QueryInterface(IID_IGstLiveTables, live.put_void())) ||
        live->GetTablesGeneration(&generation) != S_OK || generation == Following.generation)
        return;
    std::unique_ptr<LiveReading> reading = ReadLiveTables(receiver);
    if (!reading)
        return;
    const DWORD now = GetTickCount();
    if (reading->shortWait != 0) {
        if (!Following.shortSince)
            Following.shortSince = now;
        if (now - *Following.shortSince < reading->shortWait)
            return;
    }
    Following.generation = generation;
    Following.shortSince.reset();
    Following.taking = true;
    TakeReading(*reading);
    Following.taking = false;
}
