// The graph manager: Connect refuses types the input pin does not accept,
// Render completes a decoder's video output to the video renderer and its
// "ActiveMovie Window", which goes away with the graph.
#include "media_test_support.h"

#include "platform/com/registry.h"
#include "platform/dshow/base/picture_counters.h"
#include "platform/dshow/media_classes.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/user.h"
#include "tests/support/test_environment.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// An empty graph with its control interface for the length of one scope. The constructor can only
// use EXPECT, because a failing ASSERT returns from the function and a constructor cannot do that;
// a test that needs to stop early checks builder itself. Filters added to the graph may be
// released by the test before the scope ends, as the graph keeps references of its own.
struct Graph {
    IGraphBuilder* builder = nullptr;
    IMediaControl* control = nullptr;
    Graph()
    {
        UseDecoderModule();
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&builder)),
                  S_OK);
        if (builder != nullptr)
            builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    }
    ~Graph()
    {
        if (control != nullptr)
            control->Release();
        if (builder != nullptr)
            builder->Release();
    }
};

// The pin kind whose MPEG media type each decoder (video 0..2, audio 0..2)
// takes; besides it every video decoder takes H.264 and HEVC (kinds 11, 12),
// every audio decoder AAC in ADTS and LATM, AC-3 and enhanced AC-3 (13 to 16).
const int AcceptedKind[6] = {0, 1, 3, 2, 4, 4};

// Decoders 0 to 2 are video and 3 to 5 audio. Decoder 3, for example, takes kind 2 from the table
// and 13 to 16 from the shared audio range, but not 11. Kind 10 is in neither the table nor a
// range, so every decoder has to refuse it.
bool Accepts(int decoder, int kind)
{
    const bool video = decoder < 3;
    return kind == AcceptedKind[decoder] || (video && (kind == 11 || kind == 12)) ||
           (!video && kind >= 13 && kind <= 16);
}

// Tries 6 decoders with 12 pin kinds. Of the 72 pairs 24 must connect: three kinds for each video
// decoder and five for each audio decoder. The other 48 must fail with the one error code for a
// refused type, not just with any failure.
TEST(GraphManager, ConnectRefusesEveryTypeButTheDecodersOwn)
{
    UseDecoderModule();
    for (int decoder = 0; decoder < 6; ++decoder) {
        for (int kind : {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 16}) {
            SCOPED_TRACE("decoder " + std::to_string(decoder) + ", pin kind " + std::to_string(kind));
            // A new graph for each pair, so that no connection or filter from the pair before can
            // influence the result.
            Graph graph;
            ASSERT_NE(graph.builder, nullptr);
            auto* source = new MemorySourceFilter(PinKindMediaType(kind));
            IBaseFilter* filter = CreateDecoder(DecoderClassIds[decoder]);
            ASSERT_NE(filter, nullptr);
            ASSERT_EQ(graph.builder->AddFilter(source, L"Source"), S_OK);
            ASSERT_EQ(graph.builder->AddFilter(filter, nullptr), S_OK);
            IPin* input = FirstPin(filter, PINDIR_INPUT);
            ASSERT_NE(input, nullptr);
            HRESULT hr = graph.builder->Connect(source->Output(), input);
            if (Accepts(decoder, kind)) {
                EXPECT_EQ(hr, S_OK);
                // The result code alone could hide a difference between the DirectShow and the
                // GStreamer side, so the pad under the pin is checked too: linked after success,
                // left unlinked after a refusal.
                EXPECT_TRUE(gst_pad_is_linked(source->Output()->GetPad()));
            } else {
                EXPECT_EQ(hr, VFW_E_TYPE_NOT_ACCEPTED);
                EXPECT_FALSE(gst_pad_is_linked(source->Output()->GetPad()));
            }
            input->Release();
            filter->Release();
            source->Release();
        }
    }
}

TEST(GraphManager, EachDecoderIsItsOwnImplementation)
{
    UseDecoderModule();
    // GStreamer element names in the order of DecoderClassIds. The test searches the filter's
    // whole list of elements for the name, so a filter may hold other elements besides it. Entries
    // 2 and 5 both expect decodebin, so this test does not tell those two apart by their element.
    const char* expected[6] = {"avdec_mpeg2video", "mpeg2dec",       "decodebin",
                               "avdec_mp2float",   "mpg123audiodec", "decodebin"};
    for (int decoder = 0; decoder < 6; ++decoder) {
        IBaseFilter* filter = CreateDecoder(DecoderClassIds[decoder]);
        ASSERT_NE(filter, nullptr);
        std::vector<std::string> factories = ElementFactories(filter);
        EXPECT_NE(std::find(factories.begin(), factories.end(), expected[decoder]), factories.end())
            << "decoder " << decoder << " lacks " << expected[decoder];
        filter->Release();
    }
}

// Both filters are added with a null name, and the graph has to give each a name that is not empty
// and differs from the other's. Adding the first one again under a new name must fail, so one
// filter cannot stand in the graph twice.
TEST(GraphManager, UnnamedFiltersGetDistinctNames)
{
    Graph graph;
    auto* first = new MemorySourceFilter(PinKindMediaType(0));
    auto* second = new MemorySourceFilter(PinKindMediaType(0));
    ASSERT_EQ(graph.builder->AddFilter(first, nullptr), S_OK);
    ASSERT_EQ(graph.builder->AddFilter(second, nullptr), S_OK);
    EXPECT_FALSE(first->FilterName().empty());
    EXPECT_NE(first->FilterName(), second->FilterName());
    EXPECT_EQ(graph.builder->AddFilter(first, L"Again"), E_FAIL);  // already in the graph
    first->Release();
    second->Release();
}

// The order of the calls picks out one error at a time. The decoder is first left out of the
// graph, then added and the pins passed in reverse, then connected properly, and last connected a
// second time. The reversed call comes while both pins are still free, so an existing connection
// cannot be the reason for its failure.
TEST(GraphManager, ConnectChecksDirectionsAndMembership)
{
    Graph graph;
    auto* source = new MemorySourceFilter(PinKindMediaType(0));
    IBaseFilter* decoder = CreateDecoder(DecoderClassIds[0]);
    ASSERT_EQ(graph.builder->AddFilter(source, L"Source"), S_OK);
    IPin* input = FirstPin(decoder, PINDIR_INPUT);
    EXPECT_EQ(graph.builder->Connect(source->Output(), input), VFW_E_NOT_IN_GRAPH);
    ASSERT_EQ(graph.builder->AddFilter(decoder, L"Decoder"), S_OK);
    EXPECT_EQ(graph.builder->Connect(input, source->Output()), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(graph.builder->Connect(source->Output(), input), S_OK);
    EXPECT_EQ(graph.builder->Connect(source->Output(), input), VFW_E_ALREADY_CONNECTED);
    input->Release();
    decoder->Release();
    source->Release();
}

// A window procedure is a plain function without access to the test's locals, so the messages seen
// and the renderer's own procedure are kept here.
std::vector<UINT> SubclassSeen;
WNDPROC RendererProc = nullptr;

// Passes each message on after noting it, so the renderer still acts on it; without that the close
// request below would not reach the code that hides the window.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SubclassSeen.push_back(message);
    return CallWindowProcA(RendererProc, hwnd, message, wParam, lParam);
}

TEST(GraphManager, RenderAddsTheVideoRendererWithItsWindow)
{
    // Declared outside the inner scope so that the handle can still be checked once the graph has
    // gone.
    HWND window = nullptr;
    {
        Graph graph;
        auto* source = new MemorySourceFilter(PinKindMediaType(0));
        IBaseFilter* decoder = CreateDecoder(DecoderClassIds[0]);
        ASSERT_EQ(graph.builder->AddFilter(source, L"Source"), S_OK);
        ASSERT_EQ(graph.builder->AddFilter(decoder, L"Elecard MPEG2 Video Decoder"), S_OK);
        IPin* input = FirstPin(decoder, PINDIR_INPUT);
        IPin* output = FirstPin(decoder, PINDIR_OUTPUT);
        ASSERT_EQ(graph.builder->Connect(source->Output(), input), S_OK);
        // Shows that the window found later comes from Render and was not left open by an earlier
        // test.
        EXPECT_EQ(FindWindowA(nullptr, VideoRendererWindowTitle), nullptr);
        // Only decoded video is rendered.
        EXPECT_EQ(graph.builder->Render(source->Output()), VFW_E_CANNOT_RENDER);

        ASSERT_EQ(graph.builder->Render(output), S_OK);
        window = FindWindowA(nullptr, "ActiveMovie Window");
        ASSERT_NE(window, nullptr);
        // Render creates the window hidden, and Run is what shows it.
        EXPECT_FALSE(IsWindowVisible(window));
        ASSERT_EQ(graph.control->Run(), S_OK);
        EXPECT_TRUE(IsWindowVisible(window));

        // The window takes a video cell's size and keeps it while pictures come.
        ASSERT_TRUE(source->Push(ReadWholeFile(VideoStreamFile())));
        ASSERT_TRUE(SetWindowPos(window, HWND_TOPMOST, 260, 30, 372, 298, SWP_SHOWWINDOW));
        PumpFor(700);
        RECT placed{};
        ASSERT_TRUE(GetWindowRect(window, &placed));
        EXPECT_EQ(placed.right - placed.left, 372);
        EXPECT_EQ(placed.bottom - placed.top, 298);

        // The program subclasses the window and passes every message on; a
        // close request then hides the window, and the renderer keeps it.
        SubclassSeen.clear();
        RendererProc =
            reinterpret_cast<WNDPROC>(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc)));
        ASSERT_NE(RendererProc, nullptr);
        // A double click and a wheel turn reach the subclass as a renderer
        // window's messages (its class takes double clicks).
        DoubleClickWindow(window, 100, 100);
        TurnWheel(window, 120, 100, 100);
        PumpMessages(200);
        EXPECT_NE(std::find(SubclassSeen.begin(), SubclassSeen.end(), UINT{WM_LBUTTONDBLCLK}), SubclassSeen.end());
        EXPECT_NE(std::find(SubclassSeen.begin(), SubclassSeen.end(), UINT{WM_MOUSEWHEEL}), SubclassSeen.end());
        // SendMessageA returns after the window procedure has handled the message, so the checks
        // need no pumping here, unlike the mouse input above.
        SendMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_NE(std::find(SubclassSeen.begin(), SubclassSeen.end(), UINT{WM_CLOSE}), SubclassSeen.end());
        EXPECT_TRUE(IsWindow(window));
        EXPECT_FALSE(IsWindowVisible(window));

        EXPECT_EQ(graph.control->Stop(), S_OK);
        // With the test's references dropped here, the graph leaving scope has to take the
        // renderer's window with it, which is checked after the brace.
        input->Release();
        output->Release();
        decoder->Release();
        source->Release();
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(FindWindowA(nullptr, "ActiveMovie Window"), nullptr);
}

TEST(VideoRenderer, CountsEveryDecodedPictureAsShownOrDropped)
{
    Graph graph;
    auto* source = new MemorySourceFilter(PinKindMediaType(0));
    IBaseFilter* decoder = CreateDecoder(DecoderClassIds[0]);
    IBaseFilter* renderer = nullptr;
    // The renderer is created by hand and connected pin to pin, where Render would add one itself,
    // because the test needs the object to ask it for its picture counters.
    ASSERT_EQ(CreateVideoRenderer(IID_IBaseFilter, reinterpret_cast<void**>(&renderer)), S_OK);
    IGstPictureCounters* counters = nullptr;
    ASSERT_EQ(renderer->QueryInterface(IID_IGstPictureCounters, reinterpret_cast<void**>(&counters)), S_OK);
    ASSERT_EQ(graph.builder->AddFilter(source, L"Source"), S_OK);
    ASSERT_EQ(graph.builder->AddFilter(decoder, L"Elecard MPEG2 Video Decoder"), S_OK);
    ASSERT_EQ(graph.builder->AddFilter(renderer, L"Video Renderer"), S_OK);
    IPin* input = FirstPin(decoder, PINDIR_INPUT);
    IPin* output = FirstPin(decoder, PINDIR_OUTPUT);
    IPin* shown = FirstPin(renderer, PINDIR_INPUT);
    ASSERT_EQ(graph.builder->Connect(source->Output(), input), S_OK);
    ASSERT_EQ(graph.builder->Connect(output, shown), S_OK);
    ASSERT_EQ(graph.control->Run(), S_OK);

    // The pattern stream holds 50 pictures (2 s at 25 a second), pushed at once: more
    // than the window shows, so some are dropped. The decoder hands on a stream's last
    // picture only when more follows, hence a second copy.
    const std::vector<BYTE> stream = ReadWholeFile(VideoStreamFile());
    ASSERT_TRUE(source->Push(stream));
    ASSERT_TRUE(source->Push(stream));
    PictureCounts counts;
    EXPECT_TRUE(PumpUntil(
        [&] {
            counters->GetPictureCounts(&counts);
            // Waits until at least one copy's worth of pictures is decoded and each of them is
            // accounted for as shown or dropped. A picture decoded but not yet decided leaves the
            // sum short, and the poll goes on.
            return counts.decoded >= 50 && counts.shown + counts.dropped == counts.decoded;
        },
        10000))
        << counts.decoded << " decoded, " << counts.shown << " shown, " << counts.dropped << " dropped";
    // At least one picture must be shown, otherwise dropping them all would pass. Two copies of 50
    // pictures give the upper bound of 100; a higher count would mean that some were counted
    // twice.
    EXPECT_GE(counts.shown, 1u);
    EXPECT_LE(counts.decoded, 100u);

    EXPECT_EQ(graph.control->Stop(), S_OK);
    for (IUnknown* object : std::initializer_list<IUnknown*>{counters, shown, output, input, renderer, decoder})
        object->Release();
    source->Release();
}

}  // namespace

namespace {

// GLib calls this when a watched object is disposed of. The object is already going away by then,
// so its pointer is left unused and only the counter moves.
void CountFinalized(gpointer counter, GObject*)
{
    ++*static_cast<int*>(counter);
}

// Weak references on the bins of the filters found in the graph's pipeline.
int WatchBins(IBaseFilter* const* filters, int count, int* finalized)
{
    for (int i = 0; i < count; ++i) {
        IGstFilter* gst = nullptr;
        if (SUCCEEDED(filters[i]->QueryInterface(IID_IGstFilter, reinterpret_cast<void**>(&gst)))) {
            // A weak reference does not keep the bin alive, so watching it cannot change the
            // outcome. The counter must outlive the bins, as the callback writes to it.
            g_object_weak_ref(G_OBJECT(gst->GetBin()), CountFinalized, finalized);
            gst->Release();
        }
    }
    return count;
}

// Releases the graph while it is still running with a stream pushed in, without a Stop first, and
// expects the bins of the source and the decoder to be gone afterwards. A reference forgotten in a
// pin, a filter or the graph would leave the count below 2.
TEST(GraphManager, ReleasingTheGraphFreesEveryFilter)
{
    int finalized = 0;
    {
        Graph graph;
        auto* source = new MemorySourceFilter(PinKindMediaType(0));
        IBaseFilter* decoder = CreateDecoder(DecoderClassIds[0]);
        ASSERT_EQ(graph.builder->AddFilter(source, L"Source"), S_OK);
        ASSERT_EQ(graph.builder->AddFilter(decoder, nullptr), S_OK);
        IPin* input = FirstPin(decoder, PINDIR_INPUT);
        IPin* output = FirstPin(decoder, PINDIR_OUTPUT);
        ASSERT_EQ(graph.builder->Connect(source->Output(), input), S_OK);
        ASSERT_EQ(graph.builder->Render(output), S_OK);
        ASSERT_EQ(graph.control->Run(), S_OK);
        ASSERT_TRUE(source->Push(ReadWholeFile(VideoStreamFile())));
        PumpFor(300);
        IBaseFilter* filters[] = {source, decoder};
        WatchBins(filters, 2, &finalized);
        input->Release();
        output->Release();
        decoder->Release();
        source->Release();
    }
    // Gives releases that finish a little after the graph's destructor time to happen before the
    // count is read.
    PumpFor(100);
    EXPECT_EQ(finalized, 2);
}

}  // namespace

namespace {

// Entry 3 is the first audio decoder and kind 2 is its own type in AcceptedKind. Render must link
// the decoder's output pad and, the stream being sound, must open no video window.
TEST(GraphManager, RenderCompletesDecodedAudioToTheDirectSoundRenderer)
{
    Graph graph;
    auto* source = new MemorySourceFilter(PinKindMediaType(2));
    IBaseFilter* decoder = CreateDecoder(DecoderClassIds[3]);
    ASSERT_EQ(graph.builder->AddFilter(source, L"Source"), S_OK);
    ASSERT_EQ(graph.builder->AddFilter(decoder, nullptr), S_OK);
    IPin* input = FirstPin(decoder, PINDIR_INPUT);
    IPin* output = FirstPin(decoder, PINDIR_OUTPUT);
    ASSERT_EQ(graph.builder->Connect(source->Output(), input), S_OK);
    EXPECT_EQ(graph.builder->Render(output), S_OK);
    EXPECT_TRUE(gst_pad_is_linked(static_cast<MediaPin*>(output)->GetPad()));
    EXPECT_EQ(FindWindowA(nullptr, "ActiveMovie Window"), nullptr);
    input->Release();
    output->Release();
    decoder->Release();
    source->Release();
}

// The set-up registers the decoder module with regsvr32, as any decoder of
// another maker: every class id of the decoder table then names the module.
TEST(DecoderModule, RegsvrRecordsTheSixClassesWithTheModulesPath)
{
    // Cleared before the run so that any class found was recorded by this regsvr32 call, and again
    // at the end so that later tests do not see these entries.
    ClearTestRegistry();
    // The variable set in front of the command applies to the child process alone and points it to
    // the test registry. The quotes keep paths with spaces in one piece, and with the output
    // discarded the exit status is what tells success.
    std::string command = "QUOVANEL_CLASSES='" + TestRegistryPath() + "' '" + QUOVANEL_REGSVR32_PATH + "' '" +
                          QUOVANEL_DECODERS_PATH + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const CLSID& clsid : DecoderClassIds) {
        std::string path;
        EXPECT_TRUE(FindClassModule(clsid, &path)) << GuidToString(clsid);
        // The path must be recorded in canonical form, absolute and with symbolic links resolved,
        // however the build spelled it.
        EXPECT_EQ(path, std::filesystem::canonical(QUOVANEL_DECODERS_PATH).string());
    }
    ClearTestRegistry();
}

}  // namespace
