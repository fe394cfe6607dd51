#include "platform/dshow/builtin.h"

#include "platform/com/registry.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/media_classes.h"

#include <mutex>

void RegisterBuiltinMediaClasses()
{
    RegisterBuiltinClass(CLSID_FilterGraph, CreateFilterGraph);
    RegisterBuiltinClass(CLSID_VideoRenderer, CreateVideoRenderer);
    RegisterBuiltinClass(CLSID_DSoundRender, CreateDSoundRenderer);
}

namespace {

std::mutex ApartmentMutex;
int InitializeCount = 0;  // guarded by ApartmentMutex
std::once_flag BuiltinMediaClassesOnce;

}  // namespace

// One apartment for the whole process: the first call registers the built-in
// media classes; later calls only count.
HRESULT CoInitialize(LPVOID)
{
    std::call_once(BuiltinMediaClassesOnce, RegisterBuiltinMediaClasses);
    std::lock_guard<std::mutex> lock(ApartmentMutex);
    return InitializeCount++ == 0 ? S_OK : S_FALSE;
}

// Built-in classes and loaded modules stay available: objects may still be held.
void CoUninitialize()
{
    std::lock_guard<std::mutex> lock(ApartmentMutex);
    if (InitializeCount > 0)
        --InitializeCount;
}
