// Reassembly of PSI/SI sections (ISO/IEC 13818-1, 2.4.4; ETSI EN 300 468) of one PID from
// its transport packets, with the envelope of every section checked once, here: the
// table readers see only whole, correct sections.
#pragma once

#include "ts/packet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace ts {

constexpr std::size_t SectionHeaderSize = 3;  // table_id, then the header word

struct SectionHeader {
    std::uint8_t tableId = 0;
    bool syntax = false;              // section_syntax_indicator: the long form
    std::uint16_t sectionLength = 0;  // bytes after the header word, CRC_32 included
    // Long form only:
    std::uint16_t tableIdExtension = 0;
    std::uint8_t version = 0;
    bool currentNext = false;
    std::uint8_t sectionNumber = 0;
    std::uint8_t lastSectionNumber = 0;
};

// Reads the header of a section; false when `size` cannot hold it (3 bytes, 8 for the
// long form). Checks nothing else.
bool ParseSectionHeader(const std::uint8_t* section, std::size_t size, SectionHeader& header);

enum class SectionCheck {
    Ok,
    Truncated,      // fewer bytes than 3 + section_length
    TooShort,       // section_length below the minimum of its table
    TooLong,        // section_length above MaxPsiSectionLength or MaxPrivateSectionLength
    Syntax,         // short form for a table that is always long
    Crc,            // CRC_32 wrong
    SectionNumber,  // section_number above last_section_number
};

// Largest section_length allowed for a table: MaxPsiSectionLength, or
// MaxPrivateSectionLength for private and EIT sections.
std::uint16_t MaxSectionLength(std::uint8_t tableId);
// Smallest section_length that holds the fixed part of the table, CRC_32 included.
std::uint16_t MinSectionLength(std::uint8_t tableId, bool syntax);
// Whether a table is always sent in the long form (PAT, CAT, PMT, TSDT, NIT, SDT, BAT, EIT).
bool RequiresLongForm(std::uint8_t tableId);

// The envelope check of one whole section of exactly `size` bytes (3 + section_length).
SectionCheck CheckSection(const std::uint8_t* section, std::size_t size);
// What a check found, in words ("CRC_32 wrong").
const char* SectionCheckText(SectionCheck check);

// Collects the sections of one PID: pointer_field, sections spanning packets, several
// sections in one packet, 0xFF stuffing. Continuity as for PES: a duplicate packet is
// dropped, a gap or a broken packet discards the partial section and assembly resumes at
// the next payload_unit_start. A pointer_field past the payload, a section_length past
// the limits and garbage are dropped without reading outside the packet. Only sections
// that pass CheckSection reach the callback, byte for byte as transmitted.
class SectionAssembler {
public:
    using Callback = std::function<void(const std::uint8_t* section, std::size_t size)>;

    struct Counters {
        std::uint64_t packets = 0;     // packets of this PID pushed
        std::uint64_t duplicates = 0;  // dropped as repeats
        std::uint64_t gaps = 0;        // continuity gaps seen
        std::uint64_t discarded = 0;   // partial sections and garbage thrown away
        std::uint64_t rejected = 0;    // whole sections that failed CheckSection
        std::uint64_t delivered = 0;   // sections handed to the callback
        // The rejected sections by what CheckSection found and by table_id.
        std::map<std::pair<SectionCheck, std::uint8_t>, std::uint64_t> rejections;
    };

    SectionAssembler(std::uint16_t pid, Callback callback);

    // One 188-byte packet; packets of other PIDs and broken packets are ignored.
    void Push(const std::uint8_t* packet, std::size_t size = PacketSize);
    // Forgets the partial section and the continuity state.
    void Reset();

    std::uint16_t pid() const { return pid_; }
    const Counters& counters() const { return counters_; }

private:
    void Append(const std::uint8_t* data, std::size_t size);
    void Discard();

    std::uint16_t pid_;
    Callback callback_;
    ContinuityChecker continuity_;
    std::vector<std::uint8_t> buffer_;  // bytes of the section in progress
    bool collecting_ = false;
    Counters counters_;
};

}  // namespace ts
