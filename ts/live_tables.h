// The service information of a transport stream as it goes on: the latest complete PAT,
// the PMT on every program_map_PID of that PAT, the SDT of the actual transport stream
// and the EIT present/following of the actual transport stream, per service.
//
// Packets of other PIDs cost a look into a set of PIDs and nothing else. A table is one
// table_id and table_id_extension on one PID; it is complete when its sections 0 to
// last_section_number of one version are held. A complete table whose version or bytes
// differ from the one held replaces it and counts one generation up, so that a reader
// asks again only when something changed. A head-end that starts again sends its tables
// with version numbers from the beginning: a section of the version held but other bytes
// replaces the held one as a new version would.
//
// Tables of PMT PIDs that a new PAT no longer names are forgotten with their PIDs, an
// SDT of another transport_stream_id than the new PAT's with it; at
// most MaxLiveTables tables are collected at once (a stream of ever new table ids or
// extensions cannot grow it further). Not thread-safe: the owner guards it.
#pragma once

#include "ts/packet.h"
#include "ts/section_assembler.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace ts {

// The sections of a complete table in section_number order, each as transmitted.
// Shared and never changed, so that a reader can keep it while newer versions arrive.
using LiveTable = std::shared_ptr<const std::vector<std::vector<std::uint8_t>>>;

constexpr std::size_t MaxLiveTables = 1024;

class LiveTables {
public:
    LiveTables();
    ~LiveTables();
    LiveTables(const LiveTables&) = delete;
    LiveTables& operator=(const LiveTables&) = delete;

    // Whole 188-byte packets, as they arrived.
    void Push(const std::uint8_t* packets, std::size_t size);

    // Goes up by one with every table that completes in a version or with bytes that
    // were not held. 0 before the first.
    std::uint64_t generation() const { return generation_; }

    // The complete table of `tableId` on `pid` with that table_id_extension or, without
    // one, the one of them completed last. Null when none is held.
    LiveTable Find(std::uint16_t pid, std::uint8_t tableId, std::optional<std::uint16_t> extension) const;

private:
    using TableKey = std::tuple<std::uint16_t, std::uint8_t, std::uint16_t>;  // PID, table_id, extension
    struct Collection;

    void Follow(std::uint16_t pid);
    void TakeSection(std::uint16_t pid, const std::uint8_t* section, std::size_t size);
    void Complete(const TableKey& key, Collection& collection);
    void FollowPat(const LiveTable& pat);
    void ForgetOtherSdts(std::uint16_t transportStreamId);

    PidSet followed_;
    std::map<std::uint16_t, std::unique_ptr<SectionAssembler>> assemblers_;
    std::map<TableKey, Collection> collections_;
    // The extension of the table of (PID, table_id) completed last.
    std::map<std::pair<std::uint16_t, std::uint8_t>, std::uint16_t> latest_;
    std::uint64_t generation_ = 0;
};

}  // namespace ts
