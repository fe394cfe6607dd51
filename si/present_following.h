// The EIT present/following of the actual transport stream (PID 0x12,
// table_id 0x4E, one table per service_id): section 0 describes the programme
// now on, section 1 the next one. The scan reads it for every program of the
// program table into CurrentPresentFollowing.
#pragma once

#include "ts/byte_reader.h"
#include "si/program_table.h"

#include <optional>
#include <vector>

// The longest the EIT present/following of the actual transport stream may
// take to come round again in a DVB multiplex. The wait runs from the moment
// the sections filter began to collect the PID, as it does from the start: the
// reads of one scan wait this long in all, and not at all when the scan took
// longer. Only services whose SDT entry announces a present/following
// (EIT_present_following_flag) are waited for; the others get what has come.
constexpr DWORD EitTimeLimit = 2000;  // ms

// The event of one EIT section's data bytes (section byte 3 up to the CRC_32):
// the first of its event loop, empty when the loop holds none. Its title is
// the event_name of its first short event descriptor. A start time of all ones,
// or one whose hours, minutes or seconds are no valid BCD, is undefined; so is
// such a duration.
std::optional<ProgrammeEvent> ReadEitEvent(ts::ByteReader data);

// Reads the present/following of every program of the table (by its
// program_number, the service_id), one record per entry; a program without
// one gets an empty record.
std::vector<PresentFollowing> ReadTablePresentFollowing(const ProgramTable* table);
// The same into CurrentPresentFollowing.
void ReadPresentFollowing(const ProgramTable* table);
