// The modules the program carries: the resource bytes are loadable modules
// that serve their classes once written to a file.
#include "platform/dshow/dshow.h"
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Carried {
    const char* name;
    const CLSID* clsid;
};

TEST(EmbeddedModules, EachResourceIsItsModuleAndServesItsClass)
{
    const Carried carried[] = {
        {"RECEIVER", &CLSID_MulticastReceiver},
        {"INFO", &CLSID_Mpeg2Data},
        {"DEMUX", &CLSID_MPEG2Demultiplexer},
    };
    std::vector<ResourceEntry> resources = ModuleResources();
    // The exact count makes a resource that is missing from the table above fail the test too.
    ASSERT_EQ(resources.size(), 3u);
    for (const Carried& module : carried) {
        const ResourceEntry* entry = nullptr;
        for (const ResourceEntry& resource : resources)
            if (resource.name != nullptr && std::strcmp(resource.name, module.name) == 0)
                entry = &resource;
        ASSERT_NE(entry, nullptr) << module.name;
        EXPECT_EQ(entry->type, RT_RCDATA);
        // Guards the four bytes compared next.
        ASSERT_GT(entry->size, 4u);
        // The literal is split because a hex escape takes in every hex digit after it: written as
        // one string, the E of ELF would become part of the escape.
        EXPECT_EQ(std::memcmp(entry->data,
                              "\x7F"
                              "ELF",
                              4),
                  0)
            << module.name;

        // dlopen needs a file, and the process id keeps test processes running at the same time
        // from overwriting each other's copy.
        std::string path = testing::TempDir() + "/embedded-" + module.name + "-" + std::to_string(getpid()) + ".ax";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before dlopen reads it.
        std::ofstream(path, std::ios::binary).write(static_cast<const char*>(entry->data), entry->size);
        // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps
        // the entry points, which have the same names in each module, apart.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
        ASSERT_NE(getClassObject, nullptr);
        IClassFactory* factory = nullptr;
        EXPECT_EQ(getClassObject(*module.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK)
            << module.name;
        if (factory != nullptr)
            factory->Release();
        unlink(path.c_str());
    }
}

}  // namespace
