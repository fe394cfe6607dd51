// The filter module installer: what it writes, where, and how long it takes;
// its failures ending the program; and the real carried modules installed
// and registered on first use.
#include "graph/filter_module_installer.h"
#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "platform/com/registry.h"
#include "platform/dshow/builtin.h"
#include "resources/resources.h"
#include "tests/graph/graph_test_support.h"

#include <unistd.h>

#include <chrono>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The step of 7 shares no factor with 256, so values repeat only after 256 bytes and a shifted
// copy shows. Pattern(1000, 1) starts 1, 8, 15; at index 37 the sum 260 wraps to 4.
std::vector<BYTE> Pattern(std::size_t size, BYTE seed)
{
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(seed + i * 7);
    return bytes;
}

class InstallFilterModuleTest : public GraphTestFolder {
protected:
    void SetUp() override
    {
        // The base class must run first, since it empties the resource table. The entries point at
        // the bytes of the members below without copying them, so they are good for this fixture's
        // lifetime only.
        GraphTestFolder::SetUp();
        SetModuleResourcesForTest({{"RECEIVER", &receiver}, {"INFO", &info}, {"DEMUX", &demux}});
    }
    // Makes the folder we stand in refuse new files, also to a user whom
    // permissions do not stop: then the folder is removed under our feet.
    void MakeFolderUnwritable()
    {
        ASSERT_EQ(chmod(Folder().c_str(), 0555), 0);
        // access() still succeeds for root in spite of the mode, hence the second way. rmdir takes
        // an empty folder only, so call this before anything is written.
        if (access(".", W_OK) == 0) {
            ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
            ASSERT_EQ(rmdir(Folder().c_str()), 0);
        }
    }
    const std::vector<BYTE> receiver = Pattern(1000, 1);
    const std::vector<BYTE> info = Pattern(777, 2);
    const std::vector<BYTE> demux = Pattern(4096, 3);
};

TEST_F(InstallFilterModuleTest, ModulesOutsideOneToThreeWriteNothingAndDoNotWait)
{
    const auto start = Clock::now();
    // The nearest numbers on either side of the valid range, and zero's negative neighbour. A
    // successful installation takes at least 3 seconds, so three calls within one second show that
    // none of them waited.
    for (FilterModule module : {FilterModule(0), FilterModule(4), FilterModule(-1)})
        EXPECT_EQ(InstallFilterModule(module), E_FAIL) << module;
    EXPECT_LT(MillisecondsSince(start), 1000);
    EXPECT_TRUE(FolderFiles().empty());
}

TEST_F(InstallFilterModuleTest, AnExistingFileIsReplacedByExactlyTheResource)
{
    // The old file is longer than the 4096 byte resource, so writing without truncation would
    // leave a tail of x and fail the comparison.
    std::ofstream(Folder() + "/mpg2splt.ax", std::ios::binary) << std::string(100000, 'x');
    const auto start = Clock::now();
    EXPECT_EQ(InstallFilterModule(3), S_OK);
    const long waited = MillisecondsSince(start);
    EXPECT_GE(waited, 3000);
    EXPECT_LT(waited, 5000) << "the wait does not depend on the registration tool";
    EXPECT_EQ(ReadFolderFile("mpg2splt.ax"), demux);
}

TEST_F(InstallFilterModuleTest, AMissingResourceWritesNothing)
{
    // Replaces the whole table: INFO stays, but module 1 needs RECEIVER.
    SetModuleResourcesForTest({{"INFO", &info}});
    EXPECT_EQ(InstallFilterModule(1), E_FAIL);
    EXPECT_TRUE(FolderFiles().empty());
}

TEST_F(InstallFilterModuleTest, AnUnwritableFolderFailsEveryModuleAtOnce)
{
    MakeFolderUnwritable();
    const auto start = Clock::now();
    for (FilterModule module : {FilterModule(1), FilterModule(2), FilterModule(3)})
        EXPECT_EQ(InstallFilterModule(module), E_FAIL) << module;
    EXPECT_LT(MillisecondsSince(start), 1000);
}

struct FatalCase {
    SHORT kind;
    // A plain function pointer, to which a lambda without captures converts; the cases use it to
    // change the global World.
    void (*setup)();
    const char* message;
};

TEST_F(InstallFilterModuleTest, AnUnwritableFolderEndsTheProgramWithTheModulesMessage)
{
    MakeFolderUnwritable();
    const FatalCase cases[] = {
        {VideoStreamKind, [] { World.receiver.registered = false; }, "Cannot register receiver"},
        {AudioStreamKind, [] { World.demux.registered = false; }, "Cannot register demultiplexer"},
        {InformationStreamKind, [] { World.sections.registered = false; }, "Cannot register information filter"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts afresh: installing the fakes resets World and so must come before
        // c.setup(), and a new window is needed because the previous case destroyed its own.
        InstallFakeClasses();
        StartRecordingMessages();
        CreateMainWindow();
        c.setup();
        EXPECT_EQ(BuildStreamGraph(0x200, c.kind), E_FAIL);
        EXPECT_EQ(RecordedMessages(), std::vector<ShownMessage>{Attention(c.message)});
        EXPECT_TRUE(MainWindowDestroyed());
        // The test window's procedure releases all slots on WM_DESTROY, so none may still hold a
        // graph here.
        for (StreamGraph* graph : StreamSlotTable)
            EXPECT_EQ(graph, nullptr);
        EXPECT_EQ(World.liveObjects, 0);
    }
}

// The receiver's module is written and registered, but its class still
// cannot be created: the build ends with a message of its own and frees its
// slot, and the program goes on.
TEST_F(InstallFilterModuleTest, AReceiverStillMissingAfterInstallationEndsOnlyTheBuild)
{
    CreateMainWindow();
    // The fake reads this switch on each creation, so writing the module does not bring the class
    // back and a later attempt fails too.
    World.receiver.registered = false;
    EXPECT_EQ(BuildStreamGraph(0x200, VideoStreamKind), E_FAIL);
    EXPECT_EQ(RecordedMessages(), std::vector<ShownMessage>{Attention("Cannot load MPEG-2 Multicast Receiver")});
    EXPECT_FALSE(MainWindowDestroyed());
    EXPECT_EQ(StreamSlotTable[1], nullptr);
    EXPECT_EQ(World.liveObjects, 0);
    // The file stays in the folder, which shows that the build went through the installer before
    // giving up.
    EXPECT_EQ(ReadFolderFile("dsnet.ax"), receiver);
}

TEST_F(InstallFilterModuleTest, ADemultiplexerStillMissingAfterInstallationEndsOnlyTheBuild)
{
    CreateMainWindow();
    World.demux.registered = false;
    EXPECT_EQ(BuildStreamGraph(0x200, AudioStreamKind), E_FAIL);
    EXPECT_EQ(RecordedMessages(), std::vector<ShownMessage>{Attention("Cannot load MPEG-2 Demultiplexer")});
    EXPECT_FALSE(MainWindowDestroyed());
    EXPECT_EQ(StreamSlotTable[1], nullptr);
    // Covers whatever the build had created before the failure: a graph or filter not given back
    // would show here.
    EXPECT_EQ(World.liveObjects, 0);
}

// --- The real carried modules -------------------------------------------------

struct CarriedCase {
    FilterModule module;
    const char* fileName;
    const CLSID* clsid;
};

// Runs against real classes instead of the fakes. The last test uses this fixture through TEST_F,
// without a parameter, so the set-up and helpers must not call GetParam().
class RealCarriedModules : public GraphTestFolder, public ::testing::WithParamInterface<CarriedCase> {
protected:
    void SetUp() override
    {
        GraphTestFolder::SetUp();
        // Has to follow the base set-up, which installs the fakes and empties the resource table
        // and would otherwise undo both steps.
        UseRealClasses();
        InstallProgramResources();
    }
    void TearDown() override
    {
        ReleaseAllSlots();
        GraphTestFolder::TearDown();
    }
    static std::vector<BYTE> ResourceBytes(const char* name)
    {
        HRSRC resource = FindResourceA(nullptr, name, RT_RCDATA);
        if (resource == nullptr)
            return {};
        const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, resource)));
        return std::vector<BYTE>(data, data + SizeofResource(nullptr, resource));
    }
};

TEST_P(RealCarriedModules, FirstCreationFailsThenTheInstalledModuleServesTheClass)
{
    const CarriedCase& c = GetParam();
    IBaseFilter* filter = nullptr;
    EXPECT_EQ(
        CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
        REGDB_E_CLASSNOTREG);

    const auto start = Clock::now();
    ASSERT_EQ(InstallFilterModule(c.module), S_OK);
    EXPECT_GE(MillisecondsSince(start), 3000);

    const char* resourceName = c.module == 1 ? "RECEIVER" : c.module == 2 ? "INFO" : "DEMUX";
    const std::vector<BYTE> expected = ResourceBytes(resourceName);
    // ResourceBytes gives an empty vector for an unknown name, and a missing file also reads as
    // empty, so without this check the comparison below could pass with nothing installed.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFolderFile(c.fileName), expected);
    std::string registered;
    ASSERT_TRUE(FindClassModule(*c.clsid, &registered)) << "regsvr32 did not register the module";
    // The full path shows that the class is served from this test's folder and not by a copy
    // registered elsewhere.
    EXPECT_EQ(registered, Folder() + "/" + c.fileName);

    ASSERT_EQ(
        CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
        S_OK);
    filter->Release();
}

INSTANTIATE_TEST_SUITE_P(Modules, RealCarriedModules,
                         ::testing::Values(CarriedCase{1, "dsnet.ax", &CLSID_MulticastReceiver},
                                           CarriedCase{2, "mpeg2data.ax", &CLSID_Mpeg2Data},
                                           CarriedCase{3, "mpg2splt.ax", &CLSID_MPEG2Demultiplexer}),
                         [](const ::testing::TestParamInfo<CarriedCase>& info) {
                             return std::string(info.param.module == 1   ? "Receiver"
                                                : info.param.module == 2 ? "Sections"
                                                                         : "Demultiplexer");
                         });

// The first information graph on a fresh machine installs all three modules
// and is built without a message.
TEST_F(RealCarriedModules, TheFirstInformationGraphInstallsEveryCarriedModule)
{
    const auto start = Clock::now();
    ASSERT_EQ(BuildStreamGraph(0, InformationStreamKind), S_OK);
    // Three installations of at least 3 seconds each, one after another.
    EXPECT_GE(MillisecondsSince(start), 9000);
    EXPECT_TRUE(RecordedMessages().empty());
    // The class registry lies in the test process's own folder (test_environment.h).
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"dsnet.ax", "mpeg2data.ax", "mpg2splt.ax"}));
    StreamGraph* graph = StreamSlotTable[LastAllocatedSlot];
    ASSERT_NE(graph, nullptr);
    EXPECT_NE(graph->filters[2], nullptr);
    EXPECT_EQ(graph->running, 0);

    // The next build finds them registered and waits for nothing.
    const auto again = Clock::now();
    ASSERT_EQ(BuildStreamGraph(0, InformationStreamKind), S_OK);
    // Less than one module's wait, so a single repeated installation would already fail the test.
    EXPECT_LT(MillisecondsSince(again), 3000);
}

}  // namespace
