// Transport stream packets (ISO/IEC 13818-1, 2.4.3): header, adaptation field, PCR and
// the continuity counter rules shared by the PES and section assemblers.
#pragma once

#include "ts/vocabulary.h"

#include <bitset>
#include <cstddef>
#include <cstdint>

namespace ts {

// A bit per PID.
using PidSet = std::bitset<PidCount>;

constexpr std::uint64_t PcrHz = 27000000;              // PCR ticks per second
constexpr std::uint64_t PcrWrap = (1ULL << 33) * 300;  // a PCR counts modulo this

struct PacketHeader {
    bool transportError = false;  // transport_error_indicator
    bool unitStart = false;       // payload_unit_start_indicator
    bool priority = false;        // transport_priority
    std::uint16_t pid = 0;
    std::uint8_t scrambling = 0;  // transport_scrambling_control
    std::uint8_t adaptationFieldControl = 0;
    std::uint8_t continuityCounter = 0;
    std::uint8_t adaptationFieldLength = 0;  // 0 without adaptation field
    bool discontinuity = false;              // discontinuity_indicator
    bool randomAccess = false;               // random_access_indicator
    bool hasPcr = false;
    std::uint64_t pcr = 0;           // 27 MHz: base * 300 + extension
    std::uint8_t payloadOffset = 0;  // first payload byte within the packet
    std::uint8_t payloadSize = 0;    // 0 when the packet carries no payload

    bool hasAdaptationField() const { return adaptationFieldControl & 2; }
    bool hasPayload() const { return payloadSize != 0; }
};

// The PID of a packet: the 13 bits after the first three flags of its header, read
// without a look at anything else. Every path that sorts packets by PID reads it here.
inline std::uint16_t PacketPid(const std::uint8_t* packet)
{
    return static_cast<std::uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
}

// payload_unit_start_indicator, read the same way.
inline bool PacketStartsUnit(const std::uint8_t* packet)
{
    return packet[1] & 0x40;
}

// Parses one packet. False when `size` is not 188, the sync byte is missing or the
// adaptation field does not fit in the packet; the header is then unusable.
bool ParsePacket(const std::uint8_t* packet, std::size_t size, PacketHeader& header);

// Difference b - a of two PCR values, taking the wrap at PcrWrap into account.
inline std::uint64_t PcrDistance(std::uint64_t a, std::uint64_t b)
{
    return (b + PcrWrap - a) % PcrWrap;
}

// Continuity counter rules for the payload-carrying packets of one PID: the first packet
// and a packet flagged discontinuity_indicator are accepted as they come; a repeat of the
// previous counter is a duplicate (drop it); anything but previous + 1 is a gap (the
// partial unit in progress is broken). Packets without payload do not advance the counter.
class ContinuityChecker {
public:
    enum class Result { Next, Duplicate, Gap };

    Result Check(const PacketHeader& header);
    void Reset() { started_ = false; }

private:
    bool started_ = false;
    std::uint8_t last_ = 0;
};

// The steps every per-PID assembler takes before it reads a packet's payload: the
// packet must parse and carry the PID; a transport error (the counter itself may be
// damaged) or scrambling loses the unit in progress; a repeat is dropped and a gap
// loses the unit in progress. True when the payload is to be assembled; discard() is
// called whenever the unit in progress is lost.
template <typename Counters, typename Discard>
bool AdmitPayload(const std::uint8_t* packet, std::size_t size, std::uint16_t pid, ContinuityChecker& continuity,
                  Counters& counters, PacketHeader& header, Discard discard)
{
    if (!ParsePacket(packet, size, header) || header.pid != pid)
        return false;
    ++counters.packets;
    if (header.transportError) {
        discard();
        return false;
    }
    switch (continuity.Check(header)) {
    case ContinuityChecker::Result::Duplicate:
        ++counters.duplicates;
        return false;
    case ContinuityChecker::Result::Gap:
        ++counters.gaps;
        discard();
        break;
    case ContinuityChecker::Result::Next:
        break;
    }
    if (!header.hasPayload())
        return false;
    if (header.scrambling != 0) {
        discard();
        return false;
    }
    return true;
}

}  // namespace ts
