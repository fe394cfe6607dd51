// The demultiplexer module ("mpg2splt.ax"): the MPEG-2 demultiplexer class.
#include "platform/com/module.h"
#include "filters/demux/mpeg2_demultiplexer.h"

namespace {
const ModuleClass DemuxClasses[] = {
    {&CLSID_MPEG2Demultiplexer, CreateMpeg2Demultiplexer},
};
}  // namespace

QUOVANEL_MODULE_EXPORTS(DemuxClasses)
