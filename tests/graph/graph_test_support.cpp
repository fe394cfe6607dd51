#include "tests/graph/graph_test_support.h"

#include "app/main_window.h"
#include "graph/decoders.h"
#include "graph/stream_slot_table.h"
#include "platform/dshow/builtin.h"
#include "platform/win32/resources.h"
#include "platform/win32/user.h"
#include "settings/settings.h"
#include "tests/support/test_environment.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

bool MainWindowGone = false;

int RunRegsvr32(const std::string& module)
{
    const pid_t child = fork();
    if (child == 0) {
        execl(REGSVR32_PATH, REGSVR32_PATH, "/s", module.c_str(), static_cast<char*>(nullptr));
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // test process; 127 reports that the tool could not be started.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LRESULT CALLBACK StandInMainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        ReleaseAllSlots();
        MainWindowGone = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void GraphTestFolder::SetUp()
{
    char pattern[] = "/tmp/quovanel-graph-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    char current[PATH_MAX];
    ASSERT_NE(getcwd(current, sizeof current), nullptr);
    previousFolder_ = current;
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    ClearTestRegistry();

    InstallFakeClasses();
    StartRecordingMessages();
    SetModuleResourcesForTest({});
    MulticastAddress = 0x0A0A0AEB;  // 235.10.10.10 as stored
    AdapterAddress = 0x0100007F;    // 127.0.0.1
    Port = 33033;
    VideoDecoderChoice = 0;
    AudioDecoderChoice = 0;
    MainWindow = nullptr;
    MainWindowGone = false;
}

void GraphTestFolder::TearDown()
{
    ReleaseAllSlots();
    // The tested code may have destroyed the window itself; then its handle must not be used
    // again.
    if (MainWindow != nullptr && !MainWindowGone)
        DestroyWindow(MainWindow);
    MainWindow = nullptr;
    StopRecordingMessages();
    RemoveFakeClasses();
    // Checked after the slots are released, so a double release during the clean-up counts too.
    EXPECT_EQ(World.badReleases, 0);
    EXPECT_EQ(chdir(previousFolder_.c_str()), 0);
    std::error_code ignored;
    // A test may have taken away the write permission, which removal needs, or the whole folder;
    // errors are therefore ignored.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
}

void GraphTestFolder::UseRealClasses(const std::vector<std::string>& modules)
{
    RemoveFakeClasses();
    CoInitialize(nullptr);
    RegisterBuiltinMediaClasses();
    for (const std::string& module : modules)
        ASSERT_EQ(RunRegsvr32(module), 0) << module;
}

void GraphTestFolder::CreateMainWindow()
{
    // The window class lasts for the whole process, and registering the same name twice would
    // fail.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = StandInMainWindowProc;
        windowClass.lpszClassName = "GraphTestMainWindow";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        registered = true;
    }
    MainWindow = CreateWindowExA(0, "GraphTestMainWindow", "Quovanel", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(MainWindow, nullptr);
    MainWindowGone = false;
}

bool GraphTestFolder::MainWindowDestroyed() const
{
    return MainWindowGone && !IsWindow(MainWindow);
}

std::vector<BYTE> GraphTestFolder::ReadFolderFile(const std::string& name) const
{
    return ReadWholeFile(folder_ + "/" + name);
}

std::vector<std::string> GraphTestFolder::FolderFiles() const
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder_))
        names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void SetModuleResourcesForTest(const std::vector<ModuleResource>& resources)
{
    // Static so that the array handed over outlives this call. The entries point at the caller's
    // bytes, which must stay alive as long as the resources are used.
    static std::vector<ResourceEntry> entries;
    entries.clear();
    for (const ModuleResource& resource : resources)
        entries.push_back(ResourceEntry{RT_RCDATA, 0, resource.name, resource.bytes->data(),
                                        static_cast<DWORD>(resource.bytes->size())});
    SetModuleResources(nullptr, entries.data(), entries.size());
}

std::vector<BYTE> ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    std::ifstream file(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
