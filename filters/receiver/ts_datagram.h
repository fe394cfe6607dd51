// Turning received datagrams into whole transport-stream packets.
//
// A datagram normally carries a whole number of 188-byte packets, sometimes
// behind an RTP header. Senders that cut the stream at arbitrary byte counts,
// and stray or damaged datagrams, are handled too: packets are found by their
// sync byte 0x47 at 188-byte spacing, a packet cut at the end of a datagram is
// completed from the next one when the bytes line up, and bytes that belong
// to no packet are dropped.
#pragma once

#include "ts/vocabulary.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The transport stream inside an RTP packet (version 2, fixed header, CSRC
// list and header extension when flagged, padding when flagged); the whole
// datagram when it is not RTP. A datagram too short for the header it
// announces yields an empty payload.
struct DatagramPayload {
    const std::uint8_t* data;
    std::size_t size;
};
DatagramPayload StripRtpHeader(const std::uint8_t* datagram, std::size_t size);

// The sequence number of an RTP datagram (one StripRtpHeader takes for RTP);
// empty for a datagram that is not RTP.
std::optional<std::uint16_t> RtpSequenceNumber(const std::uint8_t* datagram, std::size_t size);

// Stateful: keeps the start of a packet cut at the end of one datagram.
class TsPacketSplitter {
public:
    // Appends every whole packet found in the payload to `packets`.
    void Split(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& packets);

private:
    bool CompleteCarry(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& packets,
                       std::size_t* used);

    std::uint8_t carry_[ts::PacketSize] = {};
    std::size_t carrySize_ = 0;
};
