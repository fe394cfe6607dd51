// Process-wide state of the service information: the current program table,
// whose records the channel tree and stream toggling read.
#pragma once

#include "platform/dshow/dshow.h"
#include "state/program_entry.h"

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
