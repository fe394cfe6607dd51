// The sections module ("mpeg2data.ax"): the MPEG-2 Sections and Tables class.
#include "platform/com/module.h"
#include "filters/sections/mpeg2_sections_filter.h"

namespace {
const ModuleClass SectionsClasses[] = {
    {&CLSID_Mpeg2Data, CreateMpeg2SectionsFilter},
};
}  // namespace

QUOVANEL_MODULE_EXPORTS(SectionsClasses)
