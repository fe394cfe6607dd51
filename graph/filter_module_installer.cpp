#include "graph/filter_module_installer.h"

#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "platform/win32/shell.h"
#include "platform/win32/user.h"

namespace {

struct CarriedModule {
    FilterModule module;
    const char* resourceName;
    const char* fileName;
};

const CarriedModule CarriedModules[] = {
    {1, "RECEIVER", "dsnet.ax"},
    {2, "INFO", "mpeg2data.ax"},
    {3, "DEMUX", "mpg2splt.ax"},
};

const CarriedModule* FindCarriedModule(FilterModule module)
{
    for (const CarriedModule& carried : CarriedModules)
        if (carried.module == module)
            return &carried;
    return nullptr;
}

}  // namespace

HRESULT InstallFilterModule(FilterModule module)
{
    const CarriedModule* carried = FindCarriedModule(module);
    if (carried == nullptr)
        return E_FAIL;

    HRSRC resource = FindResourceA(nullptr, carried->resourceName, RT_RCDATA);
    if (resource == nullptr)
        return E_FAIL;
    const void* bytes = LockResource(LoadResource(nullptr, resource));
    // The module is exactly as long as its resource: never write past it.
    const DWORD size = SizeofResource(nullptr, resource);
    if (bytes == nullptr || size == 0)
        return E_FAIL;

    HANDLE file = CreateFileA(carried->fileName, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return E_FAIL;
    // A short write would leave a truncated module that could not be loaded
    // safely: it counts as a failed write.
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, nullptr) || written != size) {
        CloseHandle(file);
        return E_FAIL;
    }
    CloseHandle(file);

    ShellExecuteA(nullptr, "open", "regsvr32", carried->fileName, nullptr, SW_SHOWNORMAL);
    Sleep(FilterModuleRegistrationWait);
    return S_OK;
}
