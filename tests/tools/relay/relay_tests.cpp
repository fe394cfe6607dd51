// The lossy relay: its decisions repeat exactly from a seed whatever the datagrams hold,
// keep to their rates and bursts, and the tool does on the network exactly what the
// decisions say.
#include "tools/relay/relay_plan.h"

#include "tests/robustness/harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using Datagrams = std::vector<std::vector<uint8_t>>;

// Datagram i holds its number in its first 4 bytes, then `size - 4` bytes of filler.
std::vector<uint8_t> Numbered(uint32_t i, size_t size = 32)
{
    // The size is raised to 4 so that the number always fits. The filler is i * 7 modulo 256:
    // datagram 1 is filled with 0x07, datagram 2 with 0x0E, so neighbours differ in each filler
    // byte.
    std::vector<uint8_t> datagram(std::max<size_t>(size, 4), static_cast<uint8_t>(i * 7));
    std::memcpy(datagram.data(), &i, 4);
    return datagram;
}

// Feeds datagrams 0 to count - 1 through a relay made afresh, so equal faults, seed included,
// start from the same state. The result also holds what Flush still hands out at the end.
Datagrams RunRelay(const relay::Faults& faults, uint32_t count, size_t size = 32)
{
    relay::Relay relay(faults);
    Datagrams out;
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> datagram = Numbered(i, size);
        relay.Receive(datagram.data(), datagram.size(), out);
    }
    relay.Flush(out);
    return out;
}

// Asks the plan itself, with no datagram involved; element i is the drop decision of the i-th call
// to Next.
std::vector<bool> DropPattern(const relay::Faults& faults, int count)
{
    relay::FaultPlan plan(faults);
    std::vector<bool> drops;
    for (int i = 0; i < count; ++i)
        drops.push_back(plan.Next().drop);
    return drops;
}

// The order is drop, burst, duplicate, reorder, corrupt, seed; the four rates are all doubles, so
// swapped arguments would compile unnoticed.
relay::Faults With(double drop, unsigned burst, double duplicate, double reorder, double corrupt, uint64_t seed)
{
    relay::Faults faults;
    faults.drop = drop;
    faults.burstDrop = burst;
    faults.duplicate = duplicate;
    faults.reorder = reorder;
    faults.corrupt = corrupt;
    faults.seed = seed;
    return faults;
}

TEST(RelayPlan, TheSameSeedRepeatsTheRunAndAnotherSeedDoesNot)
{
    const relay::Faults faults = With(0.1, 3, 0.05, 0.05, 0.05, 42);
    EXPECT_EQ(RunRelay(faults, 5000), RunRelay(faults, 5000));
    relay::Faults other = faults;
    other.seed = 43;
    EXPECT_NE(RunRelay(faults, 5000), RunRelay(other, 5000));
}

TEST(RelayPlan, DecisionsDoNotDependOnWhatTheDatagramsHold)
{
    // Corruption stays off because a flipped bit could land in the first 4 bytes and change a
    // number with no decision having changed.
    const relay::Faults faults = With(0.2, 1, 0, 0, 0, 7);
    auto numbers = [](const Datagrams& datagrams) {
        std::vector<uint32_t> seen;
        for (const auto& datagram : datagrams) {
            uint32_t i;
            std::memcpy(&i, datagram.data(), 4);
            seen.push_back(i);
        }
        return seen;
    };
    // Only the numbers are compared, since the datagrams themselves differ in size: 8 bytes
    // against 1316.
    EXPECT_EQ(numbers(RunRelay(faults, 3000, 8)), numbers(RunRelay(faults, 3000, 1316)));
}

struct RateCase {
    const char* name;
    relay::Faults faults;
    double lost, duplicated, corrupted;  // expected shares of the datagrams
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RateCase; a failure then names the case instead of dumping its bytes.
void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class RelayRates : public ::testing::TestWithParam<RateCase> { };

TEST_P(RelayRates, SharesMatchTheRates)
{
    const RateCase& c = GetParam();
    // The tolerance of 0.01 is 2000 of these datagrams. For independent decisions at a rate of
    // 0.2, one standard deviation is only about 0.0009.
    constexpr uint32_t kCount = 200000;
    relay::Relay relay(c.faults);
    Datagrams out;
    for (uint32_t i = 0; i < kCount; ++i) {
        const std::vector<uint8_t> datagram = Numbered(i);
        relay.Receive(datagram.data(), datagram.size(), out);
        // The shares come from the relay's own counters, so the output is thrown away each round
        // instead of growing to 200000 datagrams.
        out.clear();
    }
    const relay::Relay::Counts& counts = relay.counts();
    EXPECT_NEAR(static_cast<double>(counts.dropped) / kCount, c.lost, 0.01);
    EXPECT_NEAR(static_cast<double>(counts.duplicated) / kCount, c.duplicated, 0.01);
    EXPECT_NEAR(static_cast<double>(counts.corrupted) / kCount, c.corrupted, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelayRates,
                         ::testing::Values(RateCase{"Nothing", With(0, 1, 0, 0, 0, 1), 0, 0, 0},
                                           RateCase{"FivePercentLoss", With(0.05, 1, 0, 0, 0, 2), 0.05, 0, 0},
                                           // A drop every ~1/0.01 datagrams takes 10: about 10/(100+9) lost.
                                           RateCase{"Bursts", With(0.01, 10, 0, 0, 0, 3), 10.0 / 109, 0, 0},
                                           RateCase{"DuplicatesAndCorruption", With(0, 1, 0.1, 0, 0.2, 4), 0, 0.1,
                                                    0.2}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST(RelayPlan, BurstsRemoveRunsOfAtLeastTheirLength)
{
    const std::vector<bool> drops = DropPattern(With(0.02, 25, 0, 0, 0, 11), 100000);
    int run = 0, runs = 0;
    // Runs one step past the end, where the index must not be read. A run still open there may
    // have been cut by the end of the sample, so it is neither checked nor counted.
    for (size_t i = 0; i <= drops.size(); ++i) {
        if (i < drops.size() && drops[i]) {
            ++run;
            continue;
        }
        if (run > 0 && i < drops.size()) {
            // Longer runs are allowed, as a new burst may begin right where the last one ended.
            EXPECT_GE(run, 25) << "a burst ended early at datagram " << i;
            ++runs;
        }
        run = 0;
    }
    // With a start rate of 0.02 and 25 drops a burst, one cycle is about 50 + 24 datagrams, so
    // about 1350 bursts are expected in 100000.
    EXPECT_GT(runs, 500);
}

TEST(RelayPlan, ReorderingSwapsNeighboursAndLosesNothing)
{
    const Datagrams out = RunRelay(With(0, 1, 0, 0.3, 0, 5), 1000);
    ASSERT_EQ(out.size(), 1000u);
    std::vector<uint32_t> order;
    for (const auto& datagram : out) {
        uint32_t i;
        std::memcpy(&i, datagram.data(), 4);
        order.push_back(i);
    }
    int swapped = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        // Every datagram is at most one place from where it came.
        EXPECT_LE(std::abs(static_cast<long>(order[k]) - static_cast<long>(k)), 1) << k;
        // Adds 1 for each datagram out of place, so one swapped pair counts as 2.
        swapped += order[k] != k;
    }
    // Without this, a relay that never reorders would pass the distance check above.
    EXPECT_GT(swapped, 100);
    std::sort(order.begin(), order.end());
    for (uint32_t k = 0; k < order.size(); ++k)
        ASSERT_EQ(order[k], k);
}

// Number of differing bits, for example 0x07 against 0x0E gives 2. Different sizes give INT32_MAX,
// which fails any small limit.
int BitsApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return INT32_MAX;
    int bits = 0;
    for (size_t i = 0; i < a.size(); ++i)
        bits += __builtin_popcount(a[i] ^ b[i]);
    return bits;
}

TEST(RelayPlan, CorruptionChangesExactlyOneBitAndDuplicatesFollowTheirOriginal)
{
    constexpr uint32_t kCount = 2000;
    const Datagrams out = RunRelay(With(0, 1, 0.2, 0, 0.2, 6), kCount, 188);
    // Neighbouring originals differ in every filler byte, so each output has one source.
    size_t j = 0;
    int duplicates = 0, corrupted = 0;
    for (uint32_t k = 0; k < kCount; ++k) {
        ASSERT_LT(j, out.size());
        // Nothing is dropped or reordered here, so output j must come from original k with at most
        // one bit flipped; bits is then 0 or 1 and can be summed as a count.
        const int bits = BitsApart(out[j], Numbered(k, 188));
        ASSERT_LE(bits, 1) << "datagram " << k;
        corrupted += bits;
        ++j;
        // A duplicate repeats its original with the flipped bit included. The last condition makes
        // sure that the equal output is not original k + 1 in its own right.
        if (j < out.size() && out[j] == out[j - 1] && BitsApart(out[j], Numbered(k + 1, 188)) > 1) {
            ++duplicates;
            ++j;
        }
    }
    // Outputs left over would have no original, such as a third copy.
    EXPECT_EQ(j, out.size());
    EXPECT_NEAR(duplicates, kCount * 0.2, kCount * 0.05);
    EXPECT_NEAR(corrupted, kCount * 0.2, kCount * 0.05);
}

// --- the tool on the network -----------------------------------------------------------------

int JoinedSocket(const robustness::Group& group)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1, off = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Bound to the group address, not to any address, so that on Linux datagrams for other
    // destinations on this port stay out.
    local.sin_addr.s_addr = inet_addr(group.address.c_str());
    local.sin_port = htons(static_cast<uint16_t>(group.port));
    ip_mreq join{};
    join.imr_multiaddr.s_addr = inet_addr(group.address.c_str());
    join.imr_interface.s_addr = inet_addr("127.0.0.1");
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int SendingSocket(const robustness::Group& group)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr loopback{};
    loopback.s_addr = inet_addr("127.0.0.1");
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = inet_addr(group.address.c_str());
    remote.sin_port = htons(static_cast<uint16_t>(group.port));
    // Multicast leaves through the loopback interface, and connect fixes the destination so that
    // plain send works.
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True once some socket of this network has joined the group (the relay, here).
bool WaitForMembership(const robustness::Group& group, int timeoutMs)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", inet_addr(group.address.c_str()));
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        std::ifstream igmp("/proc/net/igmp");
        const std::string text((std::istreambuf_iterator<char>(igmp)), std::istreambuf_iterator<char>());
        if (text.find(hex) != std::string::npos)
            return true;
        usleep(10 * 1000);
    }
    return false;
}

TEST(RelayTool, SendsOnExactlyWhatItsDecisionsSay)
{
    REQUIRE_PRIVATE_NETWORK();
    const robustness::Group in = robustness::UniqueGroup(0), out = robustness::UniqueGroup(1);
    // The receiver joins before the relay starts, so the first datagrams sent on are not missed.
    const int receiver = JoinedSocket(out);
    const int sender = SendingSocket(in);
    ASSERT_GE(receiver, 0);
    ASSERT_GE(sender, 0);
    robustness::ChildProcess relay(robustness::RelayCommand(
        in, out, {"--seed", "99", "--drop", "0.2", "--burst-drop", "3", "--duplicate", "0.1", "--corrupt", "0.1"}));
    // A datagram sent before the join would never reach the relay, and each later one would get
    // the decision meant for its predecessor.
    ASSERT_TRUE(WaitForMembership(in, 5000)) << "the relay did not join its input group";
    constexpr uint32_t kCount = 400;
    for (uint32_t i = 0; i < kCount; ++i) {
        const std::vector<uint8_t> datagram = Numbered(i, 188);
        send(sender, datagram.data(), datagram.size(), 0);
        // Pacing keeps the socket queues short; a datagram lost there would break the exact
        // comparison below.
        usleep(500);
    }
    Datagrams received;
    std::vector<uint8_t> buffer(2048);
    for (;;) {
        pollfd p{receiver, POLLIN, 0};
        // 300 ms of silence is taken as the end of the relay's output.
        if (poll(&p, 1, 300) <= 0)
            break;
        const ssize_t size = recv(receiver, buffer.data(), buffer.size(), 0);
        if (size > 0)
            received.emplace_back(buffer.begin(), buffer.begin() + size);
    }
    close(sender);
    close(receiver);
    // The expected list comes from the same decisions run in this process, so these arguments must
    // match the command line above. Order, duplicates and flipped bits are all compared.
    EXPECT_EQ(received, RunRelay(With(0.2, 3, 0.1, 0, 0.1, 99), kCount, 188));
}

}  // namespace
