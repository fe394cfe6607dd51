// The receiver filter on loopback inside the private network namespace: data
// arrives, receivers of one group share a socket, RTP and stray datagrams,
// and the whole information chain reading the tables of a paced stream.
#include "filters/demux/mpeg2_demultiplexer.h"
#include "filters/receiver/multicast_receiver.h"
#include "filters/sections/mpeg2_sections_filter.h"
#include "ts/paced_reader.h"
#include "ts/tables.h"
#include "tests/filters/private_network.h"
#include "tests/filters/test_graph.h"
#include "tests/support/byte_diff.h"
#include "tools/demo/demo_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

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

struct ReceiverChain {
    TestPipeline pipeline;
    IBaseFilter* receiver;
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
        pipeline.Run();
    }
    ~ReceiverChain()
    {
        pipeline.Stop();
        receiver->Release();
        collector->Release();
    }
};

// The data bytes of a section as GetTable hands it over: its header word in host order.
ts::ByteReader HostOrderSectionData(const Bytes& section)
{
    std::uint16_t header = 0;
    std::memcpy(&header, section.data() + 1, sizeof header);
    return ts::SectionData(section.data(), section.size(), ts::SectionLengthOf(header));
}

Bytes SevenPackets(std::uint8_t n)
{
    Bytes datagram(7 * 188, n);
    for (int i = 0; i < 7; ++i) {
        datagram[i * 188] = 0x47;
        datagram[i * 188 + 1] = 0x01;  // PID 0x100 + n: no 0x47 inside
        datagram[i * 188 + 2] = n;
    }
    return datagram;
}

Bytes RtpWrapped(const Bytes& payload, std::uint16_t sequence)
{
    const std::uint8_t header[12] = {0x80,
                                     33,
                                     static_cast<std::uint8_t>(sequence >> 8),
                                     static_cast<std::uint8_t>(sequence),
                                     0,
                                     0,
                                     0,
                                     0,
                                     0x12,
                                     0x34,
                                     0x56,
                                     0x78};
    Bytes datagram(header, header + sizeof header);
    datagram.resize(sizeof header + payload.size());
    std::copy(payload.begin(), payload.end(), datagram.begin() + sizeof header);
    return datagram;
}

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
    EXPECT_EQ(out->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_MPEG2_TRANSPORT);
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
        EXPECT_EQ(OpenMulticastSocketCount(), 1u);
        LoopbackSender sender;
        for (int n = 0; n < 30; ++n) {
            Bytes datagram = SevenPackets(static_cast<std::uint8_t>(n));
            sender.Send(group, datagram.data(), datagram.size());
            sent.insert(sent.end(), datagram.begin(), datagram.end());
        }
        for (ReceiverChain* chain : {&first, &second}) {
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
    EXPECT_EQ(config->SetSourceGroup(reinterpret_cast<const BYTE*>(&group.group), sizeof group.group, group.port,
                                     reinterpret_cast<const BYTE*>(&source)),
              S_OK);
    config->Release();
    return receiver;
}

std::string JoinFailure(IBaseFilter* receiver)
{
    IReceiverAddressConfig2* config = nullptr;
    EXPECT_EQ(receiver->QueryInterface(IID_IReceiverAddressConfig2, reinterpret_cast<void**>(&config)), S_OK);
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
        const Bytes datagram = SevenPackets(static_cast<std::uint8_t>(n));
        const Bytes stray = SevenPackets(static_cast<std::uint8_t>(100 + n));
        other.Send(group, stray.data(), stray.size());
        wanted.Send(group, datagram.data(), datagram.size());
        sent.insert(sent.end(), datagram.begin(), datagram.end());
    }
    EXPECT_TRUE(chain.collector->WaitFor([&](const Bytes& got) { return got.size() >= sent.size(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fixtures::SameBytes("the told source's datagrams only", sent, chain.collector->Received()));
}

TEST(MulticastReceiver, TellsWhyItCouldNotJoin)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(13);
    group.group = LoopbackAddress(9);  // no group: the kernel refuses the membership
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
        Bytes packets = SevenPackets(n);
        Bytes datagram = n % 2 ? RtpWrapped(packets, n) : packets;
        sender.Send(group, datagram.data(), datagram.size());
        expected.insert(expected.end(), packets.begin(), packets.end());
        Bytes stray(1 + n * 9, 0x47);  // 1 to 172 bytes
        sender.Send(group, stray.data(), stray.size());
    }
    EXPECT_TRUE(chain.collector->WaitFor([&](const Bytes& got) { return got.size() >= expected.size(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Bytes got = chain.collector->Received();
    EXPECT_TRUE(fixtures::SameBytes("received", expected, got));
}

// Plays the fixture to a group in real time, as a head-end does, looping.
class PacedSender {
public:
    PacedSender(const TestGroup& group, const std::string& file)
    {
        std::string error;
        EXPECT_TRUE(reader_.Open(file, error)) << error;
        thread_ = std::thread([this, group] {
            ts::PlayPaced(
                reader_, 7,
                [&](const std::uint8_t* data, std::size_t size) {
                    sender_.Send(group, data, size);
                    return true;
                },
                stop_);
        });
    }
    ~PacedSender()
    {
        stop_ = true;
        thread_.join();
    }

private:
    ts::PacedTsReader reader_;
    LoopbackSender sender_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct InformationChain {
    TestPipeline pipeline;
    IBaseFilter* receiver;
    IBaseFilter* demux = nullptr;
    IBaseFilter* sections = nullptr;
    IMpeg2Data* data = nullptr;

    explicit InformationChain(const TestGroup& group)
        : receiver(MakeReceiver(group))
    {
        CreateMpeg2Demultiplexer(IID_IBaseFilter, reinterpret_cast<void**>(&demux));
        IMpeg2Demultiplexer* config = nullptr;
        demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&config));
        AM_MEDIA_TYPE type = MakeMediaType(MEDIATYPE_MPEG2_SECTIONS, MEDIASUBTYPE_MPEG2DATA, GUID_NULL);
        wchar_t name[] = L"Out";
        IPin* out = nullptr;
        config->CreateOutputPin(&type, name, &out);
        out->Release();
        config->Release();
        CreateMpeg2SectionsFilter(IID_IBaseFilter, reinterpret_cast<void**>(&sections));
        sections->QueryInterface(IID_IMpeg2Data, reinterpret_cast<void**>(&data));
        pipeline.Add(receiver);
        pipeline.Add(demux);
        pipeline.Add(sections);
        EXPECT_TRUE(pipeline.Link(receiver, demux));
        EXPECT_TRUE(pipeline.Link(demux, sections));
        pipeline.Run();
    }
    ~InformationChain()
    {
        pipeline.Stop();
        data->Release();
        receiver->Release();
        demux->Release();
        sections->Release();
    }

    // Milliseconds GetTable took, or -1 when it failed; the sections in `got`.
    long TimeGetTable(PID pid, TID table, DWORD limit, std::vector<Bytes>* got = nullptr)
    {
        ISectionList* list = nullptr;
        auto start = Clock::now();
        HRESULT hr = data->GetTable(pid, table, nullptr, limit, &list);
        long took =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (FAILED(hr))
            return -1;
        WORD count = 0;
        list->GetNumberOfSections(&count);
        for (WORD i = 0; got != nullptr && i < count; ++i) {
            DWORD size = 0;
            SECTION* section = nullptr;
            list->GetSectionData(i, &size, &section);
            got->emplace_back(reinterpret_cast<BYTE*>(section), reinterpret_cast<BYTE*>(section) + size);
        }
        list->Release();
        return count > 0 ? took : -1;
    }
};

TEST(MulticastReceiver, InformationChainReadsEveryTableWithinOneRepetitionInterval)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(13);
    PacedSender sender(group, std::string(FILTERS_FIXTURE_DIR) + "/fixture.ts");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    InformationChain chain(group);
    // PAT and PMTs come every 100 ms, the SDT every 500 ms; up to 300 ms more
    // are allowed for the graph starting on a busy machine. The PMTs are read
    // as the scan reads them, after the PAT and the SDT, each with its 500 ms
    // limit; they are collected since the PAT named them.
    long pat = chain.TimeGetTable(0x0000, 0x00, 20000);
    long sdt = chain.TimeGetTable(0x0011, 0x42, 10000);
    long pmt1 = chain.TimeGetTable(0x1000, 0x02, 500);
    long pmt2 = chain.TimeGetTable(0x1001, 0x02, 500);
    EXPECT_GE(pat, 0);
    EXPECT_LE(pat, 100 + 300);
    EXPECT_GE(sdt, 0);
    EXPECT_LE(sdt, 500 + 300);
    EXPECT_GE(pmt1, 0);
    EXPECT_LE(pmt1, 100 + 100);
    EXPECT_GE(pmt2, 0);
    EXPECT_LE(pmt2, 100 + 100);
}

TEST(MulticastReceiver, InformationChainReadsThePatSdtAndEveryPmtOfTheDemo)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(15);
    PacedSender sender(group, QUOVANEL_DEMO_TS);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    InformationChain chain(group);
    std::vector<Bytes> pat;
    long patTook = chain.TimeGetTable(0x0000, 0x00, 20000, &pat);
    EXPECT_GE(patTook, 0);
    EXPECT_LE(patTook, demo::kPatIntervalMs + 300);
    long sdtTook = chain.TimeGetTable(0x0011, 0x42, 10000);
    EXPECT_GE(sdtTook, 0);
    EXPECT_LE(sdtTook, demo::kSdtIntervalMs + 300);
    // The PAT lists every programme of the demo with its PMT PID.
    ASSERT_EQ(pat.size(), 1u);
    const ts::ByteReader patData = HostOrderSectionData(pat[0]);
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
        std::vector<Bytes> pmt;
        long took = chain.TimeGetTable(program.pmtPid, 0x02, 500, &pmt);
        EXPECT_GE(took, 0) << program.name;
        EXPECT_LE(took, demo::kPatIntervalMs + 100) << program.name;
        ASSERT_EQ(pmt.size(), 1u) << program.name;
        EXPECT_EQ(ts::PmtSection(HostOrderSectionData(pmt[0])).programNumber(), program.programNumber) << program.name;
    }
}

// Two stream graphs on one group, as two programmes playing at once: each
// demultiplexer hands on its own PID's stream, from the one shared socket.
TEST(MulticastReceiver, TwoStreamGraphsOnOneGroupEachGetTheirOwnStream)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(16);
    PacedSender sender(group, QUOVANEL_DEMO_TS);
    struct StreamChain {
        TestPipeline pipeline;
        IBaseFilter* receiver;
        IBaseFilter* demux = nullptr;
        CollectingFilter* collector = new CollectingFilter();
        StreamChain(const TestGroup& group, ULONG pid)
            : receiver(MakeReceiver(group))
        {
            CreateMpeg2Demultiplexer(IID_IBaseFilter, reinterpret_cast<void**>(&demux));
            IMpeg2Demultiplexer* config = nullptr;
            demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&config));
            AM_MEDIA_TYPE type = MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, GUID_NULL);
            wchar_t name[] = L"Out";
            IPin* out = nullptr;
            config->CreateOutputPin(&type, name, &out);
            IMPEG2PIDMap* map = nullptr;
            out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
            map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
            map->Release();
            out->Release();
            config->Release();
            pipeline.Add(receiver);
            pipeline.Add(demux);
            pipeline.Add(collector);
            EXPECT_TRUE(pipeline.Link(receiver, demux));
            EXPECT_TRUE(pipeline.Link(demux, collector));
            pipeline.Run();
        }
        ~StreamChain()
        {
            pipeline.Stop();
            receiver->Release();
            demux->Release();
            collector->Release();
        }
    };
    StreamChain one(group, demo::kPrograms[0].videoPid);
    StreamChain two(group, demo::kPrograms[1].videoPid);
    EXPECT_EQ(OpenMulticastSocketCount(), 1u);
    // A sequence header (00 00 01 B3) starts every group of pictures.
    const Bytes sequenceHeader = {0x00, 0x00, 0x01, 0xB3};
    for (StreamChain* chain : {&one, &two})
        EXPECT_TRUE(chain->collector->WaitFor([&](const Bytes& got) {
            return std::search(got.begin(), got.end(), sequenceHeader.begin(), sequenceHeader.end()) != got.end();
        }));
    EXPECT_NE(one.collector->Received(), two.collector->Received());
}

TEST(MulticastReceiver, InformationChainFailsAtTheTimeLimitOnASilentGroup)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(14);
    InformationChain chain(group);
    auto start = Clock::now();
    EXPECT_EQ(chain.TimeGetTable(0x0000, 0x00, 700), -1);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(waited, 700);
    EXPECT_LT(waited, 700 + 300);
}

}  // namespace
