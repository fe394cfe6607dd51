// ShellExecuteA: tools found beside the program, started in the current
// folder without waiting, their parameters never seen by a shell.
#include "platform/com/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/user.h"
#include "tests/platform/com/temporary_registry.h"
#include "tests/platform/com/test_object.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The value ShellExecuteA returns is a status in the shape of a handle: anything above 32 means
// the child was started, smaller values are error codes. It tells nothing of what the child did,
// so the tests pair this check with AppearsSoon, which looks for a file the child leaves behind.
bool Started(HINSTANCE result)
{
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

// Waits up to five seconds for the file to appear.
bool AppearsSoon(const std::string& path)
{
    // 100 rounds of 50 ms make the five seconds; a file that is already there returns at once.
    for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class ShellExecute : public TemporaryRegistry {
protected:
    void SetUp() override
    {
        // The base goes first, since Folder() is empty until it has made the folder that chdir
        // enters below.
        TemporaryRegistry::SetUp();
        char current[PATH_MAX];
        ASSERT_NE(getcwd(current, sizeof current), nullptr);
        previous_ = current;
        ASSERT_EQ(chdir(Folder().c_str()), 0);
    }
    void TearDown() override
    {
        // Leave the folder before the base removes it, so the process is not left standing in a
        // deleted directory for the next test.
        EXPECT_EQ(chdir(previous_.c_str()), 0);
        TemporaryRegistry::TearDown();
    }

private:
    std::string previous_;
};

TEST_F(ShellExecute, StartsRegsvr32BesideTheProgramOnAModuleOfTheCurrentFolder)
{
    std::filesystem::copy_file(TEST_MODULE_PATH, Folder() + "/module.ax");
    ASSERT_TRUE(Started(ShellExecuteA(nullptr, "open", "regsvr32", "module.ax", nullptr, SW_SHOWNORMAL)));
    // The registry file can exist before the class is written into it, so its appearance is only
    // the first step and the loop below polls for the entry itself.
    ASSERT_TRUE(AppearsSoon(RegistryPath()));
    std::string path;
    for (int i = 0; i < 100 && !FindClassModule(CLSID_SecondTestObject, &path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(path, Folder() + "/module.ax");
}

TEST_F(ShellExecute, DoesNotWaitForTheChild)
{
    const auto start = Clock::now();
    ASSERT_TRUE(Started(ShellExecuteA(nullptr, "open", "/bin/sleep", "2", nullptr, SW_SHOWNORMAL)));
    // The child sleeps 2 s, so a call that waited for it would overrun the 1 s limit.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

TEST_F(ShellExecute, ParametersAreSplitAtBlanksAndNeverInterpreted)
{
    ASSERT_TRUE(Started(ShellExecuteA(nullptr, nullptr, "/bin/touch", "\"with blank\" $(id) a;b", nullptr, 1)));
    // touch makes one file per argument, in order. "a;b" is the last of three, so once it exists
    // the two before it must be there too and need no waiting.
    ASSERT_TRUE(AppearsSoon(Folder() + "/a;b"));
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/with blank"));
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/$(id)"));
}

TEST_F(ShellExecute, StartsTheChildInTheFolderGiven)
{
    std::filesystem::create_directory(Folder() + "/other");
    ASSERT_TRUE(Started(ShellExecuteA(nullptr, "open", "/bin/touch", "here", (Folder() + "/other").c_str(), 1)));
    EXPECT_TRUE(AppearsSoon(Folder() + "/other/here"));
}

TEST_F(ShellExecute, ReportsWhatItCannotStart)
{
    EXPECT_EQ(ShellExecuteA(nullptr, "open", "no-such-tool", nullptr, nullptr, 1),
              reinterpret_cast<HINSTANCE>(SE_ERR_FNF));
    // The tool can be found here, as the first test shows; it is the verb that is refused.
    EXPECT_EQ(ShellExecuteA(nullptr, "print", "regsvr32", "x", nullptr, 1),
              reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC));
    EXPECT_EQ(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, 1), reinterpret_cast<HINSTANCE>(SE_ERR_FNF));
}

}  // namespace
