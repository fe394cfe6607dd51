// The demultiplexer filter: elementary streams against FFmpeg's extraction,
// timestamps, the sections pin, and damaged input.
#include "filters/demux/mpeg2_demultiplexer.h"
#include "tests/filters/test_graph.h"
#include "tests/support/byte_diff.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

using namespace fixtures;

const std::string Fixture = FILTERS_FIXTURE_DIR;

// Takes the first key and number of facts.txt without looking at the key, so that pair has to stay
// first in the file. If the file cannot be read, the size stays 0 and the test then expects the
// whole stream.
std::size_t LastVideoPes()
{
    std::ifstream facts(Fixture + "/facts.txt");
    std::string key;
    std::size_t size = 0;
    facts >> key >> size;
    return size;
}

// These types pick the kind of output pin the demultiplexer makes: one elementary stream for video
// or audio, whole transport packets for sections. AudioType also serves the synthetic PES tests on
// PID 0x44, where the payload is not real audio.
const AM_MEDIA_TYPE VideoType = MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, GUID_NULL);
const AM_MEDIA_TYPE AudioType = MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio, GUID_NULL);
const AM_MEDIA_TYPE SectionsType = MakeMediaType(MEDIATYPE_MPEG2_SECTIONS, MEDIASUBTYPE_MPEG2DATA, GUID_NULL);

TEST(Mpeg2Demultiplexer, VideoStreamEqualsFfmpegExtraction)
{
    Bytes expected = ReadFile(Fixture + "/video.m2v");
    // A missing or nearly empty reference would match almost any output, so its size is checked
    // first.
    ASSERT_GT(expected.size(), 10000u);
    // An unbounded video PES ends only when the next one starts.
    std::size_t handedOn = expected.size() - LastVideoPes();
    StreamChain chain(VideoType, 0x100);
    chain.feeder->Feed(ReadFile(Fixture + "/fixture.ts"));
    // The wait ends at a byte count, not at the end of the stream. It is an EXPECT so that after a
    // timeout the comparison below still runs and shows where the output stopped or differed.
    EXPECT_TRUE(chain.collector->WaitFor([&](const Bytes& got) { return got.size() >= handedOn; }));
    Bytes got = chain.collector->Received();
    // If the recorded PES size were larger than the file, the subtraction above would wrap round
    // to a huge count; min keeps the iterator range inside expected.
    Bytes prefix(expected.begin(), expected.begin() + std::min(handedOn, expected.size()));
    EXPECT_TRUE(SameBytes("fixture video as FFmpeg extracts it", prefix, got));
}

TEST(Mpeg2Demultiplexer, DemoVideoEqualsFfmpegExtraction)
{
    Bytes expected = ReadFile(Fixture + "/demo_video.es");
    std::size_t last = 0;
    std::ifstream(Fixture + "/demo_video.es.last") >> last;
    // Keeps the subtraction below from wrapping round. The size of the last PES is left out
    // because that PES has no successor to end it.
    ASSERT_GT(expected.size(), last);
    std::size_t handedOn = expected.size() - last;
    StreamChain chain(VideoType, 0x101);  // the first programme's video, as extracted
    chain.feeder->Feed(ReadFile(QUOVANEL_DEMO_TS));
    EXPECT_TRUE(chain.collector->WaitFor([&](const Bytes& got) { return got.size() >= handedOn; }));
    Bytes got = chain.collector->Received();
    Bytes prefix(expected.begin(), expected.begin() + handedOn);
    EXPECT_TRUE(SameBytes("demo video as FFmpeg extracts it", prefix, got));
}

TEST(Mpeg2Demultiplexer, AudioStreamEqualsFfmpegExtractionWithItsTimes)
{
    Bytes expected = ReadFile(Fixture + "/audio.mp2");
    StreamChain chain(AudioType, 0x101);
    chain.feeder->Feed(ReadFile(Fixture + "/fixture.ts"));
    // Audio is awaited to its last byte, with no tail left out as for video: an audio PES states
    // its length, so the last one is complete without a following one.
    EXPECT_TRUE(chain.collector->WaitFor([&](const Bytes& got) { return got.size() >= expected.size(); }));
    Bytes got = chain.collector->Received();
    EXPECT_TRUE(SameBytes("fixture audio as FFmpeg extracts it", expected, got));
    // The stream's first PTS is time 0; the rest follow at their PTS distance
    // (ffmpeg puts several 24 ms audio frames in one PES).
    std::vector<GstClockTime> times = chain.collector->Times();
    ASSERT_GT(times.size(), 10u);
    EXPECT_EQ(times[0], 0u);
    for (std::size_t i = 1; i < times.size(); ++i) {
        // GST_CLOCK_TIME_NONE is the largest 64-bit value, so an unset time would pass the
        // "greater than the one before" check if it were not ruled out here.
        ASSERT_NE(times[i], GST_CLOCK_TIME_NONE);
        EXPECT_GT(times[i], times[i - 1]);
        // Accepts a distance from the first buffer within 1 ms of a multiple of 24 ms, on either
        // side. For example 48 ms leaves 0 and passes, 71.5 ms leaves 23.5 and passes, 60 ms
        // leaves 12 and fails.
        EXPECT_EQ((times[i] - times[0]) % (24 * GST_MSECOND) < GST_MSECOND ||
                      (times[i] - times[0]) % (24 * GST_MSECOND) > 23 * GST_MSECOND,
                  true)
            << "buffer " << i << " at " << times[i];
    }
}

TEST(Mpeg2Demultiplexer, SectionsPinCarriesThePacketsOfThePidsMappedOnIt)
{
    Bytes stream = ReadFile(Fixture + "/fixture.ts");
    StreamChain chain(SectionsType, 0);
    IPin* out = FirstPin(chain.demux, PINDIR_OUTPUT);
    IMPEG2PIDMap* map = nullptr;
    ASSERT_EQ(out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)), S_OK);
    ULONG pids[] = {0x0000, 0x1000};
    // The content kind has to suit the pin: a sections pin takes PIDs as MEDIA_MPEG2_PSI and
    // refuses them as an elementary stream.
    EXPECT_EQ(map->MapPID(1, pids, MEDIA_ELEMENTARY_STREAM), E_INVALIDARG);
    EXPECT_EQ(map->MapPID(2, pids, MEDIA_MPEG2_PSI), S_OK);
    map->Release();
    out->Release();
    // The expected output is built straight from the file: every whole 188-byte packet of the two
    // PIDs, header included and in stream order. A partial packet at the end of the file is
    // ignored.
    Bytes expected;
    for (std::size_t at = 0; at + 188 <= stream.size(); at += 188) {
        const std::uint16_t pid = ts::PacketPid(&stream[at]);
        if (pid == 0x0000 || pid == 0x1000)
            expected.insert(expected.end(), stream.begin() + at, stream.begin() + at + 188);
    }
    ASSERT_GT(expected.size(), 20 * 188u);
    chain.feeder->Feed(stream);
    EXPECT_TRUE(chain.collector->WaitFor([&](const Bytes& got) { return got.size() >= expected.size(); }));
    // The wait returns as soon as enough bytes have come. The pause gives packets of other PIDs
    // time to arrive as well, so that a surplus shows up in the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Bytes got = chain.collector->Received();
    EXPECT_TRUE(SameBytes("packets of the mapped PIDs", expected, got));
}

TEST(Mpeg2Demultiplexer, HasOneOutputPinOnlyAndMapsOnePidOfItsStream)
{
    IBaseFilter* demux = MakeDemultiplexer(VideoType, 0x100);
    IMpeg2Demultiplexer* config = nullptr;
    ASSERT_EQ(demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&config)), S_OK);
    AM_MEDIA_TYPE type = AudioType;
    wchar_t name[] = L"Out";
    IPin* second = nullptr;
    // The filter already has its output pin from MakeDemultiplexer, so a further one is refused
    // and the caller's pointer stays null.
    EXPECT_EQ(config->CreateOutputPin(&type, name, &second), E_FAIL);
    EXPECT_EQ(second, nullptr);
    IPin* out = FirstPin(demux, PINDIR_OUTPUT);
    ASSERT_NE(out, nullptr);
    // The pin keeps a copy of the type it was made with.
    AM_MEDIA_TYPE carried{};
    EXPECT_EQ(out->ConnectionMediaType(&carried), S_OK);
    EXPECT_EQ(carried.majortype, MEDIATYPE_Video);
    EXPECT_EQ(carried.subtype, MEDIASUBTYPE_MPEG2_VIDEO);
    // ConnectionMediaType fills in a type whose format block, if there is one, belongs to the
    // caller.
    FreeMediaType(carried);
    IMPEG2PIDMap* map = nullptr;
    ASSERT_EQ(out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)), S_OK);
    ULONG two[] = {0x100, 0x101};
    // A PID has 13 bits, so 0x1FFF is the highest and 0x2000 is the first value out of range.
    ULONG beyond = 0x2000;
    EXPECT_EQ(map->MapPID(2, two, MEDIA_ELEMENTARY_STREAM), E_INVALIDARG);
    EXPECT_EQ(map->MapPID(1, &beyond, MEDIA_ELEMENTARY_STREAM), E_INVALIDARG);
    // The reverse of the sections pin: an elementary stream pin refuses a PID mapped as
    // MEDIA_MPEG2_PSI.
    EXPECT_EQ(map->MapPID(1, two, MEDIA_MPEG2_PSI), E_INVALIDARG);
    map->Release();
    out->Release();
    config->Release();
    demux->Release();
}

// Three PES packets of 500 bytes each, one byte value per PES.
std::vector<Bytes> ThreePesPackets(std::vector<Bytes>* payloads)
{
    std::vector<Bytes> packets;
    // One counter serves all three PES, so the continuity counters run on from one PES to the
    // next. Starting again for each PES would look like lost packets.
    std::uint8_t counter = 0;
    for (int n = 0; n < 3; ++n) {
        Bytes es(500, static_cast<std::uint8_t>(0xA0 + n));
        payloads->push_back(es);
        // The timestamps are 3600 ticks of the 90 kHz clock apart, which is 40 ms.
        for (Bytes& p : PacketizePes(0x44, MakePes(es, {.pts = 90000 + n * 3600}), counter))
            packets.push_back(p);
    }
    return packets;
}

TEST(Mpeg2Demultiplexer, DamagedInputLosesOnlyTheBrokenPes)
{
    std::vector<Bytes> es;
    const std::vector<Bytes> clean = ThreePesPackets(&es);
    // The faults below rely on this layout: packets 0 to 2 carry the first PES, 3 to 5 the second
    // and 6 to 8 the third. Index 4 is therefore the middle of the second PES.
    ASSERT_EQ(clean.size(), 9u);  // three packets per PES
    // One way to damage the nine packets, with the payload that must still come out and the counts
    // that must result.
    struct Fault {
        const char* name;
        std::function<void(std::vector<Bytes>&)> apply;
        Bytes expected;
        // What the demultiplexer counted of PID 0x44.
        std::uint64_t packets, continuityErrors, transportErrors;
    };
    // A repeated packet is legal in a transport stream, so it is counted (10) but its payload is
    // used once and no error results. A packet removed, or no longer recognised as one of PID
    // 0x44, leaves 8 packets and one continuity error, and the second PES is dropped. A packet
    // with the transport error flag is still counted, so there are 9 and no gap. Cutting the
    // stream to 8 packets leaves the third PES incomplete, so only the first two come out.
    const Fault faults[] = {
        {"clean", [](std::vector<Bytes>&) {}, Concat(es), 9, 0, 0},
        {"duplicate packet", [](std::vector<Bytes>& p) { p.insert(p.begin() + 4, p[4]); }, Concat(es), 10, 0, 0},
        {"continuity gap", [](std::vector<Bytes>& p) { p.erase(p.begin() + 4); }, Concat({es[0], es[2]}), 8, 1, 0},
        {"lost sync", [](std::vector<Bytes>& p) { p[4][0] = 0x00; }, Concat({es[0], es[2]}), 8, 1, 0},
        {"stray bytes between packets", [](std::vector<Bytes>& p) { p[4] = Bytes(188, 0x47); }, Concat({es[0], es[2]}),
         8, 1, 0},
        {"transport error flag", [](std::vector<Bytes>& p) { p[4][1] |= 0x80; }, Concat({es[0], es[2]}), 9, 0, 1},
        {"truncated stream", [](std::vector<Bytes>& p) { p.resize(8); }, Concat({es[0], es[1]}), 8, 0, 0},
    };
    for (const Fault& fault : faults) {
        std::vector<Bytes> packets = clean;
        fault.apply(packets);
        // A new chain for each fault, so that neither counts nor a half-collected PES carry over
        // from the fault before.
        StreamChain chain(AudioType, 0x44);
        chain.feeder->Feed(Concat(packets), 188);
        // The result of the wait is ignored because the comparison below reports missing bytes
        // under the name of the fault.
        chain.collector->WaitFor([&](const Bytes& got) { return got.size() >= fault.expected.size(); },
                                 std::chrono::seconds(2));
        Bytes got = chain.collector->Received();
        EXPECT_TRUE(SameBytes(fault.name, fault.expected, got));
        IGstStreamHealth* health = nullptr;
        ASSERT_EQ(S_OK, chain.demux->QueryInterface(IID_IGstStreamHealth, reinterpret_cast<void**>(&health)));
        ts::PidHealth counts;
        EXPECT_EQ(S_OK, health->GetPidHealth(0x44, &counts));
        EXPECT_EQ(fault.packets, counts.packets) << fault.name;
        EXPECT_EQ(fault.continuityErrors, counts.continuityErrors) << fault.name;
        EXPECT_EQ(fault.transportErrors, counts.transportErrors) << fault.name;
        // Only the PID mapped is counted.
        ULONG pids = 0;
        // With a null buffer of length 0 the call reports just the number of PIDs.
        EXPECT_EQ(S_OK, health->GetStreamHealth(nullptr, 0, &pids, nullptr));
        EXPECT_EQ(1u, pids) << fault.name;
        health->Release();
    }
}

// times[i] is the time expected for ticks[i], so both lists need the same length. Ticks are those
// of the 90 kHz PTS clock.
struct TimelineCase {
    const char* name;
    std::vector<std::uint64_t> ticks;
    std::vector<GstClockTime> times;
};

// A transport-stream source that records what its peer selects.
class SelectingSource final : public MediaFilter, public IGstPidSelection {
public:
    SelectingSource()
        : MediaFilter("selecting-source")
    {
        AddPin(std::make_unique<SourcePin>(this, L"Output",
                                           MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, GUID_NULL)));
    }
    MEDIA_FILTER_IUNKNOWN
    STDMETHOD(SelectPids)(const ts::PidSet* pids) override
    {
        // A null set stands for every packet. It is recorded apart because the list pushed below
        // is then empty, just as it is when no PID is selected. Both vectors grow by one in each
        // call, so their indexes match.
        everything.push_back(pids == nullptr);
        std::vector<unsigned> set;
        // The null test comes first in the condition, so pids is not dereferenced when every
        // packet is asked for.
        for (unsigned pid = 0; pids != nullptr && pid < pids->size(); ++pid)
            if ((*pids)[pid])
                set.push_back(pid);
        selections.push_back(set);
        return S_OK;
    }
    std::vector<std::vector<unsigned>> selections;
    std::vector<bool> everything;  // by selection: every packet

protected:
    // Adds IGstPidSelection to the interfaces MediaFilter answers for; the demultiplexer can reach
    // SelectPids only through this query. The cast adjusts the pointer to the second base class,
    // and the reference added belongs to the caller.
    HRESULT QueryFilterInterface(REFIID riid, void** object) override
    {
        if (riid != IID_IGstPidSelection)
            return MediaFilter::QueryFilterInterface(riid, object);
        *object = static_cast<IGstPidSelection*>(this);
        AddRef();
        return S_OK;
    }

private:
    // Private, so the filter can live only on the heap and ends through its reference count, not
    // through delete in a test.
    ~SelectingSource() override = default;
};

TEST(Mpeg2Demultiplexer, TellsItsSourceThePidsItMaps)
{
    SelectingSource* source = new SelectingSource();
    IBaseFilter* demux = MakeDemultiplexer(VideoType, 0x101);
    {
        // The inner scope ends this pipeline before the source joins the second one below. The
        // reference held by the test keeps the source, and what it recorded, alive in between.
        TestPipeline pipeline;
        pipeline.Add(source);
        pipeline.Add(demux);
        ASSERT_TRUE(pipeline.Link(source, demux));
        // Fatal on failure, since back() on an empty vector is undefined.
        ASSERT_FALSE(source->selections.empty()) << "the PID mapped before the connection, once connected";
        EXPECT_EQ(source->selections.back(), std::vector<unsigned>{0x101});
        IPin* out = FirstPin(demux, PINDIR_OUTPUT);
        IMPEG2PIDMap* map = nullptr;
        out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
        ULONG other = 0x1E0;
        EXPECT_EQ(map->MapPID(1, &other, MEDIA_ELEMENTARY_STREAM), S_OK);
        // On an elementary stream pin a new PID replaces the old one: 0x101 is gone from the
        // selection, not joined by 0x1E0.
        EXPECT_EQ(source->selections.back(), std::vector<unsigned>{0x1E0});
        EXPECT_EQ(map->UnmapPID(1, &other), S_OK);
        // With its only PID unmapped the demultiplexer still tells the source, this time with an
        // empty set.
        EXPECT_TRUE(source->selections.back().empty());
        map->Release();
        out->Release();
    }
    demux->Release();

    IBaseFilter* sections = MakeDemultiplexer(SectionsType);
    {
        TestPipeline pipeline;
        pipeline.Add(source);
        pipeline.Add(sections);
        ASSERT_TRUE(pipeline.Link(source, sections));
        EXPECT_TRUE(source->selections.back().empty()) << "no table asked for yet";
        IPin* out = FirstPin(sections, PINDIR_OUTPUT);
        IMPEG2PIDMap* map = nullptr;
        out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
        ULONG pids[] = {0x0000, 0x0011, 0x1000};
        EXPECT_EQ(map->MapPID(3, pids, MEDIA_MPEG2_PSI), S_OK);
        // A sections pin gathers several PIDs, and the source is given all of them in one set.
        EXPECT_EQ(source->selections.back(), (std::vector<unsigned>{0x0000, 0x0011, 0x1000}));
        EXPECT_FALSE(source->everything.back());
        // Every PID mapped (as the sections filter maps them) is every packet.
        std::vector<ULONG> all(ts::PidCount);
        for (ULONG pid = 0; pid < all.size(); ++pid)
            all[pid] = pid;
        // The three PIDs mapped before are among these, so mapping a PID a second time has to
        // succeed too.
        EXPECT_EQ(map->MapPID(static_cast<ULONG>(all.size()), all.data(), MEDIA_MPEG2_PSI), S_OK);
        EXPECT_TRUE(source->everything.back());
        map->Release();
        out->Release();
    }
    sections->Release();
    source->Release();
}

TEST(PesTimeline, CountsFromTheFirstTimestampAcrossWrapAndJumps)
{
    // PTS values have 33 bits and start again at 0 after this many ticks.
    const std::uint64_t wrap = 1ULL << 33;
    const GstClockTime frame = 40 * GST_MSECOND;  // 3600 ticks
    // In the wrap row the step from wrap - 3600 to 0 counts as 3600 ticks, one frame. Small steps
    // back are kept as they are, for pictures out of order. A jump of about ten seconds either way
    // is taken as a new start that goes on from the last time: after 903600 at one frame, 1000 is
    // also one frame and 4600 is two. A timestamp slightly before the first gives 0, as times
    // cannot be negative.
    const TimelineCase cases[] = {
        {"steady", {1000, 4600, 8200}, {0, frame, 2 * frame}},
        {"pictures out of order", {1000, 8200, 4600}, {0, 2 * frame, frame}},
        {"33-bit wrap", {wrap - 3600, 0, 3600}, {0, frame, 2 * frame}},
        {"restart far back", {900000, 903600, 1000, 4600}, {0, frame, frame, 2 * frame}},
        {"jump far ahead", {1000, 4600, 4600 + 10 * 90000, 8200 + 10 * 90000}, {0, frame, frame, 2 * frame}},
        {"before the first", {4600, 1000}, {0, 0}},
    };
    for (const TimelineCase& c : cases) {
        // The first timestamp a timeline sees becomes its zero, so each case needs a timeline of
        // its own.
        PesTimeline timeline;
        for (std::size_t i = 0; i < c.ticks.size(); ++i)
            EXPECT_EQ(timeline.Time(c.ticks[i]), c.times[i]) << c.name << " #" << i;
    }
}

}  // namespace
