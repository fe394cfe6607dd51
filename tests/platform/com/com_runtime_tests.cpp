// CoCreateInstance over built-in classes and over modules in the class
// registry, the module support code, and the regsvr32 tool.
#include "platform/com/com.h"
#include "platform/com/registry.h"
#include "platform/dshow/dshow.h"
#include "tests/platform/com/temporary_registry.h"
#include "tests/platform/com/test_object.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Follows CoCreateInstance through both of its sources, creating functions registered in the
// process and modules named in the class registry file. Built-in classes are played by Counted,
// whose tag tells which registration made an object and whose live count exposes leaks. Modules
// are copies of a test module placed in the test's own folder and registered either by running
// regsvr32 as a child process or by calling RegisterClassModule directly. Failed creations are
// judged by their code and, for skipped entries, by the exact text on stderr.
const CLSID BuiltinClass = {0x6B1D2F00, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// A built-in object: a bare IUnknown that counts its instances.
int BuiltinLive = 0;
// Starts with one reference owned by its creator. The private destructor leaves Release as the way
// to destroy it, so objects have to come from new.
class Counted final : public IUnknown {
public:
    explicit Counted(int tag)
        : tag(tag)
    {
        ++BuiltinLive;
    }
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (riid != IID_IUnknown) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    STDMETHOD_(ULONG, Release)() override
    {
        if (--references == 0) {
            delete this;
            // Returns a literal zero because the member is gone once the object has deleted
            // itself.
            return 0;
        }
        return references;
    }
    const int tag;

private:
    ~Counted() { --BuiltinLive; }
    ULONG references = 1;
};

// The tag is a template argument so that each value yields a plain function of its own, which can
// be registered without further data.
template <int Tag> HRESULT CreateCounted(REFIID riid, void** object)
{
    Counted* counted = new Counted(Tag);
    const HRESULT hr = counted->QueryInterface(riid, object);
    // Drops the creator's reference. After a successful query the count goes from 2 to 1 and the
    // caller holds the rest; after a refused one it goes from 1 to 0 and the object is deleted.
    counted->Release();
    return hr;
}

int TagOf(IUnknown* object)
{
    // The cast is not checked, so this may only be given objects made by CreateCounted.
    return static_cast<Counted*>(object)->tag;
}

// Runs regsvr32 with the arguments in the folder; returns its exit code.
int RunRegsvr32(const std::string& folder, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), REGSVR32_PATH);
    const pid_t child = fork();
    if (child == 0) {
        // The pointers refer into the strings of arguments, which stay unchanged until execv; the
        // list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Changing folder in the child lets relative arguments such as module.ax resolve there
        // without moving the test process.
        if (chdir(folder.c_str()) == 0)
            execv(argv[0], argv.data());
        // Reached only when chdir or execv failed. The value 127 differs from the tool's exit
        // codes tested below, and a child ended by a signal gives -1.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string LibcPath()
{
    // Asks for the library that contains dlopen, so no location is assumed. The tests use it as a
    // library that loads but is not a COM module.
    return ModulePathOf(reinterpret_cast<const void*>(&dlopen));
}

class ComRuntime : public TemporaryRegistry {
protected:
    void TearDown() override
    {
        // The built-in registrations belong to the process, not to the registry file, so they
        // outlive the fixture's folder and have to be withdrawn here.
        RegisterBuiltinClass(BuiltinClass, nullptr);
        TemporaryRegistry::TearDown();
    }
    // A copy of the test module in the test's folder, as "module.ax".
    std::string CopyTestModule()
    {
        const std::string copy = Folder() + "/module.ax";
        // copy_file throws when the target exists, so a test can call this only once.
        std::filesystem::copy_file(TEST_MODULE_PATH, copy);
        return copy;
    }
};

TEST_F(ComRuntime, CreatesBuiltinClassesAndLaterRegistrationsReplaceEarlierOnes)
{
    RegisterBuiltinClass(BuiltinClass, CreateCounted<1>);
    IUnknown* object = nullptr;
    ASSERT_EQ(
        CoCreateInstance(BuiltinClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
        S_OK);
    EXPECT_EQ(TagOf(object), 1);
    object->Release();

    RegisterBuiltinClass(BuiltinClass, CreateCounted<2>);
    ASSERT_EQ(
        CoCreateInstance(BuiltinClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
        S_OK);
    EXPECT_EQ(TagOf(object), 2);
    object->Release();
    // Both objects are gone after one Release each, so creating them left no extra reference
    // behind.
    EXPECT_EQ(BuiltinLive, 0);

    RegisterBuiltinClass(BuiltinClass, nullptr);
    // A non-null start value makes it visible that a failed call clears the result; the address
    // itself is never used.
    object = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(
        CoCreateInstance(BuiltinClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComRuntime, RefusesWhatItDoesNotServe)
{
    RegisterBuiltinClass(BuiltinClass, CreateCounted<1>);
    Counted* outer = new Counted(0);
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(BuiltinClass, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // The class is registered, but the requested context does not include in-process servers, and
    // no other kind is served.
    EXPECT_EQ(CoCreateInstance(BuiltinClass, nullptr, 0x4 /* local server */, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(BuiltinClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
    // Here the creating function runs and its own error comes through. The object it made is
    // deleted again, which is why only outer is left in the count below.
    EXPECT_EQ(CoCreateInstance(BuiltinClass, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(BuiltinLive, 1);  // only the outer object
    outer->Release();
}

TEST_F(ComRuntime, RegisteredModuleServesItsClassesAndStaysLoaded)
{
    const std::string module = CopyTestModule();
    ASSERT_EQ(RunRegsvr32(Folder(), {"module.ax"}), 0);
    char resolved[PATH_MAX];
    // The registry is expected to hold the resolved path, which can differ from the copied one
    // when a folder above is a symbolic link.
    ASSERT_NE(realpath(module.c_str(), resolved), nullptr);
    EXPECT_EQ(ReadRegistry(), GuidToString(CLSID_TestObject) + " " + resolved + "\n" +
                                  GuidToString(CLSID_SecondTestObject) + " " + resolved + "\n");

    ITestObject* first = nullptr;
    ITestObject* second = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                               reinterpret_cast<void**>(&first)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_SecondTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_EQ(first->Value(), 42);
    EXPECT_EQ(second->Value(), 7);
    EXPECT_EQ(ModulePathOf(reinterpret_cast<void*>(&first)), std::string());  // a stack address
    // With RTLD_NOLOAD the call only finds a library that is already loaded, so a handle proves
    // that CoCreateInstance loaded this very file.
    void* handle = dlopen(resolved, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto liveObjects = reinterpret_cast<TestModuleLiveObjectsFunction>(dlsym(handle, "TestModuleLiveObjects"));
    ASSERT_NE(liveObjects, nullptr);
    EXPECT_EQ(liveObjects(), 2);
    first->Release();
    second->Release();
    EXPECT_EQ(liveObjects(), 0);  // one reference each: nothing leaked in the factory path
    dlclose(handle);              // our own NOLOAD reference
    // The handle obtained above has been given back, so finding the module again, with no object
    // of it alive, means the runtime keeps a reference of its own.
    EXPECT_NE(dlopen(resolved, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the runtime unloaded the module";
}

TEST_F(ComRuntime, BuiltinClassComesBeforeTheRegistry)
{
    CopyTestModule();
    ASSERT_EQ(RunRegsvr32(Folder(), {"module.ax"}), 0);
    // Both sources now offer the same class, and tag 3 can only come from the built-in one.
    RegisterBuiltinClass(CLSID_TestObject, CreateCounted<3>);
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    EXPECT_EQ(TagOf(object), 3);
    object->Release();
    // TearDown withdraws only BuiltinClass. Left in place, this registration would hide the module
    // from the other tests that create CLSID_TestObject.
    RegisterBuiltinClass(CLSID_TestObject, nullptr);
}

TEST_F(ComRuntime, ModuleFailuresHaveTheirOwnCodes)
{
    void* object = nullptr;
    // Registering looks at the form of the path, not at the file, so a missing module shows only
    // when the class is created.
    ASSERT_EQ(RegisterClassModule(BuiltinClass, Folder() + "/missing.ax"), S_OK);
    EXPECT_EQ(CoCreateInstance(BuiltinClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_DLLNOTFOUND);
    // The three failures stop at successive stages: the file is not there, the library loads but
    // lacks what a module must offer, and a proper module does not know the class.
    ASSERT_EQ(RegisterClassModule(BuiltinClass, LibcPath()), S_OK);
    EXPECT_EQ(CoCreateInstance(BuiltinClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_ERRORINDLL);
    ASSERT_EQ(RegisterClassModule(BuiltinClass, CopyTestModule()), S_OK);  // a module not serving the class
    EXPECT_EQ(CoCreateInstance(BuiltinClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
}

// Code is loaded only from a regular file of this user or of root: an entry
// naming anything else is skipped, and stderr names the entry.
TEST_F(ComRuntime, EntryOfAnythingButARegularFileOfThisUserOrRootIsSkipped)
{
    const std::string module = CopyTestModule();
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the path to register
        const char* reason;
    };
    const Case cases[] = {
        {"symbolic link to the module",
         [&] {
             // The link points to a module that would load by itself, so it is the link that is
             // refused, not its target.
             const std::string link = Folder() + "/link.ax";
             std::filesystem::create_symlink(module, link);
             return link;
         },
         "a symbolic link, not a regular file"},
        {"folder",
         [&] {
             const std::string folder = Folder() + "/folder.ax";
             std::filesystem::create_directory(folder);
             return folder;
         },
         "not a regular file"},
        {"named pipe",
         [&] {
             const std::string fifo = Folder() + "/fifo.ax";
             EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         },
         "not a regular file"},
        {"module of another user",
         [&] {
             const std::string other = Folder() + "/other.ax";
             std::filesystem::copy_file(module, other);
             // Only the superuser can give a file away; for anyone else the file
             // stays theirs and the case has nothing to show.
             return chown(other.c_str(), 65534, 65534) == 0 ? other : std::string();
         },
         "owned by user 65534, neither this user nor root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files are made one case at a time, just before use. An empty path means the case cannot
        // be set up here and is passed over.
        const std::string path = c.make();
        if (path.empty())
            continue;
        ASSERT_EQ(RegisterClassModule(CLSID_TestObject, path), S_OK);
        void* object = nullptr;
        testing::internal::CaptureStderr();
        // A skipped entry gives the same code as a class that was never registered; only the line
        // on stderr tells the two apart.
        EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject, &object),
                  REGDB_E_CLASSNOTREG);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(said, "class registry " + RegistryPath() + ": entry " + GuidToString(CLSID_TestObject) + " " + path +
                            " skipped: " + c.reason + "\n");
    }
    // The module itself, a regular file of this user, is loaded.
    ASSERT_EQ(RegisterClassModule(CLSID_TestObject, module), S_OK);
    // The same module loads once it is named directly, so the refusals above came from the kind or
    // owner of the file and not from its contents.
    ITestObject* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    EXPECT_EQ(object->Value(), 42);
    object->Release();
}

// A module that another user could change, itself or through a folder above
// it, is refused and named; one in a root-owned sticky folder (/tmp) is not.
TEST_F(ComRuntime, ModuleThatAnotherUserCanChangeIsSkipped)
{
    namespace fs = std::filesystem;
    const std::string folder = Folder();
    struct Case {
        const char* name;
        const char* module;                                 // below the test's folder
        std::vector<std::pair<const char*, mode_t>> modes;  // what is changed first, below the folder
        std::string reason;                                 // empty: loaded
    };
    // What counts is write permission for group or others: 0775 has the group's write bit, 0755
    // has neither. In the case below a shared folder the direct parent is in order, and the
    // message has to name the folder further up. The sticky folder is writable by all and still
    // accepted, because root owns it.
    const std::vector<Case> cases = {
        {"writable by all", "all.ax", {{"all.ax", 0666}}, "writable by its group or by others (mode 0666)"},
        {"writable by its group", "group.ax", {{"group.ax", 0664}}, "writable by its group or by others (mode 0664)"},
        {"in a folder writable by all",
         "open/module.ax",
         {{"open", 0777}},
         "lies in " + folder + "/open, which another user can change (owner " + std::to_string(geteuid()) +
             ", mode 0777)"},
        {"below a folder writable by its group",
         "shared/inner/module.ax",
         {{"shared", 0775}, {"shared/inner", 0755}},
         "lies in " + folder + "/shared, which another user can change (owner " + std::to_string(geteuid()) +
             ", mode 0775)"},
        {"in a sticky folder of root", "sticky/inner/module.ax", {{"sticky", 01777}, {"sticky/inner", 0755}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reason.empty() && geteuid() != 0)
            continue;  // a sticky folder of this user's own is another user's to fill
        const std::string module = folder + "/" + c.module;
        fs::create_directories(fs::path(module).parent_path());
        fs::copy_file(TEST_MODULE_PATH, module);
        // chmod is not subject to the umask, so the modes are exactly those named in the messages.
        for (const auto& [below, mode] : c.modes)
            ASSERT_EQ(chmod((folder + "/" + below).c_str(), mode), 0);
        ASSERT_EQ(RegisterClassModule(CLSID_TestObject, module), S_OK);
        ITestObject* object = nullptr;
        testing::internal::CaptureStderr();
        const HRESULT hr = CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                                            reinterpret_cast<void**>(&object));
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.reason.empty()) {
            EXPECT_EQ(hr, S_OK);
            // A module that is accepted must also load without a word on stderr.
            EXPECT_EQ(said, "");
            if (object != nullptr)
                object->Release();
            continue;
        }
        EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(said, "class registry " + RegistryPath() + ": entry " + GuidToString(CLSID_TestObject) + " " +
                            module + " skipped: " + c.reason + "\n");
    }
}

TEST_F(ComRuntime, Regsvr32UnregistersAndReportsFailuresByExitCode)
{
    CopyTestModule();
    ASSERT_EQ(RunRegsvr32(Folder(), {"module.ax"}), 0);
    // An entry of another module. Unregistering removes the classes of module.ax, both of its
    // lines, and has to leave this one.
    ASSERT_EQ(RegisterClassModule(BuiltinClass, "/other.ax"), S_OK);
    ASSERT_EQ(RunRegsvr32(Folder(), {"/u", "module.ax"}), 0);
    EXPECT_EQ(ReadRegistry(), GuidToString(BuiltinClass) + " /other.ax\n");

    // The exit code tells the failures apart: 1 without arguments, 3 for a file that is not there,
    // 4 for a library that is not a COM module.
    EXPECT_EQ(RunRegsvr32(Folder(), {}), 1);
    EXPECT_EQ(RunRegsvr32(Folder(), {"/s", "missing.ax"}), 3);
    EXPECT_EQ(RunRegsvr32(Folder(), {"/s", LibcPath()}), 4);
}

TEST(CoInitialize, RegistersTheBuiltInMediaClassesAndCountsCalls)
{
    IGraphBuilder* graph = nullptr;
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE says that COM was already initialised, yet the call still counts and needs its own
    // CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    graph->Release();
    CoUninitialize();
    CoUninitialize();
    // S_OK again shows that the two calls to CoUninitialize brought the count back to zero.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

TEST(ModulePath, IsAbsoluteForASharedLibrary)
{
    const std::string path = LibcPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Finding the library without loading it confirms that the path names the loaded file itself,
    // not just some absolute path.
    EXPECT_NE(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
