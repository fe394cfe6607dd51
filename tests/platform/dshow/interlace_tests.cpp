// Interlaced pictures through the demultiplexer module, each decoder choice
// and the video renderer: shown deinterlaced (no combing at the moving bar's
// edges, no line twitter on the still caption, the bar moving), in a window
// of the pictures' size and in one of a screen cell's; and where a decoder
// cannot decode the coding, its notice in the window instead of black.
//
// The fixture (InterlacedStreamFile) weaves pairs of frames of a 50 Hz
// source, so that its fields show different moments, as broadcast cameras do.
#include "demux_chain.h"
#include "media_test_support.h"

#include "platform/win32/window_internal.h"

#include <algorithm>
#include <set>
#include <thread>
#include <tuple>

namespace {

struct Coding {
    const char* name;
    int pinKind[3];  // of the demultiplexer's pin, by choice
    ULONG pid;
    const char* notice[3];  // what the window says with choice 0, 1, 2; null where it plays
};

const Coding Codings[] = {
    {"Mpeg2FramePictures", {0, 1, 3}, 0x100, {nullptr, nullptr, nullptr}},
    {"H264Mbaff", {11, 11, 11}, 0x101, {nullptr, "InterVideo: no interlaced H.264", nullptr}},
    {"HevcFields", {12, 12, 12}, 0x102, {nullptr, nullptr, nullptr}},
};

// The video window as the program leaves it: the renderer's own size, a
// screen cell's (a 500x394 cell of a 1280-pixel-wide screen), and one that
// shows the 576-line picture no taller than a field (the converter takes the
// top field alone, as it does for 1080-line pictures in a cell).
struct WindowSize {
    const char* name;
    int width, height;  // 0: as the renderer made it
};
const WindowSize WindowSizes[] = {{"RendererSize", 0, 0}, {"Cell", 500, 394}, {"BelowAField", 360, 300}};

// The fixture's picture, as fractions of the window: the bar moves along the
// rows above BarRows, the still caption's rules lie below CaptionRows.
constexpr double BarRows = 0.68, CaptionRows = 0.8;
constexpr int StepContrast = 48;  // a luma step that combing or a rule makes
// A deinterlaced picture combs nowhere; a woven one at each edge of the bar,
// about 2 % of the rows' pixels.
constexpr double MostCombedShare = 0.002;
constexpr int PicturesLookedAt = 8;
constexpr int SettleMs = 400;
// The 4 s fixture in real time: the renderer shows pictures at their time,
// and a faster feed would make it drop some (and yadif lose their fields).
constexpr int FeedPieces = 80, FeedPauseMs = 50;

int Luma(unsigned rgb)
{
    return static_cast<int>(((rgb >> 16 & 0xFF) * 77 + (rgb >> 8 & 0xFF) * 150 + (rgb & 0xFF) * 29) >> 8);
}

// The share of pixels of the bar's rows whose line differs from both lines
// around it the same way by a step: the teeth of woven fields.
double CombedShare(const DrawnImage& image)
{
    const int rows = static_cast<int>(BarRows * image.height);
    long combed = 0, looked = 0;
    for (int y = 1; y + 1 < rows; ++y)
        for (int x = 0; x < image.width; ++x, ++looked) {
            const int here = Luma(image.at(x, y));
            const int above = here - Luma(image.at(x, y - 1)), below = here - Luma(image.at(x, y + 1));
            if ((above > StepContrast && below > StepContrast) || (above < -StepContrast && below < -StepContrast))
                ++combed;
        }
    return looked > 0 ? static_cast<double>(combed) / looked : 1.0;
}

// The bar's left edge along the middle of its rows; -1 where it is not seen.
int BarPosition(const DrawnImage& image)
{
    const int y = static_cast<int>(BarRows / 2 * image.height);
    for (int x = 0; x < image.width; ++x)
        if (Luma(image.at(x, y)) > 160)
            return x;
    return -1;
}

// The still caption's rows as drawn.
std::vector<unsigned> Caption(const DrawnImage& image)
{
    const auto from = image.pixels.begin() + static_cast<long>(CaptionRows * image.height) * image.width;
    return {from, image.pixels.end()};
}

// The pixels of a picture's caption that differ from another's by a step.
long CaptionChanges(const std::vector<unsigned>& a, const std::vector<unsigned>& b)
{
    long changed = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        changed += std::abs(Luma(a[i]) - Luma(b[i])) > StepContrast;
    return changed;
}

bool HasLightText(const DrawnImage& image)
{
    return std::any_of(image.pixels.begin(), image.pixels.end(), [](unsigned rgb) { return Luma(rgb) > 200; });
}

class Interlaced : public ::testing::TestWithParam<std::tuple<int, int, int>> {
protected:
    const Coding& coding() const { return Codings[std::get<0>(GetParam())]; }
    int choice() const { return std::get<1>(GetParam()); }
    const WindowSize& size() const { return WindowSizes[std::get<2>(GetParam())]; }

    // The chain running, its window sized, the fixture fed by a thread of
    // its own in pieces, so that pictures keep coming while the test looks.
    void Start()
    {
        ASSERT_FALSE(InterlacedStreamFile().empty()) << "ffmpeg could not make the fixture";
        source_ = new MemorySourceFilter(MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, GUID_NULL));
        chain_.Hold(static_cast<IBaseFilter*>(source_));
        ASSERT_TRUE(chain_.Build(source_, choice(), coding().pinKind[choice()], coding().pid));
        window_ = chain_.RenderVideo();
        ASSERT_NE(window_, nullptr);
        if (size().width > 0)
            SetWindowPos(window_, nullptr, 0, 0, size().width, size().height, SWP_NOMOVE | SWP_NOZORDER);
        ASSERT_EQ(chain_.control->Run(), S_OK);
        feeder_ = std::thread([this] {
            const std::vector<BYTE> bytes = ReadWholeFile(InterlacedStreamFile());
            const std::size_t piece = (bytes.size() / FeedPieces + 187) / 188 * 188;
            for (std::size_t at = 0; at < bytes.size() && !stop_; at += piece) {
                const auto end = bytes.begin() + static_cast<long>(std::min(bytes.size(), at + piece));
                source_->Push({bytes.begin() + static_cast<long>(at), end}, 7 * 188);
                std::this_thread::sleep_for(std::chrono::milliseconds(FeedPauseMs));
            }
        });
    }

    void TearDown() override
    {
        stop_ = true;
        if (feeder_.joinable())
            feeder_.join();
    }

    // The window's drawing once it shows the bar (or, with `notice`, text).
    DrawnImage NextPicture(bool notice)
    {
        DrawnImage image;
        PumpUntil(
            [&] {
                image = DrawnPicture(window_);
                return !image.pixels.empty() && (notice ? HasLightText(image) : BarPosition(image) >= 0);
            },
            5000);
        return image;
    }

    DemuxChain chain_;
    MemorySourceFilter* source_ = nullptr;
    HWND window_ = nullptr;
    std::thread feeder_;
    std::atomic<bool> stop_{false};
};

TEST_P(Interlaced, ShownDeinterlacedOrTheDecoderSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    if (const char* notice = coding().notice[choice()]) {
        const DrawnImage image = NextPicture(true);
        EXPECT_TRUE(HasLightText(image)) << "the window does not say \"" << notice << "\"";
        EXPECT_LT(BarPosition(image), 0) << "a picture came after all";
        return;
    }
    // The first picture chooses the deinterlacing for the window's size; the
    // next ones after a change of method lack the fields around them.
    NextPicture(false);
    PumpFor(SettleMs);
    std::set<int> positions;
    std::vector<unsigned> caption;
    for (int i = 0; i < PicturesLookedAt; ++i) {
        const DrawnImage image = NextPicture(false);
        ASSERT_GE(BarPosition(image), 0) << "no picture in the window (picture " << i << ")";
        EXPECT_LT(CombedShare(image), MostCombedShare) << "combing in picture " << i;
        if (i > 0) {
            EXPECT_EQ(CaptionChanges(caption, Caption(image)), 0) << "the still caption twitters, picture " << i;
        }
        caption = Caption(image);
        positions.insert(BarPosition(image));
        PumpFor(90);
    }
    EXPECT_GE(positions.size(), 3u) << "the bar does not move";
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, int, int>>& info)
{
    return std::string(Codings[std::get<0>(info.param)].name) + "_Choice" + std::to_string(std::get<1>(info.param)) +
           "_" + WindowSizes[std::get<2>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Pictures, Interlaced,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(Codings))),
                                            ::testing::Values(0, 1, 2),
                                            ::testing::Range(0, static_cast<int>(std::size(WindowSizes)))),
                         CaseName);

}  // namespace
