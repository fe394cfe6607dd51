// Datagrams to transport packets: whole, cut, stray and RTP-wrapped datagrams.
#include "filters/receiver/ts_datagram.h"
#include "tests/support/byte_diff.h"
#include "tests/support/datagram_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace fixtures;

// Runs the datagrams through one splitter in order, as a receiver would. The splitter has to be
// shared because it keeps the start of a cut packet until the next datagram; a new one for each
// call keeps the cases apart.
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
    Bytes seven = NumberedPackets(1);
    Bytes next = NumberedPackets(8);
    // Contains the sync byte 0x47 three times, so finding that byte alone must not be enough to
    // start a packet.
    Bytes stray = {0x47, 0x00, 0x11, 0x47, 0x47};
    // A cut at 1000 bytes leaves five whole packets (940 bytes) and 60 bytes of the sixth. If the
    // next datagram continues the packet, the two parts are joined; if it starts with a packet of
    // its own, the 60 bytes are dropped and packets 1 to 5 remain. In the last row 0x8F announces
    // 15 CSRC entries, a header of 12 + 60 = 72 bytes in a datagram of 13, so nothing comes of it
    // and the next datagram is unharmed.
    const SplitCase cases[] = {
        {"seven aligned packets", {seven}, seven},
        {"two datagrams", {seven, next}, Concat({seven, next})},
        {"stray bytes before packets", {Concat({stray, seven})}, seven},
        {"stray bytes after packets", {Concat({seven, stray})}, seven},
        {"packet cut across datagrams",
         {Bytes(seven.begin(), seven.begin() + 1000), Bytes(seven.begin() + 1000, seven.end())},
         seven},
        {"cut packet followed by a fresh datagram",
         {Bytes(seven.begin(), seven.begin() + 1000), next},
         Concat({NumberedPackets(1, 5), next})},
        {"RTP", {RtpWrapped(seven)}, seven},
        {"RTP with CSRC list", {RtpWrapped(seven, {.csrcCount = 3})}, seven},
        {"RTP with header extension", {RtpWrapped(seven, {.csrcCount = 1, .extensionWords = 2})}, seven},
        {"RTP with padding", {RtpWrapped(seven, {.padding = 4})}, seven},
        {"RTP header longer than the datagram", {Bytes{0x8F, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x47}, seven}, seven},
    };
    for (const SplitCase& c : cases)
        EXPECT_TRUE(SameBytes(c.name, c.expected, SplitAll(c.datagrams)));
}

TEST(TsPacketSplitter, DropsEveryStrayDatagramOfOneTo187Bytes)
{
    Bytes seven = NumberedPackets(1);
    for (std::size_t size = 1; size < ts::PacketSize; ++size) {
        // Stray datagrams that look like the start of a packet, and ones that do not.
        for (std::uint8_t fill : {std::uint8_t{0x47}, std::uint8_t{0x00}}) {
            Bytes stray(size, fill);
            stray[0] = ts::SyncByte;
            EXPECT_EQ(SplitAll({stray}), Bytes()) << "stray of " << size;
            // Between two good datagrams the stray bytes must neither come out nor be joined to
            // the start of the one that follows.
            EXPECT_EQ(SplitAll({seven, stray, seven}), Concat({seven, seven})) << "stray of " << size;
        }
    }
}

}  // namespace

namespace {

TEST(RtpSequenceNumber, OfRtpDatagramsOnly)
{
    const Bytes rtp = RtpWrapped(NumberedPackets(1), {.sequence = 0x1234});
    EXPECT_EQ(std::optional<std::uint16_t>(0x1234), RtpSequenceNumber(rtp.data(), rtp.size()));
    const Bytes plain = NumberedPackets(1);
    // A transport packet starts with 0x47, whose top two bits are 01, while RTP version 2 has 10
    // there.
    EXPECT_EQ(std::nullopt, RtpSequenceNumber(plain.data(), plain.size()));
    // The fixed RTP header is 12 bytes long, so 11 is the longest datagram that must be refused
    // for its size.
    EXPECT_EQ(std::nullopt, RtpSequenceNumber(rtp.data(), 11)) << "shorter than an RTP header";
}

}  // namespace
