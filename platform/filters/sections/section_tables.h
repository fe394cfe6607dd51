// The table store of the sections filter: transport packets in (streaming
// thread), complete tables out (GetTable on the user-interface thread).
//
// Sections are assembled only on PIDs someone wants: the PAT's and the SDT's
// PIDs from the start, the PMT PIDs of the latest complete PAT, and every PID
// a GetTable has asked for; each newly wanted PID is reported, so that the
// filter can have it delivered. Each complete table (every section number of
// one version) is kept until a newer version replaces it, so a request for a
// table already seen is answered at once and any other within one repetition
// interval.
#pragma once

#include "platform/filters/sections/section_list.h"
#include "platform/filters/ts/section_assembler.h"
#include "platform/filters/ts/table_collector.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class SectionTables {
public:
    // `wanted` is called (with the store locked) for each PID once it is wanted.
    explicit SectionTables(std::function<void(std::uint16_t pid)> wanted = nullptr);

    // Every PID wanted so far.
    std::vector<std::uint16_t> WantedPids();

    // Any number of whole 188-byte packets of the transport stream.
    void PushPackets(const std::uint8_t* packets, std::size_t size);

    // Waits up to `timeout` for a complete table of `tableId` on `pid`.
    // False when none was held by then.
    bool WaitForTable(std::uint16_t pid, std::uint8_t tableId, std::chrono::milliseconds timeout,
                      TableSections* sections);

    // Forgets every table and partial section (the stream has stopped).
    void Reset();

private:
    struct WatchedPid {
        std::unique_ptr<ts::SectionAssembler> assembler;
        std::map<std::uint8_t, ts::TableCollector> collectors;  // by table id
        std::uint16_t pid = 0;
    };

    void Watch(std::uint16_t pid);
    void AddSection(WatchedPid& watched, const std::uint8_t* section, std::size_t size);
    void WatchProgramMapPids(const TableSections& pat);

    std::function<void(std::uint16_t pid)> wanted_;
    std::mutex lock_;
    std::condition_variable tableArrived_;
    std::map<std::uint16_t, WatchedPid> watched_;                        // guarded by lock_
    std::map<std::pair<std::uint16_t, std::uint8_t>, TableSections> tables_;  // guarded by lock_
};
