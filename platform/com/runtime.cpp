#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/com/registry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <mutex>
#include <vector>

namespace {

struct BuiltinClass {
    CLSID clsid;
    BuiltinClassCreate create;
};

std::mutex RuntimeMutex;
std::vector<BuiltinClass> BuiltinClasses;    // guarded by RuntimeMutex
std::map<std::string, void*> LoadedModules;  // path -> dlopen handle; never closed

BuiltinClassCreate FindBuiltinClass(REFCLSID clsid)
{
    std::lock_guard<std::mutex> lock(RuntimeMutex);
    for (const BuiltinClass& entry : BuiltinClasses)
        if (entry.clsid == clsid)
            return entry.create;
    return nullptr;
}

void SayEntrySkipped(const std::string& registry, REFCLSID clsid, const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "class registry %s: entry %s %s skipped: %s\n", registry.c_str(), GuidToString(clsid).c_str(),
                 path.c_str(), reason.c_str());
}

constexpr mode_t WritableByOthers = S_IWGRP | S_IWOTH;

bool OwnedByThisUserOrRoot(const struct stat& info)
{
    return info.st_uid == geteuid() || info.st_uid == 0;
}

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the folders above the opened module would let another user change it,
// empty when none would: each folder from the module's up to the root must be
// owned by this user or root and be writable by no one else, as ssh's
// StrictModes asks, save that a root-owned folder with the sticky bit (/tmp)
// passes: no one else can rename or remove what lies in it.
std::string FoldersOthersCanChange(int fd)
{
    char opened[PATH_MAX];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), opened, sizeof opened - 1);
    if (length <= 0)
        return "its folder cannot be told";
    std::string folder(opened, static_cast<std::size_t>(length));
    while (folder.size() > 1) {
        folder = folder.substr(0, std::max<std::size_t>(folder.rfind('/'), 1));
        struct stat info { };
        if (stat(folder.c_str(), &info) != 0)
            return "its folder " + folder + " cannot be examined";
        const bool shared = (info.st_mode & WritableByOthers) != 0 && !(info.st_uid == 0 && (info.st_mode & S_ISVTX));
        if (!OwnedByThisUserOrRoot(info) || shared)
            return "lies in " + folder + ", which another user can change (owner " + std::to_string(info.st_uid) +
                   ", mode " + ModeText(info.st_mode) + ")";
    }
    return std::string();
}

// Why the opened module must not run, empty when it may.
std::string ModuleRefusal(int fd)
{
    struct stat file { };
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode))
        return "not a regular file";
    if (!OwnedByThisUserOrRoot(file))
        return "owned by user " + std::to_string(file.st_uid) + ", neither this user nor root";
    if (file.st_mode & WritableByOthers)
        return "writable by its group or by others (mode " + ModeText(file.st_mode) + ")";
    return FoldersOthersCanChange(fd);
}

// Loads the module of a registry entry. Code is loaded only from a regular file
// (not a link, a folder, a device) owned by this user or by root that no other
// user can change, neither the file nor any folder above it (ModuleRefusal); an
// entry naming anything else is skipped and said so on stderr
// (REGDB_E_CLASSNOTREG). The file is opened once and loaded through that
// descriptor, so what runs is what was checked. The descriptor of a loaded
// module stays open, as the module stays loaded: the loader knows the module by
// the descriptor's name, which must not come back for another file.
HRESULT LoadModule(const std::string& registry, REFCLSID clsid, const std::string& path, void** handle)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        SayEntrySkipped(registry, clsid, path,
                        error == ELOOP ? "a symbolic link, not a regular file" : std::strerror(error));
        return error == ELOOP ? REGDB_E_CLASSNOTREG : CO_E_DLLNOTFOUND;
    }
    HRESULT hr = S_OK;
    const std::string refusal = ModuleRefusal(fd);
    if (!refusal.empty()) {
        SayEntrySkipped(registry, clsid, path, refusal);
        hr = REGDB_E_CLASSNOTREG;
    } else {
        *handle = dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (*handle != nullptr)
            return S_OK;
        hr = CO_E_DLLNOTFOUND;
    }
    close(fd);
    return hr;
}

// The module's DllGetClassObject, loading the module on first use. Modules stay
// loaded for the life of the process, so objects of theirs never outlive their code.
HRESULT FindModuleEntry(const std::string& registry, REFCLSID clsid, const std::string& path,
                        DllGetClassObjectFunction* entry)
{
    std::lock_guard<std::mutex> lock(RuntimeMutex);
    void*& handle = LoadedModules[path];
    if (handle == nullptr) {
        const HRESULT loaded = LoadModule(registry, clsid, path, &handle);
        if (FAILED(loaded)) {
            LoadedModules.erase(path);
            return loaded;
        }
    }
    *entry = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    return *entry != nullptr ? S_OK : CO_E_ERRORINDLL;
}

}  // namespace

void RegisterBuiltinClass(REFCLSID clsid, BuiltinClassCreate create)
{
    std::lock_guard<std::mutex> lock(RuntimeMutex);
    for (auto it = BuiltinClasses.begin(); it != BuiltinClasses.end(); ++it) {
        if (it->clsid == clsid) {
            BuiltinClasses.erase(it);
            break;
        }
    }
    if (create != nullptr)
        BuiltinClasses.push_back(BuiltinClass{clsid, create});
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    if ((context & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;

    if (BuiltinClassCreate create = FindBuiltinClass(clsid))
        return create(riid, object);

    std::string path;
    std::string registry;
    if (!FindClassModule(clsid, &path, &registry))
        return REGDB_E_CLASSNOTREG;
    DllGetClassObjectFunction getClassObject = nullptr;
    HRESULT hr = FindModuleEntry(registry, clsid, path, &getClassObject);
    if (FAILED(hr))
        return hr;
    ComPtr<IClassFactory> factory;
    hr = getClassObject(clsid, IID_IClassFactory, factory.put_void());
    if (FAILED(hr))
        return hr;
    if (!factory)
        return E_UNEXPECTED;
    return factory->CreateInstance(nullptr, riid, object);
}
