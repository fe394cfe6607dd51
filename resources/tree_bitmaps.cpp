// Bitmaps 147 to 153 of the channel tree.
#include "resources/resources.h"

std::vector<ResourceEntry> TreeBitmapResources() {
    return {};
}
