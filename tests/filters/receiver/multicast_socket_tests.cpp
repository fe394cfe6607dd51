// Shared multicast sockets on loopback, inside the private network namespace.
#include "filters/receiver/multicast_socket.h"
#include "tests/filters/private_network.h"
#include "tests/support/byte_diff.h"
#include "tests/support/datagram_builder.h"
#include "tests/support/ts_builder.h"
#include "ts/packet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace fixtures;

// A subscriber that keeps every byte it is handed. The socket's reader thread appends while the
// test thread looks on, hence the lock. A test may read bytes directly only when no more datagrams
// are on their way.
struct Collected {
    std::mutex lock;
    Bytes bytes;

    PacketSink Sink()
    {
        // The sink points back to this object, which must therefore stay where it is and live
        // until the subscription has ended.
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

MulticastKey KeyOf(const TestGroup& group)
{
    // Leaves out the source and the IPv6 fields, so the key means an IPv4 group from any source.
    // Tests that need one source set it afterwards.
    return {group.group, group.port, group.adapter};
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

// Polls for up to two seconds (200 times 10 ms) and looks once more after the last sleep. A
// condition that comes true early ends the wait at once, so a passing test loses little time.
bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 200; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(MulticastSocket, SubscribersOfOneKeyShareOneSocketThatLingersUntilAnotherKeyIsJoined)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(1);
    Collected first, second;
    std::string error;
    std::uint64_t a = SubscribeMulticast(KeyOf(group), first.Sink(), &error);
    std::uint64_t b = SubscribeMulticast(KeyOf(group), second.Sink(), &error);
    ASSERT_NE(a, 0u) << error;
    ASSERT_NE(b, 0u) << error;
    // A subscription closes the idle sockets of other keys: this one is the only one.
    EXPECT_EQ(OpenMulticastSocketCount(), 1u);
    EXPECT_TRUE(LoopbackHasJoined(group.group));

    LoopbackSender sender;
    Bytes sent;
    for (int n = 0; n < 20; ++n) {
        Bytes datagram = NumberedDatagram(n);
        sender.Send(group, datagram.data(), datagram.size());
        sent.insert(sent.end(), datagram.begin(), datagram.end());
    }
    // The wait asks for at least the expected size, so a surplus does not hold it up but fails the
    // comparison of bytes below, as would a wrong order.
    EXPECT_TRUE(WaitFor([&] { return first.Size() >= sent.size() && second.Size() >= sent.size(); }));
    EXPECT_EQ(first.bytes, sent);
    EXPECT_EQ(second.bytes, sent);

    UnsubscribeMulticast(a);
    UnsubscribeMulticast(b);
    // Lingering in the group, for the next stream started there.
    EXPECT_EQ(OpenMulticastSocketCount(), 1u);
    EXPECT_TRUE(LoopbackHasJoined(group.group));

    TestGroup other = MakeTestGroup(6);
    Collected elsewhere;
    // The count stays at one because two things happen: the new key opens its socket, and the idle
    // one is closed and leaves its group.
    std::uint64_t c = SubscribeMulticast(KeyOf(other), elsewhere.Sink(), &error);
    ASSERT_NE(c, 0u) << error;
    EXPECT_EQ(OpenMulticastSocketCount(), 1u);
    EXPECT_FALSE(LoopbackHasJoined(group.group));
    UnsubscribeMulticast(c);
}

// By default Linux hands a socket bound to the wildcard address the datagrams of every group
// joined on the machine. Two groups on one port show whether each socket is kept to its own.
TEST(MulticastSocket, GetsNothingOfAnotherGroupOnTheSamePort)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup mine = MakeTestGroup(2);
    // A copy, so that the port and adapter agree and the group address is the only difference
    // between the two keys.
    TestGroup other = mine;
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
    // With a system limit of 212992 bytes, say, at least 425984 must be reported; with a limit of
    // 16 MB, the 8 MB asked for count, and so 16 MB.
    EXPECT_GE(MulticastReceiveBufferSize(KeyOf(mine)), 2 * std::min<std::size_t>(8u * 1024 * 1024, limit));

    LoopbackSender sender;
    Bytes datagram = NumberedDatagram(5);
    for (int n = 0; n < 10; ++n)
        sender.Send(mine, datagram.data(), datagram.size());
    EXPECT_TRUE(WaitFor([&] { return wanted.Size() >= 10 * datagram.size(); }));
    // Nothing signals that a datagram will not come, so a stray one gets 100 ms to show itself
    // after the wanted ones are all in.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(unwanted.Size(), 0u);
    UnsubscribeMulticast(a);
    UnsubscribeMulticast(b);
}

TEST(MulticastSocket, AfterUnsubscribingASinkIsNotCalledAgain)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(4);
    // Set only once UnsubscribeMulticast has returned: a call that is still running during it is
    // allowed, and any call that starts later is counted. Both variables are atomic because the
    // sink runs on another thread.
    std::atomic<bool> unsubscribed{false};
    std::atomic<int> lateCalls{0};
    std::string error;
    Collected stays;
    // A second subscriber stays, so the socket goes on reading and handing out datagrams after the
    // first has left. Without it, silence would prove nothing.
    std::uint64_t keep = SubscribeMulticast(KeyOf(group), stays.Sink(), &error);
    std::uint64_t leave = SubscribeMulticast(
        KeyOf(group), [&](const std::uint8_t*, std::size_t) { lateCalls += unsubscribed ? 1 : 0; }, &error);
    ASSERT_NE(keep, 0u) << error;
    ASSERT_NE(leave, 0u) << error;
    LoopbackSender sender;
    Bytes datagram = NumberedDatagram(1);
    std::atomic<bool> sending{true};
    // Sends without a pause, so that the unsubscribing is likely to meet a datagram just being
    // handed out.
    std::thread flood([&] {
        while (sending)
            sender.Send(group, datagram.data(), datagram.size());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    UnsubscribeMulticast(leave);
    unsubscribed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sending = false;
    // The thread uses the sender, the datagram and the flag by reference, so it must end before
    // they go out of scope.
    flood.join();
    UnsubscribeMulticast(keep);
    EXPECT_EQ(lateCalls, 0);
    EXPECT_GT(stays.Size(), 0u);
}

// Sends packets as datagrams of up to seven.
void SendPackets(LoopbackSender& sender, const TestGroup& group, const Bytes& packets)
{
    for (const Bytes& datagram : InDatagrams(packets))
        sender.Send(group, datagram.data(), datagram.size());
}

TEST(MulticastSocket, ASelectingSubscriberGetsItsPidsOnlyAndAVideoStreamFromItsCachedSequenceHeader)
{
    REQUIRE_PRIVATE_NETWORK();
    const std::uint16_t pmtPid = 0x100, videoPid = 0x101, audioPid = 0x102;
    TestGroup group = MakeTestGroup(7);
    std::string error;
    Collected everything, selected;
    // Without a selection a subscriber gets every PID. This one also opens the socket, so that the
    // tables and the first group have passed through it before the selecting subscriber joins.
    std::uint64_t all = SubscribeMulticast(KeyOf(group), everything.Sink(), &error);
    ASSERT_NE(all, 0u) << error;

    // One counter for each PID, as continuity is counted per PID.
    std::uint8_t patCounter = 0, pmtCounter = 0;
    const Bytes tables = Concat(
        {Concat(PacketizeSections(0x0000, {MakePat({{1, pmtPid}})}, patCounter)),
         Concat(PacketizeSections(pmtPid, {MakePmt(1, videoPid, {{0x02, videoPid}, {0x04, audioPid}})}, pmtCounter))});
    const Bytes sequenceStart = FirstPesPacket(videoPid, {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02});
    const Bytes videoMore = ContinuationPacket(videoPid, 0x11);
    const Bytes audio = FirstPesPacket(audioPid, {0xFF, 0xFD, 0x94, 0x00});
    const Bytes first =
        Concat({tables, FirstPesPacket(videoPid, {0x00, 0x00, 0x01, 0x00}), sequenceStart, videoMore, audio});
    LoopbackSender sender;
    SendPackets(sender, group, first);
    // Subscribing before these datagrams have been read would find a cache that is not yet filled.
    ASSERT_TRUE(WaitFor([&] { return everything.Size() >= first.size(); }));

    // With the first member false, only the PIDs set in the second are handed on; with none set,
    // nothing is.
    PidSelection video{false, {}};
    video.pids[videoPid] = true;
    std::uint64_t one = SubscribeMulticast(KeyOf(group), selected.Sink(), &error, video);
    ASSERT_NE(one, 0u) << error;
    // There is no wait before this check: the cached packets reach the sink before
    // SubscribeMulticast returns. The picture sent ahead of the sequence header is not among them.
    EXPECT_EQ(selected.bytes, Concat({sequenceStart, videoMore})) << "the cache, at once";

    const Bytes later = ContinuationPacket(videoPid, 0x22);
    SendPackets(sender, group, Concat({audio, later, tables}));
    // Two cached packets and the one new video packet make three. The audio and the tables sent
    // around it must not add to them.
    EXPECT_TRUE(WaitFor([&] { return selected.Size() >= 3 * 188u; }));
    // The tables were sent after the wanted packet, so they need a moment to turn up if they were
    // handed on wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(selected.bytes, Concat({sequenceStart, videoMore, later}));

    // Selecting the audio PID as well hands on its cached PES (the whole one
    // and the one begun), then both.
    PidSelection both = video;
    both.pids[audioPid] = true;
    // Only the newly chosen PID brings its cache along. The video was selected before, so its
    // cached packets are not handed over a second time.
    SelectMulticastPids(one, both);
    EXPECT_EQ(selected.bytes, Concat({sequenceStart, videoMore, later, audio, audio}));
    UnsubscribeMulticast(one);
    UnsubscribeMulticast(all);
}

// Streams started, switched and stopped in every order from several threads
// while the group flows, as graphs of many windows do: each subscriber is handed
// only the PIDs it selected at the time, none after it left. (Also run under
// ThreadSanitizer, where it shows races between the reader thread and these.)
TEST(MulticastSocket, StreamsStartedSwitchedAndStoppedFromManyThreadsWhileTheGroupFlows)
{
    REQUIRE_PRIVATE_NETWORK();
    const std::uint16_t videoPid = 0x101, audioPid = 0x102, otherPid = 0x201;
    TestGroup group = MakeTestGroup(9);
    std::string error;
    Collected keep;
    // Holds the socket open through all the rounds, so that the viewers come and go on one socket
    // whose traffic never stops for them.
    std::uint64_t keeper = SubscribeMulticast(KeyOf(group), keep.Sink(), &error);
    ASSERT_NE(keeper, 0u) << error;
    std::uint8_t counter = 0;
    const Bytes video = Concat(PacketizePes(videoPid, MakePes({0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02}), counter));
    // No viewer ever selects the third PID. It is in the flow so that a filter which let it
    // through would show in the stray count.
    const Bytes flow = Concat({video, FirstPesPacket(audioPid, {0xFF, 0xFD, 0x94, 0x00}),
                               ContinuationPacket(otherPid, 0x33), ContinuationPacket(videoPid, 0x11)});
    LoopbackSender sender;
    std::atomic<bool> sending{true};
    std::thread flood([&] {
        while (sending)
            SendPackets(sender, group, flow);
    });

    // Atomic, as the viewers' threads and the thread that calls the sinks all use them.
    std::atomic<int> strayPackets{0}, lateCalls{0}, handed{0};
    std::atomic<std::uint64_t> datagramsSeen{0};
    auto viewer = [&](int seed) {
        for (int round = 0; round < 40; ++round) {
            // Lives for one round, and the sink refers to it, so the subscription must have ended
            // before the round does.
            std::atomic<bool> gone{false};
            PidSelection selection{false, {}};
            // The first PID alternates: viewer 1 starts with video in round 0 and takes audio in
            // round 1, while viewer 2 does the reverse. Both kinds of subscription are thus open
            // side by side.
            selection.pids[(round + seed) % 2 ? videoPid : audioPid] = true;
            std::uint64_t id = SubscribeMulticast(
                KeyOf(group),
                [&](const std::uint8_t* packets, std::size_t size) {
                    lateCalls += gone ? 1 : 0;
                    // A sink may be handed several packets in one call, so each is parsed and
                    // counted by itself.
                    for (std::size_t at = 0; at < size; at += 188, ++handed) {
                        ts::PacketHeader header;
                        ts::ParsePacket(packets + at, 188, header);
                        // Both PIDs pass, although the round starts with one, because the
                        // selection is widened to both while the subscription runs.
                        strayPackets += (header.pid == videoPid || header.pid == audioPid) ? 0 : 1;
                    }
                },
                &error, selection);
            if (id == 0)
                continue;
            // Reads the counts while the reader thread is adding to them, which puts this access
            // under test together with the subscriptions.
            ReadMulticastHealth(KeyOf(group), [&](const ts::StreamHealth& health) {
                if (health.datagrams().datagrams > datagramsSeen)
                    datagramsSeen = health.datagrams().datagrams;
            });
            selection.pids[videoPid] = selection.pids[audioPid] = true;
            SelectMulticastPids(id, selection);
            // Between 1 and 5 ms, differing by viewer and round: viewer 3 in round 4 waits 1 + 12
            // % 5 = 3 ms. The viewers drift apart, so their calls meet in ever new orders.
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + (round * seed) % 5));
            UnsubscribeMulticast(id);
            // Set after the unsubscribing has returned, so a call already under way during it does
            // not count as late.
            gone = true;
        }
    };
    std::vector<std::thread> viewers;
    for (int seed = 1; seed <= 4; ++seed)
        viewers.emplace_back(viewer, seed);
    // The viewers end first, then the sending, then the keeper, so that datagrams flow for as long
    // as any viewer is still switching.
    for (std::thread& thread : viewers)
        thread.join();
    sending = false;
    flood.join();
    UnsubscribeMulticast(keeper);
    EXPECT_EQ(strayPackets, 0) << "a subscriber was handed a PID it never selected";
    EXPECT_EQ(lateCalls, 0) << "a sink was called after its subscription ended";
    EXPECT_GT(handed, 0);
    EXPECT_GT(datagramsSeen, 0u) << "the counts were read while datagrams came";
    EXPECT_GT(keep.Size(), 0u);
    EXPECT_EQ(OpenMulticastSocketCount(), 1u) << "the one socket of the group, lingering";
}

// The socket counts every datagram and every PID, whatever its subscribers
// select: here the one subscriber takes only the video PID.
TEST(MulticastSocket, CountsEveryPidAndTheDatagramsLost)
{
    REQUIRE_PRIVATE_NETWORK();
    const std::uint16_t videoPid = 0x100, audioPid = 0x101;
    TestGroup group = MakeTestGroup(8);
    std::string error;
    Collected selected;
    PidSelection video{false, {}};
    video.pids[videoPid] = true;
    std::uint64_t one = SubscribeMulticast(KeyOf(group), selected.Sink(), &error, video);
    ASSERT_NE(one, 0u) << error;
    // A key with nothing set belongs to no socket: the call returns false instead of opening one.
    EXPECT_FALSE(ReadMulticastHealth(MulticastKey{}, [](const ts::StreamHealth&) {})) << "no socket of that key";

    // Ten datagrams of five video packets and one audio packet each (and a
    // table packet in every third); the fourth is never sent.
    LoopbackSender sender;
    for (int n = 0; n < 10; ++n) {
        // The contents depend on n, so leaving out number 3 makes a hole in the numbering, just as
        // a lost datagram would.
        const Bytes datagram = CountedDatagram(n);
        if (n != 3)
            sender.Send(group, datagram.data(), datagram.size());
    }
    // Nine datagrams of five video packets each are 8460 bytes. The subscriber sees nothing else,
    // so its size tells when all of them have come.
    ASSERT_TRUE(WaitFor([&] { return selected.Size() >= 9 * 5 * 188u; }));
    ts::PidHealth videoCounts, audioCounts;
    ts::DatagramHealth datagrams;
    // The values are copied out in the callback, and the checks run on the copies after it has
    // returned.
    ASSERT_TRUE(ReadMulticastHealth(KeyOf(group), [&](const ts::StreamHealth& health) {
        videoCounts = health.Pid(videoPid, ts::HealthClock::now());
        audioCounts = health.Pid(audioPid, ts::HealthClock::now());
        datagrams = health.datagrams();
    }));
    EXPECT_EQ(45u, videoCounts.packets);
    // One hole counts once on each PID, however many packets are missing: five video packets are
    // gone, yet there is one error.
    EXPECT_EQ(1u, videoCounts.continuityErrors);
    EXPECT_EQ(9u, audioCounts.packets);
    EXPECT_EQ(1u, audioCounts.continuityErrors);
    EXPECT_EQ(9u, datagrams.datagrams);
    // The missing datagram is a gap and not a late one, as it never arrives.
    EXPECT_EQ(1u, datagrams.gaps);
    EXPECT_EQ(0u, datagrams.late);
    UnsubscribeMulticast(one);
}

// Beside the counts, the socket judges the TR 101 290 indicators of the datagrams' bytes
// as they came (before any packet is recovered from them) and tells their senders apart.
TEST(MulticastSocket, JudgesTheDatagramsAsTheyCameAndTellsTheirSendersApart)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(21);
    std::string error;
    Collected all;
    std::uint64_t one = SubscribeMulticast(KeyOf(group), all.Sink(), &error);
    ASSERT_NE(one, 0u) << error;
    // Two sockets on one address, each with a port of its own, stand for two senders.
    LoopbackSender first, second;
    for (int n = 0; n < 10; ++n) {
        Bytes datagram = NumberedDatagram(n);
        if (n == 5)
            datagram[3 * 188] = 0x00;  // one packet's sync byte wrong
        (n < 8 ? first : second).Send(group, datagram.data(), datagram.size());
    }
    // Leaves room for two of the seventy packets to be lost around the wrong sync byte, so 68
    // packets, or 12784 bytes, are enough.
    ASSERT_TRUE(WaitFor([&] { return all.Size() >= (10 * 7 - 2) * 188u; }));
    ts::Tr101290Report report;
    std::vector<ts::DatagramSender> senders;
    ASSERT_TRUE(ReadMulticastTransport(KeyOf(group), [&](MulticastTransport& transport) {
        report = transport.indicators.Report(ts::HealthClock::now(), transport.health);
        senders = transport.senders.senders();
    }));
    // A single wrong sync byte is an error of its own kind. Loss of synchronisation takes at least
    // two in a row, so that count stays at zero.
    EXPECT_EQ(report.total[static_cast<std::size_t>(ts::Indicator::SyncByteError)], 1u);
    EXPECT_EQ(report.total[static_cast<std::size_t>(ts::Indicator::TsSyncLoss)], 0u);
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0].datagrams, 8u);
    EXPECT_EQ(senders[1].datagrams, 2u);
    EXPECT_NE(senders[0].port, senders[1].port);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with this address.
    for (const ts::DatagramSender& sender : senders)
        EXPECT_EQ(ts::SenderText(sender).rfind("127.0.0.1:", 0), 0u) << ts::SenderText(sender);
    UnsubscribeMulticast(one);
}

TEST(MulticastSocket, RefusesAnAddressThatIsNoGroup)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(5);
    group.group = group.adapter;  // 127.0.0.1 is no multicast group
    std::string error;
    Collected nothing;
    // Taken now and not assumed to be zero, as a socket of an earlier test may still be lingering.
    std::size_t before = OpenMulticastSocketCount();
    // An id of 0 means that there is no subscription. The reason is in the error text, and the
    // refused attempt must leave no socket open.
    EXPECT_EQ(SubscribeMulticast(KeyOf(group), nothing.Sink(), &error), 0u);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(OpenMulticastSocketCount(), before);
}

// Datagrams numbered from `first`, each from `sender`; what they carry in all.
Bytes SendNumbered(const std::function<void(const Bytes&)>& send, int first, int count)
{
    // Kept in the order of sending, so that the result can be compared directly with what a sink
    // collected.
    Bytes sent;
    for (int n = first; n < first + count; ++n) {
        const Bytes datagram = NumberedDatagram(n);
        send(datagram);
        sent.insert(sent.end(), datagram.begin(), datagram.end());
    }
    return sent;
}

constexpr int DatagramsPerSource = 10;
// The size of one numbered datagram, 1316 bytes. Ten from each of two sources therefore make
// 26320.
constexpr std::size_t DatagramBytes = 7 * 188;

// Two head-ends send to one group and port, from 127.0.0.2 and 127.0.0.3.
TEST(MulticastSocket, ASourceSpecificSocketTakesOnlyTheDatagramsOfItsSource)
{
    REQUIRE_PRIVATE_NETWORK();
    const TestGroup group = MakeTestGroup(7);
    // The keys differ in nothing but the source, yet each gets a socket of its own, as does the
    // key without a source.
    MulticastKey fromTwo = KeyOf(group), fromThree = KeyOf(group);
    fromTwo.source = LoopbackAddress(2);
    fromThree.source = LoopbackAddress(3);
    Collected two, three, any;
    std::string error;
    const std::uint64_t subscriptions[] = {SubscribeMulticast(fromTwo, two.Sink(), &error),
                                           SubscribeMulticast(fromThree, three.Sink(), &error),
                                           SubscribeMulticast(KeyOf(group), any.Sink(), &error)};
    for (std::uint64_t subscription : subscriptions)
        ASSERT_NE(subscription, 0u) << error;
    EXPECT_EQ(OpenMulticastSocketCount(), 3u) << "one socket per group and source";

    LoopbackSender senderTwo(LoopbackAddress(2)), senderThree(LoopbackAddress(3));
    const Bytes sentByTwo =
        SendNumbered([&](const Bytes& d) { senderTwo.Send(group, d.data(), d.size()); }, 0, DatagramsPerSource);
    // Numbered from 100, so that a datagram which reached the wrong socket would differ in its
    // bytes and not only in the count.
    const Bytes sentByThree =
        SendNumbered([&](const Bytes& d) { senderThree.Send(group, d.data(), d.size()); }, 100, DatagramsPerSource);
    EXPECT_TRUE(WaitFor([&] { return any.Size() >= 2 * DatagramsPerSource * DatagramBytes; }));
    EXPECT_TRUE(WaitFor([&] { return two.Size() >= sentByTwo.size() && three.Size() >= sentByThree.size(); }));
    EXPECT_TRUE(SameBytes("from 127.0.0.2", sentByTwo, two.bytes));
    EXPECT_TRUE(SameBytes("from 127.0.0.3", sentByThree, three.bytes));
    // Only the total is checked here, as the order in which two senders' datagrams arrive is not
    // fixed.
    EXPECT_EQ(any.Size(), 2 * DatagramsPerSource * DatagramBytes) << "every source's datagrams";
    for (std::uint64_t subscription : subscriptions)
        UnsubscribeMulticast(subscription);
}

// An interface of the test's own in the private namespace, for IPv6: Linux
// routes no IPv6 multicast over loopback. A bridge without ports carries its
// groups to the namespace's own sockets and nowhere else.
class OwnIpv6Interface {
public:
    static constexpr const char* Adapter = "10.9.6.1";
    static constexpr const char* First = "fd00:9:6::1";
    static constexpr const char* Second = "fd00:9:6::2";

    // The commands are chained, so made_ is true only if every one succeeded. With nodad the
    // addresses can be used at once; otherwise they would stay tentative during duplicate address
    // detection, and binding to them would fail.
    OwnIpv6Interface()
        : made_(std::system("ip link add quovanel6 type bridge && ip link set quovanel6 up && "
                            "ip addr add 10.9.6.1/24 dev quovanel6 && "
                            "ip -6 addr add fd00:9:6::1/64 dev quovanel6 nodad && "
                            "ip -6 addr add fd00:9:6::2/64 dev quovanel6 nodad") == 0)
    { }
    ~OwnIpv6Interface()
    {
        // Should it fail, the bridge goes with the namespace.
        [[maybe_unused]] const int removed = std::system("ip link del quovanel6 2>/dev/null");
    }
    bool Made() const { return made_; }

    // A socket sending to `group` from `source` through the bridge, looped
    // back here and sent no farther (hop limit 0).
    static int Sender(const char* source)
    {
        // The caller owns the descriptor that is returned and has to close it.
        const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 from{};
        from.sin6_family = AF_INET6;
        inet_pton(AF_INET6, source, &from.sin6_addr);
        // Binding fixes the source address, which a source-specific subscription filters by. The
        // port is left at 0, so the kernel picks one.
        bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        // IPv6 chooses the outgoing interface of multicast by its index, where IPv4 can take an
        // address.
        const unsigned index = if_nametoindex("quovanel6");
        const int hops = 0, loop = 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
        setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops);
        setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &loop, sizeof loop);
        return fd;
    }

private:
    bool made_;
};

std::array<std::uint8_t, 16> Ipv6Bytes(const char* text)
{
    std::array<std::uint8_t, 16> bytes{};
    inet_pton(AF_INET6, text, bytes.data());
    return bytes;
}

// Sections sent as datagrams of their packets, each PID counting on.
class SectionSender {
public:
    explicit SectionSender(const TestGroup& group)
        : group_(group)
    { }

    void Send(std::uint16_t pid, const Bytes& section)
    {
        // A PID's counter starts at 0 on first use and is passed on to the next section of that
        // PID. If it started afresh each time, a table's new version would arrive with a break in
        // continuity.
        const Bytes packets = Concat(PacketizeSections(pid, {section}, counters_[pid]));
        sender_.Send(group_, packets.data(), packets.size());
    }

private:
    TestGroup group_;
    LoopbackSender sender_;
    std::map<std::uint16_t, std::uint8_t> counters_;
};

ts::LiveTable LiveTableOf(const MulticastKey& key, std::uint16_t pid, std::uint8_t tableId)
{
    // Stays null if the callback finds no such table or is not called at all, so callers can poll
    // until one appears.
    ts::LiveTable table;
    ReadMulticastTransport(
        key, [&](MulticastTransport& transport) { table = transport.tables.Find(pid, tableId, std::nullopt); });
    return table;
}

TEST(MulticastSocket, KeepsReadingTheTablesOfItsGroupAsTheyChange)
{
    REQUIRE_PRIVATE_NETWORK();
    const TestGroup group = MakeTestGroup(22);
    std::string error;
    Collected nothing;
    // Selects no PID at all: the tables must be read even though this subscriber is handed
    // nothing, as the last size check confirms.
    const std::uint64_t one = SubscribeMulticast(KeyOf(group), nothing.Sink(), &error, {false, {}});
    ASSERT_NE(one, 0u) << error;
    SectionSender head(group);
    // The PAT goes first, since it is what names 0x100 as the PID of a PMT.
    head.Send(ts::PatPid, MakePat({{1, 0x100}}));
    const Bytes first = MakePmt(1, 0x101, {{0x02, 0x101}, {0x03, 0x102}});
    head.Send(0x100, first);
    ASSERT_TRUE(WaitFor([&] { return LiveTableOf(KeyOf(group), 0x100, ts::PmtTableId) != nullptr; }));
    EXPECT_TRUE(SameBytes("first PMT", first, LiveTableOf(KeyOf(group), 0x100, ts::PmtTableId)->front()));

    // The version number differs as well as the PIDs, for it is by the version that a receiver
    // tells a changed table from a repeated one.
    const Bytes moved = MakePmt(1, 0x111, {{0x02, 0x111}, {0x03, 0x102}}, {}, {.version = 1});
    head.Send(0x100, moved);
    // The result is used without a check for null: once found, the old PMT must remain available
    // until the new one takes its place.
    ASSERT_TRUE(WaitFor([&] { return LiveTableOf(KeyOf(group), 0x100, ts::PmtTableId)->front() == moved; }));
    std::uint64_t generation = 0;
    ReadMulticastTransport(KeyOf(group), [&](MulticastTransport& t) { generation = t.tables.generation(); });
    EXPECT_EQ(generation, 3u);  // PAT, PMT, the PMT's new version
    EXPECT_EQ(nothing.Size(), 0u);
    UnsubscribeMulticast(one);
}

// An adapter of this test's own in the private namespace: a bridge without
// ports, named and addressed after the process, so that this test and its
// build under the thread sanitizer may run side by side.
class OwnAdapter {
public:
    // Process 123456 gets the name qv7-23456 and the address 10.97.207.1. The name stays within
    // the 15 characters Linux allows for an interface, and the third number lies between 1 and
    // 250.
    OwnAdapter()
        : name_("qv7-" + std::to_string(getpid() % 100000))
        , address_("10.97." + std::to_string(getpid() % 250 + 1) + ".1")
    {
        made_ = Make();
    }
    ~OwnAdapter() { Remove(); }
    bool Made() const { return made_; }
    // In network byte order, as the adapter field of a TestGroup expects it.
    std::uint32_t Address() const { return inet_addr(address_.c_str()); }
    // May be called again after Remove. The name and address are then the same, but the interface
    // is a new one with its own index, so a membership held on the old one does not carry over.
    bool Make()
    {
        const std::string command = "ip link add " + name_ + " type bridge && ip link set " + name_ +
                                    " up && ip addr add " + address_ + "/24 dev " + name_;
        return std::system(command.c_str()) == 0;
    }
    void Remove()
    {
        // Should it fail, the adapter goes with the namespace.
        [[maybe_unused]] const int removed = std::system(("ip link del " + name_ + " 2>/dev/null").c_str());
    }

private:
    std::string name_;
    std::string address_;
    bool made_ = false;
};

// Sends through the adapter: the datagram is looped back to the members joined
// on it and goes no farther (the bridge has no ports).
void SendThroughAdapter(const TestGroup& group, const Bytes& datagram)
{
    // A new socket for every datagram: setting IP_MULTICAST_IF ties a socket to the interface that
    // has the address at that moment, so a socket from before the adapter was made again would
    // still point to the old one.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr adapter{group.adapter};
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &adapter, sizeof adapter);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = group.group;
    // Copied without conversion, as the group keeps its port in network byte order already.
    to.sin_port = group.port;
    [[maybe_unused]] const ssize_t sent =
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

// Runs alone (its name): it adds an interface to the namespace.
TEST(MulticastSocket, JoinsAgainWhenItsAdapterIsRemovedAndMadeAgainOnOneOfTheMachinesInterfaces)
{
    REQUIRE_PRIVATE_NETWORK();
    OwnAdapter adapter;
    if (!adapter.Made())
        GTEST_SKIP() << "no bridge interfaces in this namespace";
    TestGroup group = MakeTestGroup(23);
    group.adapter = adapter.Address();
    std::string error;
    Collected got;
    const std::uint64_t one = SubscribeMulticast(KeyOf(group), got.Sink(), &error);
    ASSERT_NE(one, 0u) << error;
    SendThroughAdapter(group, NumberedDatagram(0));
    // Shows that the first membership works, so that silence later on can only come from the
    // adapter's removal.
    ASSERT_TRUE(WaitFor([&] { return got.Size() > 0; }));

    adapter.Remove();
    ASSERT_TRUE(adapter.Make());
    // Anything beyond this size has come in through a membership on the new adapter.
    const std::size_t before = got.Size();
    const auto remade = std::chrono::steady_clock::now();
    bool again = false;
    // Sends again on every pass, because a datagram sent before the group is joined again is lost.
    // The loop ends with the first one that arrives.
    for (int n = 1; n < 120 && !again; ++n) {  // 6 s
        SendThroughAdapter(group, NumberedDatagram(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        again = got.Size() > before;
    }
    EXPECT_TRUE(again) << "no datagram after the adapter was made again";
    // Prints the time taken for information only; the test fails just when nothing arrives within
    // the loop.
    std::printf("datagrams again %.1f s after the adapter was made again\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - remade).count());
    UnsubscribeMulticast(one);
}

// Runs alone (its name): it adds an interface to the namespace, which the
// adapter list of tests beside it would show.
TEST(MulticastSocket, JoinsAnIpv6GroupOfOneOrEverySourceOnOneOfTheMachinesInterfaces)
{
    REQUIRE_PRIVATE_NETWORK();
    OwnIpv6Interface bridge;
    if (!bridge.Made())
        GTEST_SKIP() << "no bridge interfaces in this namespace";
    const TestGroup ports = MakeTestGroup(8);
    MulticastKey anySource;
    anySource.group6 = Ipv6Bytes("ff3e::77:8");
    // The IPv4 test group lends only its port. The group address itself is the IPv6 one above, and
    // the IPv4 group field stays unset.
    anySource.port = ports.port;
    // The adapter is named by its IPv4 address even for an IPv6 group, which is why the bridge
    // carries addresses of both kinds.
    inet_pton(AF_INET, OwnIpv6Interface::Adapter, &anySource.adapter);
    // Differs from the first key by its source alone, so the two subscriptions compare one source
    // with every source.
    MulticastKey fromSecond = anySource;
    fromSecond.source6 = Ipv6Bytes(OwnIpv6Interface::Second);
    Collected any, second;
    std::string error;
    const std::uint64_t a = SubscribeMulticast(anySource, any.Sink(), &error);
    ASSERT_NE(a, 0u) << error;
    const std::uint64_t b = SubscribeMulticast(fromSecond, second.Sink(), &error);
    ASSERT_NE(b, 0u) << error;

    sockaddr_in6 to = {};
    to.sin6_family = AF_INET6;
    to.sin6_port = ports.port;
    std::memcpy(&to.sin6_addr, anySource.group6.data(), 16);
    const int fromFirstFd = OwnIpv6Interface::Sender(OwnIpv6Interface::First);
    const int fromSecondFd = OwnIpv6Interface::Sender(OwnIpv6Interface::Second);
    // The inner function outlives this call and so copies the descriptor, while the address
    // belongs to the test and may be referred to. It returns nothing, as ASSERT_EQ requires of the
    // function it stands in.
    auto sendFrom = [&to](int fd) {
        return [fd, &to](const Bytes& d) {
            ASSERT_EQ(sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                      static_cast<ssize_t>(d.size()));
        };
    };
    // The bytes are not kept, since datagrams from the first source count only towards the total
    // of the subscriber that takes every source.
    SendNumbered(sendFrom(fromFirstFd), 0, DatagramsPerSource);
    const Bytes sentBySecond = SendNumbered(sendFrom(fromSecondFd), 100, DatagramsPerSource);
    close(fromFirstFd);
    close(fromSecondFd);
    EXPECT_TRUE(WaitFor([&] { return any.Size() >= 2 * DatagramsPerSource * DatagramBytes; }));
    EXPECT_TRUE(WaitFor([&] { return second.Size() >= sentBySecond.size(); }));
    EXPECT_EQ(any.Size(), 2 * DatagramsPerSource * DatagramBytes);
    // Had a datagram from the first source slipped through, its bytes, numbered from 0 and not
    // from 100, would break this comparison.
    EXPECT_TRUE(SameBytes("from the second source", sentBySecond, second.bytes));
    UnsubscribeMulticast(a);
    UnsubscribeMulticast(b);
}

}  // namespace
