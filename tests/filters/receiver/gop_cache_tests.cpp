// The receiver's GOP cache: random-access detection per coding, what is kept
// from the PAT and PMTs on, and its bounds.
#include "filters/receiver/gop_cache.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace fixtures;

// The PIDs that ProgrammeTables announces. A cache learns each stream's coding from those tables,
// so they must go in before any packet on these PIDs.
constexpr std::uint16_t PmtPid = 0x100;
constexpr std::uint16_t VideoPid = 0x101;
constexpr std::uint16_t AudioPid = 0x102;
constexpr std::uint16_t DataPid = 0x103;

// A unit-start packet whose adaptation field sets random_access_indicator and
// whose PES carries no header a decoder could start from (an MPEG-2 picture header).
Bytes FlaggedPacket(std::uint16_t pid)
{
    return MakePacket({.pid = pid,
                       .unitStart = true,
                       .adaptation = true,
                       .randomAccess = true,
                       .payload = MakePes({0x00, 0x00, 0x01, 0x00, 0x11}, {.pts = 90000})});
}

// The start of one elementary stream, the coding it is to be read under, and whether a decoder
// could begin there.
struct Case {
    const char* name;
    ts::Coding coding;
    Bytes es;
    bool randomAccess;
};

TEST(GopCache, FindsTheRandomAccessPointsOfEachCoding)
{
    using C = ts::Coding;
    // Accepted starts stand beside near misses of the same coding, such as an IDR slice (0x65)
    // beside another slice (0x41), so that a check which accepted every start code would fail.
    const Case cases[] = {
        {"MPEG-2 sequence header", C::Mpeg2Video, {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02}, true},
        {"MPEG-2 GOP header alone", C::Mpeg2Video, {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08}, false},
        {"MPEG-2 picture", C::Mpeg2Video, {0x00, 0x00, 0x01, 0x00, 0x11, 0x22}, false},
        {"H.264 delimiter then SPS", C::H264, {0x00, 0x00, 0x00, 0x01, 0x09, 0x10, 0x00, 0x00, 0x01, 0x67}, true},
        {"H.264 IDR slice", C::H264, {0x00, 0x00, 0x01, 0x65, 0x88}, true},
        {"H.264 other slice", C::H264, {0x00, 0x00, 0x01, 0x41, 0x9A}, false},
        {"HEVC VPS", C::Hevc, {0x00, 0x00, 0x01, 0x40, 0x01, 0x0C}, true},
        {"HEVC CRA picture", C::Hevc, {0x00, 0x00, 0x01, 0x2A, 0x01, 0xAF}, true},
        {"HEVC trailing picture", C::Hevc, {0x00, 0x00, 0x01, 0x02, 0x01, 0xD0}, false},
        // 0xB3 is an HEVC and H.264 NAL header of no random access: the coding decides.
        {"sequence header code under H.264", C::H264, {0x00, 0x00, 0x01, 0xB3}, false},
        {"any audio frame", C::Mpeg1Audio, {0xFF, 0xFD, 0x94, 0x00}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartsAtRandomAccessPoint(FirstPesPacket(VideoPid, c.es).data(), c.coding), c.randomAccess) << c.name;
    // The flag alone is enough here, since the same picture start code without it is refused in
    // the table above. A packet that begins no PES is refused whatever its bytes are.
    EXPECT_TRUE(StartsAtRandomAccessPoint(FlaggedPacket(VideoPid).data(), C::Mpeg2Video));
    EXPECT_FALSE(StartsAtRandomAccessPoint(ContinuationPacket(VideoPid, 0xB3).data(), C::Mpeg2Video));
}

// The PAT and PMT of one programme: MPEG-2 video, MPEG audio and data.
Bytes ProgrammeTables()
{
    std::uint8_t counter = 0;
    Bytes tables = Concat(PacketizeSections(0x0000, {MakePat({{1, PmtPid}})}, counter));
    // Continuity counters run per PID, so the PMT's packets start from 0 again instead of
    // following on from the PAT's.
    counter = 0;
    return Concat(
        {tables, Concat(PacketizeSections(
                     PmtPid, {MakePmt(1, VideoPid, {{0x02, VideoPid}, {0x03, AudioPid}, {0x06, DataPid}})}, counter))});
}

// Gives each test a new cache that has already read the programme's tables, so the codings are
// known when the first media packet goes in.
class GopCacheOfOneProgramme : public ::testing::Test {
protected:
    void SetUp() override { Push(ProgrammeTables()); }
    void Push(const Bytes& packets) { cache.Push(packets.data(), packets.size()); }
    Bytes Cached(std::uint16_t pid) const
    {
        // AppendCached adds to the end of what it is given, so an empty start yields this PID's
        // bytes alone.
        Bytes out;
        cache.AppendCached(pid, out);
        return out;
    }

    GopCache cache;
    // Two PES starts of one packet each: the sequence header opens a new group, the picture only
    // continues the one already open.
    const Bytes sequenceStart = FirstPesPacket(VideoPid, {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02});
    const Bytes pictureStart = FirstPesPacket(VideoPid, {0x00, 0x00, 0x01, 0x00, 0x11, 0x22});
};

TEST_F(GopCacheOfOneProgramme, KeepsEachVideoStreamFromItsLatestWholeSequenceHeaderPes)
{
    // These codings come from the PMT's stream types: 0x02 and 0x03 name one by themselves, while
    // 0x06 without a descriptor names none.
    EXPECT_EQ(cache.CodingOf(VideoPid), ts::Coding::Mpeg2Video);
    EXPECT_EQ(cache.CodingOf(AudioPid), ts::Coding::Mpeg1Audio);
    EXPECT_EQ(cache.CodingOf(DataPid), ts::Coding::None);

    const Bytes before = ContinuationPacket(VideoPid, 0x11), inside = ContinuationPacket(VideoPid, 0x22);
    Push(Concat({pictureStart, before}));
    EXPECT_TRUE(Cached(VideoPid).empty()) << "nothing before the first random-access point";
    Push(Concat({sequenceStart, inside, pictureStart, inside}));
    EXPECT_EQ(Cached(VideoPid), Concat({sequenceStart, inside, pictureStart, inside}));
    Push(Concat({sequenceStart, before}));
    EXPECT_EQ(Cached(VideoPid), Concat({sequenceStart, inside, pictureStart, inside, sequenceStart, before}))
        << "the old group stays while the new one's first picture is incomplete";
    // This start ends the PES begun by the sequence header. The new group now holds one whole PES,
    // so the old group can go without leaving a viewer who joins now with nothing complete.
    Push(pictureStart);
    EXPECT_EQ(Cached(VideoPid), Concat({sequenceStart, before, pictureStart})) << "then the new one replaces it";
    EXPECT_EQ(cache.CachedBytes(), 3u * 188);
}

// Every audio PES start is a random-access point, so the rule that keeps video groups leaves one
// whole PES here and the one still open.
TEST_F(GopCacheOfOneProgramme, KeepsTheLastWholeAudioPesAndTheOneInProgressAndNoOtherStream)
{
    const Bytes audioStart = FirstPesPacket(AudioPid, {0xFF, 0xFD, 0x94, 0x00});
    const Bytes audioMore = ContinuationPacket(AudioPid, 0x55);
    Push(Concat({audioStart, audioMore, audioStart}));
    EXPECT_EQ(Cached(AudioPid), Concat({audioStart, audioMore, audioStart}));
    const Bytes audioOther = ContinuationPacket(AudioPid, 0x66);
    // The continuation belongs to the second PES and the start after it makes that PES whole, so
    // the first one goes.
    Push(Concat({audioOther, audioStart}));
    EXPECT_EQ(Cached(AudioPid), Concat({audioStart, audioOther, audioStart}));
    // The payload is a sequence header, yet nothing is kept: the PMT gave this PID no coding to
    // judge it by.
    Push(Concat({FirstPesPacket(DataPid, {0x00, 0x00, 0x01, 0xB3}), ContinuationPacket(DataPid, 0)}));
    EXPECT_TRUE(Cached(DataPid).empty());
}

TEST_F(GopCacheOfOneProgramme, DropsAStreamThatOutgrowsItsBoundUntilItsNextRandomAccessPoint)
{
    Push(sequenceStart);
    const Bytes filler = ContinuationPacket(VideoPid, 0x33);
    // The division rounds down, as a part of a packet is never stored. With a bound of 1000 bytes,
    // say, 1000 / 188 gives 5 packets: the sequence start and four fillers.
    const std::size_t fits = GopCache::StreamBudget / 188 - 1;  // the sequence start takes one packet
    Bytes many;
    for (std::size_t i = 0; i < fits; ++i)
        many.insert(many.end(), filler.begin(), filler.end());
    Push(many);
    EXPECT_EQ(Cached(VideoPid).size(), (fits + 1) * 188);
    // One packet over the bound empties the whole stream. Dropping only its oldest packets would
    // leave a remainder that no longer begins at a random-access point.
    Push(filler);
    EXPECT_TRUE(Cached(VideoPid).empty());
    EXPECT_EQ(cache.CachedBytes(), 0u);
    Push(filler);
    EXPECT_TRUE(Cached(VideoPid).empty()) << "not before the next random-access point";
    Push(Concat({sequenceStart, filler}));
    EXPECT_EQ(Cached(VideoPid), Concat({sequenceStart, filler}));

    // Full again: a new random-access point lets the older group go at once.
    Push(Bytes(many.begin(), many.end() - 188));
    // The sequence start and one filler were already held, so fits - 1 more fill it: 2 + (fits -
    // 1) is fits + 1, the same number of packets as before.
    EXPECT_EQ(Cached(VideoPid).size(), GopCache::StreamBudget / 188 * 188);
    // There is no room to keep the old group until the new one's first PES is whole, so the new
    // start stands alone at once.
    Push(sequenceStart);
    EXPECT_EQ(Cached(VideoPid), sequenceStart);
}

// DVB carries AC-3, enhanced AC-3 and AAC as private streams (stream_type
// 0x06) named by a descriptor: the descriptor gives the coding, and the
// stream is kept like any sound. A private stream without one (teletext) is
// not kept.
TEST(GopCache, KeepsPrivateStreamsByTheCodingTheirDescriptorNames)
{
    struct PrivateCase {
        const char* name;
        Bytes descriptors;
        ts::Coding coding;
    };
    // The enhanced AC-3 case puts a language descriptor first, so a search that stopped at the
    // first descriptor would find no coding.
    const PrivateCase cases[] = {
        {"AC-3", Descriptor(0x6A, {0x00}), ts::Coding::Ac3},
        {"enhanced AC-3 after its language", LanguageDescriptor("deu") + Descriptor(0x7A, {0x00}), ts::Coding::Eac3},
        {"AAC", Descriptor(0x7C, {0x58}), ts::Coding::AacAdts},
        {"teletext", Descriptor(0x56, {'e', 'n', 'g', 0x09, 0x00}), ts::Coding::None},
    };
    for (const PrivateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for each case, so that no coding learned from the previous PMT carries over.
        GopCache cache;
        std::uint8_t counter = 0;
        // Both tables take their counts from one counter. That is no error, as the first packet
        // seen on a PID may carry any continuity count.
        const Bytes tables =
            Concat(PacketizeSections(0x0000, {MakePat({{1, PmtPid}})}, counter)) +
            Concat(PacketizeSections(PmtPid, {MakePmt(1, AudioPid, {{0x06, AudioPid, c.descriptors}})}, counter));
        cache.Push(tables.data(), tables.size());
        EXPECT_EQ(cache.CodingOf(AudioPid), c.coding);
        // The same bytes serve every case, so the descriptor alone decides whether the stream is
        // kept.
        const Bytes sound =
            Concat({FirstPesPacket(AudioPid, {0x0B, 0x77, 0x01, 0x02}), ContinuationPacket(AudioPid, 1)});
        cache.Push(sound.data(), sound.size());
        Bytes cached;
        cache.AppendCached(AudioPid, cached);
        EXPECT_EQ(cached, c.coding != ts::Coding::None ? sound : Bytes{});
    }
}

TEST(GopCache, CachesOfSeveralGroupsShareOneBoundAndTheGrowingStreamGivesWay)
{
    constexpr std::size_t bound = 10 * 188;
    // Declared before both caches, so it outlives them: a cache still gives its share back to this
    // budget when it is destroyed.
    CacheBudget shared(bound);
    const Bytes tables = ProgrammeTables();
    const Bytes start = FirstPesPacket(VideoPid, {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02});
    const Bytes filler = ContinuationPacket(VideoPid, 0x44);
    // Held by pointer so that the test can close this group while the other one goes on.
    auto group = std::make_unique<GopCache>(shared);
    GopCache other(shared);
    for (GopCache* cache : {group.get(), &other}) {
        cache->Push(tables.data(), tables.size());
        cache->Push(start.data(), start.size());
    }
    for (int i = 0; i < 5; ++i)
        group->Push(filler.data(), filler.size());
    EXPECT_EQ(shared.Used(), 7u * 188) << "six packets of one group, one of the other";

    // Three more packets bring the total from 7 to 10, which is exactly the bound and still
    // allowed.
    for (int i = 0; i < 3; ++i)
        other.Push(filler.data(), filler.size());
    EXPECT_EQ(other.CachedBytes(), 4u * 188) << "fits beside the first group";
    // The eleventh packet would pass the bound. The stream it belongs to loses all four of its
    // packets, and the total falls from 10 to 6.
    other.Push(filler.data(), filler.size());
    EXPECT_EQ(other.CachedBytes(), 0u) << "the stream that would pass the shared bound gives way";
    EXPECT_EQ(group->CachedBytes(), 6u * 188) << "the other group keeps its pictures";
    EXPECT_EQ(shared.Used(), 6u * 188);

    group.reset();
    EXPECT_EQ(shared.Used(), 0u) << "a closed group's cache gives its share back";
    // The stream was dropped, so it takes a random-access point to be kept again, and one packet
    // is then all that is in use.
    other.Push(start.data(), start.size());
    EXPECT_EQ(shared.Used(), 188u);
}

TEST(GopCache, KeepsNothingBeforeThePmtNamesTheStream)
{
    GopCache cache;
    const Bytes start = FirstPesPacket(VideoPid, {0x00, 0x00, 0x01, 0xB3});
    // No table has gone in, so even a sequence header opens no group. A PID that no PMT names
    // reads as Coding::None, just like a data stream.
    cache.Push(start.data(), start.size());
    Bytes out;
    cache.AppendCached(VideoPid, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(cache.CodingOf(VideoPid), ts::Coding::None);
}

}  // namespace
