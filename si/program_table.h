// ProgramTable: reads the PAT, the SDT of the actual transport stream and the
// PMTs through the sections filter's IMpeg2Data into the array of program
// entries.
//
// Every byte of a section is read through one bounds-checked cursor over the
// section's data bytes (section byte 3 onward, up to the CRC_32), cut at the
// bytes the sections filter really handed over. A length inside a section that
// points past its end is cut there: what lies before is used, nothing beyond
// is read.
#pragma once

#include "platform/dshow/dshow.h"
#include "si/program_entry.h"

constexpr DWORD PatTimeLimit = 20000;  // ms
constexpr DWORD SdtTimeLimit = 10000;
constexpr DWORD PmtTimeLimit = 500;
constexpr int MaxProgramEntries = 255;
// Services read from one SDT section at most.
constexpr int MaxServicesPerSdtSection = 256;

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

// The table of the latest scan, null until the first one. Replaced by each
// scan, destroyed at shutdown; the channel tree and stream toggling read it.
extern ProgramTable* CurrentProgramTable;

// Destroys the current program table, if any, and sets the pointer to null.
void DestroyCurrentProgramTable();
