// Reading several groups side by side over the real carried modules, in the
// private network namespace: quovanel-send plays the demo multiplex to one
// group, and to a second group from two sources (127.0.0.2 the demo,
// 127.0.0.3 a stream of one programme built here); a third group is silent.
#include "si/group_reader.h"
#include "tests/robustness/harness.h"
#include "tests/support/ts_builder.h"
#include "tools/demo/demo_programs.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace fixtures;
using Clock = std::chrono::steady_clock;

constexpr TableReadLimits TestLimits{1500, 1500, 500, true};
constexpr std::uint16_t OtherServiceId = 7;
constexpr char OtherName[] = "Source Three";

// One programme's PAT, SDT and PMT and its PCR, repeated: what a second head-end
// sends to the same group and port.
std::string WriteOtherStream()
{
    // The temporary stream closes at the end of its statement, so the file is complete before the
    // path is returned and a sender opens it.
    const std::string path = testing::TempDir() + "/group_reader_other.ts";
    // One value per PID, kept outside the loop so that the twenty rounds share them instead of
    // starting afresh.
    std::uint8_t pat = 0, sdt = 0, pmt = 0;
    Bytes packets;
    for (int i = 0; i < 20; ++i)
        packets = packets + Concat(PacketizeSections(0x0000, {MakePat({{OtherServiceId, 0x700}})}, pat)) +
                  Concat(PacketizeSections(
                      0x0011, {MakeSdt({{OtherServiceId, false, ServiceDescriptor(0x01, "Test", OtherName)}})}, sdt)) +
                  Concat(PacketizeSections(0x0700, {MakePmt(OtherServiceId, 0x701, {{0x02, 0x701}})}, pmt));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(packets.data()), static_cast<std::streamsize>(packets.size()));
    return path;
}

GroupOrigin Origin(const robustness::Group& group, BYTE sourceLastOctet = 0)
{
    GroupOrigin origin;
    origin.address.length = Ipv4AddressBytes;
    inet_pton(AF_INET, group.address.c_str(), origin.address.group);
    origin.address.port = static_cast<WORD>(group.port);
    if (sourceLastOctet != 0) {
        const BYTE source[] = {127, 0, 0, sourceLastOctet};
        std::memcpy(origin.address.source, source, sizeof source);
    }
    inet_pton(AF_INET, "127.0.0.1", &origin.adapter);
    return origin;
}

std::vector<std::string> SendFrom(const std::string& file, const robustness::Group& to, const char* source)
{
    return {QUOVANEL_SEND_PATH, "--fallback-rate", "200k", file, to.address, std::to_string(to.port), source};
}

// Waits for `count` readings, as the user-interface thread is told of them.
class Answers {
public:
    // The callback holds this, so the Answers must outlive the readers that call it. The tests
    // declare it before the GroupReaders, which are therefore destroyed first.
    std::function<void()> Notify()
    {
        return [this] {
            std::lock_guard<std::mutex> guard(lock_);
            ++told_;
            arrived_.notify_all();
        };
    }
    // Returns early with `count` readings, or with those that came when the limit runs out, so
    // callers check the size first. Readings are keyed by request number: a second one for the
    // same request replaces the first and does not add to the count.
    std::map<int, GroupReading> Take(GroupReaders& readers, std::size_t count, std::chrono::seconds limit)
    {
        std::map<int, GroupReading> readings;
        const auto deadline = Clock::now() + limit;
        while (readings.size() < count && Clock::now() < deadline) {
            std::unique_lock<std::mutex> guard(lock_);
            // A notification sent before this wait began is not seen by it. The 100 ms cap makes
            // the loop look for readings anyway, so a missed one costs little.
            arrived_.wait_until(guard, std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
            // Released before TakeReadings, so that a reader thread can deliver its notification
            // meanwhile.
            guard.unlock();
            for (GroupReading& reading : readers.TakeReadings())
                readings[reading.request] = std::move(reading);
        }
        return readings;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    int told_ = 0;
};

// Entries with service type 0 are left out. The name is built from its stored length, not from a
// terminator.
std::vector<std::string> Names(const GroupReading& reading)
{
    std::vector<std::string> names;
    for (const ProgramEntry& entry : reading.entries)
        if (entry.serviceType != 0)
            names.emplace_back(entry.name, entry.nameLength);
    return names;
}

class GroupReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp keeps the test body from running, so no test meets
        // a null graphs_.
        if (!robustness::InPrivateNetwork())
            GTEST_SKIP() << "multicast tests run only under scripts/test-env.sh";
        graphs_ = std::make_unique<robustness::PlayerGraphs>(demo);
        ASSERT_TRUE(graphs_->Ready());
    }

    const robustness::Group demo = robustness::UniqueGroup(0);
    const robustness::Group shared = robustness::UniqueGroup(1);
    const robustness::Group silent = robustness::UniqueGroup(2);
    std::unique_ptr<robustness::PlayerGraphs> graphs_;
};

TEST_F(GroupReadersTest, ReadsGroupsSideBySideAndTellsTwoSourcesOfOneGroupApart)
{
    // The senders are declared before the readers and so keep running until the readers are
    // destroyed.
    robustness::ChildProcess demoSender(robustness::SenderCommand(QUOVANEL_DEMO_TS, demo));
    robustness::ChildProcess fromTwo(SendFrom(QUOVANEL_DEMO_TS, shared, "127.0.0.2"));
    robustness::ChildProcess fromThree(SendFrom(WriteOtherStream(), shared, "127.0.0.3"));

    Answers answers;
    GroupReaders readers(TestLimits, 2, answers.Notify());
    const auto start = Clock::now();
    readers.Read(0, Origin(demo));
    readers.Read(1, Origin(shared, 2));
    readers.Read(2, Origin(shared, 3));
    readers.Read(3, Origin(silent));
    std::map<int, GroupReading> readings = answers.Take(readers, 4, std::chrono::seconds(10));
    const auto took = Clock::now() - start;
    // Fatal, because operator[] below would insert a default reading for a missing request and
    // hide what went wrong.
    ASSERT_EQ(readings.size(), 4u);

    std::vector<std::string> demoNames;
    for (const demo::DemoProgram& program : demo::kPrograms)
        demoNames.push_back(program.name);
    EXPECT_EQ(readings[0].answer, GroupAnswer::Programs);
    EXPECT_EQ(Names(readings[0]), demoNames);
    EXPECT_EQ(readings[0].events.size(), readings[0].entries.size());
    EXPECT_EQ(Names(readings[1]), demoNames) << "127.0.0.2 sends the demo";
    EXPECT_EQ(Names(readings[2]), std::vector<std::string>{OtherName}) << "127.0.0.3 sends its own programme";
    EXPECT_EQ(readings[3].answer, GroupAnswer::Silent);
    EXPECT_TRUE(readings[3].refusal.empty());
    // Kept apart from the ten-second limit of Take: readings that arrive slowly fail here, and
    // missing ones fail at the size check.
    EXPECT_LT(took, std::chrono::seconds(6)) << "two at a time, the silent group costing its PAT wait once";
}

TEST_F(GroupReadersTest, EndingTheReadsStopsTheirWaitsAtOnce)
{
    Answers answers;
    const auto start = Clock::now();
    {
        GroupReaders readers(ChannelListReadLimits, 2, answers.Notify());
        readers.Read(0, Origin(silent));
        readers.Read(1, Origin(silent, 2));
        // Gives both readers time to enter their waits, so that leaving the block has to interrupt
        // them. This sleep counts towards the bound checked below.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(ChannelListReadLimits.pat / 2));
}

TEST_F(GroupReadersTest, AGroupTheSystemRefusesIsToldApartFromASilentOne)
{
    Answers answers;
    GroupReaders readers(TestLimits, 1, answers.Notify());
    GroupOrigin refused = Origin(silent);
    refused.adapter = 0x0100000A;  // 10.0.0.1: no interface of this namespace has it
    const auto start = Clock::now();
    readers.Read(0, refused);
    std::map<int, GroupReading> readings = answers.Take(readers, 1, std::chrono::seconds(5));
    ASSERT_EQ(readings.size(), 1u);
    // An answer sooner than the PAT limit shows that the refusal came from the failed join and not
    // from a wait that ran out.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(TestLimits.pat)) << "not waited for";
    EXPECT_EQ(readings[0].answer, GroupAnswer::Refused);
    EXPECT_EQ(readings[0].refusal, "IP_ADD_MEMBERSHIP: No such device");
}

}  // namespace
