// Program names as a person reads them. The records keep the service_name
// bytes as sent; what the channel tree and the video window titles show is
// decoded from the name's DVB character table (ETSI EN 300 468 Annex A).
#pragma once

#include "state/program_entry.h"
#include "state/service_information.h"

#include <cstddef>
#include <string>
#include <vector>

// service_name bytes as UTF-8: the first byte, when below 0x20, selects the
// character table (0x01-0x0B ISO/IEC 8859-5..15, 0x10 and a 16-bit number
// ISO/IEC 8859-n, 0x11 UCS-2 big-endian, 0x12 KS X 1001, 0x13 GB2312, 0x14
// the Big5 subset of ISO/IEC 10646, as 2-byte characters like 0x11, 0x15
// UTF-8), else the text is in the default table, ISO/IEC 6937. The
// selector never shows; control codes are dropped, except the line break
// 0x8A, which becomes a space.
std::string DecodeServiceName(const char* bytes, std::size_t length);

// The name shown for the program of a record at an entry index: its whole
// decoded name (CurrentServiceNames, where it begins with the record's
// bytes, else the record's name); "Program N" (N its program_number) when no
// SDT named it; "Unknown" when a name decodes to nothing.
// `names` are the whole names of the record's table: a channel list's group
// keeps its own.
std::string ProgramDisplayName(const ProgramEntry& entry, int entryIndex,
                               const std::vector<std::string>& names = CurrentServiceNames);
