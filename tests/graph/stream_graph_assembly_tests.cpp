// BuildStreamGraph over fake filters: every failure step with its exact
// message, and the shape of each kind of graph.
#include "graph/decoders.h"
#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "settings/settings.h"
#include "tests/graph/graph_test_support.h"

#include <cstring>
#include <functional>

namespace {

// Drives BuildStreamGraph against the fake World and checks what it returned, which messages it
// showed, which calls the fakes logged and what stayed in the slot table. Failures come from a
// table whose entries each spoil one part of World before the build; successful builds are
// compared with tables of decoder names, pin types and connections. A test that loops over a table
// calls InstallFakeClasses at the start of each pass and counts on getting a fresh World from it,
// then sets the decoder choice, then builds. Slots must be empty again before the next pass,
// because the checks count live objects and expect exact logs.
constexpr SHORT Video = VideoStreamKind;
constexpr SHORT Audio = AudioStreamKind;
constexpr SHORT Information = InformationStreamKind;

// One way for a build to fail. The kind and choice select the graph to build, setup spoils World
// just before the build, and messages is the complete list expected, in the order shown.
struct BuildFailure {
    std::string name;
    SHORT kind;
    SHORT choice;  // the decoder choice of the kind
    // Runs after InstallFakeClasses, as its changes are made to the World installed for this case.
    // The lambdas capture nothing, so they stay valid when the table is copied or returned.
    std::function<void()> setup;
    // Compared whole, with owner and caption: Error and Attention differ in their caption, and
    // both expect a box without an owner.
    std::vector<ShownMessage> messages;
    bool fatal;  // the main window is destroyed
};

// Returns 26 fixed cases and then four for each of the three decoder choices, 38 in all. The fixed
// ones follow the course of a build: graph, receiver and its settings, further filters,
// demultiplexer pin, connections, rendering. A new failure step in BuildStreamGraph needs its
// entry here.
std::vector<BuildFailure> BuildFailures()
{
    // The first two cases expect two boxes: CreateGraph shows its own under "Error" and returns a
    // failure, then BuildStreamGraph adds the one under "Attention!". The later failures show one
    // box each.
    std::vector<BuildFailure> cases = {
        {"graph manager missing",
         Video,
         0,
         [] { World.graphRegistered = false; },
         {Error("Cannot create filter graph"), Attention("Cannot create filter graph manager")},
         false},
        {"no media control",
         Audio,
         0,
         [] { World.graphHasMediaControl = false; },
         {Error("Cannot create media control"), Attention("Cannot create filter graph manager")},
         false},
        {"receiver missing, module not installed",
         Video,
         0,
         [] { World.receiver.registered = false; },
         {Attention("Cannot register receiver")},
         true},
        {"receiver not configurable",
         Video,
         0,
         [] { World.receiver.hasAddressConfig = false; },
         {Attention("Cannot configure receiver")},
         false},
        {"group refused",
         Information,
         0,
         [] { World.receiver.setGroupResult = E_INVALIDARG; },
         {Attention("Cannot set multicast address")},
         false},
        {"adapter refused",
         Audio,
         0,
         [] { World.receiver.setAdapterResult = E_FAIL; },
         {Attention("Cannot set server address")},
         false},
        {"demultiplexer missing, module not installed",
         Audio,
         0,
         [] { World.demux.registered = false; },
         {Attention("Cannot register demultiplexer")},
         true},
        {"sections filter missing, module not installed",
         Information,
         0,
         [] { World.sections.registered = false; },
         {Attention("Cannot register information filter")},
         true},
        {"DirectSound renderer missing",
         Audio,
         1,
         [] { World.directSound.registered = false; },
         {Attention("Cannot load DirectSound filter")},
         false},
        {"DirectSound renderer and decoder missing",
         Audio,
         0,
         [] {
             // With both classes missing just the DirectSound message may appear, which pins the
             // order: the renderer is added before the decoder, and the build ends at the first
             // failure.
             World.directSound.registered = false;
             World.audioDecoder.registered = false;
         },
         {Attention("Cannot load DirectSound filter")},
         false},
        {"no demultiplexer interface",
         Video,
         0,
         [] { World.demux.hasDemuxInterface = false; },
         {Attention("Cannot create out pin on demux")},
         false},
        {"PID not mapped",
         Audio,
         2,
         [] { World.demux.mapPidResult = E_FAIL; },
         {Attention("Cannot create out pin on demux")},
         false},
        {"sections pin not created",
         Information,
         0,
         [] { World.demux.createOutputPinResult = E_FAIL; },
         {Attention("Cannot create out pin on demux")},
         false},
        {"receiver without output",
         Video,
         0,
         [] { World.receiver.hasOutput = false; },
         {Attention("Cannot find receiver output")},
         false},
        {"receiver without pins enumerator",
         Information,
         0,
         [] { World.receiver.enumPinsResult = E_OUTOFMEMORY; },
         {Attention("Cannot find receiver output")},
         false},
        {"demultiplexer without input",
         Audio,
         0,
         [] { World.demux.hasInput = false; },
         {Attention("Cannot find demux input")},
         false},
        {"demultiplexer refuses the stream",
         Information,
         0,
         [] { World.failConnectInto = {FakeKind::Demultiplexer}; },
         {Attention("Cannot connect to demux")},
         false},
        {"demultiplexer output not listed",
         Video,
         1,
         [] { World.demux.outputPinListed = false; },
         {Attention("Cannot find demux output")},
         false},
        {"video decoder without input",
         Video,
         2,
         [] { World.videoDecoder.hasInput = false; },
         {Attention("Cannot find decoder input")},
         false},
        {"sections filter without input",
         Information,
         0,
         [] { World.sections.hasInput = false; },
         {Attention("Cannot find decoder input")},
         false},
        {"sections filter refuses the stream",
         Information,
         0,
         [] { World.failConnectInto = {FakeKind::Sections}; },
         {Attention("Cannot connect to information filter")},
         false},
        {"video decoder without output",
         Video,
         0,
         [] { World.videoDecoder.hasOutput = false; },
         {Attention("Cannot find decoder output")},
         false},
        {"audio decoder without output",
         Audio,
         1,
         [] { World.audioDecoder.hasOutput = false; },
         {Attention("Cannot find decoder output")},
         false},
        {"DirectSound renderer without input",
         Audio,
         0,
         [] { World.directSound.hasInput = false; },
         {Attention("Cannot find direct sound input")},
         false},
        {"DirectSound renderer refuses the sound",
         Audio,
         2,
         [] { World.failConnectInto = {FakeKind::DirectSound}; },
         {Attention("Cannot connect to direct sound")},
         false},
        {"video renderer not reached",
         Video,
         1,
         [] { World.renderResult = VFW_E_CANNOT_RENDER; },
         {Attention("Cannot connect to video renderer")},
         false},
    };
    // Indexed by decoder choice. The texts are compared character by character, so the line break
    // with the spaces around it and the class identifier belong to what is checked.
    const char* const videoLoad[] = {
        "Cannot load Elecard MPEG2 Video Decoder \r\n F50B3F13-19C4-11CF-AA9A-02608C9BABA2",
        "Cannot load InterVideo Video Decoder \r\n 0246CA20-776D-11D2-8010-00104B9B8592",
        "Cannot load CyberLink Video/SP Decoder \r\n 9BC1B781-85E3-11D2-98D0-0080C84E9C39"};
    const char* const audioLoad[] = {"Cannot load Moonlight Odio Dekoda \r\n E32C3B01-C81B-4D01-8AD4-2B93F7FA544C",
                                     "Cannot load InterVideo Audio Decoder \r\n 7E2E0DC1-31FD-11D2-9C21-00104B3801F6",
                                     "Cannot load CyberLink Audio Decoder \r\n 9BC1B780-85E3-11D2-98D0-0080C84E9C39"};
    // The two spaces before CyberLink here, and before Odio in the audio table, are part of the
    // expected text; tidying them makes the comparison fail.
    const char* const videoConnect[] = {"Cannot connect to Elecard video decoder",
                                        "Cannot connect to InterVideo video decoder",
                                        "Cannot connect to  CyberLink video decoder"};
    const char* const audioConnect[] = {"Cannot connect to  Odio Dekoda audio decoder",
                                        "Cannot connect to InterVideo audio decoder",
                                        "Cannot connect to CyberLink audio decoder"};
    // Each pass adds four cases, a missing and a refusing decoder for both kinds. For choice 1 the
    // first is named "video decoder missing 1" and expects videoLoad[1]. The texts are copied into
    // std::string, so the cases do not depend on the local arrays after the return.
    for (SHORT choice = 0; choice < 3; ++choice) {
        const std::string n = " " + std::to_string(choice);
        cases.push_back({"video decoder missing" + n,
                         Video,
                         choice,
                         [] { World.videoDecoder.registered = false; },
                         {Attention(videoLoad[choice])},
                         false});
        cases.push_back({"audio decoder missing" + n,
                         Audio,
                         choice,
                         [] { World.audioDecoder.registered = false; },
                         {Attention(audioLoad[choice])},
                         false});
        // The decoder class exists here and is added to the graph; it is the connection into it
        // that fails, so the message comes from the connect table and not from the load table.
        cases.push_back({"video decoder refuses the stream" + n,
                         Video,
                         choice,
                         [] { World.failConnectInto = {FakeKind::VideoDecoder}; },
                         {Attention(videoConnect[choice])},
                         false});
        // The demultiplexer is connected to the decoder before the decoder is connected to
        // DirectSound, so this failure ends the build with the renderer already added but not
        // connected.
        cases.push_back({"audio decoder refuses the stream" + n,
                         Audio,
                         choice,
                         [] { World.failConnectInto = {FakeKind::AudioDecoder}; },
                         {Attention(audioConnect[choice])},
                         false});
    }
    return cases;
}

// Adds two helpers to the folder fixture: one sets the decoder choice that belongs to a kind, the
// other looks for graphs left in the slot table.
class BuildStreamGraphTest : public GraphTestFolder {
protected:
    void SetChoice(SHORT kind, SHORT choice)
    {
        // Information graphs have no decoder choice; for them both globals stay as they are.
        if (kind == Video)
            VideoDecoderChoice = choice;
        else if (kind == Audio)
            AudioDecoderChoice = choice;
    }
    // Looks at the whole table, entry 0 included, although slots are handed out from 1.
    static bool NoSlotTaken()
    {
        for (StreamGraph* graph : StreamSlotTable)
            if (graph != nullptr)
                return false;
        return true;
    }
};

// Runs the cases in one test body, so each pass has to set up its own World and recorder. The
// checks use EXPECT, which lets the remaining cases run after one has failed.
TEST_F(BuildStreamGraphTest, EveryFailureShowsExactlyItsMessageAndLeavesNothingBehind)
{
    for (const BuildFailure& c : BuildFailures()) {
        // Puts the case name into the output of a failed check, which otherwise would not tell
        // which pass it came from.
        SCOPED_TRACE(c.name);
        InstallFakeClasses();
        // Starting again drops the previous recorder with its boxes, so the comparison below sees
        // the messages of this case alone.
        StartRecordingMessages();
        // A fatal failure destroys the main window, so one has to exist before the build.
        if (c.fatal)
            CreateMainWindow();
        SetChoice(c.kind, c.choice);
        c.setup();

        // The caller gets E_FAIL whatever the failing step returned: the refused group answers
        // E_INVALIDARG and the pins enumerator E_OUTOFMEMORY, yet both builds end in E_FAIL.
        EXPECT_EQ(BuildStreamGraph(0x100, c.kind), E_FAIL);
        EXPECT_EQ(RecordedMessages(), c.messages);
        EXPECT_TRUE(NoSlotTaken());
        // A failed build must undo what it had done so far, from nothing but the graph up to a
        // nearly complete chain when rendering fails.
        EXPECT_EQ(World.liveObjects, 0) << "a graph, filter, pin or interface survived";
        EXPECT_EQ(World.runCalls, 0);
        EXPECT_EQ(World.badReleases, 0);
        if (c.fatal) {
            EXPECT_TRUE(MainWindowDestroyed());
            EXPECT_TRUE(FolderFiles().empty()) << "nothing to install, nothing written";
        }
    }
}

TEST_F(BuildStreamGraphTest, WithThirtySixGraphsLiveTheNextBuildShowsTheLimit)
{
    // Information graphs fill slots 1 to 36; they need no decoder choice and take no PID.
    for (int i = 0; i < MaxStreamGraphs; ++i)
        ASSERT_EQ(BuildStreamGraph(0, Information), S_OK);
    // Kept to show that the refused build gives up before it creates a graph manager: the count
    // must be the same afterwards.
    const int graphs = World.graphsCreated;
    EXPECT_EQ(BuildStreamGraph(0x44, Video), E_FAIL);
    EXPECT_EQ(RecordedMessages(),
              std::vector<ShownMessage>{Attention("In version 0.98 more than 37 streams  is impossible")});
    EXPECT_EQ(World.graphsCreated, graphs);
    // A refused allocation leaves LastAllocatedSlot at the last slot really handed out.
    EXPECT_EQ(LastAllocatedSlot, 36);
    // One freed slot is enough to build again. Slot 7 is then the sole free one, so the new graph
    // must land there and LastAllocatedSlot falls from 36 to 7.
    ReleaseSlot(7);
    ASSERT_EQ(BuildStreamGraph(0x44, Video), S_OK);
    EXPECT_EQ(LastAllocatedSlot, 7);
}

// The first graph holds slot 1, so the failing build works in slot 2 and has to empty it. The
// repeated build then gets 2 again; had the failed one kept its slot, it would get 3.
TEST_F(BuildStreamGraphTest, AFailedBuildLeavesItsSlotForTheNext)
{
    ASSERT_EQ(BuildStreamGraph(0x100, Video), S_OK);
    World.failConnectInto = {FakeKind::Demultiplexer};
    EXPECT_EQ(BuildStreamGraph(0x101, Video), E_FAIL);
    EXPECT_EQ(StreamSlotTable[2], nullptr);
    // World keeps its settings until they are changed or the fakes are installed again, so the
    // refusal has to be lifted by hand.
    World.failConnectInto.clear();
    ASSERT_EQ(BuildStreamGraph(0x101, Video), S_OK);
    EXPECT_EQ(LastAllocatedSlot, 2);
}

// What a successful build must show for one decoder choice: the name the decoder is added under
// and the media type of the demultiplexer pin that feeds it.
struct DecoderShape {
    SHORT kind;
    SHORT choice;
    // No value means that the filter is added with a null name, which differs from an empty one.
    std::optional<std::wstring> decoderName;
    const GUID* pinMajor;
    const GUID* pinSubtype;
    const GUID* pinFormat;
};

// Builds each of the six kind and choice pairs on a fresh World and follows the graph through the
// logs: filters added, pin created, PID mapped, filters connected, output rendered.
TEST_F(BuildStreamGraphTest, VideoAndAudioGraphsTakeTheChosenDecoderAndPinType)
{
    const DecoderShape shapes[] = {
        {Video, 0, L"Elecard MPEG2 Video Decoder", &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_VIDEO, &FORMAT_VideoInfo},
        {Video, 1, std::nullopt, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, &FORMAT_VideoInfo},
        {Video, 2, L"CyberLink Video/SP Decoder", &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, &FORMAT_MPEG2Video},
        {Audio, 0, L"Monlight Odio Dekoda", &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Audio, &FORMAT_WaveFormatEx},
        {Audio, 1, L"InterVideo Audio Decoder", &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO, &FORMAT_WaveFormatEx},
        {Audio, 2, L"CyberLink Audio Decoder", &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO, &FORMAT_WaveFormatEx},
    };
    for (const DecoderShape& shape : shapes) {
        const std::string name = (shape.kind == Video ? "video " : "audio ") + std::to_string(shape.choice);
        SCOPED_TRACE(name);
        InstallFakeClasses();
        SetChoice(shape.kind, shape.choice);
        ASSERT_EQ(BuildStreamGraph(0x1C2, shape.kind), S_OK);
        EXPECT_TRUE(RecordedMessages().empty());
        // Slot 1 on each pass, because the pass before ended with ReleaseAllSlots.
        EXPECT_EQ(LastAllocatedSlot, 1);
        StreamGraph* graph = StreamSlotTable[1];
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->running, 0);
        EXPECT_EQ(World.runCalls, 0);

        const bool audio = shape.kind == Audio;
        const FakeKind decoder = audio ? FakeKind::AudioDecoder : FakeKind::VideoDecoder;
        // Reduces the log to kind and name so that it can be compared as one list, which checks
        // the number and order of the filters as well.
        std::vector<std::pair<FakeKind, std::optional<std::wstring>>> added;
        for (const RecordedAddFilter& a : World.addFilters)
            added.emplace_back(a.kind, a.name);
        std::vector<std::pair<FakeKind, std::optional<std::wstring>>> expected = {
            {FakeKind::Receiver, L"MPEG-2 Multicast Receiver"}, {FakeKind::Demultiplexer, L"MPEG-2 Demultiplexer"}};
        // The DirectSound renderer stands before the decoder, in the order in which the build adds
        // them.
        if (audio)
            expected.emplace_back(FakeKind::DirectSound, L"Default DirectSound Device");
        expected.emplace_back(decoder, shape.decoderName);
        EXPECT_EQ(added, expected);
        // The class name carries the choice number and so proves which decoder was created, even
        // for video choice 1, where no filter name tells it.
        EXPECT_EQ(World.addFilters.back().className,
                  std::string(audio ? "audio decoder " : "video decoder ") + std::to_string(shape.choice));

        ASSERT_EQ(World.createdPins.size(), 1u);
        EXPECT_EQ(World.createdPins[0].type.majortype, *shape.pinMajor);
        EXPECT_EQ(World.createdPins[0].type.subtype, *shape.pinSubtype);
        EXPECT_EQ(World.createdPins[0].type.formattype, *shape.pinFormat);
        // The outer list has one entry for a mapping call, the inner one its PIDs: a single call
        // with the single PID 0x1C2.
        EXPECT_EQ(World.mappedPids, (std::vector<std::vector<ULONG>>{{0x1C2}}));

        std::vector<std::pair<FakeKind, FakeKind>> connects = {{FakeKind::Receiver, FakeKind::Demultiplexer},
                                                               {FakeKind::Demultiplexer, decoder}};
        if (audio)
            connects.emplace_back(decoder, FakeKind::DirectSound);
        EXPECT_EQ(World.connects, connects);
        // Audio is connected to its renderer pin by pin, while video leaves the last step to one
        // Render call.
        EXPECT_EQ(World.renderCalls, audio ? 0 : 1);
        // Video fills pin positions 0 to 4. Audio fills 5 as well, for the input of the
        // DirectSound renderer. A position past these must stay empty.
        for (int pin = 0; pin < StreamGraphPinPositions; ++pin)
            EXPECT_EQ(graph->pins[pin] != nullptr, pin <= 4 || (audio && pin == 5)) << "pin position " << pin;
        // Released before the next pass installs new fakes, so that the count of live objects
        // belongs to this graph.
        ReleaseAllSlots();
        EXPECT_EQ(World.liveObjects, 0);
    }
}

TEST_F(BuildStreamGraphTest, InformationGraphIgnoresThePidAndLooksForNoOutput)
{
    World.sections.hasOutput = true;  // an output it must not look for
    // A PID other than 0 is passed on purpose: the build must succeed and still map nothing.
    ASSERT_EQ(BuildStreamGraph(0x1234, Information), S_OK);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_TRUE(World.mappedPids.empty());
    ASSERT_EQ(World.createdPins.size(), 1u);
    EXPECT_EQ(World.createdPins[0].type.majortype, MEDIATYPE_MPEG2_SECTIONS);
    ASSERT_EQ(World.addFilters.size(), 3u);
    EXPECT_EQ(World.addFilters[2].kind, FakeKind::Sections);
    EXPECT_EQ(World.addFilters[2].name, std::wstring(L"MPEG-2 Sections and Tables"));
    EXPECT_EQ(World.connects,
              (std::vector<std::pair<FakeKind, FakeKind>>{{FakeKind::Receiver, FakeKind::Demultiplexer},
                                                          {FakeKind::Demultiplexer, FakeKind::Sections}}));
    StreamGraph* graph = StreamSlotTable[LastAllocatedSlot];
    // Position 4 takes the decoder output in the other graphs. It stays empty here although the
    // fake sections filter offers an output.
    EXPECT_EQ(graph->pins[4], nullptr);
    EXPECT_EQ(World.renderCalls, 0);
    EXPECT_NE(graph->filters[2], nullptr);
}

// The port is swapped to network order on its way to the receiver, while the two addresses must
// arrive with the same value as in the settings.
TEST_F(BuildStreamGraphTest, ReceiverGetsTheSettingsInNetworkByteOrder)
{
    ASSERT_EQ(BuildStreamGraph(0, Information), S_OK);
    EXPECT_EQ(World.groupAddress, MulticastAddress);
    EXPECT_EQ(World.adapterAddress, AdapterAddress);
    // Copying the bytes shows the port as it lies in memory, whatever the byte order of the
    // machine. The default must give 0x81, 0x09, which is port 0x8109 or 33033.
    BYTE port[2];
    std::memcpy(port, &World.groupPort, 2);
    EXPECT_EQ(port[0], 0x81);
    EXPECT_EQ(port[1], 0x09);

    Port = 0x00017531;  // only the low 16 bits are the port
    // A second build is needed, since the port is handed over during a build. Of 0x00017531 the
    // part 0x7531 remains, high byte first: 0x75, 0x31.
    ASSERT_EQ(BuildStreamGraph(0, Information), S_OK);
    std::memcpy(port, &World.groupPort, 2);
    EXPECT_EQ(port[0], 0x75);
    EXPECT_EQ(port[1], 0x31);
}

}  // namespace

namespace {

// Streams of the further codings type the demultiplexer pin by their coding (the
// stream_type that names it), with every decoder choice, and go to the chosen
// decoder as MPEG streams do.
TEST_F(BuildStreamGraphTest, FurtherCodingsTypeThePinByTheirCodingWithEveryDecoder)
{
    // Holds no decoder choice, because the expected pin type is the same for each of the three.
    struct CodingShape {
        BYTE coding;
        SHORT kind;
        const GUID* pinMajor;
        const GUID* pinSubtype;
        const GUID* pinFormat;
    };
    // Here the coding outweighs the decoder: video choice 0 gets MEDIATYPE_Stream without a
    // coding, but MEDIATYPE_Video for 0x1B and 0x24.
    const CodingShape shapes[] = {
        {0x1B, Video, &MEDIATYPE_Video, &MEDIASUBTYPE_H264, &FORMAT_MPEG2Video},
        {0x24, Video, &MEDIATYPE_Video, &MEDIASUBTYPE_HEVC, &FORMAT_MPEG2Video},
        {0x0F, Audio, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG_ADTS_AAC, &FORMAT_WaveFormatEx},
        {0x11, Audio, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG_LOAS, &FORMAT_WaveFormatEx},
        {0x81, Audio, &MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3, &FORMAT_WaveFormatEx},
        {0x87, Audio, &MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_DDPLUS, &FORMAT_WaveFormatEx},
    };
    for (const CodingShape& shape : shapes) {
        // Six codings with three choices make 18 builds, each on a fresh World and with an empty
        // slot table.
        for (SHORT choice = 0; choice < 3; ++choice) {
            // The coding is printed in decimal, so 0x1B appears as 27.
            SCOPED_TRACE("coding " + std::to_string(shape.coding) + ", choice " + std::to_string(choice));
            InstallFakeClasses();
            SetChoice(shape.kind, choice);
            ASSERT_EQ(BuildStreamGraph(0x1C2, shape.kind, shape.coding), S_OK);
            EXPECT_TRUE(RecordedMessages().empty());
            // The coding changes the pin alone; the decoder created is still the one chosen in the
            // settings.
            EXPECT_EQ(World.addFilters.back().className,
                      std::string(shape.kind == Audio ? "audio decoder " : "video decoder ") + std::to_string(choice));
            ASSERT_EQ(World.createdPins.size(), 1u);
            EXPECT_EQ(World.createdPins[0].type.majortype, *shape.pinMajor);
            EXPECT_EQ(World.createdPins[0].type.subtype, *shape.pinSubtype);
            EXPECT_EQ(World.createdPins[0].type.formattype, *shape.pinFormat);
            EXPECT_EQ(World.mappedPids, (std::vector<std::vector<ULONG>>{{0x1C2}}));
            ReleaseAllSlots();
            EXPECT_EQ(World.liveObjects, 0);
        }
    }
}

// MPEG-1/2 video and MPEG-1/2 audio keep the pin type of the chosen decoder.
TEST_F(BuildStreamGraphTest, MpegCodingsKeepTheDecodersPinType)
{
    // Has a choice field, unlike the table of the further codings, because the decoder decides the
    // pin type here.
    struct MpegShape {
        BYTE coding;
        SHORT kind;
        SHORT choice;
        const GUID* pinMajor;
        const GUID* pinSubtype;
    };
    // Coding 0x03 appears with two choices and expects MPEG1Audio for 0 but MPEG2_AUDIO for 2,
    // while 0x03 and 0x04 give the same type for choice 0. The type thus follows the decoder and
    // not the coding.
    const MpegShape shapes[] = {
        {0x01, Video, 0, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_VIDEO},
        {0x02, Video, 1, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
        {0x03, Audio, 0, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Audio},
        {0x04, Audio, 0, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Audio},
        {0x03, Audio, 2, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO},
    };
    for (const MpegShape& shape : shapes) {
        SCOPED_TRACE("coding " + std::to_string(shape.coding) + ", choice " + std::to_string(shape.choice));
        InstallFakeClasses();
        SetChoice(shape.kind, shape.choice);
        ASSERT_EQ(BuildStreamGraph(0x1C2, shape.kind, shape.coding), S_OK);
        ASSERT_EQ(World.createdPins.size(), 1u);
        EXPECT_EQ(World.createdPins[0].type.majortype, *shape.pinMajor);
        EXPECT_EQ(World.createdPins[0].type.subtype, *shape.pinSubtype);
        ReleaseAllSlots();
    }
}

}  // namespace
