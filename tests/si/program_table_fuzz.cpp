// Fuzz target: the program table reader over arbitrary sections, served
// through the fake sections filter in the scan's order of reads.
//
// Input: a flag byte (bit 0..2: the section count of the PAT, SDT or PMT
// fails), then records of [table 0..2][length, 2 bytes][bytes]: PAT, SDT and
// PMT sections as transmitted (the PMT sections are served on every PID).

#include "tests/si/fake_mpeg2_data.h"
#include "tests/si/reader_fuzz_check.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    std::vector<fixtures::Bytes> tables[3];
    size_t at = 1;
    while (at + 3 <= size) {
        const int table = data[at] % 3;
        const size_t length = std::min<size_t>(static_cast<size_t>(data[at + 1] << 8 | data[at + 2]), size - at - 3);
        tables[table].emplace_back(data + at + 3, data + at + 3 + length);
        at += 3 + length;
    }

    FakeMpeg2Data mpeg2Data;
    FakeSectionsFilter filter(&mpeg2Data);
    mpeg2Data.SetTable(0x0000, 0x00, tables[0], (flags & 1) ? E_UNEXPECTED : S_OK);
    mpeg2Data.SetTable(0x0011, 0x42, tables[1], (flags & 2) ? E_UNEXPECTED : S_OK);
    mpeg2Data.SetTableOnEveryPid(0x02, tables[2], (flags & 4) ? E_UNEXPECTED : S_OK);

    ReadAndCheckServiceInformation(&filter);
    return 0;
}
