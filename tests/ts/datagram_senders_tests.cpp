/*
 * Checks how datagrams are tallied by their source, which entry gives way when the table is full,
 * and how a sender is written as text. Arrival times are passed in, not read from a clock, so the
 * tests fix the order and the gaps exactly.
 */
#include "ts/datagram_senders.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const ts::HealthClock::time_point T0{};

// The four IPv4 bytes fill the front of the 16-byte address and the rest become zero.
ts::DatagramSender From(std::uint8_t last, std::uint16_t port)
{
    ts::DatagramSender sender;
    sender.address = {192, 0, 2, last};
    sender.port = port;
    return sender;
}

TEST(DatagramSenders, EachAddressAndPortIsASenderOfItsOwnInTheOrderTheyCame)
{
    ts::DatagramSenders senders;
    senders.Count(From(1, 5000), T0);
    senders.Count(From(1, 5000), T0 + 1ms);
    senders.Count(From(2, 5000), T0 + 2ms);
    senders.Count(From(1, 5001), T0 + 3ms);
    senders.Count(From(1, 5000), T0 + 4ms);
    const std::vector<ts::DatagramSender>& all = senders.senders();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(ts::SenderText(all[0]), "192.0.2.1:5000");
    // Counted at 0, 1 and 4 ms; the datagrams of other senders in between do not start a new
    // entry.
    EXPECT_EQ(all[0].datagrams, 3u);
    EXPECT_EQ(all[0].first, T0);
    EXPECT_EQ(all[0].last, T0 + 4ms);
    EXPECT_EQ(ts::SenderText(all[1]), "192.0.2.2:5000");
    EXPECT_EQ(ts::SenderText(all[2]), "192.0.2.1:5001");
    EXPECT_EQ(all[2].datagrams, 1u);
}

TEST(DatagramSenders, ANewSenderBeyondTheLimitTakesThePlaceOfTheOneSilentLongest)
{
    ts::DatagramSenders senders;
    // Fills the table: port 6000 + n is last heard n ms after T0.
    for (std::uint16_t n = 0; n < ts::DatagramSenders::MaxSenders; ++n)
        senders.Count(From(1, static_cast<std::uint16_t>(6000 + n)), T0 + n * 1ms);
    senders.Count(From(1, 6000), T0 + 100ms);  // the first is heard again: the second is silent longest
    senders.Count(From(9, 7000), T0 + 101ms);
    const std::vector<ts::DatagramSender>& all = senders.senders();
    ASSERT_EQ(all.size(), ts::DatagramSenders::MaxSenders);
    EXPECT_EQ(ts::SenderText(all[0]), "192.0.2.1:6000");
    // Port 6001, last heard at 1 ms, gave way. The newcomer takes over its position, and its count
    // starts afresh at 1.
    EXPECT_EQ(ts::SenderText(all[1]), "192.0.2.9:7000");
    EXPECT_EQ(all[1].datagrams, 1u);
}

TEST(DatagramSenders, Ipv6AddressesAreWrittenShortestInBrackets)
{
    // The longest run of zero groups becomes `::`, so 2001:db8:0:1:0:0:0:1 shortens its run of
    // three and keeps the lone 0. Where a lone zero group is all there is, nothing is shortened.
    struct Case {
        std::array<std::uint8_t, 16> address;
        const char* text;
    } cases[] = {
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "[2001:db8::1]:5000"},
        {{0xff, 0x3e, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0x01}, "[ff3e::8000:1]:5000"},
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, "[2001:db8:0:1::1]:5000"},
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, "[2001:db8:0:1:1:1:1:1]:5000"},
        {{}, "[::]:5000"},
    };
    for (const Case& c : cases) {
        ts::DatagramSender sender;
        sender.address = c.address;
        sender.ipv6 = true;
        sender.port = 5000;
        EXPECT_EQ(ts::SenderText(sender), c.text);
    }
}

}  // namespace
