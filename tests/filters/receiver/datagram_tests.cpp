// Datagrams to transport packets: whole, cut, stray and RTP-wrapped datagrams.
#include "filters/receiver/ts_datagram.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A packet whose bytes name it: PID = n, every payload byte = n.
Bytes Packet(std::uint8_t n)
{
    Bytes packet(ts::PacketSize, n);
    packet[0] = ts::SyncByte;
    packet[1] = 0x00;
    packet[2] = n;
    packet[3] = 0x10;
    return packet;
}

Bytes Packets(std::uint8_t first, int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) {
        Bytes p = Packet(static_cast<std::uint8_t>(first + i));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Rtp(const Bytes& payload, int csrcCount = 0, int extensionWords = -1, int padding = 0)
{
    Bytes out = {static_cast<std::uint8_t>(0x80 | csrcCount | (extensionWords >= 0 ? 0x10 : 0) | (padding ? 0x20 : 0)),
                 33,
                 0x12,
                 0x34,
                 0,
                 0,
                 0,
                 1,
                 0xAA,
                 0xBB,
                 0xCC,
                 0xDD};
    out.insert(out.end(), 4 * csrcCount, 0x47);
    if (extensionWords >= 0) {
        out.insert(out.end(), {0xBE, 0xDE, 0, static_cast<std::uint8_t>(extensionWords)});
        out.insert(out.end(), 4 * extensionWords, 0x47);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    if (padding) {
        out.insert(out.end(), padding - 1, 0x47);
        out.push_back(static_cast<std::uint8_t>(padding));
    }
    return out;
}

Bytes SplitAll(const std::vector<Bytes>& datagrams)
{
    TsPacketSplitter splitter;
    Bytes packets;
    for (const Bytes& datagram : datagrams) {
        DatagramPayload payload = StripRtpHeader(datagram.data(), datagram.size());
        splitter.Split(payload.data, payload.size, packets);
    }
    return packets;
}

struct SplitCase {
    const char* name;
    std::vector<Bytes> datagrams;
    Bytes expected;
};

TEST(TsPacketSplitter, FindsWholePacketsInEveryKindOfDatagram)
{
    Bytes seven = Packets(1, 7);
    Bytes next = Packets(8, 7);
    Bytes stray = {0x47, 0x00, 0x11, 0x47, 0x47};
    const SplitCase cases[] = {
        {"seven aligned packets", {seven}, seven},
        {"two datagrams", {seven, next}, Join({seven, next})},
        {"stray bytes before packets", {Join({stray, seven})}, seven},
        {"stray bytes after packets", {Join({seven, stray})}, seven},
        {"packet cut across datagrams",
         {Bytes(seven.begin(), seven.begin() + 1000), Bytes(seven.begin() + 1000, seven.end())},
         seven},
        {"cut packet followed by a fresh datagram",
         {Bytes(seven.begin(), seven.begin() + 1000), next},
         Join({Packets(1, 5), next})},
        {"RTP", {Rtp(seven)}, seven},
        {"RTP with CSRC list", {Rtp(seven, 3)}, seven},
        {"RTP with header extension", {Rtp(seven, 1, 2)}, seven},
        {"RTP with padding", {Rtp(seven, 0, -1, 4)}, seven},
        {"RTP header longer than the datagram", {Bytes{0x8F, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x47}, seven}, seven},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitAll(c.datagrams), c.expected) << c.name;
}

TEST(TsPacketSplitter, DropsEveryStrayDatagramOfOneTo187Bytes)
{
    Bytes seven = Packets(1, 7);
    for (std::size_t size = 1; size < ts::PacketSize; ++size) {
        // Stray datagrams that look like the start of a packet, and ones that do not.
        for (std::uint8_t fill : {std::uint8_t{0x47}, std::uint8_t{0x00}}) {
            Bytes stray(size, fill);
            stray[0] = ts::SyncByte;
            EXPECT_EQ(SplitAll({stray}), Bytes()) << "stray of " << size;
            EXPECT_EQ(SplitAll({seven, stray, seven}), Join({seven, seven})) << "stray of " << size;
        }
    }
}

}  // namespace

namespace {

TEST(RtpSequenceNumber, OfRtpDatagramsOnly)
{
    const Bytes rtp = Rtp(Packets(1, 7));  // sequence number 0x1234
    EXPECT_EQ(std::optional<std::uint16_t>(0x1234), RtpSequenceNumber(rtp.data(), rtp.size()));
    const Bytes plain = Packets(1, 7);
    EXPECT_EQ(std::nullopt, RtpSequenceNumber(plain.data(), plain.size()));
    EXPECT_EQ(std::nullopt, RtpSequenceNumber(rtp.data(), 11)) << "shorter than an RTP header";
}

}  // namespace
