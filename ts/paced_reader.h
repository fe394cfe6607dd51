// Reading a transport stream file in the time its PCR gives, as a head-end sends it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ts/packet.h"

namespace ts {

// Whether `data` looks like a transport stream: a sync byte at 0 and at every 188 bytes
// over the first packets (up to 5, all of them in a shorter buffer).
bool IsTransportStream(const std::uint8_t* data, std::size_t size);

// The rate at which a file with fewer than two PCRs of one clock is paced, unless the
// user gives another: bits per second.
inline constexpr std::uint64_t DefaultFallbackRate = 5000000;

// A rate as users write it: bits per second in decimal, or with the suffix k (1000) or
// M (1000000), e.g. "5M", "750k". False for anything else, for 0 and above 10 Gbit/s.
bool ParseBitRate(const std::string& text, std::uint64_t& bitsPerSecond);

// Hands out the packets of a transport stream file in groups (e.g. 7 for a datagram),
// each with the time, counted from the start of playing, at which it is due. Times come
// from the PCR of the first PID that carries one: between two PCRs packets are spread
// evenly by byte position; packets before the first PCR, after the last one and across a
// PCR discontinuity (discontinuity_indicator, a jump backwards or more than a second) go
// on at the rate last seen. A file without two PCRs of one clock to pace by (none at all,
// or a single one) goes at the fallback rate throughout. When looping, the file starts
// over after its end, the clock goes on without a jump and every PID's
// continuity_counter goes on from where the last pass left it, so that receivers count
// no continuity error at the seam. Lost sync inside the file is recovered at the next
// packet boundary; the bytes in between are skipped.
class PacedTsReader {
public:
    PacedTsReader() = default;
    ~PacedTsReader();
    PacedTsReader(const PacedTsReader&) = delete;
    PacedTsReader& operator=(const PacedTsReader&) = delete;

    // Maps the file. False, with a message naming the file in `error`, when it cannot be
    // read or is not a transport stream.
    bool Open(const std::string& path, std::string& error);
    // The same over bytes in memory (copied).
    bool OpenMemory(const std::uint8_t* data, std::size_t size, std::string& error);
    void Close();

    void SetLooping(bool looping) { looping_ = looping; }
    // The rate for a file without two PCRs of one clock, in bits per second (not 0);
    // set before Open.
    void SetFallbackRate(std::uint64_t bitsPerSecond) { fallbackRate_ = bitsPerSecond; }
    // The open file goes at the fallback rate, having no two PCRs to pace by.
    bool pacedByFallback() const { return pacedByFallback_; }
    // The PID whose PCR paces the file; 0 when it goes at the fallback rate.
    std::uint16_t pcrPid() const { return pcrPid_; }
    // Times the file has started over.
    std::uint64_t loops() const { return loops_; }

    // The next up to `count` packets into `group` (whole 188-byte packets, appended after
    // clearing it) and the time the first of them is due. False when the file has ended
    // (never while looping).
    bool NextGroup(std::size_t count, std::vector<std::uint8_t>& group, std::chrono::nanoseconds& due);

private:
    bool Start(const std::string& name, std::string& error);
    bool IsPacketAt(std::size_t offset) const;
    std::size_t FindSync(std::size_t from) const;
    std::size_t NextPacketOffset(std::size_t offset) const;
    bool PcrAt(std::size_t offset, std::uint64_t& pcr, bool& discontinuity) const;
    std::size_t FindPcr(std::size_t from) const;
    double RateAfter(std::size_t pcrOffset, std::uint64_t pcr) const;
    void ContinueCounter(std::uint8_t* packet);

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;
    std::vector<std::uint8_t> memory_;
    bool looping_ = true;
    std::uint64_t fallbackRate_ = DefaultFallbackRate;
    bool pacedByFallback_ = false;
    std::uint16_t pcrPid_ = 0;
    std::uint64_t loops_ = 0;

    std::size_t offset_ = 0;            // next packet within the file
    std::uint64_t passStart_ = 0;       // stream position at which the current pass began
    std::uint64_t anchorPosition_ = 0;  // stream position of the packet that set the clock
    double anchorTicks_ = 0;            // its due time, in 27 MHz ticks
    double ticksPerByte_ = 0;           // the current rate

    // Per PID: the last continuity_counter handed out (-1 before the first), what this
    // pass adds to the file's counters, and whether that is set for this pass.
    std::array<std::int8_t, PidCount> lastCounter_{};
    std::array<std::uint8_t, PidCount> counterShift_{};
    PidSet shiftSet_;
};

// Plays `reader` to `send` at the due time of every group of `groupSize` packets, until
// the file ends, `send` returns false or `stop` becomes true. False only when `send`
// failed.
bool PlayPaced(PacedTsReader& reader, std::size_t groupSize,
               const std::function<bool(const std::uint8_t* data, std::size_t size)>& send,
               const std::atomic<bool>& stop);

}  // namespace ts
