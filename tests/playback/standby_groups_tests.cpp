// Groups kept joined for the next stream: the list entries beside the one
// played last, the group of a Connect, and none once switched off; joined on
// loopback in the private network namespace.
#include "playback/standby_groups.h"
#include "tests/robustness/harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The list's entries: five groups of this process's own on one port.
std::vector<ChannelListEntry> Channels()
{
    std::vector<ChannelListEntry> channels;
    for (unsigned n = 0; n < 5; ++n) {
        // The list takes group numbers 0 to 4; the fixture's PlayerGraphs takes number 9, outside
        // that range.
        const robustness::Group group = robustness::UniqueGroup(n);
        ChannelListEntry channel;
        channel.name = "Channel " + std::to_string(n);
        inet_pton(AF_INET, group.address.c_str(), channel.address.group);
        channel.address.port = static_cast<WORD>(group.port);
        channels.push_back(channel);
    }
    return channels;
}

// Whether loopback has joined the group, as the kernel lists it.
bool Joined(const ChannelAddress& address)
{
    // The address bytes are in network order and are read as a native integer, then printed as
    // eight upper-case hex digits, the form the kernel lists. On a little-endian machine the bytes
    // EF 01 02 03 give 030201EF.
    std::uint32_t group = 0;
    std::memcpy(&group, address.group, sizeof group);
    char word[16];
    std::snprintf(word, sizeof word, "%08X", group);
    std::ifstream igmp("/proc/net/igmp");
    const std::string text((std::istreambuf_iterator<char>(igmp)), {});
    return text.find(word) != std::string::npos;
}

class StandbyGroupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once and the test body is not run, but TearDown still is,
        // so TearDown must cope with graphs_ being null and the list unfilled.
        if (!robustness::InPrivateNetwork())
            GTEST_SKIP() << "multicast tests run only under scripts/test-env.sh";
        graphs_ = std::make_unique<robustness::PlayerGraphs>(robustness::UniqueGroup(9));
        ASSERT_TRUE(graphs_->Ready());
        CurrentChannelList.channels = Channels();
        inet_pton(AF_INET, "127.0.0.1", &CurrentChannelList.adapter);
    }
    void TearDown() override
    {
        // NoneOnceSwitchedOff leaves KeepChannelsReady at 0, so it is set back for the next test.
        // The kept groups are replaced by an empty set before the channel list goes.
        KeepChannelsReady = 1;
        KeepGroupsJoined({});
        CurrentChannelList = {};
    }
    // Turns the kept origins back into list indices, in the order GroupsKeptJoined gives them, so
    // the expectations check that order too. An origin that matches no entry does not show up in
    // the result.
    std::vector<int> Kept()
    {
        std::vector<int> channels;
        for (const GroupOrigin& origin : GroupsKeptJoined())
            for (std::size_t c = 0; c < CurrentChannelList.channels.size(); ++c)
                if (origin == OriginOfChannel(static_cast<int>(c)))
                    channels.push_back(static_cast<int>(c));
        return channels;
    }
    std::unique_ptr<robustness::PlayerGraphs> graphs_;
};

TEST_F(StandbyGroupsTest, TheEntriesBesideTheOnePlayedLastStayJoined)
{
    // Entry 2 has neighbours 1 and 3. Entry 0 is two steps away, so its group must not be joined.
    KeepNeighboursJoined(2);
    EXPECT_EQ(Kept(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(Joined(CurrentChannelList.channels[1].address));
    EXPECT_TRUE(Joined(CurrentChannelList.channels[3].address));
    EXPECT_FALSE(Joined(CurrentChannelList.channels[0].address));

    KeepNeighboursJoined(3);
    EXPECT_EQ(Kept(), (std::vector<int>{2, 4})) << "the next zap's neighbours; two groups at most";
    // Entry 0 has nothing before it, and the list does not wrap round to entry 4.
    KeepNeighboursJoined(0);
    EXPECT_EQ(Kept(), (std::vector<int>{1})) << "one at the list's end";
}

TEST_F(StandbyGroupsTest, NoneOnceSwitchedOff)
{
    KeepNeighboursJoined(1);
    // Two groups have to be kept first, or the empty result at the end would prove nothing.
    ASSERT_EQ(Kept().size(), 2u);
    KeepChannelsReady = 0;
    KeepGroupsJoined({});
    // While switched off, a further zap must not join the neighbours again.
    KeepNeighboursJoined(2);
    EXPECT_TRUE(Kept().empty());
}

}  // namespace
