/*
 * Turns transport packets into complete tables and lets callers wait for them. PushPackets routes
 * packets to an assembler per PID; its callback, AddSection, gathers sections by table_id and
 * extension, puts a finished table in tables_ and wakes WaitForTable. The lock_ mutex guards this
 * shared state, and the helpers below that touch it expect their caller to hold it already. Reset
 * counts up resets_, so that waits begun earlier end empty-handed.
 */
#include "filters/sections/section_tables.h"

#include "ts/packet.h"
#include "ts/tables.h"
#include "ts/vocabulary.h"

#include <algorithm>

SectionTables::SectionTables()
{
    Want(ts::PatPid);
    Want(ts::SdtPid);
    Want(ts::EitPid);
}

SectionTables::CollectedPid& SectionTables::Collect(std::uint16_t pid)
{
    CollectedPid& collected = collected_[pid];
    if (!collected.assembler) {
        collected.pid = pid;
        // The callback holds a reference to this map entry, so entries must keep their address
        // while others are added, as WantPatPids does from inside such a callback. Reset empties
        // entries but does not erase them.
        collected.assembler = std::make_unique<ts::SectionAssembler>(
            pid, [this, &collected](const std::uint8_t* section, std::size_t size) {
                AddSection(collected, section, size);
            });
    }
    return collected;
}

void SectionTables::Want(std::uint16_t pid)
{
    CollectedPid& collected = Collect(pid);
    if (collected.wanted)
        return;
    collected.wanted = true;
    // Set only the first time a PID is wanted, so asking again does not extend its time limit.
    collected.since = Clock::now();
}

void SectionTables::AddSection(CollectedPid& collected, const std::uint8_t* section, std::size_t size)
{
    ts::SectionHeader header;
    if (!ts::ParseSectionHeader(section, size, header))
        return;
    // On a PID nobody has asked for, only tables up to LastPsiTableId are kept.
    if (!collected.wanted && header.tableId > ts::LastPsiTableId)
        return;
    // The EIT PID also carries the schedules and the other transport streams'
    // present/following, which nothing asks for: only this stream's
    // present/following is kept.
    if (collected.pid == ts::EitPid && header.tableId != ts::EitActualPresentFollowingTableId)
        return;
    // Short-form sections have no extension: all of one table_id are one table.
    const std::uint16_t extension = header.syntax ? header.tableIdExtension : 0;
    auto collector = collected.collectors.try_emplace({header.tableId, extension}, header.tableId).first;
    collector->second.Add(section, size);
    if (!collector->second.complete())
        return;
    TableSections& held = tables_[{collected.pid, header.tableId, extension}];
    std::vector<ts::TableCollector::Section> sections = collector->second.sections();
    // Tables are repeated all the time in a stream; an unchanged one replaces nothing, wakes
    // nobody and leaves latest_ as it is. If extension 1 arrives, then 2, then 1 again unchanged,
    // the latest stays 2.
    if (held && *held == sections)
        return;
    // A new vector is made rather than the old one altered, since lists and waiters may still
    // share the old one.
    held = std::make_shared<const std::vector<std::vector<std::uint8_t>>>(std::move(sections));
    latest_[{collected.pid, header.tableId}] = extension;
    if (collected.pid == ts::PatPid && header.tableId == ts::PatTableId)
        WantPatPids(held);
    tableArrived_.notify_all();
}

// The PMTs of the programs are read one after the other right after the PAT;
// wanting them as soon as the PAT names their PIDs starts their time limits
// together. The network PID is asked for as its program's PMT PID too.
void SectionTables::WantPatPids(const TableSections& pat)
{
    for (const std::vector<std::uint8_t>& section : *pat) {
        const ts::PatSection programs(ts::SectionData(section.data(), section.size()));
        for (const ts::PatProgram& program : programs.programs())
            Want(program.pid);
    }
}

// A PID nobody wants is looked at from its first clear unit start: a PES
// (its payload begins with a packet_start_code_prefix, which no section can)
// is set aside, anything else is assembled as sections.
void SectionTables::CollectFromUnitStart(const std::uint8_t* packet)
{
    ts::PacketHeader header;
    if (!ts::ParsePacket(packet, ts::PacketSize, header) || !header.unitStart || !header.hasPayload() ||
        header.scrambling != 0)
        return;
    ts::ByteReader payload(packet + header.payloadOffset, header.payloadSize);
    if (payload.u24() == ts::PesStartCodePrefix) {
        pesPids_.set(header.pid);
        return;
    }
    // The packet that decided the question is pushed too, as it holds the start of the first
    // section.
    Collect(header.pid).assembler->Push(packet, ts::PacketSize);
}

void SectionTables::PushPackets(const std::uint8_t* packets, std::size_t size)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!streamStart_ && size >= ts::PacketSize)
        streamStart_ = Clock::now();
    for (std::size_t at = 0; at + ts::PacketSize <= size; at += ts::PacketSize) {
        const std::uint8_t* packet = packets + at;
        const std::uint16_t pid = ts::PacketPid(packet);
        // An assembler, once there, takes precedence over the PES mark, so a PID marked as PES is
        // still collected after someone wants it.
        auto found = collected_.find(pid);
        if (found != collected_.end())
            found->second.assembler->Push(packet, ts::PacketSize);
        else if (!pesPids_[pid])
            CollectFromUnitStart(packet);
    }
}

// Before any packet has come the limit runs from now: a stream that has not
// begun to flow gets the whole time.
SectionTables::Clock::time_point SectionTables::Deadline(const CollectedPid& collected,
                                                         std::chrono::milliseconds timeout) const
{
    const Clock::time_point now = Clock::now();
    if (!streamStart_)
        return now + timeout;
    // The limit counts from when the PID was wanted or the stream began, whichever is later, not
    // from this call. Stream start at 0 s, PID wanted at 1 s, called at 5 s with 3 s allowed: the
    // deadline is 4 s, already past, so only a table already held is returned.
    return std::min(now, std::max(collected.since, *streamStart_)) + timeout;
}

bool SectionTables::WaitForTable(std::uint16_t pid, std::uint8_t tableId, std::optional<std::uint16_t> extension,
                                 std::chrono::milliseconds timeout, TableSections* sections,
                                 const std::function<void()>& whileWaiting)
{
    std::unique_lock<std::mutex> guard(lock_);
    // Wanting the PID first also creates its entry, which collected_.at below relies on.
    Want(pid);
    auto find = [&]() -> const TableSections* {
        std::uint16_t wanted = 0;
        if (extension) {
            wanted = *extension;
        } else {
            // With no extension asked for, the one whose table last changed is taken.
            auto latest = latest_.find({pid, tableId});
            if (latest == latest_.end())
                return nullptr;
            wanted = latest->second;
        }
        auto held = tables_.find({pid, tableId, wanted});
        return held != tables_.end() ? &held->second : nullptr;
    };
    const std::uint64_t resets = resets_;
    const Clock::time_point deadline = Deadline(collected_.at(pid), timeout);
    auto arrived = [&] { return find() != nullptr || resets_ != resets; };
    // Without a callback wake equals the deadline, so the loop body, which would call an empty
    // function, is never entered.
    Clock::time_point wake = whileWaiting ? std::min(deadline, Clock::now() + WaitSlice) : deadline;
    bool held = false;
    while (!(held = tableArrived_.wait_until(guard, wake, arrived)) && wake < deadline) {
        // The lock is released during the callback so that PushPackets can go on. A table arriving
        // meanwhile is not missed, because wait_until tests the condition before it sleeps.
        guard.unlock();
        whileWaiting();
        guard.lock();
        wake = std::min(deadline, Clock::now() + WaitSlice);
    }
    // A reset during the wait gives no result, even if the new stream has already delivered such a
    // table.
    const TableSections* found = held && resets_ == resets ? find() : nullptr;
    if (found != nullptr)
        *sections = *found;
    return found != nullptr;
}

std::vector<SectionRejection> SectionTables::Rejections()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<SectionRejection> rejections;
    // Counts above 0xFFFFFFFF are capped there rather than wrapped when narrowed to ULONG.
    for (const auto& [pid, collected] : collected_)
        for (const auto& [key, count] : collected.assembler->counters().rejections)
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
    pesPids_.reset();
    // The wanted marks survive; with streamStart_ cleared, their limits run anew once packets flow
    // again.
    for (auto& entry : collected_) {
        entry.second.assembler->Reset();
        entry.second.collectors.clear();
    }
    // Clearing the tables alone would leave waiters asleep until their deadline; the changed count
    // is what satisfies their condition.
    ++resets_;
    tableArrived_.notify_all();
}

bool ReadTableFilter(const MPEG2_FILTER* filter, std::optional<std::uint16_t>* extension)
{
    *extension = std::nullopt;
    if (filter == nullptr)
        return true;
    // Filters that cannot be honoured are refused, not ignored, so a caller never gets sections it
    // meant to exclude.
    if (filter->fUseRawFilteringBits || filter->fSpecifyVersion || filter->fSpecifySectionNumber ||
        filter->fSpecifyCurrentNext)
        return false;
    if (filter->fSpecifyTableIdExtension)
        *extension = filter->TableIdExtension;
    return true;
}

HRESULT SectionTables::GetTable(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list,
                                const std::function<void()>& whileWaiting)
{
    if (list == nullptr)
        return E_POINTER;
    *list = nullptr;
    if (pid > ts::MaxPid)
        return E_INVALIDARG;
    std::optional<std::uint16_t> extension;
    if (!ReadTableFilter(filter, &extension))
        return E_NOTIMPL;
    TableSections sections;
    if (!WaitForTable(pid, tableId, extension, std::chrono::milliseconds(timeout), &sections, whileWaiting))
        return E_TABLE_TIMEOUT;
    *list = new SectionList(std::move(sections));
    // The list starts with one reference, which now belongs to the caller.
    return S_OK;
}
