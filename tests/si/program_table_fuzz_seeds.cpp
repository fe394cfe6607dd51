// Writes the seed inputs of the program table fuzz target into a folder:
// the reader test fixtures, and the PAT, SDT and first PMT of a recorded
// multiplex (the demo) when one is given.
//
//   program_table_fuzz_seeds DIR [FILE.ts]

#include "ts/packet.h"
#include "ts/section_assembler.h"
#include "ts/tables.h"
#include "tests/support/ts_builder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace fixtures;

// One record of the fuzz input: [table][length, 2 bytes][bytes].
void Append(Bytes& input, int table, const Bytes& section)
{
    // The fuzz target takes this byte modulo 3, so 0, 1 and 2 select PAT, SDT and PMT unchanged.
    input.push_back(static_cast<uint8_t>(table));
    // The length goes high byte first, as the target reads it back: 300 bytes become 0x01 0x2C.
    // Sixteen bits are ample, since a transmitted section has at most 4096 bytes.
    input.push_back(static_cast<uint8_t>(section.size() >> 8));
    input.push_back(static_cast<uint8_t>(section.size()));
    input.insert(input.end(), section.begin(), section.end());
}

void Write(const std::string& path, const Bytes& input)
{
    // The stream is a temporary, so its destructor flushes and closes the file at the end of this
    // statement. Binary mode keeps a 0x0A byte from being expanded on Windows.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
}

Bytes FixtureInput()
{
    // Flag byte 0 makes none of the section counts fail, so the seed reaches the parsing of all
    // three tables.
    Bytes input{0};
    Append(input, 0, MakePat({{0, 0x10}, {1, 0x100}, {2, 0x200}}));
    // Names in the character tables: ISO/IEC 8859-9, 8859-2 by number, UCS-2.
    Append(input, 1,
           MakeSdt({{1, false,
                     ServiceDescriptor(1, "Provider",
                                       "\x05TRT \xDE"
                                       "ampiyon")},
                    {2, true,
                     Descriptor(0x53, {0x0B, 0x00}) + ServiceDescriptor(2, "P",
                                                                        std::string("\x10\x00\x02\xA3\xF3"
                                                                                    "d\xBC",
                                                                                    7))},
                    {3, false,
                     ServiceDescriptor(0x19, "P",
                                       std::string("\x11\x00"
                                                   "A\xE0\x8A",
                                                   5))}}));
    // The target serves this section on every PID, so program 2 is also offered a PMT that carries
    // program number 1.
    Append(input, 2,
           MakePmt(1, 0x101,
                   {{2, 0x101, {}},
                    {6, 0x150, {}},
                    {3, 0x102, LanguageDescriptor("eng")},
                    {4, 0x103, Descriptor(0x52, {0x01})}}));
    return input;
}

// The first PAT, SDT and PMT of a file, as transmitted.
Bytes FileInput(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes pat, sdt, pmt;
    uint16_t pmtPid = 0;
    ts::SectionAssembler patAssembler(ts::PatPid, [&](const uint8_t* s, size_t n) {
        const ts::PatSection programs(ts::SectionData(s, n));
        // A PAT without programs is passed over, which makes programs()[0] below valid and lets a
        // later PAT supply the PMT PID.
        if (pat.empty() && s[0] == ts::PatTableId && !programs.programs().empty()) {
            pat = Bytes(s, s + n);
            pmtPid = programs.programs()[0].pid;
        }
    });
    ts::SectionAssembler sdtAssembler(ts::SdtPid, [&](const uint8_t* s, size_t n) {
        if (sdt.empty() && s[0] == ts::SdtActualTableId)
            sdt = Bytes(s, s + n);
    });
    // The PMT PID is known only once a PAT has been assembled, and PMT packets may come before it
    // in the file. The first pass therefore finds the PAT and SDT, the second the PMT. The PMT
    // assembler is built inside the loop so that the second one gets the PID found by the first
    // pass.
    for (int pass = 0; pass < 2; ++pass) {
        ts::SectionAssembler pmtAssembler(pmtPid, [&](const uint8_t* s, size_t n) {
            if (pmt.empty() && s[0] == ts::PmtTableId)
                pmt = Bytes(s, s + n);
        });
        for (size_t at = 0; at + ts::PacketSize <= file.size(); at += ts::PacketSize) {
            ts::PacketHeader header;
            if (!ts::ParsePacket(&file[at], ts::PacketSize, header))
                continue;
            if (pass == 0 && header.pid == ts::PatPid)
                patAssembler.Push(&file[at]);
            else if (pass == 0 && header.pid == ts::SdtPid)
                sdtAssembler.Push(&file[at]);
            else if (pass == 1 && pmtPid != 0 && header.pid == pmtPid)
                pmtAssembler.Push(&file[at]);
        }
    }
    Bytes input{0};
    // A table that was not found is still written, as a record of length 0, which the target
    // serves as one section of no bytes.
    Append(input, 0, pat);
    Append(input, 1, sdt);
    Append(input, 2, pmt);
    return input;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: program_table_fuzz_seeds DIR [FILE.ts]\n");
        return 2;
    }
    const std::string folder = argv[1];
    Write(folder + "/fixtures", FixtureInput());
    if (argc > 2)
        Write(folder + "/demo", FileInput(argv[2]));
    return 0;
}
