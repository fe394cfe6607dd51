// Reassembly of the PES packets (ISO/IEC 13818-1, 2.4.3.6) of one PID from its transport
// packets, giving each complete PES's elementary stream bytes with its timestamps.
#pragma once

#include "ts/packet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ts {

constexpr std::uint64_t PtsHz = 90000;         // PTS and DTS ticks per second
constexpr std::uint64_t PtsWrap = 1ULL << 33;  // PTS and DTS count modulo this

struct PesPacket {
    std::uint8_t streamId = 0;
    const std::uint8_t* payload = nullptr;  // elementary stream bytes after the PES header
    std::size_t payloadSize = 0;
    bool hasPts = false;
    std::uint64_t pts = 0;  // 90 kHz
    bool hasDts = false;
    std::uint64_t dts = 0;       // 90 kHz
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
        std::uint64_t packets = 0;     // packets of this PID pushed
        std::uint64_t duplicates = 0;  // dropped as repeats
        std::uint64_t gaps = 0;        // continuity gaps seen
        std::uint64_t discarded = 0;   // partial or malformed PES thrown away
        std::uint64_t delivered = 0;   // PES handed to the callback
    };

    static constexpr std::size_t MaxPesSize = 8 * 1024 * 1024;

    PesAssembler(std::uint16_t pid, Callback callback);

    // One 188-byte packet; packets of other PIDs and broken packets are ignored.
    void Push(const std::uint8_t* packet, std::size_t size = PacketSize);
    // Hands on a pending PES of unbounded length (end of stream); drops an incomplete
    // bounded one.
    void Flush();
    // Forgets the partial PES and the continuity state.
    void Reset();

    std::uint16_t pid() const { return pid_; }
    const Counters& counters() const { return counters_; }

private:
    void Deliver();
    void Discard();

    std::uint16_t pid_;
    Callback callback_;
    ContinuityChecker continuity_;
    std::vector<std::uint8_t> buffer_;  // the PES in progress, from its start code
    bool collecting_ = false;
    bool randomAccess_ = false;
    bool lossPending_ = false;
    Counters counters_;
};

// Parses a whole PES packet (start code to its end) into `pes`, whose payload then points
// into `data`. False when the start code, the header markers or its lengths are wrong.
bool ParsePesPacket(const std::uint8_t* data, std::size_t size, PesPacket& pes);
// Parses the header of a PES from its first bytes, as the packet that starts it carries
// them: the stream_id, the flags and the timestamps (the payload is what follows of
// `data`, whatever PES_packet_length says). False when those are not all there or wrong.
bool ParsePesHeader(const std::uint8_t* data, std::size_t size, PesPacket& pes);

}  // namespace ts
