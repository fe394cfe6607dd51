// regsvr32: registers a class module (a shared object exporting
// DllRegisterServer) in the class registry, or unregisters it with /u.
//
//     regsvr32 [/u] [/s] module
//
// The module is named relative to the current directory (or absolutely); the
// module records its classes with its absolute path. Exit codes: 0 done,
// 1 bad arguments, 3 the module cannot be loaded, 4 it lacks the entry point,
// 5 the entry point failed. Messages go to standard error unless /s is given.
#include "platform/com/com.h"
#include "tools/tool_options.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char UsageText[] = "usage: regsvr32 [/u] [/s] module\n"
                             "Registers the classes of a module in the class registry; /u unregisters\n"
                             "them, /s keeps the messages off standard error.\n";

bool Silent = false;

int Fail(int code, const std::string& message)
{
    if (!Silent)
        std::fprintf(stderr, "regsvr32: %s\n", message.c_str());
    return code;
}

bool IsOption(const char* argument, const char* option)
{
    return (argument[0] == '/' || argument[0] == '-') && strcasecmp(argument + 1, option) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, "regsvr32", UsageText))
        return 0;
    bool unregister = false;
    const char* module = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i], "u"))
            unregister = true;
        else if (IsOption(argv[i], "s"))
            Silent = true;
        else if (module == nullptr)
            module = argv[i];
        else
            return Fail(1, "more than one module given");
    }
    if (module == nullptr) {
        if (!Silent)
            std::fputs(UsageText, stderr);
        return 1;
    }

    // An absolute path, so that the module is loaded from exactly this file
    // (a bare name would be searched for in the library path) and records it.
    char path[PATH_MAX];
    if (realpath(module, path) == nullptr)
        return Fail(3, std::string("cannot find ") + module);
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return Fail(3, std::string("cannot load ") + path + ": " + dlerror());

    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<DllRegisterServerFunction>(dlsym(handle, entryName));
    if (entry == nullptr)
        return Fail(4, std::string(path) + " has no " + entryName);
    const HRESULT hr = entry();
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        return Fail(5, std::string(entryName) + " of " + path + " failed with " + code);
    }
    return 0;
}
