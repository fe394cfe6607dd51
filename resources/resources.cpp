// The program's resource table.
#include "resources/resources.h"

#include "platform/win32/kernel.h"

void InstallProgramResources()
{
    std::vector<ResourceEntry> table = ShellResources();
    for (const auto& part : {TreeBitmapResources(), ModuleResources()})
        table.insert(table.end(), part.begin(), part.end());
    // GetModuleHandleA with a null name returns the running program's own module, so the table is
    // attached to that one.
    SetModuleResources(GetModuleHandleA(nullptr), table.data(), table.size());
}
