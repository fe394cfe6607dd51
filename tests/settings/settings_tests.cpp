// The settings file: what LoadSettings makes of a missing, a complete, a
// short or a long file and of names that hold no settings (a folder, a FIFO,
// a dangling link), and what SaveSettings writes, also when killed; the
// volume's file, LoadVolume and SaveVolume.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/win32/winmm.h"
#include "playback/volume.h"
#include "settings/settings.h"
#include "settings/volume_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes DefaultBytes = {0xEB, 0x0A, 0x0A, 0x0A, 0x7F, 0x00, 0x00, 0x01, 0x09, 0x81, 0x00, 0x00};
// Another set of settings than the defaults: 239.1.2.3, 10.0.0.7, port 1234.
const Bytes OtherBytes = {0xEF, 0x01, 0x02, 0x03, 0x0A, 0x00, 0x00, 0x07, 0xD2, 0x04, 0x00, 0x00};

void SetInMemory(const Bytes& bytes)
{
    std::memcpy(&MulticastAddress, bytes.data(), 4);
    std::memcpy(&AdapterAddress, bytes.data() + 4, 4);
    std::memcpy(&Port, bytes.data() + 8, 4);
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quovanel-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/quol.ini";
        MulticastAddress = AdapterAddress = Port = 0;
    }
    void TearDown() override
    {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(folder);
    }
    void Write(const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes Read()
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // LoadSettings on the file; a load that does not return in time fails the
    // test (a FIFO once held it for good) and the test goes on.
    HRESULT LoadedWithin(std::chrono::seconds limit)
    {
        auto load = std::async(std::launch::async, [this] { return LoadSettings(path.c_str()); });
        if (load.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "LoadSettings did not return within " << limit.count() << " s";
            std::quick_exit(1);  // the blocked thread cannot be joined
        }
        return load.get();
    }
    // The settings as the file would hold them.
    static Bytes InMemory()
    {
        Bytes bytes(12);
        std::memcpy(bytes.data(), &MulticastAddress, 4);
        std::memcpy(bytes.data() + 4, &AdapterAddress, 4);
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = static_cast<unsigned char>(Port >> (8 * i));
        return bytes;
    }
    std::string folder;
    std::string path;
};

TEST_F(SettingsFile, MissingFileIsCreatedWithTheDefaultsWhichAreLoaded)
{
    EXPECT_EQ(LoadSettings(path.c_str()), S_OK);
    EXPECT_EQ(Read(), DefaultBytes);
    const unsigned char* group = reinterpret_cast<const unsigned char*>(&MulticastAddress);
    EXPECT_EQ((std::array<int, 4>{group[0], group[1], group[2], group[3]}), (std::array<int, 4>{235, 10, 10, 10}))
        << "first octet in the lowest-addressed byte";
    const unsigned char* adapter = reinterpret_cast<const unsigned char*>(&AdapterAddress);
    EXPECT_EQ((std::array<int, 4>{adapter[0], adapter[1], adapter[2], adapter[3]}), (std::array<int, 4>{127, 0, 0, 1}));
    EXPECT_EQ(Port, 33033u);
}

TEST_F(SettingsFile, ExistingFileIsTakenUnchangedAndWrittenBackAsMemoryHoldsIt)
{
    // Neither a group address, nor a port in range, nor a small port: no check.
    const Bytes stored = {10, 1, 2, 3, 192, 168, 7, 9, 0x70, 0x11, 0x01, 0x00};  // port 70000
    Write(stored);
    ASSERT_EQ(LoadSettings(path.c_str()), S_OK);
    EXPECT_EQ(InMemory(), stored);
    EXPECT_EQ(Port, 70000u);
    EXPECT_EQ(Read(), stored) << "loading does not touch the file";
    EXPECT_EQ(SaveSettings(path.c_str()), S_OK);
    EXPECT_EQ(Read(), stored);
    Port = 9;
    EXPECT_EQ(SaveSettings(path.c_str()), S_OK);
    EXPECT_EQ(Read(), (Bytes{10, 1, 2, 3, 192, 168, 7, 9, 9, 0, 0, 0}));
}

TEST_F(SettingsFile, LongerFileIsReadUpToItsTwelfthByte)
{
    Bytes stored = DefaultBytes;
    stored[11] = 0x02;
    Bytes longer = stored;
    longer.insert(longer.end(), {0xAA, 0xBB, 0xCC});
    Write(longer);
    ASSERT_EQ(LoadSettings(path.c_str()), S_OK);
    EXPECT_EQ(InMemory(), stored);
}

// A name that holds no settings gives the defaults, never values the file does
// not hold (blank fields in the dialog, zeros saved at exit), and is said on
// stderr; the name is left as it is, and a save puts the settings there.
TEST_F(SettingsFile, NameWithoutSettingsGivesTheDefaultsAndASaveWritesThem)
{
    namespace fs = std::filesystem;
    const struct {
        const char* case_;
        std::function<void(const std::string&)> make;
        std::function<bool(const std::string&)> leftAlone;
        const char* said;
        bool saveWrites;
    } cases[] = {
        {"empty", [&](const std::string&) { Write({}); }, [](const std::string& p) { return fs::file_size(p) == 0; },
         "holds 0 of the 12 bytes", true},
        {"5 bytes", [&](const std::string&) { Write(Bytes(DefaultBytes.begin(), DefaultBytes.begin() + 5)); },
         [](const std::string& p) { return fs::file_size(p) == 5; }, "holds 5 of the 12 bytes", true},
        {"11 bytes", [&](const std::string&) { Write(Bytes(DefaultBytes.begin(), DefaultBytes.begin() + 11)); },
         [](const std::string& p) { return fs::file_size(p) == 11; }, "holds 11 of the 12 bytes", true},
        {"a folder", [](const std::string& p) { fs::create_directory(p); },
         [](const std::string& p) { return fs::is_directory(p); },
         "neither a regular file that can be read nor one that can be made", false},
        {"a link to a file in a folder that is not there",
         [](const std::string& p) { fs::create_symlink("/nonexistent/quovanel/quol.ini", p); },
         [](const std::string& p) { return fs::is_symlink(p) && !fs::exists(p); },
         "neither a regular file that can be read nor one that can be made", true},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         [](const std::string& p) { return fs::is_fifo(p); },
         "neither a regular file that can be read nor one that can be made", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_);
        fs::remove_all(path);
        c.make(path);
        SetInMemory(OtherBytes);
        testing::internal::CaptureStderr();
        const HRESULT loaded = LoadedWithin(std::chrono::seconds(5));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  path + ": " + c.said + ": the settings are the defaults (235.10.10.10, 127.0.0.1, 33033)\n");
        EXPECT_EQ(loaded, E_FAIL);
        EXPECT_EQ(InMemory(), DefaultBytes);
        EXPECT_TRUE(c.leftAlone(path)) << "the name is left as it was";
        EXPECT_EQ(SaveSettings(path.c_str()), S_OK);
        if (c.saveWrites) {
            EXPECT_EQ(Read(), DefaultBytes) << "the save puts the settings in a regular file of the name";
        }
    }
}

TEST_F(SettingsFile, ReadOnlyFolderWithoutTheFileGivesTheDefaults)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(LoadSettings(path.c_str()), E_FAIL);
    EXPECT_EQ(InMemory(), DefaultBytes);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SettingsFile, SaveReplacesAnExistingFileWithExactlyTwelveBytes)
{
    Write(Bytes(40, 0x55));
    std::memcpy(&MulticastAddress, DefaultBytes.data(), 4);
    std::memcpy(&AdapterAddress, DefaultBytes.data() + 4, 4);
    Port = 33033;
    EXPECT_EQ(SaveSettings(path.c_str()), S_OK);
    EXPECT_EQ(Read(), DefaultBytes);
}

// A file truncated and rewritten in place is the same file before and after:
// whoever holds it open sees it emptied. A file replaced whole leaves the old
// one as it was.
TEST_F(SettingsFile, SaveReplacesTheFileWholeInsteadOfRewritingItInPlace)
{
    Write(DefaultBytes);
    const int old = open(path.c_str(), O_RDONLY);
    ASSERT_GE(old, 0);
    SetInMemory(OtherBytes);
    EXPECT_EQ(SaveSettings(path.c_str()), S_OK);
    Bytes oldContent(16);
    const ssize_t oldSize = pread(old, oldContent.data(), oldContent.size(), 0);
    close(old);
    ASSERT_GE(oldSize, 0);
    oldContent.resize(static_cast<std::size_t>(oldSize));
    EXPECT_EQ(oldContent, DefaultBytes);
    EXPECT_EQ(Read(), OtherBytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Kills, in each round, a process that saves two sets of settings in turn, at
// a moment from `first` microseconds on, spread over `spread`; after each the
// file holds one set or the other.
void KillSavesAtMoments(const std::string& path, int rounds, unsigned first, unsigned spread)
{
    for (int round = 0; round < rounds; ++round) {
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            for (unsigned i = 0;; ++i) {
                SetInMemory(i % 2 ? OtherBytes : DefaultBytes);
                SaveSettings(path.c_str());
            }
        }
        usleep(static_cast<useconds_t>(first + round * 373 % spread));
        kill(saver, SIGKILL);
        waitpid(saver, nullptr, 0);
        std::ifstream in(path, std::ios::binary);
        const Bytes now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(now == DefaultBytes || now == OtherBytes) << "round " << round << ": " << now.size() << " bytes";
    }
}

// A process killed while it saves (here: one that saves two sets of settings in
// turn, killed at forty different moments) leaves the old file or the new one,
// never an empty or a partial one; the next start removes what the killed save
// left beside it and loads the file.
TEST_F(SettingsFile, SaveKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    Write(DefaultBytes);
    KillSavesAtMoments(path, 40, 2000, 5000);
    EXPECT_EQ(LoadSettings(path.c_str()), S_OK);
    EXPECT_TRUE(InMemory() == DefaultBytes || InMemory() == OtherBytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// The same where the save must rewrite the file in place (no room beside it):
// killed at two hundred moments, it leaves the old bytes or the new ones.
TEST_F(SettingsFile, InPlaceSaveKilledAtAnyMomentLeavesTheOldOrTheNewBytes)
{
    Write(DefaultBytes);
    ASSERT_TRUE(std::filesystem::create_directory(path + ".tmp"));
    KillSavesAtMoments(path, 200, 500, 3000);
}

TEST_F(SettingsFile, LoadRemovesTheTemporaryFileOfAKilledSave)
{
    Write(OtherBytes);
    std::ofstream(path + ".tmp", std::ios::binary) << "half";
    EXPECT_EQ(LoadSettings(path.c_str()), S_OK);
    EXPECT_EQ(InMemory(), OtherBytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Where nothing can be made beside the file (here the temporary file's name is
// taken by a folder; a folder without write permission does the same to any
// user but the superuser) the save still writes the file.
TEST_F(SettingsFile, SaveWithoutRoomBesideTheFileRewritesItInPlace)
{
    Write(DefaultBytes);
    ASSERT_TRUE(std::filesystem::create_directory(path + ".tmp"));
    SetInMemory(OtherBytes);
    EXPECT_EQ(SaveSettings(path.c_str()), S_OK);
    EXPECT_EQ(Read(), OtherBytes);
}

// The volume kept across runs ("quol.vol", 4 bytes beside quol.ini), with
// the volume as the probe leaves it: the device's, full.
class VolumeFile : public SettingsFile {
protected:
    void SetUp() override
    {
        SettingsFile::SetUp();
        path = folder + "/quol.vol";
        VolumeCapable = 1;
        VolumeMuted = 0;
        VolumeSetting = 0xFFFFFFFFu;
        VolumeLeft = VolumeRight = 0xFFFF;
        waveOutSetVolume(nullptr, VolumeSetting);
    }
};

DWORD DeviceVolume()
{
    DWORD volume = 0;
    waveOutGetVolume(nullptr, &volume);
    return volume;
}

TEST_F(VolumeFile, AKeptVolumeIsTheStart)
{
    Write({0x00, 0x40, 0x00, 0x80});  // left 0x4000, right 0x8000
    EXPECT_EQ(LoadVolume(path.c_str()), S_OK);
    EXPECT_EQ(VolumeSetting, 0x80004000u);
    EXPECT_EQ(VolumeLeft, 0x4000);
    EXPECT_EQ(VolumeRight, 0x8000);
    EXPECT_EQ(DeviceVolume(), 0x80004000u);
}

TEST_F(VolumeFile, WithoutAWholeFileTheProbedStartStays)
{
    struct Case {
        const char* name;
        bool file;
        Bytes bytes;
    } cases[] = {{"no file", false, {}}, {"3 bytes", true, {1, 2, 3}}, {"5 bytes", true, {1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        if (c.file)
            Write(c.bytes);
        EXPECT_EQ(LoadVolume(path.c_str()), E_FAIL) << c.name;
        EXPECT_EQ(VolumeSetting, 0xFFFFFFFFu) << c.name;
        EXPECT_EQ(VolumeLeft, 0xFFFF) << c.name;
        EXPECT_EQ(DeviceVolume(), 0xFFFFFFFFu) << c.name;
    }
}

TEST_F(VolumeFile, WithoutVolumeControlNothingIsReadOrWritten)
{
    VolumeCapable = 0;
    Write({0x00, 0x40, 0x00, 0x40});
    EXPECT_EQ(LoadVolume(path.c_str()), E_FAIL);
    EXPECT_EQ(VolumeSetting, 0xFFFFFFFFu);
    std::filesystem::remove(path);
    EXPECT_EQ(SaveVolume(path.c_str()), S_OK);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(VolumeFile, TheSaveKeepsTheLevelAMutedSoundComesBackTo)
{
    VolumeSetting = 0x12345678u;
    ToggleMute();
    ASSERT_EQ(DeviceVolume(), 0u);
    EXPECT_EQ(SaveVolume(path.c_str()), S_OK);
    EXPECT_EQ(Read(), (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    VolumeSetting = 0;
    EXPECT_EQ(LoadVolume(path.c_str()), S_OK);
    EXPECT_EQ(VolumeSetting, 0x12345678u);
}

}  // namespace
