// Collection of the sections of one table (one table_id on one PID) until every section
// of one version is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ts {

// Keeps the sections of one table_id by section_number for one version (one
// table_id_extension, version_number and last_section_number). The table is complete once
// sections 0..last_section_number are all held. A section of another version (or another
// table_id_extension, or another last_section_number) restarts the collection with it.
// Sections marked "next" (current_next_indicator 0) and of other table_ids are ignored.
// Sections are expected to have passed CheckSection (the section assembler's callback).
class TableCollector {
public:
    using Section = std::vector<std::uint8_t>;

    explicit TableCollector(std::uint8_t tableId)
        : tableId_(tableId)
    { }

    // Adds one section. True when this section completed the table (and only then).
    bool Add(const std::uint8_t* section, std::size_t size);
    void Reset();

    std::uint8_t tableId() const { return tableId_; }
    bool complete() const { return complete_; }
    // The held sections in section_number order; all of them once complete().
    std::vector<Section> sections() const;
    std::uint8_t version() const { return version_; }
    std::uint16_t tableIdExtension() const { return extension_; }

private:
    std::uint8_t tableId_;
    bool started_ = false;
    bool complete_ = false;
    std::uint16_t extension_ = 0;
    std::uint8_t version_ = 0;
    std::uint8_t lastSectionNumber_ = 0;
    std::vector<Section> held_;  // by section_number; empty vector: not held yet
    std::size_t heldCount_ = 0;
};

}  // namespace ts
