// The demultiplexer's output pin: the media types of every kind byte for byte, as
// the published table of the pin gives them, each taken by the decoders that play
// that kind (the decoder module's input pins); the format block's life, the PID
// mapping and every failure path.
#include "graph/decoders.h"
#include "graph/demux_pin_configurator.h"
#include "platform/dshow/pin_search.h"
#include "tests/graph/fake_filters.h"
#include "tests/graph/graph_test_support.h"
#include "tests/support/byte_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A GUID as the published tables write it: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
GUID Guid(const char* text)
{
    GUID guid{};
    unsigned data2 = 0, data3 = 0, data4[8] = {};
    // sscanf writes whole unsigned integers for these fields, so the shorter ones go through
    // temporaries and are narrowed afterwards. A complete text gives 11 conversions: the first
    // three fields and the eight single bytes.
    const int fields =
        std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &guid.Data1, &data2, &data3, &data4[0], &data4[1],
                    &data4[2], &data4[3], &data4[4], &data4[5], &data4[6], &data4[7]);
    EXPECT_EQ(fields, 11) << text;
    guid.Data2 = static_cast<WORD>(data2);
    guid.Data3 = static_cast<WORD>(data3);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<BYTE>(data4[i]);
    return guid;
}

// The media types' identifiers as DirectShow registers them. The subtypes of H.264,
// HEVC and the two AAC framings are FourCC and wave format tag subtypes: the code
// ('H264', 'HEVC', 0x1600, 0x1602) in the first field of the base GUID.
constexpr const char* Stream = "{E436EB83-524F-11CE-9F53-0020AF0BA770}";
constexpr const char* Video = "{73646976-0000-0010-8000-00AA00389B71}";
constexpr const char* Audio = "{73647561-0000-0010-8000-00AA00389B71}";
constexpr const char* Sections = "{455F176C-4B06-47CE-9AEF-8CAEF73DF7B5}";
constexpr const char* Mpeg2Video = "{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}";
constexpr const char* Mpeg1Audio = "{E436EB87-524F-11CE-9F53-0020AF0BA770}";
constexpr const char* Mpeg2Audio = "{E06D802B-DB46-11CF-B4D1-00805F6CBBEA}";
constexpr const char* Mpeg2Data = "{C892E55B-252D-42B5-A316-D997E7A5D995}";
// The code is stored low byte first: 0x34363248 lies in memory as 48 32 36 34, the letters H, 2,
// 6, 4.
constexpr const char* H264 = "{34363248-0000-0010-8000-00AA00389B71}";
constexpr const char* Hevc = "{43564548-0000-0010-8000-00AA00389B71}";
constexpr const char* AacAdts = "{00001600-0000-0010-8000-00AA00389B71}";
constexpr const char* AacLoas = "{00001602-0000-0010-8000-00AA00389B71}";
constexpr const char* DolbyAc3 = "{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}";
constexpr const char* DolbyDigitalPlus = "{A7FB87AF-2D02-42FB-A4D4-05CD93843BDD}";
constexpr const char* VideoInfo = "{05589F80-C356-11CE-BF01-00AA0055595A}";
constexpr const char* WaveFormatEx = "{05589F81-C356-11CE-BF01-00AA0055595A}";
constexpr const char* Mpeg2VideoInfo = "{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}";
constexpr const char* NoFormat = "{00000000-0000-0000-0000-000000000000}";

// The blocks as the receiving filters read them, written out byte by byte.
std::vector<BYTE> ExpectedVideoBlock()
{
    // Everything after the two rectangles is expected to be zero, so a stray value in any later
    // field of the block shows up as a difference.
    std::vector<BYTE> block(1128, 0);
    // The numbers are little-endian: D0 02 is 0x02D0, which is 720, and 40 02 is 0x0240, which is
    // 576.
    const BYTE rectangle[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x02, 0, 0, 0x40, 0x02, 0, 0};  // 0, 0, 720, 576
    std::memcpy(&block[0], rectangle, 16);                                                    // rcSource
    std::memcpy(&block[16], rectangle, 16);                                                   // rcTarget
    return block;
}

std::vector<BYTE> ExpectedAudioBlock()
{
    // The fields add up to 18 bytes, the size of a WAVEFORMATEX without extra data. 80 BB 00 00 is
    // 0x0000BB80, which is 48000.
    return {0x00, 0x00,              // format tag 0
            0x02, 0x00,              // 2 channels
            0x80, 0xBB, 0x00, 0x00,  // 48000 samples per second
            0x00, 0x00, 0x00, 0x00,  // average bytes per second 0
            0x00, 0x00,              // block alignment 0
            0x10, 0x00,              // 16 bits per sample
            0x00, 0x00};             // no extra bytes
}

// Names for the bool in the table and in the decoder loop, so that a row says which menu its
// choices belong to.
constexpr bool VideoDecoder = true, AudioDecoder = false;

// Each kind: its media type, and the decoders of the menu that play it (video
// choices 0 Elecard, 1 InterVideo, 2 CyberLink; audio choices 0 Moonlight,
// 1 InterVideo, 2 CyberLink). The further codings play with every decoder of their
// medium; the sections kind with none.
struct PinCase {
    SHORT kind;
    const char* major;
    const char* subtype;
    const char* format;
    // Empty when the kind has no format block; the expected cbFormat is then 0.
    std::vector<BYTE> block;
    bool videoDecoders;
    // Indexes into the video or the audio menu, as `videoDecoders` says. With an empty list that
    // flag makes no difference, as for kind 10.
    std::vector<int> playedBy;
};

// Rows with the same subtype are told apart by another field: kinds 0 and 1 differ in the major
// type, 1 and 3 in the format type. Kinds 2 and 4 differ in the subtype alone. Such a single
// difference decides which decoder takes the pin.
const PinCase PinCases[] = {
    {0, Stream, Mpeg2Video, VideoInfo, ExpectedVideoBlock(), VideoDecoder, {0}},
    {1, Video, Mpeg2Video, VideoInfo, ExpectedVideoBlock(), VideoDecoder, {1}},
    {2, Audio, Mpeg1Audio, WaveFormatEx, ExpectedAudioBlock(), AudioDecoder, {0}},
    {3, Video, Mpeg2Video, Mpeg2VideoInfo, ExpectedVideoBlock(), VideoDecoder, {2}},
    {4, Audio, Mpeg2Audio, WaveFormatEx, ExpectedAudioBlock(), AudioDecoder, {1, 2}},
    {10, Sections, Mpeg2Data, NoFormat, {}, VideoDecoder, {}},
    {11, Video, H264, Mpeg2VideoInfo, ExpectedVideoBlock(), VideoDecoder, {0, 1, 2}},
    {12, Video, Hevc, Mpeg2VideoInfo, ExpectedVideoBlock(), VideoDecoder, {0, 1, 2}},
    {13, Audio, AacAdts, WaveFormatEx, ExpectedAudioBlock(), AudioDecoder, {0, 1, 2}},
    {14, Audio, AacLoas, WaveFormatEx, ExpectedAudioBlock(), AudioDecoder, {0, 1, 2}},
    {15, Audio, DolbyAc3, WaveFormatEx, ExpectedAudioBlock(), AudioDecoder, {0, 1, 2}},
    {16, Audio, DolbyDigitalPlus, WaveFormatEx, ExpectedAudioBlock(), AudioDecoder, {0, 1, 2}},
};

// Runs the configurator against fake classes that record its calls in World. TearDown checks for
// leaks after every test, so a test needs no release checks of its own unless it wants them per
// step.
class DemuxPinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before CoCreateInstance, so that the demultiplexer created is the fake one.
        InstallFakeClasses();
        ASSERT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&demux)),
                  S_OK);
    }
    void TearDown() override
    {
        // Released before the counts are read, since the demultiplexer and the pins it keeps would
        // otherwise still count as live.
        demux->Release();
        EXPECT_EQ(World.liveObjects, 0) << "a pin, interface or the demultiplexer was not released";
        EXPECT_EQ(World.badReleases, 0);
        EXPECT_EQ(LiveTaskMemoryBlocks(), 0) << "a format block was not freed";
        RemoveFakeClasses();
    }
    HRESULT CreatePin(SHORT kind, ULONG pid)
    {
        DemuxPinConfigurator* configurator = new DemuxPinConfigurator();
        const HRESULT hr = configurator->CreatePin(demux, kind, pid);
        // Deleted before the caller checks anything, so the live counts show what remains once the
        // configurator is gone.
        delete configurator;
        return hr;
    }
    IBaseFilter* demux = nullptr;
};

TEST_F(DemuxPinTest, EachKindGetsItsMediaTypeByteForByte)
{
    for (const PinCase& c : PinCases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        // The kinds share one demultiplexer, so the record is emptied to leave just this kind's
        // pin at index 0.
        World.createdPins.clear();
        ASSERT_EQ(CreatePin(c.kind, 0x1FF), S_OK);
        ASSERT_EQ(World.createdPins.size(), 1u);
        const RecordedMediaType& pin = World.createdPins[0];
        EXPECT_EQ(pin.pinName, L"Out");
        EXPECT_EQ(pin.type.majortype, Guid(c.major)) << GuidToString(pin.type.majortype);
        EXPECT_EQ(pin.type.subtype, Guid(c.subtype)) << GuidToString(pin.type.subtype);
        EXPECT_EQ(pin.type.formattype, Guid(c.format)) << GuidToString(pin.type.formattype);
        EXPECT_EQ(pin.type.bFixedSizeSamples, FALSE);
        EXPECT_EQ(pin.type.bTemporalCompression, FALSE);
        EXPECT_EQ(pin.type.lSampleSize, 0u);
        EXPECT_EQ(pin.type.pUnk, nullptr);
        EXPECT_EQ(pin.type.cbFormat, c.block.size());
        // Compares the recorded bytes, not the type's pbFormat, because the block itself is freed
        // as soon as CreateOutputPin has returned.
        EXPECT_TRUE(fixtures::SameBytes("kind " + std::to_string(c.kind), c.block, pin.format));
        EXPECT_TRUE(pin.blockLiveDuringCall);
    }
}

TEST_F(DemuxPinTest, VideoAndAudioPinsCarryTheirPidAfterTheBlockIsFreed)
{
    for (const PinCase& c : PinCases) {
        // Compares pointers, not text. This works because the table's row uses this same constant;
        // a row with the GUID spelled out would not be skipped.
        if (c.major == Sections)
            continue;
        World.mappedPids.clear();
        World.mappedContents.clear();
        ASSERT_EQ(CreatePin(c.kind, 0x1234), S_OK);
        // The outer list has one entry per MapPID call and the inner one its PIDs, so this asks
        // for a single call with a single PID. It is an ASSERT because the next line reads index
        // 0.
        ASSERT_EQ(World.mappedPids, (std::vector<std::vector<ULONG>>{{0x1234}})) << "kind " << c.kind;
        EXPECT_EQ(World.mappedContents[0], MEDIA_ELEMENTARY_STREAM);
        EXPECT_EQ(World.taskBlocksLiveAtMapPid, 0) << "the block must go as soon as CreateOutputPin returns";
    }
}

TEST_F(DemuxPinTest, SectionsPinHasNoBlockAndMapsNoPid)
{
    // A PID is passed all the same, to show that this kind leaves it unmapped.
    ASSERT_EQ(CreatePin(10, 0x12), S_OK);
    EXPECT_EQ(World.createdPins[0].type.pbFormat, nullptr);
    EXPECT_TRUE(World.mappedPids.empty());
}

struct FailureCase {
    const char* name;
    // A plain function pointer, so the lambdas can capture nothing and act through World and free
    // functions.
    void (*setup)();
    SHORT kind;
    HRESULT expected;
    // Counts the recorded CreateOutputPin calls, including one that fails.
    std::size_t pinsCreated;
};

TEST_F(DemuxPinTest, EveryFailureEndsWithItsCodeAndReleasesWhatWasTaken)
{
    // The fake's own error code is not passed on: E_INVALIDARG from MapPID comes back as E_FAIL. A
    // failed allocation gives E_OUTOFMEMORY for a video kind but E_FAIL for an audio one. Kind 5
    // lies in the gap between 4 and 10, so it has no media type.
    const FailureCase cases[] = {
        {"no demultiplexer interface", [] { World.demux.hasDemuxInterface = false; }, 0, E_FAIL, 0},
        {"CreateOutputPin fails", [] { World.demux.createOutputPinResult = E_OUTOFMEMORY; }, 2, E_FAIL, 1},
        {"pin without PID map", [] { World.demux.outputPinHasPidMap = false; }, 1, E_FAIL, 1},
        {"MapPID fails", [] { World.demux.mapPidResult = E_INVALIDARG; }, 4, E_FAIL, 1},
        {"video block not allocated", [] { FailNextTaskMemoryAllocation(); }, 3, E_OUTOFMEMORY, 0},
        {"audio block not allocated", [] { FailNextTaskMemoryAllocation(); }, 2, E_FAIL, 0},
        {"unknown kind", [] {}, 5, E_FAIL, 0},
    };
    for (const FailureCase& c : cases) {
        // The demultiplexer from SetUp or the previous row goes first, since `demux` is about to
        // be overwritten.
        demux->Release();
        InstallFakeClasses();
        // Follows the installing of the fakes, so the row's settings are in force when the
        // demultiplexer is created. A one-shot allocation failure is armed here too, and reaches
        // the configurator only as long as that creation takes no task memory.
        c.setup();
        ASSERT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&demux)),
                  S_OK);
        // The baseline already includes the new demultiplexer.
        const int before = World.liveObjects;
        EXPECT_EQ(CreatePin(c.kind, 0x100), c.expected) << c.name;
        EXPECT_EQ(World.createdPins.size(), c.pinsCreated) << c.name;
        EXPECT_EQ(LiveTaskMemoryBlocks(), 0) << c.name;
        // When MapPID fails, the pin was created and stays with the demultiplexer, so 1 is kept.
        // When CreateOutputPin fails, the call was recorded but no pin exists, so 0 is kept
        // although `pinsCreated` is 1.
        const int keptPins = World.demux.createOutputPinResult == S_OK ? static_cast<int>(c.pinsCreated) : 0;
        EXPECT_EQ(World.liveObjects, before + keptPins) << c.name << ": only a pin the demultiplexer keeps may remain";
    }
}

// The pins of every kind on the real demultiplexer module, offered to the real
// decoder module's input pins: a kind is taken by the decoders that play it and by
// no other, so no decoder choice is given a pin it cannot connect.
class PinsForTheDecoders : public GraphTestFolder {
protected:
    void SetUp() override
    {
        GraphTestFolder::SetUp();
        UseRealClasses({DEMUX_MODULE, DECODERS_MODULE});
    }
};

// The caller owns the returned reference. A failure is recorded without ending the test, so
// callers check for null themselves.
IBaseFilter* Create(REFCLSID clsid)
{
    IBaseFilter* filter = nullptr;
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
        S_OK)
        << GuidToString(clsid);
    return filter;
}

TEST_F(PinsForTheDecoders, EachKindIsTakenByTheDecodersThatPlayItAndNoOther)
{
    // Holds one reference to the filter and one to its input pin, both released at the end of the
    // test, so the same decoders serve every kind.
    struct Decoder {
        bool video;
        int choice;
        IBaseFilter* filter;
        IPin* input;
    };
    std::vector<Decoder> decoders;
    for (bool video : {VideoDecoder, AudioDecoder})
        for (int choice = 0; choice < DecoderChoices; ++choice) {
            // The index into the menu is also the number used in `playedBy`, so the order of the
            // menus matters here.
            IBaseFilter* filter = Create((video ? VideoDecoders : AudioDecoders)[choice].clsid);
            ASSERT_NE(filter, nullptr);
            decoders.push_back({video, choice, filter, FirstPin(filter, PINDIR_INPUT)});
            ASSERT_NE(decoders.back().input, nullptr);
        }
    for (const PinCase& c : PinCases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        // A new demultiplexer for each kind has just the one output pin, so FirstPin is sure to
        // find the pin of this kind.
        IBaseFilter* demux = Create(CLSID_MPEG2Demultiplexer);
        ASSERT_NE(demux, nullptr);
        DemuxPinConfigurator* configurator = new DemuxPinConfigurator();
        EXPECT_EQ(configurator->CreatePin(demux, c.kind, 0x100), S_OK);
        delete configurator;
        IPin* out = FirstPin(demux, PINDIR_OUTPUT);
        ASSERT_NE(out, nullptr);
        AM_MEDIA_TYPE type{};
        // The pin is not connected to anything; the test counts on the demultiplexer module giving
        // the created type all the same.
        EXPECT_EQ(out->ConnectionMediaType(&type), S_OK);
        for (const Decoder& decoder : decoders) {
            // Both parts are needed, because the two menus use the same numbers. Kind 4 is played
            // by audio choices 1 and 2, so video choices 1 and 2 must refuse it.
            const bool plays = decoder.video == c.videoDecoders &&
                               std::find(c.playedBy.begin(), c.playedBy.end(), decoder.choice) != c.playedBy.end();
            // A refusal has to be S_FALSE exactly; an error code would fail the test as well.
            EXPECT_EQ(decoder.input->QueryAccept(&type), plays ? S_OK : S_FALSE)
                << (decoder.video ? "video" : "audio") << " decoder " << decoder.choice;
        }
        CoTaskMemFree(type.pbFormat);  // the copy the pin gave
        out->Release();
        demux->Release();
    }
    for (const Decoder& decoder : decoders) {
        decoder.input->Release();
        decoder.filter->Release();
    }
}

}  // namespace
