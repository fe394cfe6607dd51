// The demultiplexer's output pin: the media types of every kind byte for byte, the
// format block's life, the PID mapping and every failure path.
#include "graph/demux_pin_configurator.h"
#include "tests/graph/fake_filters.h"
#include "tests/support/byte_diff.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The blocks as the receiving filters read them, written out byte by byte.
std::vector<BYTE> ExpectedVideoBlock()
{
    std::vector<BYTE> block(1128, 0);
    const BYTE rectangle[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x02, 0, 0, 0x40, 0x02, 0, 0};  // 0, 0, 720, 576
    std::memcpy(&block[0], rectangle, 16);                                                    // rcSource
    std::memcpy(&block[16], rectangle, 16);                                                   // rcTarget
    return block;
}

std::vector<BYTE> ExpectedAudioBlock()
{
    return {0x00, 0x00,              // format tag 0
            0x02, 0x00,              // 2 channels
            0x80, 0xBB, 0x00, 0x00,  // 48000 samples per second
            0x00, 0x00, 0x00, 0x00,  // average bytes per second 0
            0x00, 0x00,              // block alignment 0
            0x10, 0x00,              // 16 bits per sample
            0x00, 0x00};             // no extra bytes
}

struct PinCase {
    SHORT kind;
    const GUID* major;
    const GUID* subtype;
    const GUID* format;
    std::vector<BYTE> block;
};

class DemuxPinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallFakeClasses();
        ASSERT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&demux)),
                  S_OK);
    }
    void TearDown() override
    {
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
        delete configurator;
        return hr;
    }
    IBaseFilter* demux = nullptr;
};

TEST_F(DemuxPinTest, EachKindGetsItsMediaTypeByteForByte)
{
    const PinCase cases[] = {
        {0, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_VIDEO, &FORMAT_VideoInfo, ExpectedVideoBlock()},
        {1, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, &FORMAT_VideoInfo, ExpectedVideoBlock()},
        {2, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Audio, &FORMAT_WaveFormatEx, ExpectedAudioBlock()},
        {3, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, &FORMAT_MPEG2Video, ExpectedVideoBlock()},
        {4, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO, &FORMAT_WaveFormatEx, ExpectedAudioBlock()},
        {10, &MEDIATYPE_MPEG2_SECTIONS, &MEDIASUBTYPE_MPEG2DATA, &GUID_NULL, {}},
        {11, &MEDIATYPE_Video, &MEDIASUBTYPE_H264, &FORMAT_MPEG2Video, ExpectedVideoBlock()},
        {12, &MEDIATYPE_Video, &MEDIASUBTYPE_HEVC, &FORMAT_MPEG2Video, ExpectedVideoBlock()},
        {13, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG_ADTS_AAC, &FORMAT_WaveFormatEx, ExpectedAudioBlock()},
        {14, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG_LOAS, &FORMAT_WaveFormatEx, ExpectedAudioBlock()},
        {15, &MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3, &FORMAT_WaveFormatEx, ExpectedAudioBlock()},
        {16, &MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_DDPLUS, &FORMAT_WaveFormatEx, ExpectedAudioBlock()},
    };
    for (const PinCase& c : cases) {
        World.createdPins.clear();
        ASSERT_EQ(CreatePin(c.kind, 0x1FF), S_OK) << "kind " << c.kind;
        ASSERT_EQ(World.createdPins.size(), 1u);
        const RecordedMediaType& pin = World.createdPins[0];
        EXPECT_EQ(pin.pinName, L"Out");
        EXPECT_EQ(pin.type.majortype, *c.major) << "kind " << c.kind;
        EXPECT_EQ(pin.type.subtype, *c.subtype) << "kind " << c.kind;
        EXPECT_EQ(pin.type.formattype, *c.format) << "kind " << c.kind;
        EXPECT_EQ(pin.type.bFixedSizeSamples, FALSE);
        EXPECT_EQ(pin.type.bTemporalCompression, FALSE);
        EXPECT_EQ(pin.type.lSampleSize, 0u);
        EXPECT_EQ(pin.type.pUnk, nullptr);
        EXPECT_EQ(pin.type.cbFormat, c.block.size()) << "kind " << c.kind;
        EXPECT_TRUE(fixtures::SameBytes("kind " + std::to_string(c.kind), c.block, pin.format));
        EXPECT_TRUE(pin.blockLiveDuringCall) << "kind " << c.kind;
    }
}

TEST_F(DemuxPinTest, VideoAndAudioPinsCarryTheirPidAfterTheBlockIsFreed)
{
    for (SHORT kind : {0, 1, 2, 3, 4, 11, 12, 13, 14, 15, 16}) {
        World.mappedPids.clear();
        World.mappedContents.clear();
        ASSERT_EQ(CreatePin(kind, 0x1234), S_OK);
        ASSERT_EQ(World.mappedPids, (std::vector<std::vector<ULONG>>{{0x1234}})) << "kind " << kind;
        EXPECT_EQ(World.mappedContents[0], MEDIA_ELEMENTARY_STREAM);
        EXPECT_EQ(World.taskBlocksLiveAtMapPid, 0) << "the block must go as soon as CreateOutputPin returns";
    }
}

TEST_F(DemuxPinTest, SectionsPinHasNoBlockAndMapsNoPid)
{
    ASSERT_EQ(CreatePin(10, 0x12), S_OK);
    EXPECT_EQ(World.createdPins[0].type.pbFormat, nullptr);
    EXPECT_TRUE(World.mappedPids.empty());
}

struct FailureCase {
    const char* name;
    void (*setup)();
    SHORT kind;
    HRESULT expected;
    std::size_t pinsCreated;
};

TEST_F(DemuxPinTest, EveryFailureEndsWithItsCodeAndReleasesWhatWasTaken)
{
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
        demux->Release();
        InstallFakeClasses();
        c.setup();
        ASSERT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&demux)),
                  S_OK);
        const int before = World.liveObjects;
        EXPECT_EQ(CreatePin(c.kind, 0x100), c.expected) << c.name;
        EXPECT_EQ(World.createdPins.size(), c.pinsCreated) << c.name;
        EXPECT_EQ(LiveTaskMemoryBlocks(), 0) << c.name;
        const int keptPins = World.demux.createOutputPinResult == S_OK ? static_cast<int>(c.pinsCreated) : 0;
        EXPECT_EQ(World.liveObjects, before + keptPins) << c.name << ": only a pin the demultiplexer keeps may remain";
    }
}

}  // namespace
