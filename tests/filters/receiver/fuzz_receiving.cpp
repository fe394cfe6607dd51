// libFuzzer target: arbitrary datagrams through the receiver's datagram
// handling, its counts, its TR 101 290 indicators and its GOP cache, then the
// packets through the sections filter's table store.
// Input: datagrams, each as a 2-byte big-endian length and its bytes.
#include "filters/receiver/gop_cache.h"
#include "filters/receiver/ts_datagram.h"
#include "filters/sections/section_tables.h"
#include "ts/stream_health.h"
#include "ts/tr101290.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Cuts the input into datagrams and sends each through header stripping and packet splitting into
// the counts, the indicators, the GOP cache and the table store, which keep their state from one
// datagram to the next. A broken invariant traps, which libFuzzer reports as a crash. Some checks
// run after every datagram: whole packets only, and a cache within its budget. The others run once
// at the end, on the report, the cached bytes and the stored sections.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TsPacketSplitter splitter;
    GopCache cache;
    SectionTables tables;
    // A simulated clock, moved 3 ms per datagram by the loop alone, so that an input gives the
    // same times on every run.
    ts::HealthClock::time_point now{};
    ts::StreamHealth health(now);
    ts::Tr101290 indicators(now);
    std::vector<std::uint8_t> packets;
    std::size_t at = 0;
    while (at + 2 <= size) {
        std::size_t length = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
        at += 2;
        // A length past the end is cut to what is left: 0xFFFF before five bytes becomes 5, and at
        // then lands exactly on size.
        if (length > size - at)
            length = size - at;
        DatagramPayload payload = StripRtpHeader(data + at, length);
        packets.clear();
        splitter.Split(payload.data, payload.size, packets);
        if (packets.size() % ts::PacketSize != 0)
            __builtin_trap();
        now += std::chrono::milliseconds(3);
        health.CountDatagram(packets.data(), packets.size(), now);
        indicators.Count(payload.data, payload.size, now);
        cache.Push(packets.data(), packets.size());
        if (cache.CachedBytes() > GopCache::GroupBudget)
            __builtin_trap();
        tables.PushPackets(packets.data(), packets.size());
        at += length;
    }
    const ts::Tr101290Report report = indicators.Report(now + std::chrono::seconds(1), health);
    // Equal neighbours trap too, so a PID listed twice is caught as well as a wrong order.
    for (std::size_t i = 1; i < report.pids.size(); ++i)
        if (report.pids[i].pid <= report.pids[i - 1].pid)
            __builtin_trap();
    std::vector<std::uint8_t> cached;
    for (std::uint16_t pid = 0; pid < ts::PidCount; ++pid)
        cache.AppendCached(pid, cached);
    if (cached.size() != cache.CachedBytes() || cached.size() % ts::PacketSize != 0)
        __builtin_trap();
    TableSections sections;
    // A timeout of zero asks only for what is already stored.
    for (std::uint16_t pid : {0x0000, 0x0011, 0x1000})
        if (tables.WaitForTable(pid,
                                pid == 0      ? 0x00
                                : pid == 0x11 ? 0x42
                                              : 0x02,
                                std::nullopt, std::chrono::milliseconds(0), &sections))
            for (const std::vector<std::uint8_t>& section : *sections)
                if (section.size() < 3)
                    __builtin_trap();
    return 0;
}
