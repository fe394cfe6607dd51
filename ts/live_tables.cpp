/*
 * Gathers sections into complete tables and keeps the last complete one of each. Push hands the
 * packets of followed PIDs to one assembler per PID, whose sections come back through TakeSection;
 * when the last missing one arrives, Complete publishes the table and counts the generation. A new
 * PAT goes on to FollowPat, which changes the set of followed PIDs from within the PAT assembler's
 * callback. collections_ holds the tables, latest_ only the extension completed last.
 */
#include "ts/live_tables.h"

#include "ts/tables.h"
#include "ts/vocabulary.h"

#include <algorithm>

namespace ts {

// The sections of one table's version held so far, by section_number (empty: not held).
struct LiveTables::Collection {
    std::uint8_t version = 0;
    std::uint8_t lastSectionNumber = 0;
    std::vector<std::vector<std::uint8_t>> held;
    LiveTable complete;  // the table last completed, null before the first
};

namespace {

// The table each followed PID is read for: the PAT on its PID, the actual SDT and the
// actual EIT present/following on theirs, a PMT on any other.
std::uint8_t TableIdOf(std::uint16_t pid)
{
    switch (pid) {
    case PatPid:
        return PatTableId;
    case SdtPid:
        return SdtActualTableId;
    case EitPid:
        return EitActualPresentFollowingTableId;
    default:
        return PmtTableId;
    }
}

bool AllHeld(const std::vector<std::vector<std::uint8_t>>& held)
{
    return std::none_of(held.begin(), held.end(), [](const std::vector<std::uint8_t>& s) { return s.empty(); });
}

}  // namespace

LiveTables::LiveTables()
{
    for (std::uint16_t pid : {PatPid, SdtPid, EitPid})
        Follow(pid);
}

// Collection is complete only in this file, so the map of them has to be destroyed here.
LiveTables::~LiveTables() = default;

void LiveTables::Follow(std::uint16_t pid)
{
    followed_[pid] = true;
    if (assemblers_.count(pid) == 0)
        assemblers_.emplace(
            pid, std::make_unique<SectionAssembler>(
                     pid, [this, pid](const std::uint8_t* s, std::size_t size) { TakeSection(pid, s, size); }));
}

void LiveTables::Push(const std::uint8_t* packets, std::size_t size)
{
    // A rest shorter than a packet is ignored. The assembler is looked up for each packet, because
    // a PAT completed by one packet can remove the assembler of the next.
    for (std::size_t at = 0; at + PacketSize <= size; at += PacketSize) {
        const std::uint8_t* packet = packets + at;
        const std::uint16_t pid = PacketPid(packet);
        if (followed_[pid])
            assemblers_.at(pid)->Push(packet);
    }
}

void LiveTables::TakeSection(std::uint16_t pid, const std::uint8_t* section, std::size_t size)
{
    SectionHeader header;
    if (!ParseSectionHeader(section, size, header) || !header.syntax || !header.currentNext ||
        header.tableId != TableIdOf(pid))
        return;
    const TableKey key{pid, header.tableId, header.tableIdExtension};
    auto found = collections_.find(key);
    if (found == collections_.end()) {
        if (collections_.size() >= MaxLiveTables)
            return;
        found = collections_.emplace(key, Collection{}).first;
    }
    Collection& collection = found->second;
    if (collection.held.empty() || collection.version != header.version ||
        collection.lastSectionNumber != header.lastSectionNumber) {
        collection.version = header.version;
        collection.lastSectionNumber = header.lastSectionNumber;
        // Sections count from 0, so a last number of 2 needs 3 slots. The complete table is left
        // alone: Find goes on returning it until the new collection is full.
        collection.held.assign(header.lastSectionNumber + 1u, {});
    }
    std::vector<std::uint8_t>& slot = collection.held[header.sectionNumber];
    // Tables are sent over and over; a repeated section ends here without a copy or a check of the
    // whole table.
    if (slot.size() == size && std::equal(slot.begin(), slot.end(), section))
        return;
    slot.assign(section, section + size);
    if (AllHeld(collection.held))
        Complete(key, collection);
}

void LiveTables::Complete(const TableKey& key, Collection& collection)
{
    // Reached when another version was begun but not finished and the old one came back with the
    // same bytes: nothing changed for readers, so the generation stays.
    if (collection.complete && *collection.complete == collection.held)
        return;
    collection.complete = std::make_shared<const std::vector<std::vector<std::uint8_t>>>(collection.held);
    const auto [pid, tableId, extension] = key;
    latest_[{pid, tableId}] = extension;
    ++generation_;
    if (pid == PatPid)
        FollowPat(collection.complete);
}

// The PMT PIDs of the new PAT are followed from now on; those it no longer names are
// forgotten with their tables, and so is an SDT of another transport stream (the
// sender came back with another multiplex: its own SDT is to come).
void LiveTables::FollowPat(const LiveTable& pat)
{
    PidSet pmtPids;
    for (const std::vector<std::uint8_t>& section : *pat) {
        const PatSection programs(SectionData(section.data(), section.size()));
        ForgetOtherSdts(programs.transportStreamId());
        // Program 0 names the network PID, not a PMT. A PID fixed for another table could not be
        // read as a PMT, because TableIdOf gives it that other table.
        for (const PatProgram& program : programs.programs())
            if (program.programNumber != 0 && program.pid != PatPid && program.pid != SdtPid && program.pid != EitPid)
                pmtPids[program.pid] = true;
    }
    for (auto it = assemblers_.begin(); it != assemblers_.end();) {
        const std::uint16_t pid = it->first;
        // The three fixed PIDs are spared, among them the PAT's, whose assembler is running the
        // callback that led here.
        if (TableIdOf(pid) != PmtTableId || pmtPids[pid]) {
            ++it;
            continue;
        }
        followed_[pid] = false;
        std::erase_if(collections_, [pid](const auto& entry) { return std::get<0>(entry.first) == pid; });
        latest_.erase({pid, PmtTableId});
        it = assemblers_.erase(it);
    }
    for (std::size_t pid = 0; pid < PidCount; ++pid)
        if (pmtPids[pid])
            Follow(static_cast<std::uint16_t>(pid));
}

void LiveTables::ForgetOtherSdts(std::uint16_t transportStreamId)
{
    std::erase_if(collections_, [transportStreamId](const auto& entry) {
        return std::get<0>(entry.first) == SdtPid && std::get<2>(entry.first) != transportStreamId;
    });
    const auto latest = latest_.find({SdtPid, SdtActualTableId});
    if (latest != latest_.end() && latest->second != transportStreamId)
        latest_.erase(latest);
}

LiveTable LiveTables::Find(std::uint16_t pid, std::uint8_t tableId, std::optional<std::uint16_t> extension) const
{
    if (!extension) {
        const auto latest = latest_.find({pid, tableId});
        if (latest == latest_.end())
            return nullptr;
        extension = latest->second;
    }
    // The result is null too while the first version of a table is still being gathered.
    const auto found = collections_.find({pid, tableId, *extension});
    return found == collections_.end() ? nullptr : found->second.complete;
}

}  // namespace ts
