// ProgramTable: reads the PAT, the SDT of the actual transport stream and the
// PMTs through the sections filter's IMpeg2Data into the array of program
// entries.
//
// Every section is read into the core's read-only values (ts/tables.h) over
// its data bytes (section byte 3 onward, up to the CRC_32), cut at the bytes
// the sections filter really handed over. A length inside a section that
// points past its end is cut there: what lies before is used, nothing beyond
// is read.
#pragma once

#include "ts/byte_reader.h"
#include "state/service_information.h"

constexpr DWORD PatTimeLimit = 20000;  // ms
constexpr DWORD SdtTimeLimit = 10000;
constexpr DWORD PmtTimeLimit = 500;
constexpr int MaxProgramEntries = 255;
// Services read from one SDT section at most.
constexpr int MaxServicesPerSdtSection = 256;

// How long the reads wait for each table, and whether they tell their
// failures: the scan's own waits and messages, or those of a channel list,
// whose groups are read side by side off the user-interface thread without a
// message.
struct TableReadLimits {
    DWORD pat = PatTimeLimit;
    DWORD sdt = SdtTimeLimit;
    DWORD pmt = PmtTimeLimit;
    bool quiet = false;
};

// A filter for GetTable that asks for the table of one table_id_extension.
MPEG2_FILTER TableIdExtensionFilter(WORD extension);

// The data bytes of one section of a list: data byte 0 is section byte 3, and
// the data ends before the CRC_32; cut at the bytes the list really holds. A
// section that cannot be had gives no data.
ts::ByteReader SectionData(ISectionList* list, WORD number);

// Destroys the current program table, if any, and sets the pointer to null.
void DestroyCurrentProgramTable();
