// Files, the command line, the working directory and beeps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/kernel.h"

namespace {

// Gives each test an empty folder of its own. SetUp only names the file in it; a test that needs
// the file makes it.
class KernelFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/quovanel-kernel-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/file.bin";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Opens the test's file with sharing allowed, so a test can hold several handles or streams on
    // it at once. The caller closes the handle.
    HANDLE Open(DWORD access, DWORD disposition)
    {
        return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::string folder;
    std::string path;
};

TEST_F(KernelFiles, OpenExistingFailsForAMissingFileWithFileNotFound)
{
    EXPECT_EQ(Open(GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The failed open must not have made the file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(KernelFiles, CreateAlwaysTruncatesAndReadAtTheEndSucceedsWithNothing)
{
    HANDLE file = Open(GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char data[] = "twelve bytes";
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, data, 12, &count, nullptr));
    EXPECT_EQ(count, 12u);
    char buffer[12] = {};
    // The write left the position at 12, the end of the file. Reading there is no error: the end
    // shows as success with a count of 0, and the 99 proves that the call wrote that 0.
    count = 99;
    EXPECT_TRUE(ReadFile(file, buffer, 12, &count, nullptr)) << "at the end of the file";
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(std::filesystem::file_size(path), 12u);

    // A success that also sets the last error: the file of 12 bytes is emptied, and
    // ERROR_ALREADY_EXISTS tells that there was one.
    file = Open(GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "as Windows reports a replaced file";
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(KernelFiles, ReadDeliversWhatTheFileHolds)
{
    HANDLE file = Open(GENERIC_WRITE, CREATE_ALWAYS);
    DWORD count = 0;
    WriteFile(file, "abcde", 5, &count, nullptr);
    CloseHandle(file);
    file = Open(GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[12] = {};
    // Asks for 12 bytes where 5 are left: a short read succeeds, and count says how much of the
    // buffer is filled.
    EXPECT_TRUE(ReadFile(file, buffer, 12, &count, nullptr));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(buffer, count), "abcde");
    EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr)) << "opened for reading only";
    CloseHandle(file);
}

TEST_F(KernelFiles, DirectoriesAreRefusedForReadingAndWriting)
{
    // A folder stands where the file would be. CREATE_ALWAYS must neither open it nor put a file
    // in its place, which the last check confirms.
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_EQ(Open(GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(KernelFiles, UnknownAndClosedHandlesAreRefused)
{
    HANDLE file = Open(GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_TRUE(CloseHandle(file));
    // A refused write still sets the count, so the 7 must become 0.
    DWORD count = 7;
    EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(CloseHandle(file)) << "closed twice";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &count, 1, &count, nullptr));
}

TEST_F(KernelFiles, MoveFileExReplacesOnlyWhenAskedAndDeleteFileRemoves)
{
    const std::string other = folder + "/other.bin";
    // Writes exactly three bytes, so the text needs at least three characters, and closes the
    // handle so that the moves below meet no open file.
    auto make = [](const std::string& name, const char* text) {
        HANDLE file =
            CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, text, 3, &written, nullptr));
        EXPECT_TRUE(FlushFileBuffers(file));
        EXPECT_TRUE(CloseHandle(file));
    };
    make(path, "new");
    make(other, "old");
    // Without MOVEFILE_REPLACE_EXISTING an existing target stops the move, and the source stays
    // where it was.
    EXPECT_FALSE(MoveFileExA(path.c_str(), other.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(std::filesystem::exists(path));

    ASSERT_TRUE(MoveFileExA(path.c_str(), other.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Three bytes are read into four zeroed ones, which leaves the closing zero that EXPECT_STREQ
    // needs.
    char text[4] = {};
    HANDLE file = CreateFileA(other.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, text, 3, &read, nullptr));
    CloseHandle(file);
    EXPECT_STREQ(text, "new");

    // The source went away with the move above, so the replace flag does not help. The target
    // survives the failed move, or DeleteFileA could not succeed next.
    EXPECT_FALSE(MoveFileExA(path.c_str(), other.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(DeleteFileA(other.c_str()));
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_FALSE(DeleteFileA(other.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(FlushFileBuffers(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Whatever the umask lets through, what CreateFileA makes no other user can
// write; a file others could write is made anew, not truncated.
TEST_F(KernelFiles, CreatedFilesAreWritableByTheirOwnerAloneWhateverTheUmask)
{
    // With a umask of 0 nothing is masked out, so the 0644 found below must come from CreateFileA
    // itself. The umask belongs to the whole process and is put back once the second file is made.
    const mode_t umaskBefore = umask(0);
    HANDLE created = Open(GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);
    struct stat made { };
    ASSERT_EQ(stat(path.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0644u);

    // 0666 lets others write the file, which is the case where CREATE_ALWAYS has to make a new
    // one.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    // Opened before the file is remade and kept open: the old inode stays in use, so its number
    // cannot be given to the new file and comparing the two numbers is sound.
    const int opened = open(path.c_str(), O_WRONLY);  // another user's descriptor, had it been
    HANDLE again = Open(GENERIC_WRITE, CREATE_ALWAYS);
    umask(umaskBefore);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(again, "new", 3, &written, nullptr));
    CloseHandle(again);
    struct stat remade { };
    ASSERT_EQ(stat(path.c_str(), &remade), 0);
    EXPECT_EQ(remade.st_mode & 07777, 0644u);
    EXPECT_NE(remade.st_ino, made.st_ino) << "made anew, so the old descriptor does not reach it";
    // The write succeeds but lands in the old file, which no longer has this name; the content
    // read below is still "new".
    EXPECT_EQ(write(opened, "evil", 4), 4);
    close(opened);
    std::ifstream file(path);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "new");
}

// A FIFO or a device would hold the open or a read for good: refused at once.
TEST_F(KernelFiles, AnythingButARegularFileIsRefusedWithoutWaiting)
{
    // Nobody opens the other end of this FIFO, so an open that waited for a writer would never
    // return and the test would hang.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    for (DWORD disposition : {static_cast<DWORD>(OPEN_EXISTING), static_cast<DWORD>(CREATE_ALWAYS)}) {
        EXPECT_EQ(Open(GENERIC_READ, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // Reading /dev/zero never comes to an end, and a device is refused even though the open itself
    // would not wait.
    EXPECT_EQ(
        CreateFileA("/dev/zero", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
        INVALID_HANDLE_VALUE);
}

TEST_F(KernelFiles, SetEndOfFileCutsTheFileAtTheCurrentPosition)
{
    // Sixteen bytes. Writing three moves the position to 3, and the cut there leaves "xyz";
    // without it the file would read "xyz3456789abcdef".
    std::ofstream(path) << "0123456789abcdef";
    HANDLE file = Open(GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "xyz", 3, &written, nullptr));
    EXPECT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    EXPECT_FALSE(SetEndOfFile(file));
    std::ifstream in(path);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "xyz");
}

// An appending handle writes at the end whatever another writer did since it opened,
// and GetFileSize sees every byte.
TEST_F(KernelFiles, AppendDataWritesAtTheEndAndGetFileSizeCountsEveryByte)
{
    std::ofstream(path) << "first\n";
    HANDLE appending = Open(FILE_APPEND_DATA, OPEN_ALWAYS);
    ASSERT_NE(appending, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Written after the handle was opened. A handle that kept the end it saw then, at 6, would
    // overwrite this line with "third".
    std::ofstream(path, std::ios::app) << "second\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(appending, "third\n", 6, &written, nullptr));
    // Starts at 1 to show that the upper half of the size is written too. The lower half is 6 + 7
    // + 6 = 19 bytes.
    DWORD high = 1;
    EXPECT_EQ(GetFileSize(appending, &high), 19u);
    EXPECT_EQ(high, 0u);
    CloseHandle(appending);
    EXPECT_EQ(GetFileSize(appending, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    std::ifstream in(path);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "first\nsecond\nthird\n");
}

TEST_F(KernelFiles, CreateDirectoryMakesFolders0755WhateverTheUmaskAndSaysWhatStopsIt)
{
    const std::string made = folder + "/made";
    // As for files: with nothing masked out, the 0755 must be the layer's own choice.
    const mode_t umaskBefore = umask(0);
    EXPECT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
    umask(umaskBefore);
    struct stat status { };
    ASSERT_EQ(stat(made.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_FALSE(CreateDirectoryA(made.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last folder of a path is made. A missing parent is reported as
    // ERROR_PATH_NOT_FOUND, apart from the ERROR_ALREADY_EXISTS of a folder that is there.
    EXPECT_FALSE(CreateDirectoryA((folder + "/missing/below").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(KernelCommandLine, StartsWithTheQuotedFullProgramPathThenTheArguments)
{
    std::string line = GetCommandLineA();
    char exe[PATH_MAX] = {};
    // readlink writes no closing zero; the zeroed array and the one byte held back provide it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string quoted = std::string("\"") + exe + "\"";
    ASSERT_EQ(line.substr(0, quoted.size()), quoted);
    // The test runner passes arguments (at least the test filter under CTest);
    // each follows after one blank.
    if (line.size() > quoted.size()) {
        EXPECT_EQ(line[quoted.size()], ' ');
    }
    // Both sides are character pointers, so this compares addresses and not text.
    EXPECT_EQ(GetCommandLineA(), GetCommandLineA()) << "the same buffer every time";
}

// Written by the child and searched for by its parent, so that the command line can be told from
// what GoogleTest prints around it.
constexpr char CommandLineMark[] = "command line: ";

// Run by the test below in a process of its own: prints that process's
// command line (only there, where the variable is set).
TEST(KernelCommandLine, PrintedForTheTestThatStartsIt)
{
    if (std::getenv("QUOVANEL_PRINT_COMMAND_LINE") == nullptr)
        GTEST_SKIP() << "prints only in the process KernelCommandLine.ProgramPathIsTheOneStartedUnder starts";
    // The newline in front puts the mark on a line of its own, and the one behind it is where
    // CommandLineStartedAs stops reading.
    std::printf("\n%s%s\n", CommandLineMark, GetCommandLineA());
}

// The command line of this test program started with the given argv[0].
std::string CommandLineStartedAs(const std::string& firstArgument)
{
    int output[2];
    EXPECT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string filter = "--gtest_filter=KernelCommandLine.PrintedForTheTestThatStartsIt";
    // posix_spawn takes lists of writable pointers ended by a null one. They point into the
    // strings here, which must live until the call returns.
    std::vector<char*> argv = {const_cast<char*>(firstArgument.c_str()), filter.data(), nullptr};
    // This is the child's whole environment; the variable is not set in the parent, where the
    // printing test is skipped.
    std::vector<std::string> environment = {"QUOVANEL_PRINT_COMMAND_LINE=1"};
    std::vector<char*> envp = {environment[0].data(), nullptr};
    pid_t child = 0;
    // The file to run is given apart from argv[0], so the child is this program even when
    // firstArgument names nothing that exists.
    EXPECT_EQ(posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a writing end, read would never report the end of the output and the
    // loop below would not finish.
    close(output[1]);
    std::string printed;
    char buffer[4096];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(got));
    close(output[0]);
    int status = 0;
    // Waits only after the pipe is drained: a child blocked on a full pipe would never exit.
    waitpid(child, &status, 0);
    const std::size_t mark = printed.find(CommandLineMark);
    if (mark == std::string::npos)
        return printed;
    const std::size_t start = mark + std::strlen(CommandLineMark);
    return printed.substr(start, printed.find('\n', start) - start);
}

// An absolute argv[0] is taken over as it is, even if no file lies there. A bare or relative one
// gives way to the path of the running file.
TEST(KernelCommandLine, ProgramPathIsTheOneStartedUnderWhenAbsoluteElseTheFileThatRuns)
{
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = " --gtest_filter=KernelCommandLine.PrintedForTheTestThatStartsIt";
    const struct {
        const char* case_;
        std::string firstArgument;
        std::string programPath;
    } cases[] = {
        {"absolute, of a folder where no program lies", "/home/user/.local/share/quovanel/quovanel",
         "/home/user/.local/share/quovanel/quovanel"},
        {"a bare name", "kernel_tests", exe},
        {"relative", "./bin/kernel_tests", exe},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineStartedAs(c.firstArgument), "\"" + c.programPath + "\"" + filter) << c.case_;
}

TEST(KernelDirectory, SetCurrentDirectoryChangesItAndRefusesMissingFolders)
{
    // The working directory is shared by the whole process, so it is noted here and restored at
    // the end for the tests that follow.
    std::filesystem::path before = std::filesystem::current_path();
    EXPECT_TRUE(SetCurrentDirectoryA("/tmp"));
    // /tmp may be a symbolic link, and the system reports the resolved folder, hence canonical.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical("/tmp"));
    // Neither a missing folder nor an empty name may move the process away from /tmp.
    EXPECT_FALSE(SetCurrentDirectoryA("/nonexistent/quovanel"));
    EXPECT_FALSE(SetCurrentDirectoryA(""));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical("/tmp"));
    std::filesystem::current_path(before);
}

// The observer is a plain function with no data of its own, so what it hears goes into this
// global; the test clears it first.
std::vector<std::pair<DWORD, DWORD>> BeepsHeard;
void HearBeep(DWORD frequency, DWORD duration)
{
    BeepsHeard.emplace_back(frequency, duration);
}

TEST(KernelBeep, SoundsForItsDurationAndIsReportedToTheObserver)
{
    BeepsHeard.clear();
    SetBeepObserver(HearBeep);
    auto start = std::chrono::steady_clock::now();
    BOOL played = Beep(100, 100);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Removed before the second beep, so that only the first, {100, 100}, may be in the list.
    SetBeepObserver(nullptr);
    Beep(200, 1);
    EXPECT_TRUE(played) << "a sound server or an X display is there in the test environment";
    // Allows 5 ms less than the 100 ms asked for.
    EXPECT_GE(elapsed, std::chrono::milliseconds(95)) << "Beep returns when the tone has played";
    EXPECT_EQ(BeepsHeard, (std::vector<std::pair<DWORD, DWORD>>{{100, 100}}));
}

TEST(KernelSleep, WaitsAtLeastTheTimeGiven)
{
    // The steady clock is not moved by changes to the system time, which could falsify the
    // measured wait.
    auto start = std::chrono::steady_clock::now();
    Sleep(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
