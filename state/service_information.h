// Process-wide state of the service information: the current program table,
// whose records the channel tree and stream toggling read.
#pragma once

#include "platform/dshow/dshow.h"
#include "state/program_entry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The program table of one scan: its section-reading interface and its array
// of program entries. The reads (ReadPat, ReadSdt, ReadPmt) are the program
// table reader's (si/program_table.cpp), which also documents what each of
// them takes from the sections.
class ProgramTable {
public:
    // Obtains mpeg2Data from the iGraph's sections filter; without it the
    // table is in the failed state for its whole life.
    explicit ProgramTable(IBaseFilter* sectionsFilter);
    virtual ~ProgramTable();
    ProgramTable(const ProgramTable&) = delete;
    ProgramTable& operator=(const ProgramTable&) = delete;

    HRESULT Clear();
    HRESULT ReadPat();
    HRESULT ReadSdt();
    HRESULT ReadPmt(WORD pid, WORD entryIndex);

    IMpeg2Data* mpeg2Data;
    BYTE configFailed;
    BYTE entryCount;
    ProgramEntry* entries;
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
