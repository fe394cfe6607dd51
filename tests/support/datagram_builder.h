// The one builder of datagrams for every test, beside the packet builder: transport
// packets seven to a datagram as head-ends send them, numbered so that a test sees
// which arrived, with or without an RTP header.
//
//   using namespace fixtures;
//   Bytes datagram = NumberedDatagram(3);                // packets 21 to 27
//   Bytes rtp = RtpWrapped(datagram, {.sequence = 3});   // the same behind an RTP header
//   for (const Bytes& part : InDatagrams(stream)) ...    // a stream as it is sent
//   Bytes counted = CountedDatagram(4);                  // counters that tell a loss
#pragma once

#include "tests/support/ts_builder.h"

#include <cstdint>
#include <vector>

namespace fixtures {

constexpr std::size_t PacketsPerDatagram = 7;

// A packet whose bytes name it: PID 0x100 + n, continuity_counter n (modulo 16),
// every payload byte n. Packet 0x47 has sync bytes in its payload: a test of
// resynchronisation keeps below it.
inline Bytes NumberedPacket(std::uint8_t n)
{
    return MakePacket(
        {.pid = std::uint16_t(0x100 + n), .counter = std::uint8_t(n & 0x0F), .payload = Bytes(ts::PacketSize - 4, n)});
}

// `count` numbered packets from `first` on (numbers modulo 256).
inline Bytes NumberedPackets(std::uint8_t first, std::size_t count = PacketsPerDatagram)
{
    Bytes packets;
    for (std::size_t i = 0; i < count; ++i)
        packets = packets + NumberedPacket(std::uint8_t(first + i));
    return packets;
}

// Datagram n of a numbered flow: packets 7n to 7n + 6 (modulo 256).
inline Bytes NumberedDatagram(unsigned n)
{
    return NumberedPackets(std::uint8_t(n * PacketsPerDatagram));
}

// The RTP header fields of RFC 3550 a test sets; payload type 33 (MPEG-2 transport
// stream) always. `csrcCount` CSRC identifiers, a header extension of
// `extensionWords` 32-bit words when not negative, `padding` bytes of padding
// (the last of them its count) when not zero.
struct RtpFields {
    std::uint16_t sequence = 0x1234;
    std::uint32_t timestamp = 1;
    std::uint32_t ssrc = 0xAABBCCDD;
    int csrcCount = 0;
    int extensionWords = -1;
    int padding = 0;
};

inline Bytes RtpWrapped(const Bytes& payload, RtpFields fields = {})
{
    Bytes datagram{std::uint8_t(0x80 | (fields.padding != 0 ? 0x20 : 0) | (fields.extensionWords >= 0 ? 0x10 : 0) |
                                fields.csrcCount),
                   33};
    PutU16(datagram, fields.sequence);
    for (std::uint32_t word : {fields.timestamp, fields.ssrc}) {
        PutU16(datagram, std::uint16_t(word >> 16));
        PutU16(datagram, std::uint16_t(word));
    }
    // Identifiers and extension words of sync bytes: a splitter that took them for
    // packets would show.
    datagram.insert(datagram.end(), 4 * std::size_t(fields.csrcCount), ts::SyncByte);
    if (fields.extensionWords >= 0) {
        PutU16(datagram, 0xBEDE);
        PutU16(datagram, std::uint16_t(fields.extensionWords));
        datagram.insert(datagram.end(), 4 * std::size_t(fields.extensionWords), ts::SyncByte);
    }
    datagram = datagram + payload;
    if (fields.padding != 0) {
        datagram.insert(datagram.end(), std::size_t(fields.padding - 1), ts::SyncByte);
        datagram.push_back(std::uint8_t(fields.padding));
    }
    return datagram;
}

// Packets as a sender puts them into datagrams: seven to a datagram, the last one
// shorter.
inline std::vector<Bytes> InDatagrams(const Bytes& packets, std::size_t perDatagram = PacketsPerDatagram)
{
    std::vector<Bytes> datagrams;
    const std::size_t size = perDatagram * ts::PacketSize;
    for (std::size_t at = 0; at < packets.size(); at += size)
        datagrams.emplace_back(packets.begin() + long(at), packets.begin() + long(std::min(at + size, packets.size())));
    return datagrams;
}

// What a counted flow's datagrams carry besides their five video packets.
struct CountedFields {
    bool audio = true;   // one packet of PID 0x101
    bool tables = true;  // one packet of PID 0x102 in every third datagram
};

// Datagram n of a flow whose continuity counters tell which datagrams came: five
// video packets of PID 0x100 with counters 5n to 5n + 4, one audio packet of PID
// 0x101 with counter n, and in every third datagram a table packet of PID 0x102
// with counter n / 3; counters modulo 16.
inline Bytes CountedDatagram(int n, CountedFields fields = {})
{
    auto packet = [](std::uint16_t pid, int counter) {
        return MakePacket({.pid = pid, .counter = std::uint8_t(counter & 0x0F), .payload = Bytes(184, 0x5A)});
    };
    Bytes datagram;
    for (int i = 0; i < 5; ++i)
        datagram = datagram + packet(0x100, 5 * n + i);
    if (fields.audio)
        datagram = datagram + packet(0x101, n);
    if (fields.tables && n % 3 == 0)
        datagram = datagram + packet(0x102, n / 3);
    return datagram;
}

}  // namespace fixtures
