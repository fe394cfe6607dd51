/*
 * Assembles the sections of watched PIDs into complete tables and wakes callers waiting for them.
 * PushPackets routes each packet to its PID's assembler, which calls AddSection; a complete PAT
 * there adds the PMT PIDs to the watch. One mutex covers this whole path, so the inner methods
 * rely on their caller holding it.
 */
#include "platform/filters/sections/section_tables.h"

#include "platform/filters/ts/byte_reader.h"
#include "platform/filters/ts/packet.h"

namespace {

constexpr std::uint8_t PatTableId = 0x00;
constexpr std::uint16_t SdtPid = 0x0011;

std::uint16_t PidOf(const std::uint8_t* packet)
{
    // The mask removes the three flag bits above the PID: bytes 0x40 0x11 give 0x0011.
    return static_cast<std::uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
}

}  // namespace

SectionTables::SectionTables(std::function<void(std::uint16_t pid)> wanted) : wanted_(std::move(wanted))
{
    Watch(ts::kPatPid);
    Watch(SdtPid);
}

std::vector<std::uint16_t> SectionTables::WantedPids()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::uint16_t> pids;
    for (const auto& entry : watched_)
        pids.push_back(entry.first);
    return pids;
}

void SectionTables::Watch(std::uint16_t pid)
{
    if (watched_.count(pid))
        return;
    // The callback keeps this reference, which stays valid because std::map does not move its
    // elements on insertion.
    WatchedPid& watched = watched_[pid];
    watched.pid = pid;
    watched.assembler = std::make_unique<ts::SectionAssembler>(
        pid, [this, &watched](const std::uint8_t* section, std::size_t size) { AddSection(watched, section, size); });
    if (wanted_)
        wanted_(pid);
}

void SectionTables::AddSection(WatchedPid& watched, const std::uint8_t* section, std::size_t size)
{
    std::uint8_t tableId = section[0];
    auto collector = watched.collectors.try_emplace(tableId, tableId).first;
    collector->second.Add(section, size);
    if (!collector->second.complete())
        return;
    TableSections& held = tables_[{watched.pid, tableId}];
    std::vector<ts::TableCollector::Section> sections = collector->second.sections();
    // A repetition with the same content wakes nobody and keeps the held table.
    if (held && *held == sections)
        return;
    // A new object replaces the old one, so a caller still holding the earlier table is
    // unaffected.
    held = std::make_shared<const std::vector<std::vector<std::uint8_t>>>(std::move(sections));
    if (watched.pid == ts::kPatPid && tableId == PatTableId)
        WatchProgramMapPids(held);
    tableArrived_.notify_all();
}

// The PMTs of the programs are read one after the other right after the PAT;
// collecting them as soon as the PAT names their PIDs has them ready by then.
void SectionTables::WatchProgramMapPids(const TableSections& pat)
{
    for (const std::vector<std::uint8_t>& section : *pat) {
        ts::ByteReader reader(section.data(), section.size());
        reader.skip(1);
        std::size_t length = reader.len12();
        ts::ByteReader body = reader.sub(length);
        body.skip(5);
        // The last four bytes are the CRC. A length of 13 leaves 8 after the skip: one four-byte
        // program entry and the CRC.
        while (body.remaining() > 4) {
            std::uint16_t programNumber = body.u16();
            std::uint16_t pid = body.pid13();
            // Program number 0 names the network PID, not a PMT.
            if (body.ok() && programNumber != 0)
                Watch(pid);
        }
    }
}

void SectionTables::PushPackets(const std::uint8_t* packets, std::size_t size)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (std::size_t at = 0; at + ts::kPacketSize <= size; at += ts::kPacketSize) {
        // A PAT completed inside Push may add entries to the map; `found` stays valid through
        // that.
        auto found = watched_.find(PidOf(packets + at));
        if (found != watched_.end())
            found->second.assembler->Push(packets + at, ts::kPacketSize);
    }
}

bool SectionTables::WaitForTable(std::uint16_t pid, std::uint8_t tableId, std::chrono::milliseconds timeout,
                                 TableSections* sections)
{
    std::unique_lock<std::mutex> guard(lock_);
    // Watching comes before waiting, or sections on a new PID would never be collected. The wait
    // releases the lock, letting PushPackets in.
    Watch(pid);
    auto key = std::make_pair(pid, tableId);
    bool held = tableArrived_.wait_for(guard, timeout, [&] { return tables_.count(key) != 0; });
    if (held)
        *sections = tables_[key];
    return held;
}

void SectionTables::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    tables_.clear();
    // The PIDs stay watched for the next run; only partial sections and collected state go.
    for (auto& entry : watched_) {
        entry.second.assembler->Reset();
        entry.second.collectors.clear();
    }
}
