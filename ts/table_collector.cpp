/*
 * Gathers the sections of one table until all of one version are held. Add filters a section,
 * restarts the collection when its identity differs from the one in progress, then stores it by
 * number; sections() copies out what is held, so a restart after completion replaces the old
 * table's sections.
 */
#include "ts/table_collector.h"

#include "ts/section_assembler.h"

#include <algorithm>

namespace ts {

bool TableCollector::Add(const std::uint8_t* section, std::size_t size)
{
    SectionHeader header;
    if (!ParseSectionHeader(section, size, header) || header.tableId != tableId_)
        return false;
    if (header.syntax && !header.currentNext)
        return false;
    // Keeps the index below within held_, which has lastSectionNumber_ + 1 slots.
    if (header.sectionNumber > header.lastSectionNumber)
        return false;
    // A short-form section has no version: each one is a new table of one section.
    bool sameVersion = header.syntax && started_ && header.tableIdExtension == extension_ &&
                       header.version == version_ && header.lastSectionNumber == lastSectionNumber_;
    if (!sameVersion) {
        started_ = true;
        complete_ = false;
        extension_ = header.tableIdExtension;
        version_ = header.version;
        lastSectionNumber_ = header.lastSectionNumber;
        held_.assign(std::size_t(lastSectionNumber_) + 1, Section{});
        heldCount_ = 0;
    }
    if (complete_)
        return false;  // a repetition of the table already held
    Section& slot = held_[header.sectionNumber];
    // A section repeated before completion replaces its bytes without being counted again.
    if (slot.empty())
        ++heldCount_;
    slot.assign(section, section + size);
    if (heldCount_ < held_.size())
        return false;
    complete_ = true;
    return true;
}

// The old version fields may stay: with started_ false the next accepted section overwrites them.
void TableCollector::Reset()
{
    started_ = false;
    complete_ = false;
    held_.clear();
    heldCount_ = 0;
}

std::vector<TableCollector::Section> TableCollector::sections() const
{
    std::vector<Section> held;
    std::copy_if(held_.begin(), held_.end(), std::back_inserter(held),
                 [](const Section& section) { return !section.empty(); });
    return held;
}

}  // namespace ts
