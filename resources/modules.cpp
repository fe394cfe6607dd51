// The carried filter modules, embedded as RT_RCDATA resources: "RECEIVER"
// (written as "dsnet.ax"), "INFO" ("mpeg2data.ax") and "DEMUX"
// ("mpg2splt.ax"). Their bytes are the built modules, linked into the program
// by modules_data.S.
#include "resources/resources.h"

extern "C" {
extern const unsigned char QuovanelReceiverModule[], QuovanelReceiverModuleEnd[];
extern const unsigned char QuovanelSectionsModule[], QuovanelSectionsModuleEnd[];
extern const unsigned char QuovanelDemuxModule[], QuovanelDemuxModuleEnd[];
}

namespace {

ResourceEntry ModuleEntry(const char* name, const unsigned char* start, const unsigned char* end)
{
    return {RT_RCDATA, 0, name, start, static_cast<DWORD>(end - start)};
}

}  // namespace

std::vector<ResourceEntry> ModuleResources()
{
    return {
        ModuleEntry("RECEIVER", QuovanelReceiverModule, QuovanelReceiverModuleEnd),
        ModuleEntry("INFO", QuovanelSectionsModule, QuovanelSectionsModuleEnd),
        ModuleEntry("DEMUX", QuovanelDemuxModule, QuovanelDemuxModuleEnd),
    };
}
