#include "platform/com/com.h"
#include "platform/com/registry.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

namespace {

struct BuiltinClass {
    CLSID clsid;
    BuiltinClassCreate create;
};

std::mutex RuntimeMutex;
std::vector<BuiltinClass> BuiltinClasses;          // guarded by RuntimeMutex
std::map<std::string, void*> LoadedModules;        // path -> dlopen handle; never closed

BuiltinClassCreate FindBuiltinClass(REFCLSID clsid)
{
    std::lock_guard<std::mutex> lock(RuntimeMutex);
    for (const BuiltinClass& entry : BuiltinClasses)
        if (entry.clsid == clsid)
            return entry.create;
    return nullptr;
}

// The module's DllGetClassObject, loading the module on first use. Modules stay
// loaded for the life of the process, so objects of theirs never outlive their code.
HRESULT FindModuleEntry(const std::string& path, DllGetClassObjectFunction* entry)
{
    std::lock_guard<std::mutex> lock(RuntimeMutex);
    void*& handle = LoadedModules[path];
    if (handle == nullptr)
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        LoadedModules.erase(path);
        return CO_E_DLLNOTFOUND;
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
    if (!FindClassModule(clsid, &path))
        return REGDB_E_CLASSNOTREG;
    DllGetClassObjectFunction getClassObject = nullptr;
    HRESULT hr = FindModuleEntry(path, &getClassObject);
    if (FAILED(hr))
        return hr;
    IClassFactory* factory = nullptr;
    hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    if (factory == nullptr)
        return E_UNEXPECTED;
    hr = factory->CreateInstance(nullptr, riid, object);
    factory->Release();
    return hr;
}
