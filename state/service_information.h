// Process-wide state of the service information: the current program table,
// whose records the channel tree and stream toggling read.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow.h"
#include "state/program_entry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TableReadLimits;

// The program table of one scan: its section-reading interface and its array
// of program entries. The reads (ReadPat, ReadSdt, ReadPmt) are the program
// table reader's (si/program_table.cpp), which also documents what each of
// them takes from the sections, and how long each waits (`limits`: the
// scan's, or a channel list's, si/program_table.h).
class ProgramTable {
public:
    // Obtains mpeg2Data from the iGraph's sections filter; without it the
    // table is in the failed state for its whole life.
    explicit ProgramTable(IBaseFilter* sectionsFilter);
    // With the limits given, its whole service names into `serviceNames`
    // instead of CurrentServiceNames.
    ProgramTable(IBaseFilter* sectionsFilter, const TableReadLimits& limits, std::vector<std::string>* serviceNames);
    virtual ~ProgramTable();
    ProgramTable(const ProgramTable&) = delete;
    ProgramTable& operator=(const ProgramTable&) = delete;

    HRESULT Clear();
    HRESULT ReadPat();
    HRESULT ReadSdt();
    HRESULT ReadPmt(WORD pid, WORD entryIndex);

    ComPtr<IMpeg2Data> mpeg2Data;
    BYTE configFailed;
    BYTE entryCount;
    ProgramEntry* entries;

    // Time limits of the PAT, SDT and PMT reads (ms) and whether their
    // failures stay untold.
    DWORD patTimeLimit;
    DWORD sdtTimeLimit;
    DWORD pmtTimeLimit;
    bool quiet;
    // Where ReadSdt puts the whole service_name of each record, by entry
    // index: CurrentServiceNames for the scan's table.
    std::vector<std::string>* serviceNames;

private:
    // The message of a failure the user can act on, unless quiet.
    void Tell(LPCSTR message) const;
};

// The table of the latest scan, null until the first one. Owned by the
// service scan (si/), which replaces it at each scan; the shutdown destroys
// it. The channel tree and stream toggling only read its records (stream
// toggling also writes a record's playingSlot).
extern ProgramTable* CurrentProgramTable;

// The service_name bytes of each record as sent, whole, by entry index of
// the program table read last: a record keeps at most ProgramNameMaxLength
// of them. Filled where the SDT is read (si/program_table.cpp); read by
// ProgramDisplayName.
extern std::vector<std::string> CurrentServiceNames;

// One programme (event) of a service's EIT present/following.
struct ProgrammeEvent {
    WORD eventId = 0;
    std::optional<std::int64_t> start;  // UTC, seconds since 1970-01-01 00:00:00; empty: undefined
    std::optional<DWORD> duration;      // seconds; empty: undefined
    // 0 undefined, 1 not running, 2 starts in a few seconds, 3 pausing,
    // 4 running, 5 service off-air.
    BYTE runningStatus = 0;
    std::string title;  // the event_name in UTF-8, decoded from its character table
};

// What the service's EIT present/following section 0 (the programme now on)
// and section 1 (the one after it) carry; empty where the section holds no
// event or none came.
struct PresentFollowing {
    std::optional<ProgrammeEvent> present;
    std::optional<ProgrammeEvent> following;
};

// By entry index of the current program table. Filled by the scan's EIT read
// (si/present_following.cpp) and emptied at the start of each scan; stream
// toggling and the scan dump read it.
extern std::vector<PresentFollowing> CurrentPresentFollowing;
