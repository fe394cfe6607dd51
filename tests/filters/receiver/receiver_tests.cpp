// The receiver filter on loopback inside the private network namespace: data
// arrives, receivers of one group share a socket, RTP and stray datagrams,
// and the whole information chain reading the tables of a paced stream.
#include "filters/receiver/multicast_receiver.h"
#include "filters/sections/section_tables.h"
#include "ts/paced_reader.h"
#include "ts/tables.h"
#include "tests/filters/private_network.h"
#include "tests/filters/test_graph.h"
#include "tests/support/byte_diff.h"
#include "tests/support/datagram_builder.h"
#include "tools/demo/demo_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace fixtures;

// Returns a configured receiver that has joined nothing yet; the caller owns its one reference,
// while the configuration interface is given back here. The checks are EXPECT_ because gtest's
// ASSERT_ macros compile only in functions returning void.
IBaseFilter* MakeReceiver(const TestGroup& group)
{
    IBaseFilter* receiver = nullptr;
    EXPECT_EQ(CreateMulticastReceiver(IID_IBaseFilter, reinterpret_cast<void**>(&receiver)), S_OK);
    IReceiverAddressConfig* config = nullptr;
    EXPECT_EQ(receiver->QueryInterface(IID_IReceiverAddressConfig, reinterpret_cast<void**>(&config)), S_OK);
    EXPECT_EQ(config->SetGroupAddress(group.group, group.port), S_OK);
    EXPECT_EQ(config->SetAdapterAddress(group.adapter), S_OK);
    config->Release();
    return receiver;
}

// A running graph of a receiver and a collector, alive as long as the object. The pipeline is
// declared first, so it is destroyed last, after the destructor's body has stopped it and dropped
// both filters' references.
struct ReceiverChain {
    TestPipeline pipeline;
    IBaseFilter* receiver;
    // Made once per chain even through the group constructor, because a delegating constructor
    // leaves the member initializers to the one it calls.
    CollectingFilter* collector = new CollectingFilter();

    explicit ReceiverChain(const TestGroup& group)
        : ReceiverChain(MakeReceiver(group))
    { }
    // Takes the receiver's reference.
    explicit ReceiverChain(IBaseFilter* configured)
        : receiver(configured)
    {
        pipeline.Add(receiver);
        pipeline.Add(collector);
        EXPECT_TRUE(pipeline.Link(receiver, collector));
        // Running is part of construction, so a test that sends after building its chain finds the
        // receiver already in the group. Multicast sent before the join would be lost.
        pipeline.Run();
    }
    ~ReceiverChain()
    {
        // Stopping comes before the releases, so that no data is on its way through the filters
        // when the chain lets go of them.
        pipeline.Stop();
        receiver->Release();
        collector->Release();
    }
};

// Needs no private network: the receiver is only configured and asked, never run. The getters must
// give back the very values that MakeReceiver set, with no byte swapped.
TEST(MulticastReceiver, KeepsItsAddressesInNetworkOrder)
{
    TestGroup group = MakeTestGroup(10);
    IBaseFilter* receiver = MakeReceiver(group);
    IReceiverAddressConfig* config = nullptr;
    ASSERT_EQ(receiver->QueryInterface(IID_IReceiverAddressConfig, reinterpret_cast<void**>(&config)), S_OK);
    ULONG address = 0, adapter = 0;
    USHORT port = 0;
    EXPECT_EQ(config->GetGroupAddress(&address, &port), S_OK);
    EXPECT_EQ(config->GetAdapterAddress(&adapter), S_OK);
    EXPECT_EQ(address, group.group);
    EXPECT_EQ(port, group.port);
    EXPECT_EQ(adapter, group.adapter);
    config->Release();
    IPin* out = FirstPin(receiver, PINDIR_OUTPUT);
    ASSERT_NE(out, nullptr);
    AM_MEDIA_TYPE type{};
    // The pin is not connected here and still has to name its type: an MPEG-2 transport stream.
    EXPECT_EQ(out->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_MPEG2_TRANSPORT);
    // ConnectionMediaType fills a structure that may own a format block, which the caller has to
    // free.
    FreeMediaType(type);
    out->Release();
    receiver->Release();
}

TEST(MulticastReceiver, TwoReceiversOfOneGroupShareOneSocketAndBothGetEverything)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(11);
    Bytes sent;
    {
        ReceiverChain first(group);
        ReceiverChain second(group);
        // Both chains run at this point, so the count of one shows that the second receiver joined
        // the first one's socket instead of opening its own.
        EXPECT_EQ(OpenMulticastSocketCount(), 1u);
        LoopbackSender sender;
        for (int n = 0; n < 30; ++n) {
            Bytes datagram = NumberedDatagram(n);
            sender.Send(group, datagram.data(), datagram.size());
            sent.insert(sent.end(), datagram.begin(), datagram.end());
        }
        for (ReceiverChain* chain : {&first, &second}) {
            // The wait ends at the expected size or beyond it, so surplus data does not hang the
            // test; the exact comparison after it then catches duplicates, gaps and a wrong order.
            EXPECT_TRUE(chain->collector->WaitFor([&](const Bytes& got) { return got.size() >= sent.size(); }));
            EXPECT_TRUE(chain->collector->Received() == sent);
        }
    }
    // The socket lingers in the group after its last receiver.
    EXPECT_EQ(OpenMulticastSocketCount(), 1u);
}

// A receiver told one source of the group (IReceiverAddressConfig2).
IBaseFilter* MakeSourceReceiver(const TestGroup& group, std::uint32_t source)
{
    IBaseFilter* receiver = MakeReceiver(group);
    IReceiverAddressConfig2* config = nullptr;
    EXPECT_EQ(receiver->QueryInterface(IID_IReceiverAddressConfig2, reinterpret_cast<void**>(&config)), S_OK);
    // The addresses go in as raw bytes, just as they lie in memory, so they must already be in
    // network order.
    EXPECT_EQ(config->SetSourceGroup(reinterpret_cast<const BYTE*>(&group.group), sizeof group.group, group.port,
                                     reinterpret_cast<const BYTE*>(&source)),
              S_OK);
    config->Release();
    return receiver;
}

// Turns the receiver's answer into one string to compare. S_OK means that there is a failure to
// tell, so it gives "failed: " and the reason; other results give "joined: ".
std::string JoinFailure(IBaseFilter* receiver)
{
    IReceiverAddressConfig2* config = nullptr;
    EXPECT_EQ(receiver->QueryInterface(IID_IReceiverAddressConfig2, reinterpret_cast<void**>(&config)), S_OK);
    // Filled beforehand so that a call that leaves the buffer alone shows: it would give "joined:
    // unset", while the tests expect "joined: " with nothing after it.
    char text[128] = "unset";
    const HRESULT hr = config->GetJoinFailure(text, sizeof text);
    config->Release();
    return (hr == S_OK ? "failed: " : "joined: ") + std::string(text);
}

TEST(MulticastReceiver, DeliversOnlyTheSourceItIsToldOf)
{
    REQUIRE_PRIVATE_NETWORK();
    const TestGroup group = MakeTestGroup(12);
    ReceiverChain chain(MakeSourceReceiver(group, LoopbackAddress(2)));
    EXPECT_EQ(JoinFailure(chain.receiver), "joined: ");
    LoopbackSender wanted(LoopbackAddress(2)), other(LoopbackAddress(3));
    Bytes sent;
    for (int n = 0; n < 10; ++n) {
        const Bytes datagram = NumberedDatagram(n);
        // The start numbers run from 150 to 213, which fits a byte and keeps them far from the
        // wanted datagrams' 0 to 9, so a stray that gets through shows in the comparison.
        const Bytes stray = NumberedPackets(static_cast<std::uint8_t>(150 + 7 * n));
        other.Send(group, stray.data(), stray.size());
        wanted.Send(group, datagram.data(), datagram.size());
        sent.insert(sent.end(), datagram.begin(), datagram.end());
    }
    EXPECT_TRUE(chain.collector->WaitFor([&](const Bytes& got) { return got.size() >= sent.size(); }));
    // The wait above ends as soon as enough bytes are there. The pause gives unwanted datagrams
    // time to turn up before the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fixtures::SameBytes("the told source's datagrams only", sent, chain.collector->Received()));
}

TEST(MulticastReceiver, TellsWhyItCouldNotJoin)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(13);
    group.group = LoopbackAddress(9);  // no group: the kernel refuses the membership
    // The chain is built and run although the join fails; the reason is kept in the receiver and
    // asked for afterwards.
    ReceiverChain chain(group);
    EXPECT_EQ(JoinFailure(chain.receiver), "failed: IP_ADD_MEMBERSHIP: Invalid argument");
}

TEST(MulticastReceiver, UnwrapsRtpAndDropsStrayDatagrams)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(12);
    ReceiverChain chain(group);
    LoopbackSender sender;
    Bytes expected;
    for (std::uint8_t n = 0; n < 20; ++n) {
        Bytes packets = NumberedDatagram(n);
        // Odd numbers go out wrapped in RTP and even ones bare, so the receiver has to tell them
        // apart datagram by datagram. Only the bare packets are added to what is expected: an RTP
        // header left in would show.
        Bytes datagram = n % 2 ? RtpWrapped(packets, {.sequence = n}) : packets;
        sender.Send(group, datagram.data(), datagram.size());
        expected.insert(expected.end(), packets.begin(), packets.end());
        // Each stray is shorter than one 188-byte transport packet but made of sync bytes, so
        // looking at the first byte is not enough to refuse it. Nor is it RTP version 2, as the
        // top two bits of 0x47 are 01.
        Bytes stray(1 + n * 9, 0x47);  // 1 to 172 bytes
        sender.Send(group, stray.data(), stray.size());
    }
    EXPECT_TRUE(chain.collector->WaitFor([&](const Bytes& got) { return got.size() >= expected.size(); }));
    // The last stray is sent after the last wanted datagram, so it could still arrive once the
    // wait has been satisfied.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Bytes got = chain.collector->Received();
    EXPECT_TRUE(SameBytes("received", expected, got));
}

// Plays the fixture to a group in real time, as a head-end does, looping.
class PacedSender {
public:
    PacedSender(const TestGroup& group, const std::string& file)
    {
        std::string error;
        EXPECT_TRUE(reader_.Open(file, error)) << error;
        // Started in the constructor's body, when every member the thread uses exists. The group
        // is captured by copy, since the reference passed in may not outlive the constructor.
        thread_ = std::thread([this, group] {
            ts::PlayPaced(
                reader_, 7,
                [&](const std::uint8_t* data, std::size_t size) {
                    sender_.Send(group, data, size);
                    // The callback never answers false; playing is ended through stop_, from the
                    // destructor.
                    return true;
                },
                stop_);
        });
    }
    ~PacedSender()
    {
        // The flag must be set before the join, or the join would wait for a looping play. The
        // join in turn must come before the members go: the thread uses the reader, the sender and
        // the flag.
        stop_ = true;
        thread_.join();
    }

private:
    ts::PacedTsReader reader_;
    LoopbackSender sender_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(MulticastReceiver, InformationChainReadsEveryTableWithinOneRepetitionInterval)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(13);
    PacedSender sender(group, std::string(FILTERS_FIXTURE_DIR) + "/fixture.ts");
    // Lets the stream get under way, so that the graph joins in the middle of it and has to wait
    // for the next repetition of each table.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SectionsChain chain(MakeReceiver(group));
    // PAT and PMTs come every 100 ms, the SDT every 500 ms; up to 300 ms more
    // are allowed for the graph starting on a busy machine. The PMTs are read
    // as the scan reads them, after the PAT and the SDT, each with its 500 ms
    // limit; they are collected since the PAT named them.
    const struct {
        const char* table;
        PID pid;
        TID tableId;
        // The limit is what ReadTable is given; the last field is what the test tolerates. The
        // SDT, for example, may be awaited for 10000 ms but must be held within 800.
        DWORD limit;
        long within;  // ms
    } reads[] = {
        {"PAT", 0x0000, 0x00, 20000, 100 + 300},
        {"SDT", 0x0011, 0x42, 10000, 500 + 300},
        {"first PMT", 0x1000, 0x02, 500, 100 + 100},
        {"second PMT", 0x1001, 0x02, 500, 100 + 100},
    };
    std::vector<TableRead> got;
    // All the reads are done before anything is checked, in the order of the list: the PMTs' time
    // runs from the PAT's arrival, so nothing should delay them.
    for (const auto& read : reads)
        got.push_back(chain.ReadTable(read.pid, read.tableId, read.limit));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].Held()) << reads[i].table;
        EXPECT_LE(got[i].took.count(), reads[i].within) << reads[i].table;
    }
}

TEST(MulticastReceiver, InformationChainReadsThePatSdtAndEveryPmtOfTheDemo)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(15);
    PacedSender sender(group, QUOVANEL_DEMO_TS);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SectionsChain chain(MakeReceiver(group));
    const TableRead patRead = chain.ReadTable(0x0000, 0x00, 20000);
    EXPECT_TRUE(patRead.Held());
    EXPECT_LE(patRead.took.count(), demo::kPatIntervalMs + 300);
    const TableRead sdt = chain.ReadTable(0x0011, 0x42, 10000);
    EXPECT_TRUE(sdt.Held());
    EXPECT_LE(sdt.took.count(), demo::kSdtIntervalMs + 300);
    // The PAT lists every programme of the demo with its PMT PID.
    const std::vector<Bytes>& pat = patRead.sections;
    ASSERT_EQ(pat.size(), 1u);
    const ts::ByteReader patData = ts::SectionData(pat[0].data(), pat[0].size());
    // The reader covers the section without its first three bytes (table_id and section_length)
    // and its CRC. A PAT of two programmes has 20 bytes, of which 13 remain: 13 + 3 + 4 = 20.
    ASSERT_EQ(patData.remaining() + 3 + ts::SectionCrcSize, pat[0].size());
    std::vector<std::pair<int, int>> listed;
    const ts::PatSection programs(patData);
    for (const ts::PatProgram& item : programs.programs())
        listed.emplace_back(item.programNumber, item.pid);
    for (const demo::DemoProgram& program : demo::kPrograms) {
        EXPECT_NE(
            std::find(listed.begin(), listed.end(), std::make_pair(int(program.programNumber), int(program.pmtPid))),
            listed.end())
            << program.name;
        const TableRead pmt = chain.ReadTable(program.pmtPid, 0x02, 500);
        EXPECT_TRUE(pmt.Held()) << program.name;
        EXPECT_LE(pmt.took.count(), demo::kPatIntervalMs + 100) << program.name;
        // An ASSERT, as the next line takes the first section and must not run on an empty list.
        ASSERT_EQ(pmt.sections.size(), 1u) << program.name;
        const Bytes& section = pmt.sections[0];
        // Finding a PMT on the right PID is not enough: the table itself must carry the number of
        // the programme that the PAT listed there.
        EXPECT_EQ(ts::PmtSection(ts::SectionData(section.data(), section.size())).programNumber(),
                  program.programNumber)
            << program.name;
    }
}

// Two stream graphs on one group, as two programmes playing at once: each
// demultiplexer hands on its own PID's stream, from the one shared socket.
TEST(MulticastReceiver, TwoStreamGraphsOnOneGroupEachGetTheirOwnStream)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(16);
    PacedSender sender(group, QUOVANEL_DEMO_TS);
    const AM_MEDIA_TYPE video = MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, GUID_NULL);
    StreamChain one(video, demo::kPrograms[0].videoPid, MakeReceiver(group));
    StreamChain two(video, demo::kPrograms[1].videoPid, MakeReceiver(group));
    EXPECT_EQ(OpenMulticastSocketCount(), 1u);
    // A sequence header (00 00 01 B3) starts every group of pictures.
    const Bytes sequenceHeader = {0x00, 0x00, 0x01, 0xB3};
    for (StreamChain* chain : {&one, &two})
        EXPECT_TRUE(chain->collector->WaitFor([&](const Bytes& got) {
            // Searched for anywhere in the data, because the graphs join a stream already playing
            // and may start in the middle of a picture.
            return std::search(got.begin(), got.end(), sequenceHeader.begin(), sequenceHeader.end()) != got.end();
        }));
    EXPECT_NE(one.collector->Received(), two.collector->Received());
}

TEST(MulticastReceiver, InformationChainFailsAtTheTimeLimitOnASilentGroup)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(14);
    SectionsChain chain(MakeReceiver(group));
    // Nothing is sent to this group, so the read has to use up its whole limit: not back before
    // 700 ms, but back before 1000, with the timeout result and no sections.
    const TableRead pat = chain.ReadTable(0x0000, 0x00, 700);
    EXPECT_EQ(pat.result, E_TABLE_TIMEOUT);
    EXPECT_TRUE(pat.sections.empty());
    EXPECT_GE(pat.took.count(), 700);
    EXPECT_LT(pat.took.count(), 700 + 300);
}

}  // namespace
