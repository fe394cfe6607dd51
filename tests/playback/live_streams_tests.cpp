// Where the playing streams of the old records are found in a new reading of
// the group's tables (FollowPlayingStreams, pure).
#include "playback/live_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares the places FollowPlayingStreams reports for playing streams with hand-built
// expectations. Programme turns a list of streams into one table entry, OldRecords gives the tests
// the same starting state, and a FollowCase pairs a fresh table with the two places expected in
// it. The parameterised test runs each case against the unchanged old records; the last test
// alters them so that two sounds compete for one new stream.
constexpr BYTE Mpeg2Video = 0x02, MpegAudio = 0x03, H264 = 0x1B;

struct Stream {
    // Position in the entry's stream arrays, not in the list, so a case can leave gaps.
    SHORT index;
    WORD pid;
    BYTE streamType;
    const char* language = "eng";  // of a sound
};

// The entry starts zeroed: indexes not listed keep PID 0 and type 0, and nothing plays until a
// caller fills playingSlot.
ProgramEntry Programme(WORD number, const char* name, const std::vector<Stream>& streams)
{
    ProgramEntry entry{};
    entry.programNumber = number;
    entry.nameLength = static_cast<BYTE>(std::strlen(name));
    std::memcpy(entry.name, name, entry.nameLength);
    entry.serviceType = 1;
    for (const Stream& s : streams) {
        entry.streamPid[s.index] = s.pid;
        entry.streamType[s.index] = s.streamType;
        // Languages are stored by sound, not by stream: index 3 goes to audioLanguage[1]. A
        // video's default "eng" is never stored.
        if (s.index >= FirstAudioStreamIndex)
            std::memcpy(entry.audioLanguage[s.index - FirstAudioStreamIndex], s.language, AudioLanguageBytes);
    }
    return entry;
}

// News: video 0x101 at 0, sounds 0x102 (English) at 2 and 0x103 (French) at 3; Sport: video
// 0x201. The old records play News's video (slot 1) and second sound (slot 2).
std::vector<ProgramEntry> OldRecords()
{
    std::vector<ProgramEntry> old = {
        Programme(1, "News", {{0, 0x101, Mpeg2Video}, {2, 0x102, MpegAudio}, {3, 0x103, MpegAudio, "fra"}}),
        Programme(2, "Sport", {{0, 0x201, Mpeg2Video}})};
    // Indexed by stream, holding a slot number. Stream 2 stays at 0, so the English sound is idle
    // and no result is expected for it.
    old[0].playingSlot[0] = 1;
    old[0].playingSlot[3] = 2;
    return old;
}

// A stream that is found has an empty reason; one that is gone has -1 for both entry and stream,
// and a reason.
struct Found {
    int entry;
    SHORT stream;
    std::string reason;
};

struct FollowCase {
    const char* name;
    std::vector<ProgramEntry> fresh;
    Found video, sound;  // where News's video and second sound are found
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const FollowCase& c, std::ostream* os)
{
    *os << c.name;
}

class FollowingPlayingStreams : public ::testing::TestWithParam<FollowCase> { };

TEST_P(FollowingPlayingStreams, FindsEachStreamWhereTheNewTablesPutIt)
{
    const std::vector<ProgramEntry> old = OldRecords();
    const FollowCase& c = GetParam();
    const std::vector<StreamFollowing> found = FollowPlayingStreams(old.data(), static_cast<int>(old.size()),
                                                                    c.fresh.data(), static_cast<int>(c.fresh.size()));
    // Fatal, because the loop below indexes both results.
    ASSERT_EQ(found.size(), 2u);
    const Found* expected[] = {&c.video, &c.sound};
    // Results are expected in the order of the old stream indexes, video before sound.
    const SHORT oldStreams[] = {0, 3};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(found[i].oldEntry, 0);
        EXPECT_EQ(found[i].oldStream, oldStreams[i]);
        EXPECT_EQ(found[i].newEntry, expected[i]->entry) << i;
        EXPECT_EQ(found[i].newStream, expected[i]->stream) << i;
        EXPECT_EQ(found[i].reason, expected[i]->reason) << i;
    }
}

const std::string GoneFromPmt = "Stream gone from the PMT of News";

// Number, name, PID, coding and language are varied separately. With number 1 now Weather, News is
// expected at entry 1 although Weather carries the old PID 0x101; renamed to News 24 with its
// number and PIDs kept, it is still found. Where H264 takes index 0, the MPEG-2 video is expected
// at index 1, and the French sound is gone rather than matched to the English 0x102. The names
// become test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    NewReadings, FollowingPlayingStreams,
    ::testing::Values(
        FollowCase{"Unchanged", OldRecords(), {0, 0, ""}, {0, 3, ""}},
        FollowCase{"AStreamBeforeThemRemoved",
                   {Programme(1, "News", {{0, 0x101, Mpeg2Video}, {2, 0x103, MpegAudio, "fra"}})},
                   {0, 0, ""},
                   {0, 2, ""}},
        FollowCase{
            "PidsMovedByANewVersion",
            {Programme(2, "Sport", {{0, 0x201, Mpeg2Video}}),
             Programme(1, "News", {{0, 0x111, Mpeg2Video}, {2, 0x102, MpegAudio}, {3, 0x113, MpegAudio, "fra"}})},
            {1, 0, ""},
            {1, 3, ""}},
        FollowCase{"OtherCodingAtItsIndexSameCodingFurtherOn",
                   {Programme(1, "News", {{0, 0x121, H264}, {1, 0x122, Mpeg2Video}, {2, 0x102, MpegAudio}})},
                   {0, 1, ""},
                   {-1, -1, GoneFromPmt}},
        FollowCase{"VideoRemoved",
                   {Programme(1, "News", {{2, 0x102, MpegAudio}, {3, 0x103, MpegAudio, "fra"}})},
                   {-1, -1, GoneFromPmt},
                   {0, 3, ""}},
        FollowCase{"ProgrammeRemoved",
                   {Programme(2, "Sport", {{0, 0x201, Mpeg2Video}})},
                   {-1, -1, "Programme News gone from the PAT"},
                   {-1, -1, "Programme News gone from the PAT"}},
        FollowCase{
            "AnotherMultiplexCarriesTheServiceUnderAnotherNumber",
            {Programme(1, "Weather", {{0, 0x101, Mpeg2Video}}),
             Programme(7, "News", {{0, 0x701, Mpeg2Video}, {2, 0x702, MpegAudio}, {3, 0x703, MpegAudio, "fra"}})},
            {1, 0, ""},
            {1, 3, ""}},
        FollowCase{
            "Renamed",
            {Programme(1, "News 24", {{0, 0x101, Mpeg2Video}, {2, 0x102, MpegAudio}, {3, 0x103, MpegAudio, "fra"}})},
            {0, 0, ""},
            {0, 3, ""}},
        FollowCase{"TheFrenchSoundMovedToTheFirstPlace",
                   {Programme(1, "News", {{0, 0x101, Mpeg2Video}, {2, 0x112, MpegAudio, "fra"}})},
                   {0, 0, ""},
                   {0, 2, ""}}),
    [](const ::testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });

TEST(FollowingPlayingStreams, TwoStreamsNeverLandOnOne)
{
    std::vector<ProgramEntry> old = OldRecords();
    old[0].playingSlot[2] = 3;         // both sounds play
    // Left French, the second sound would differ from the only new one by language, and the two
    // would not compete for it.
    old[0].audioLanguage[1][0] = 'e';  // both English
    old[0].audioLanguage[1][1] = 'n';
    old[0].audioLanguage[1][2] = 'g';
    const std::vector<ProgramEntry> fresh = {Programme(1, "News", {{0, 0x101, Mpeg2Video}, {2, 0x112, MpegAudio}})};
    const std::vector<StreamFollowing> found = FollowPlayingStreams(old.data(), 2, fresh.data(), 1);
    // In stream order: video 0, sound 2, sound 3. Only 0x112 is left for the sounds, and the
    // earlier one gets it.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].newStream, 2);  // the first sound moved
    EXPECT_EQ(found[2].newEntry, -1);  // the second has nowhere to go
    EXPECT_EQ(found[2].reason, GoneFromPmt);
}

}  // namespace
