// Reassembly of the PES packets (ISO/IEC 13818-1, 2.4.3.6) of one PID from its transport
// packets, giving each complete PES's elementary stream bytes with its timestamps.
#pragma once

#include "ts/packet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ts {

constexpr uint64_t kPtsHz = 90000;         // PTS and DTS ticks per second
constexpr uint64_t kPtsWrap = 1ULL << 33;  // PTS and DTS count modulo this

struct PesPacket {
    uint8_t streamId = 0;
    const uint8_t* payload = nullptr;  // elementary stream bytes after the PES header
    size_t payloadSize = 0;
    bool hasPts = false;
    uint64_t pts = 0;  // 90 kHz
    bool hasDts = false;
    uint64_t dts = 0;            // 90 kHz
    bool dataAlignment = false;  // data_alignment_indicator
    bool randomAccess = false;   // random_access_indicator of its first packet
    bool afterLoss = false;      // packets were lost or broken before this PES
};

// Collects the PES packets of one PID. A PES with a declared PES_packet_length is handed
// on as soon as it is complete; one with length 0 (unbounded video) when the next unit
// starts, or at Flush. Continuity: a duplicate packet is dropped; a gap, a packet with
// the transport error flag, a malformed header or a PES that overruns its declared
// length or the size limit discard the partial PES, and assembly waits for the next
// payload_unit_start. Scrambled packets are not assembled.
class PesAssembler {
public:
    using Callback = std::function<void(const PesPacket&)>;

    struct Counters {
        uint64_t packets = 0;     // packets of this PID pushed
        uint64_t duplicates = 0;  // dropped as repeats
        uint64_t gaps = 0;        // continuity gaps seen
        uint64_t discarded = 0;   // partial or malformed PES thrown away
        uint64_t delivered = 0;   // PES handed to the callback
    };

    static constexpr size_t kMaxPesSize = 8 * 1024 * 1024;

    PesAssembler(uint16_t pid, Callback callback);

    // One 188-byte packet; packets of other PIDs and broken packets are ignored.
    void Push(const uint8_t* packet, size_t size = kPacketSize);
    // Hands on a pending PES of unbounded length (end of stream); drops an incomplete
    // bounded one.
    void Flush();
    // Forgets the partial PES and the continuity state.
    void Reset();

    uint16_t pid() const { return pid_; }
    const Counters& counters() const { return counters_; }

private:
    void Deliver();
    void Discard();

    uint16_t pid_;
    Callback callback_;
    ContinuityChecker continuity_;
    std::vector<uint8_t> buffer_;  // the PES in progress, from its start code
    bool collecting_ = false;
    bool randomAccess_ = false;
    bool lossPending_ = false;
    Counters counters_;
};

// Parses a whole PES packet (start code to its end) into `pes`, whose payload then points
// into `data`. False when the start code, the header markers or its lengths are wrong.
bool ParsePesPacket(const uint8_t* data, size_t size, PesPacket& pes);

}  // namespace ts
