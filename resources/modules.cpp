// The carried filter modules, embedded as RT_RCDATA resources.
#include "resources/resources.h"

std::vector<ResourceEntry> ModuleResources() {
    return {};
}
