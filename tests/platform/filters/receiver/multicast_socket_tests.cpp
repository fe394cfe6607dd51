// Shared multicast sockets on loopback, inside the private network namespace.
#include "platform/filters/receiver/multicast_socket.h"
#include "tests/platform/filters/private_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The sink may run on another thread than the test's, so both the appending and the size reading
// take the same lock. The sink holds a bare pointer to this object, which must therefore outlive
// its subscription.
struct Collected {
    std::mutex lock;
    Bytes bytes;

    PacketSink Sink()
    {
        return [this](const std::uint8_t* data, std::size_t size) {
            std::lock_guard<std::mutex> guard(lock);
            bytes.insert(bytes.end(), data, data + size);
        };
    }
    std::size_t Size()
    {
        std::lock_guard<std::mutex> guard(lock);
        return bytes.size();
    }
};

// Two calls with the same test group give equal keys, which is what lets two subscriptions count
// as one address.
MulticastKey KeyOf(const TestGroup& group)
{
    return {group.group, group.port, group.adapter};
}

// Seven transport packets of 188 bytes, 1316 in all, each starting with the sync byte 0x47 and
// otherwise filled with n. For n = 5 the bytes 0, 188, ..., 1128 are 0x47 and the rest 0x05, so a
// lost, repeated or reordered datagram shows up when the bytes are compared.
Bytes NumberedDatagram(int n)
{
    Bytes datagram(7 * 188, static_cast<std::uint8_t>(n));
    for (int i = 0; i < 7; ++i)
        datagram[i * 188] = 0x47;
    return datagram;
}

// Whether loopback has joined the group (network byte order), as the kernel
// lists it: the address's bytes as one hexadecimal word of this machine.
bool LoopbackHasJoined(std::uint32_t group)
{
    char word[16];
    std::snprintf(word, sizeof word, "%08X", group);
    std::ifstream igmp("/proc/net/igmp");
    std::string text((std::istreambuf_iterator<char>(igmp)), {});
    return text.find(word) != std::string::npos;
}

// Polls every 10 ms for about two seconds and returns as soon as the condition holds, so a passing
// test does not wait the full time.
bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 200; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look, for a condition that came true during the last sleep.
    return done();
}

TEST(MulticastSocket, SubscribersOfOneKeyShareOneSocketThatJoinsUntilTheLastLeaves)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(1);
    Collected first, second;
    std::string error;
    // Counts are compared with this starting value, so sockets already open elsewhere in the
    // process do not matter.
    std::size_t before = OpenMulticastSocketCount();
    std::uint64_t a = SubscribeMulticast(KeyOf(group), first.Sink(), &error);
    std::uint64_t b = SubscribeMulticast(KeyOf(group), second.Sink(), &error);
    // An id of 0 means the subscription failed, and the error text then says why.
    ASSERT_NE(a, 0u) << error;
    ASSERT_NE(b, 0u) << error;
    EXPECT_EQ(OpenMulticastSocketCount(), before + 1);
    EXPECT_TRUE(LoopbackHasJoined(group.group));

    LoopbackSender sender;
    Bytes sent;
    for (int n = 0; n < 20; ++n) {
        Bytes datagram = NumberedDatagram(n);
        sender.Send(group, datagram.data(), datagram.size());
        sent.insert(sent.end(), datagram.begin(), datagram.end());
    }
    // Waiting for "at least" lets surplus bytes end the wait too; the exact comparisons below then
    // catch duplicates as well as gaps and wrong order.
    EXPECT_TRUE(WaitFor([&] { return first.Size() >= sent.size() && second.Size() >= sent.size(); }));
    EXPECT_EQ(first.bytes, sent);
    EXPECT_EQ(second.bytes, sent);

    // One subscriber is left, so the socket and the membership must both stay.
    UnsubscribeMulticast(a);
    EXPECT_EQ(OpenMulticastSocketCount(), before + 1);
    EXPECT_TRUE(LoopbackHasJoined(group.group));
    UnsubscribeMulticast(b);
    // Checked without waiting: the last unsubscription must have closed the socket and left the
    // group by the time it returns.
    EXPECT_EQ(OpenMulticastSocketCount(), before);
    EXPECT_FALSE(LoopbackHasJoined(group.group));
}

TEST(MulticastSocket, GetsNothingOfAnotherGroupOnTheSamePort)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup mine = MakeTestGroup(2);
    TestGroup other = mine;
    // Only the group differs; port and adapter are copied. On Linux a socket bound to the port
    // alone can also receive groups that other sockets of the machine have joined, and this test
    // would notice that.
    other.group = MakeTestGroup(3).group;
    Collected wanted, unwanted;
    std::string error;
    std::uint64_t a = SubscribeMulticast(KeyOf(mine), wanted.Sink(), &error);
    std::uint64_t b = SubscribeMulticast(KeyOf(other), unwanted.Sink(), &error);
    ASSERT_NE(a, 0u) << error;
    ASSERT_NE(b, 0u) << error;
    // 8 MB when the process may pass the system limit, else the limit itself
    // (the kernel reports twice what it was asked for).
    std::size_t limit = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> limit;
    // With a limit of 212992, for example, the size must be at least 425984.
    EXPECT_GE(MulticastReceiveBufferSize(KeyOf(mine)), 2 * std::min<std::size_t>(8u * 1024 * 1024, limit));

    LoopbackSender sender;
    Bytes datagram = NumberedDatagram(5);
    for (int n = 0; n < 10; ++n)
        sender.Send(mine, datagram.data(), datagram.size());
    EXPECT_TRUE(WaitFor([&] { return wanted.Size() >= 10 * datagram.size(); }));
    // The wanted data has arrived by now; the extra pause gives a stray datagram time to reach the
    // other sink before its size is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(unwanted.Size(), 0u);
    UnsubscribeMulticast(a);
    UnsubscribeMulticast(b);
}

TEST(MulticastSocket, AfterUnsubscribingASinkIsNotCalledAgain)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(4);
    std::atomic<bool> unsubscribed{false};
    std::atomic<int> lateCalls{0};
    std::string error;
    Collected stays;
    // This second subscriber keeps the socket open and receiving after the other leaves. Without
    // it the traffic would stop with the socket, and the absence of late calls would prove
    // nothing.
    std::uint64_t keep = SubscribeMulticast(KeyOf(group), stays.Sink(), &error);
    std::uint64_t leave = SubscribeMulticast(
        KeyOf(group), [&](const std::uint8_t*, std::size_t) { lateCalls += unsubscribed ? 1 : 0; }, &error);
    ASSERT_NE(keep, 0u) << error;
    ASSERT_NE(leave, 0u) << error;
    LoopbackSender sender;
    Bytes datagram = NumberedDatagram(1);
    std::atomic<bool> sending{true};
    // Sends without a pause, so that the unsubscription falls into the middle of running
    // deliveries.
    std::thread flood([&] {
        while (sending)
            sender.Send(group, datagram.data(), datagram.size());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    UnsubscribeMulticast(leave);
    // Set only after the call has returned: deliveries that finish during the unsubscription are
    // allowed, later ones are counted.
    unsubscribed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sending = false;
    // The thread uses the sender, the datagram and the flag by reference, so it must end before
    // they go out of scope.
    flood.join();
    UnsubscribeMulticast(keep);
    EXPECT_EQ(lateCalls, 0);
    // Shows that datagrams really were flowing during the test.
    EXPECT_GT(stays.Size(), 0u);
}

TEST(MulticastSocket, RefusesAnAddressThatIsNoGroup)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(5);
    group.group = group.adapter;  // 127.0.0.1 is no multicast group
    std::string error;
    Collected nothing;
    std::size_t before = OpenMulticastSocketCount();
    EXPECT_EQ(SubscribeMulticast(KeyOf(group), nothing.Sink(), &error), 0u);
    EXPECT_FALSE(error.empty());
    // A refused subscription must not leave a socket behind.
    EXPECT_EQ(OpenMulticastSocketCount(), before);
}

}  // namespace
