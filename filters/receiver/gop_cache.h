// What the shared receiver keeps of a group's streams, so that a graph started
// later begins at once instead of waiting for the next random-access point.
//
// The cache reads the group's PAT and PMTs to learn each PID's coding. Per
// video PID it keeps the packets since the latest random-access point: the
// first packet of a PES that carries an MPEG-2 sequence header, an H.264 SPS or
// IDR slice, an HEVC VPS, SPS or IRAP picture, or a packet flagged
// random_access_indicator. Until the PES of that point is complete (the next
// PES starts), the group of pictures before it is kept as well, so that a
// graph started meanwhile still has a whole picture to begin with. Per audio
// PID every PES is such a point (any audio frame decodes on its own), so the
// cache is short: the last whole PES and the one in progress. Other PIDs are
// not kept.
//
// Bounded in bytes: a video PID keeps at most StreamBudget, an audio PID
// AudioBudget, the whole group GroupBudget, and the caches of every group the
// module has joined together SharedBudget (CacheBudget). A stream that would
// pass its bound (or the group's, or the shared one) first lets the older
// group of pictures go, then, when that is not enough, is dropped and starts
// again at its next random-access point: when the shared bound is reached,
// the stream that grows gives way, whichever group it belongs to.
#pragma once

#include "ts/coding.h"
#include "ts/section_assembler.h"
#include "ts/vocabulary.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Bytes held by the caches that share one bound. Each cache counts what it
// holds under its own lock; the total is kept here, so it may pass the bound
// by a packet for each cache filling at the same moment.
class CacheBudget {
public:
    explicit CacheBudget(std::size_t limit)
        : limit_(limit)
    { }
    bool Fits(std::size_t bytes) const { return used_.load(std::memory_order_relaxed) + bytes <= limit_; }
    void Add(std::size_t bytes) { used_.fetch_add(bytes, std::memory_order_relaxed); }
    void Remove(std::size_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }
    std::size_t Used() const { return used_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> used_{0};
    std::size_t limit_;
};

class GopCache {
public:
    static constexpr std::size_t StreamBudget = 4 * 1024 * 1024;
    static constexpr std::size_t AudioBudget = 64 * 1024;
    static constexpr std::size_t GroupBudget = 16 * 1024 * 1024;
    // Eight groups' worth: 36 streams of 36 groups, and the groups kept
    // joined beside them, need about 1 MB each at standard definition and a
    // few at high definition.
    static constexpr std::size_t SharedBudget = 8 * GroupBudget;

    // The caches of the module's sockets share SharedCaches().
    explicit GopCache(CacheBudget& shared = SharedCaches());
    ~GopCache();
    GopCache(const GopCache&) = delete;
    GopCache& operator=(const GopCache&) = delete;

    // The bound of every group joined in this module: SharedBudget.
    static CacheBudget& SharedCaches();

    // Whole 188-byte packets as they arrive.
    void Push(const std::uint8_t* packets, std::size_t size);
    // Appends the packets kept for `pid`, oldest first, to `out`.
    void AppendCached(std::uint16_t pid, std::vector<std::uint8_t>& out) const;
    // The coding the group's PMTs give the PID.
    ts::Coding CodingOf(std::uint16_t pid) const { return codings_[pid]; }
    // Bytes held now for all streams.
    std::size_t CachedBytes() const { return cachedBytes_; }

private:
    struct Stream {
        std::vector<std::uint8_t> packets;
        bool started = false;           // packets holds a random-access point and what followed
        std::size_t newestStart = 0;    // where the latest random-access point is in packets
        bool newestIncomplete = false;  // its PES has not ended yet: what is before it stays
    };

    void PushPacket(const std::uint8_t* packet);
    void ReadPat(const std::uint8_t* section, std::size_t size);
    void ReadPmt(const std::uint8_t* section, std::size_t size);
    // Keeps the stream from its newest random-access point on.
    void DropOlderGroup(Stream& stream);
    void Drop(Stream& stream);

    std::array<ts::Coding, ts::PidCount> codings_{};
    std::unique_ptr<ts::SectionAssembler> pat_;
    std::map<std::uint16_t, std::unique_ptr<ts::SectionAssembler>> pmts_;
    std::map<std::uint16_t, Stream> streams_;
    std::size_t cachedBytes_ = 0;
    CacheBudget& shared_;
};

// Whether a PES starting in this packet begins a picture a decoder can start
// from, for the coding given (the packet's random_access_indicator counts for
// every coding). Only the bytes of this packet are looked at: encoders put
// the headers that announce such a picture first in its PES.
bool StartsAtRandomAccessPoint(const std::uint8_t* packet, ts::Coding coding);
