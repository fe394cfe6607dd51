// Any registry file content: the parser never reads outside it, and every
// entry it keeps is absolute and reads back the same once written out.
#include "platform/com/registry.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const ClassRegistryEntry& entry : ParseClassRegistry(text)) {
        if (entry.modulePath.empty() || entry.modulePath.front() != '/')
            __builtin_trap();
        ClassRegistryEntry again;
        if (!ParseClassRegistryLine(GuidToString(entry.clsid) + " " + entry.modulePath, &again) ||
            again.clsid != entry.clsid || again.modulePath != entry.modulePath)
            __builtin_trap();
    }
    return 0;
}
