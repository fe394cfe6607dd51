// Every coding beside MPEG-2 video and MPEG audio through the demultiplexer
// module and each decoder choice: the coding's pin type reaches a decoder that
// takes it, the decoder of the README's table decodes it, and the picture
// reaches the renderer's window or the tone the sound server.
#include "demux_chain.h"
#include "media_test_support.h"

#include "platform/win32/winmm.h"
#include "platform/win32/window_internal.h"

#include <algorithm>
#include <tuple>

namespace {

struct Coding {
    const char* name;
    int pinKind;
    const std::string& (*file)();
    ULONG pid;
    bool video;
    const char* decoders[3];  // the element that decodes it with choice 0, 1, 2
};

const Coding Codings[] = {
    {"H264", 11, CodingsStreamFile, 0x100, true, {"avdec_h264", "openh264dec", "decodebin"}},
    {"HEVC", 12, CodingsStreamFile, 0x101, true, {"avdec_h265", "libde265dec", "decodebin"}},
    {"AacAdts", 13, CodingsStreamFile, 0x102, false, {"avdec_aac", "faad", "decodebin"}},
    {"AacLatm", 14, LatmStreamFile, 0x102, false, {"avdec_aac_latm", "avdec_aac_latm", "decodebin"}},
    // ADTS frames announced as LATM (stream_type 0x11), as some head-ends send
    // them: ffmpeg's AAC of CodingsStreamFile (its mpegts muxer writes ADTS),
    // given to the pin type of LATM.
    {"AacAdtsAnnouncedAsLatm", 14, CodingsStreamFile, 0x102, false, {"avdec_aac", "faad", "decodebin"}},
    {"Ac3", 15, CodingsStreamFile, 0x103, false, {"avdec_ac3", "a52dec", "decodebin"}},
    {"Eac3", 16, CodingsStreamFile, 0x104, false, {"avdec_eac3", "avdec_eac3", "decodebin"}},
};

// The transport stream as the receiver delivers it.
AM_MEDIA_TYPE TransportStreamType()
{
    return MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, GUID_NULL);
}

class CodingDecoders : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    const Coding& coding() const { return Codings[std::get<0>(GetParam())]; }
    int choice() const { return std::get<1>(GetParam()); }
    int decoder() const { return (coding().video ? 0 : 3) + choice(); }

    // The chain, built and connected; the source is fed once the graph runs.
    void Build()
    {
        ASSERT_FALSE(coding().file().empty()) << "ffmpeg could not make the fixture";
        source_ = new MemorySourceFilter(TransportStreamType());
        chain_.Hold(static_cast<IBaseFilter*>(source_));
        ASSERT_TRUE(chain_.Build(source_, decoder(), coding().pinKind, coding().pid));
    }
    // The decoder holds the element of the README's table: once it decodes,
    // since decodebin plugs its elements as the stream comes.
    void ExpectDecoderElement()
    {
        std::vector<std::string> factories = ElementFactories(chain_.decoder);
        EXPECT_NE(std::find(factories.begin(), factories.end(), coding().decoders[choice()]), factories.end())
            << "the decoder lacks " << coding().decoders[choice()];
    }
    // In whole packets, seven at a time, as datagrams bring them.
    void Feed() { ASSERT_TRUE(source_->Push(ReadWholeFile(coding().file()), 7 * 188)); }

    DemuxChain chain_;
    MemorySourceFilter* source_ = nullptr;
};

TEST_P(CodingDecoders, PlayThePictureOrTheTone)
{
    if (coding().video) {
        ASSERT_NO_FATAL_FAILURE(Build());
        HWND window = chain_.RenderVideo();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(chain_.control->Run(), S_OK);
        ASSERT_NO_FATAL_FAILURE(Feed());
        unsigned left = 0, right = 0;
        EXPECT_TRUE(PumpUntil(
            [&] {
                left = DrawnPixel(window, 0.25, 0.5);
                right = DrawnPixel(window, 0.75, 0.5);
                return ColourNear(left, LeftColour, 24) && ColourNear(right, RightColour, 24);
            },
            15000))
            << std::hex << "left 0x" << left << ", right 0x" << right;
        ExpectDecoderElement();
        return;
    }
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Ok()) << "no sound server";
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFFu), MMSYSERR_NOERROR);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_TRUE(chain_.RenderAudio());
    ASSERT_EQ(chain_.control->Run(), S_OK);
    ASSERT_NO_FATAL_FAILURE(Feed());
    double level = 0.0, frequency = 0.0;
    EXPECT_TRUE(HearTone(recorder, ToneFrequency, 5000, &level, &frequency))
        << "level " << level << ", frequency " << frequency;
    ExpectDecoderElement();
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    return std::string(Codings[std::get<0>(info.param)].name) + "_Choice" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Codings, CodingDecoders,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(Codings))),
                                            ::testing::Values(0, 1, 2)),
                         CaseName);

}  // namespace
