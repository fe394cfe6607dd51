// The class registry file: parsing, writing, locking and its location.
#include "platform/com/registry.h"
#include "tests/support/bytes_read.h"
#include "tests/platform/com/temporary_registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace {

// Checks the class registry from the text of a single GUID up to whole files shared by several
// processes. The GuidText, ClassRegistryLine and ClassRegistryText tests work on strings alone;
// those on the ClassRegistryFile fixture register, find and remove classes through a real file at
// RegistryPath. QUOVANEL_CLASSES decides which file that is, so a test can point it elsewhere
// before its first call. ClassA and ClassB are the two classes used throughout, and expected file
// contents are spelled out as text.
const CLSID ClassA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// ClassB consists mostly of letters, so upper and lower case differ in its text, and its last byte
// 0x01 shows whether a leading zero is printed.
const CLSID ClassB = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x01}};

TEST(GuidText, PrintsUpperCaseWithBraces)
{
    EXPECT_EQ(GuidToString(ClassB), "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE01}");
}

TEST(GuidText, ParsesWithAndWithoutBracesInEitherCase)
{
    for (const char* text : {"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE01}", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeee01",
                             "{aaaaaaaa-BBBB-cccc-DDDD-eeeeeeeeee01}"}) {
        GUID parsed{};
        ASSERT_TRUE(GuidFromString(text, &parsed)) << text;
        EXPECT_EQ(parsed, ClassB) << text;
    }
}

TEST(GuidText, RejectsMalformedText)
{
    // Wrong brackets, the moved hyphen and the blank inside keep the full length of 38 characters,
    // so a check of the length alone would let them through.
    const char* cases[] = {
        "",
        "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE01",    // no closing brace
        "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE01}",    // no opening brace
        "(AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE01)",   // wrong brackets
        "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE0}",    // one digit short
        "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE011}",  // one digit more
        "{AAAAAAAA+BBBB-CCCC-DDDD-EEEEEEEEEE01}",   // hyphen replaced
        "{AAAAAAAAB-BBB-CCCC-DDDD-EEEEEEEEEE01}",   // hyphen moved
        "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEG1}",   // not a hex digit
        "{AAAAAAAA-BBBB-CCCC-DDDD- EEEEEEEEEE1}",   // blank inside
    };
    for (const char* text : cases) {
        // Starts as a different valid GUID. The cases are variations of ClassB, so a parser that
        // stored the first groups before it failed would show up as a change.
        GUID parsed = ClassA;
        EXPECT_FALSE(GuidFromString(text, &parsed)) << text;
        EXPECT_EQ(parsed, ClassA) << "changed by " << text;
    }
}

TEST(ClassRegistryLine, AcceptsGuidBlankAbsolutePath)
{
    ClassRegistryEntry entry;
    ASSERT_TRUE(ParseClassRegistryLine("{11111111-2222-3333-4444-555555555555} /opt/q/dsnet.ax", &entry));
    EXPECT_EQ(entry.clsid, ClassA);
    EXPECT_EQ(entry.modulePath, "/opt/q/dsnet.ax");
    // Only the first blank separates; everything after it belongs to the path, so paths with
    // blanks need no quoting.
    ASSERT_TRUE(ParseClassRegistryLine("{11111111-2222-3333-4444-555555555555} /a folder/with blanks.ax", &entry));
    EXPECT_EQ(entry.modulePath, "/a folder/with blanks.ax");
}

TEST(ClassRegistryLine, RejectsMalformedLines)
{
    const std::string good = "{11111111-2222-3333-4444-555555555555} /opt/q/dsnet.ax";
    // Blanks are allowed in a path but control characters are not: a carriage return, a tab or a
    // zero byte rejects the line. The zero byte is inside the string's length, so code that
    // treated the line as a C string would stop there and accept it. The last path has 5001
    // characters; the test shows it is too long, not where the limit lies.
    const std::string cases[] = {
        "",
        "{11111111-2222-3333-4444-555555555555}",
        "{11111111-2222-3333-4444-555555555555} ",
        "{11111111-2222-3333-4444-555555555555}/opt/q/dsnet.ax",    // no blank
        "{11111111-2222-3333-4444-555555555555}  /opt/q/dsnet.ax",  // two blanks
        "{11111111-2222-3333-4444-555555555555} dsnet.ax",          // relative
        "{11111111-2222-3333-4444-555555555555} ./dsnet.ax",        // relative
        "11111111-2222-3333-4444-555555555555 /opt/q/dsnet.ax",     // no braces
        "{11111111-2222-3333-4444-55555555555X} /opt/q/dsnet.ax",   // bad digit
        " " + good,
        good + "\r",
        good + std::string(1, '\0') + "x",
        good + "\t",
        "{11111111-2222-3333-4444-555555555555} /" + std::string(5000, 'a'),
    };
    for (const std::string& line : cases) {
        ClassRegistryEntry entry{ClassB, "/untouched"};
        EXPECT_FALSE(ParseClassRegistryLine(line, &entry)) << "[" << line << "]";
        EXPECT_EQ(entry.modulePath, "/untouched");
    }
}

TEST(ClassRegistryText, KeepsWellFormedLinesAmongGarbage)
{
    // Of the five lines, the garbage, the empty one and the relative path are dropped. ClassB
    // appears twice, and its rejected line does not keep the later good one from counting.
    const std::string text = "garbage\n"
                             "{11111111-2222-3333-4444-555555555555} /one.ax\n"
                             "\n"
                             "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE01} relative.ax\n"
                             "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE01} /two.ax";  // last line without line feed
    const auto entries = ParseClassRegistry(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].modulePath, "/one.ax");
    EXPECT_EQ(entries[1].clsid, ClassB);
    EXPECT_EQ(entries[1].modulePath, "/two.ax");
}

TEST(ClassRegistryText, SurvivesRandomBytes)
{
    // The fixed seed makes every run use the same texts, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 300, '\0');
        for (char& c : text)
            c = static_cast<char>(random() % 4 == 0 ? '\n' : random());
        // The good line goes in front with its own line feed, so even rounds keep at least one
        // entry. Purely random text would hardly ever yield one, and the loop below would then
        // check nothing.
        if (round % 2 == 0)  // random edits of a good line
            text.insert(0, "{11111111-2222-3333-4444-555555555555} /x\n");
        for (const ClassRegistryEntry& entry : ParseClassRegistry(text))
            EXPECT_EQ(entry.modulePath.front(), '/');
    }
}

class ClassRegistryFile : public TemporaryRegistry { };

TEST_F(ClassRegistryFile, RegisteringWritesOneLinePerClass)
{
    ASSERT_EQ(RegisterClassModule(ClassA, "/m/a.ax"), S_OK);
    ASSERT_EQ(RegisterClassModule(ClassB, "/m/b.ax"), S_OK);
    ASSERT_EQ(RegisterClassModule(ClassA, "/m/a2.ax"), S_OK);  // replaces the line of A
    // The second registration of ClassA removes its old line and adds the new one at the end,
    // which is why ClassB now comes first.
    EXPECT_EQ(ReadRegistry(), "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE01} /m/b.ax\n"
                              "{11111111-2222-3333-4444-555555555555} /m/a2.ax\n");
    std::string path;
    ASSERT_TRUE(FindClassModule(ClassA, &path));
    EXPECT_EQ(path, "/m/a2.ax");
}

TEST_F(ClassRegistryFile, UnregisteringRemovesOnlyThatClass)
{
    ASSERT_EQ(RegisterClassModule(ClassA, "/m/a.ax"), S_OK);
    ASSERT_EQ(RegisterClassModule(ClassB, "/m/b.ax"), S_OK);
    ASSERT_EQ(UnregisterClassModule(ClassA), S_OK);
    // Removing a class that is no longer registered also succeeds, so callers need not look it up
    // first.
    ASSERT_EQ(UnregisterClassModule(ClassA), S_OK);
    std::string path;
    EXPECT_FALSE(FindClassModule(ClassA, &path));
    EXPECT_TRUE(FindClassModule(ClassB, &path));
}

TEST_F(ClassRegistryFile, RejectsPathsThatAreNotAbsoluteOrNotClean)
{
    // The last path contains a line feed. Written out unchanged, it would become a second line
    // that registers ClassB.
    for (const char* path : {"", "dsnet.ax", "./dsnet.ax", "/m/a.ax\n{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE01} /evil"})
        EXPECT_EQ(RegisterClassModule(ClassA, path), E_INVALIDARG) << path;
    // The path is checked before anything is written, so a refused call does not even create the
    // file.
    EXPECT_FALSE(std::filesystem::exists(RegistryPath()));
}

TEST_F(ClassRegistryFile, CreatesMissingFoldersAndLeavesNoTemporaryFiles)
{
    const std::string nested = Folder() + "/x/y/classes";
    setenv("QUOVANEL_CLASSES", nested.c_str(), 1);
    ASSERT_EQ(RegisterClassModule(ClassA, "/m/a.ax"), S_OK);
    ASSERT_EQ(RegisterClassModule(ClassB, "/m/b.ax"), S_OK);
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(Folder() + "/x/y"))
        names.push_back(item.path().filename());
    // The directory iterator gives no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    // The lock file stays beside the registry after both calls; a leftover temporary file would
    // appear here as a third name.
    EXPECT_EQ(names, (std::vector<std::string>{"classes", "classes.lock"}));
}

TEST_F(ClassRegistryFile, DropsMalformedLinesWhenRewriting)
{
    WriteRegistry("junk line\n{11111111-2222-3333-4444-555555555555} /m/a.ax\n");
    ASSERT_EQ(RegisterClassModule(ClassB, "/m/b.ax"), S_OK);
    // The file is rebuilt from the entries that parse, so the junk line disappears while ClassA
    // keeps its line and ClassB follows it.
    EXPECT_EQ(ReadRegistry(), "{11111111-2222-3333-4444-555555555555} /m/a.ax\n"
                              "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE01} /m/b.ax\n");
}

// A registry the writer cannot read keeps its lines: it is not replaced by
// one holding only the new class.
TEST_F(ClassRegistryFile, AnUnreadableRegistryIsLeftAlone)
{
    const std::string original = "{11111111-2222-3333-4444-555555555555} /m/a.ax\n";
    WriteRegistry(original);
    ASSERT_EQ(chmod(RegistryPath().c_str(), 0), 0);
    // The folder is opened to everyone so that the child, perhaps running as another user, could
    // still create and replace files in it. The failure then has to come from reading the
    // registry, not from an unwritable folder.
    ASSERT_EQ(chmod(Folder().c_str(), 0777), 0);
    // A child process does the registering because giving up root with setuid cannot be undone in
    // the test process. It reports through its exit code: 0 for the expected E_FAIL, 1 for any
    // other result, 2 when there is no other user to become.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(2);  // root that cannot become another user reads everything
        _exit(RegisterClassModule(ClassB, "/m/b.ax") == E_FAIL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Readable again before the skip and the comparison, as ReadRegistry has to open the file.
    ASSERT_EQ(chmod(RegistryPath().c_str(), 0644), 0);
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no unprivileged user to read as";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the registration should have failed";
    EXPECT_EQ(ReadRegistry(), original);
}

TEST_F(ClassRegistryFile, AFifoInPlaceOfTheRegistryDoesNotBlock)
{
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(RegistryPath().c_str(), 0600), 0);
    std::string path;
    EXPECT_FALSE(FindClassModule(ClassA, &path));
    // Registering puts a readable registry in place of the FIFO, as the lookup that follows
    // proves.
    EXPECT_EQ(RegisterClassModule(ClassA, "/m/a.ax"), S_OK);
    EXPECT_TRUE(FindClassModule(ClassA, &path));
}

std::string RegistryOfClasses(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        CLSID clsid = ClassB;
        // The ids differ only in their first field, which runs from 0 to count - 1, and the rest
        // comes from ClassB, so none of them equals ClassA.
        clsid.Data1 = static_cast<DWORD>(i);
        text += GuidToString(clsid) + " /m/module" + std::to_string(i) + ".ax\n";
    }
    return text;
}

TEST_F(ClassRegistryFile, ARegistryIsReadAgainOnlyWhenItHasChanged)
{
    WriteRegistry(RegistryOfClasses(6000) + GuidToString(ClassA) + " /m/a.ax\n");  // some 400 kB
    const auto size = static_cast<long long>(std::filesystem::file_size(RegistryPath()));
    std::string path;
    // This first lookup does the reading and is left out of the measurement, which starts on the
    // next line.
    ASSERT_TRUE(FindClassModule(ClassA, &path));
    const long long before = BytesReadSoFar();
    for (int lookup = 0; lookup < 10; ++lookup)
        ASSERT_TRUE(FindClassModule(ClassA, &path));
    // The bound is one file size for all ten lookups together: small incidental reads are
    // tolerated, a single full reread is not.
    EXPECT_LT(BytesReadSoFar() - before, size) << "ten lookups of an unchanged registry read it again";
    ASSERT_EQ(RegisterClassModule(ClassA, "/m/changed.ax"), S_OK);
    ASSERT_TRUE(FindClassModule(ClassA, &path));
    EXPECT_EQ(path, "/m/changed.ax") << "a changed registry is read again";
}

TEST_F(ClassRegistryFile, ATooLargeRegistryOrADeviceIsRefusedAndSaidSo)
{
    const struct {
        const char* case_;
        std::function<void(const std::string&)> make;
        const char* said;
    } cases[] = {
        {"larger than 1 MiB",
         [](const std::string& path) {
             // Each line has 52 characters besides its number, so 20000 of them come to 1128890
             // bytes, above the limit of 1048576. ClassA stands at the end, so a lookup that read
             // the whole file would find it.
             std::ofstream(path) << RegistryOfClasses(20000) << GuidToString(ClassA) << " /m/a.ax\n";
         },
         "larger than 1048576 bytes"},
        {"a link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_);
        // Clears the previous case's file first; create_symlink fails when its path already
        // exists.
        std::filesystem::remove(RegistryPath());
        c.make(RegistryPath());
        std::string path;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(FindClassModule(ClassA, &path));
        // The second lookup must fail as well but add nothing to stderr, so the refusal is
        // remembered along with the state of the file.
        EXPECT_FALSE(FindClassModule(ClassA, &path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "class registry " + RegistryPath() + ": not read: " + c.said + "\n")
            << "said once, for as long as the file stays the same";
    }
}

TEST_F(ClassRegistryFile, UnwritableFolderFails)
{
    // Nothing can be created under /proc, not even by root, so this fails whichever user runs the
    // tests.
    setenv("QUOVANEL_CLASSES", "/proc/self/quovanel-classes", 1);
    EXPECT_EQ(RegisterClassModule(ClassA, "/m/a.ax"), E_FAIL);
}

// Writers in several processes at once: the lock keeps every line.
TEST_F(ClassRegistryFile, ConcurrentWritersLoseNoLines)
{
    constexpr int Writers = 6;
    constexpr int ClassesEach = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < ClassesEach; ++i) {
                CLSID clsid = ClassA;
                // Gives each writer its own range: writer 2 uses 2000 to 2024. All 150 ids are
                // distinct, so no registration replaces another.
                clsid.Data1 = static_cast<DWORD>(w * 1000 + i);
                if (RegisterClassModule(clsid, "/m/" + std::to_string(w) + ".ax") != S_OK)
                    _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // All writers have ended by now. Had two of them read the same old contents and each written
    // its own version, fewer than 6 * 25 = 150 entries would be left.
    EXPECT_EQ(ParseClassRegistry(ReadRegistry()).size(), static_cast<std::size_t>(Writers * ClassesEach));
}

TEST(ClassRegistryLocation, OverrideThenConfigHomeThenHome)
{
    setenv("HOME", "/home/viewer", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("QUOVANEL_CLASSES", "/tmp/test-classes", 1);
    EXPECT_EQ(ClassRegistryPath(), "/tmp/test-classes");
    // An empty override counts as not set, so the next place is tried.
    setenv("QUOVANEL_CLASSES", "", 1);
    EXPECT_EQ(ClassRegistryPath(), "/cfg/quovanel/classes");
    // A relative configuration folder is ignored just like a missing one, and the path falls back
    // to .config below HOME.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(ClassRegistryPath(), "/home/viewer/.config/quovanel/classes");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ClassRegistryPath(), "/home/viewer/.config/quovanel/classes");
}

}  // namespace
