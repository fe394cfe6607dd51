// The table store of the sections filter: transport packets in (streaming
// thread), complete tables out (GetTable on the user-interface thread).
//
// Sections are assembled on every PID from the stream's start, but for the
// PIDs found carrying PES. Every table is kept of the PIDs wanted: the PAT's,
// the SDT's and the EIT's from the start (of the EIT only the present/
// following of the actual transport stream is kept), every PID of the latest
// complete PAT (its PMT PIDs and the network PID) and every PID a GetTable has
// asked for. Of the other PIDs the PSI tables (ISO/IEC 13818-1's own: PAT,
// CAT, PMT, TSDT) are kept, so that a PMT that came before the PAT naming its
// PID is held when the PAT is read. A table is one table_id and
// table_id_extension on one PID (programs that share a PMT PID have a table
// each). Each complete table (every section number of one version) is kept
// until a newer version replaces it, so a request for a table already seen is
// answered at once and any other within one repetition interval.
//
// A wait's time limit runs from the moment the PID was wanted, with the
// stream flowing: the PMTs that the PAT names are all awaited from the PAT's
// arrival, so a PMT that never comes costs its time limit once, however many
// are asked for one after the other.
#pragma once

#include "filters/sections/section_list.h"
#include "filters/sections/section_rejections.h"
#include "platform/win32/screen_keeping.h"
#include "ts/packet.h"
#include "ts/section_assembler.h"
#include "ts/table_collector.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

// GetTable's result when the table did not arrive in time: the Windows
// code of a timed-out wait (ERROR_TIMEOUT as an HRESULT).
#define E_TABLE_TIMEOUT (static_cast<HRESULT>(0x800705B4u))

// The table_id_extension a GetTable filter names (none without a filter or
// without fSpecifyTableIdExtension); false for a filter of anything else,
// which the tables do not support.
bool ReadTableFilter(const MPEG2_FILTER* filter, std::optional<std::uint16_t>* extension);

class SectionTables {
public:
    SectionTables();

    // Any number of whole 188-byte packets of the transport stream.
    void PushPackets(const std::uint8_t* packets, std::size_t size);

    // Waits for a complete table of `tableId` on `pid` (of `extension` when
    // given, else the one completed last), at most until `timeout` after the
    // PID was wanted and never longer than `timeout` from now, or until the
    // store is reset (the filter stops). False when none was held by then.
    // While it waits, `whileWaiting` (if any) is called every WaitSlice, with
    // the store unlocked (the caller's thread keeps its screen going).
    bool WaitForTable(std::uint16_t pid, std::uint8_t tableId, std::optional<std::uint16_t> extension,
                      std::chrono::milliseconds timeout, TableSections* sections,
                      const std::function<void()>& whileWaiting = nullptr);

    // IMpeg2Data::GetTable as the sections filter answers it: blocks the
    // caller until a complete table of `tableId` on `pid` is held or its time
    // limit has passed (then E_TABLE_TIMEOUT), as WaitForTable. Of a filter
    // only the table_id_extension is supported (else E_NOTIMPL).
    HRESULT GetTable(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list,
                     const std::function<void()>& whileWaiting = nullptr);

    // How often a wait calls its whileWaiting.
    static constexpr std::chrono::milliseconds WaitSlice{ScreenKeepingSlice};

    // The whole sections refused so far, by PID, then check, then table_id.
    std::vector<SectionRejection> Rejections();

    // Forgets every table and partial section (the stream has stopped); the
    // waits under way end at once, without a table.
    void Reset();

private:
    using Clock = std::chrono::steady_clock;
    using TableKey = std::tuple<std::uint16_t, std::uint8_t, std::uint16_t>;  // PID, table_id, extension

    struct CollectedPid {
        std::unique_ptr<ts::SectionAssembler> assembler;
        // By table_id and table_id_extension.
        std::map<std::pair<std::uint8_t, std::uint16_t>, ts::TableCollector> collectors;
        std::uint16_t pid = 0;
        bool wanted = false;      // every table kept, not only PSI
        Clock::time_point since;  // when it was wanted
    };

    CollectedPid& Collect(std::uint16_t pid);
    void Want(std::uint16_t pid);
    void CollectFromUnitStart(const std::uint8_t* packet);
    void AddSection(CollectedPid& collected, const std::uint8_t* section, std::size_t size);
    void WantPatPids(const TableSections& pat);
    Clock::time_point Deadline(const CollectedPid& collected, std::chrono::milliseconds timeout) const;

    std::mutex lock_;
    std::condition_variable tableArrived_;
    // All guarded by lock_.
    std::map<std::uint16_t, CollectedPid> collected_;
    ts::PidSet pesPids_;  // PIDs not wanted, found carrying PES: not collected
    std::map<TableKey, TableSections> tables_;
    // The extension of the table of (PID, table_id) completed last.
    std::map<std::pair<std::uint16_t, std::uint8_t>, std::uint16_t> latest_;
    std::optional<Clock::time_point> streamStart_;  // the first packet since the start or the last reset
    std::uint64_t resets_ = 0;
};
