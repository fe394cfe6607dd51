#include "filters/sections/section_tables.h"

#include "ts/packet.h"
#include "ts/tables.h"
#include "ts/vocabulary.h"

#include <algorithm>

SectionTables::SectionTables(std::function<void(std::uint16_t pid)> wanted)
    : wanted_(std::move(wanted))
{
    Watch(ts::PatPid);
    Watch(ts::SdtPid);
    Watch(ts::EitPid);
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
    WatchedPid& watched = watched_[pid];
    watched.pid = pid;
    watched.since = Clock::now();
    watched.assembler = std::make_unique<ts::SectionAssembler>(
        pid, [this, &watched](const std::uint8_t* section, std::size_t size) { AddSection(watched, section, size); });
    if (wanted_)
        wanted_(pid);
}

void SectionTables::AddSection(WatchedPid& watched, const std::uint8_t* section, std::size_t size)
{
    ts::SectionHeader header;
    if (!ts::ParseSectionHeader(section, size, header))
        return;
    // The EIT PID also carries the schedules and the other transport streams'
    // present/following, which nothing asks for: only this stream's
    // present/following is kept.
    if (watched.pid == ts::EitPid && header.tableId != ts::EitActualPresentFollowingTableId)
        return;
    // Short-form sections have no extension: all of one table_id are one table.
    const std::uint16_t extension = header.syntax ? header.tableIdExtension : 0;
    auto collector = watched.collectors.try_emplace({header.tableId, extension}, header.tableId).first;
    collector->second.Add(section, size);
    if (!collector->second.complete())
        return;
    TableSections& held = tables_[{watched.pid, header.tableId, extension}];
    std::vector<ts::TableCollector::Section> sections = collector->second.sections();
    if (held && *held == sections)
        return;
    held = std::make_shared<const std::vector<std::vector<std::uint8_t>>>(std::move(sections));
    latest_[{watched.pid, header.tableId}] = extension;
    if (watched.pid == ts::PatPid && header.tableId == ts::PatTableId)
        WatchPatPids(held);
    tableArrived_.notify_all();
}

// The PMTs of the programs are read one after the other right after the PAT;
// collecting them as soon as the PAT names their PIDs has them ready by then,
// and starts their time limits together. The network PID is asked for as its
// program's PMT PID too.
void SectionTables::WatchPatPids(const TableSections& pat)
{
    for (const std::vector<std::uint8_t>& section : *pat) {
        const ts::PatSection programs(ts::SectionData(section.data(), section.size()));
        for (const ts::PatProgram& program : programs.programs())
            Watch(program.pid);
    }
}

void SectionTables::PushPackets(const std::uint8_t* packets, std::size_t size)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!streamStart_ && size >= ts::PacketSize)
        streamStart_ = Clock::now();
    for (std::size_t at = 0; at + ts::PacketSize <= size; at += ts::PacketSize) {
        auto found = watched_.find(ts::PacketPid(packets + at));
        if (found != watched_.end())
            found->second.assembler->Push(packets + at, ts::PacketSize);
    }
}

// Before any packet has come the limit runs from now: a stream that has not
// begun to flow gets the whole time.
SectionTables::Clock::time_point SectionTables::Deadline(const WatchedPid& watched,
                                                         std::chrono::milliseconds timeout) const
{
    const Clock::time_point now = Clock::now();
    if (!streamStart_)
        return now + timeout;
    return std::min(now, std::max(watched.since, *streamStart_)) + timeout;
}

bool SectionTables::WaitForTable(std::uint16_t pid, std::uint8_t tableId, std::optional<std::uint16_t> extension,
                                 std::chrono::milliseconds timeout, TableSections* sections)
{
    std::unique_lock<std::mutex> guard(lock_);
    Watch(pid);
    auto find = [&]() -> const TableSections* {
        std::uint16_t wanted = 0;
        if (extension) {
            wanted = *extension;
        } else {
            auto latest = latest_.find({pid, tableId});
            if (latest == latest_.end())
                return nullptr;
            wanted = latest->second;
        }
        auto held = tables_.find({pid, tableId, wanted});
        return held != tables_.end() ? &held->second : nullptr;
    };
    const bool held =
        tableArrived_.wait_until(guard, Deadline(watched_.at(pid), timeout), [&] { return find() != nullptr; });
    if (held)
        *sections = *find();
    return held;
}

std::vector<SectionRejection> SectionTables::Rejections()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<SectionRejection> rejections;
    for (const auto& [pid, watched] : watched_)
        for (const auto& [key, count] : watched.assembler->counters().rejections)
            rejections.push_back({pid, key.second, static_cast<BYTE>(key.first),
                                  static_cast<ULONG>(std::min<std::uint64_t>(count, 0xFFFFFFFFu))});
    return rejections;
}

void SectionTables::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    tables_.clear();
    latest_.clear();
    streamStart_.reset();
    for (auto& entry : watched_) {
        entry.second.assembler->Reset();
        entry.second.collectors.clear();
    }
}

HRESULT SectionTables::GetTable(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list)
{
    if (list == nullptr)
        return E_POINTER;
    *list = nullptr;
    if (pid > ts::MaxPid)
        return E_INVALIDARG;
    std::optional<std::uint16_t> extension;
    if (filter != nullptr) {
        if (filter->fUseRawFilteringBits || filter->fSpecifyVersion || filter->fSpecifySectionNumber ||
            filter->fSpecifyCurrentNext)
            return E_NOTIMPL;
        if (filter->fSpecifyTableIdExtension)
            extension = filter->TableIdExtension;
    }
    TableSections sections;
    if (!WaitForTable(pid, tableId, extension, std::chrono::milliseconds(timeout), &sections))
        return E_TABLE_TIMEOUT;
    *list = new SectionList(std::move(sections));
    return S_OK;
}
