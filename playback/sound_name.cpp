#include "playback/sound_name.h"

#include "graph/stream_graph.h"
#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "platform/dshow/base/sound_name.h"

std::string SoundStreamName(const std::string& programName, const ProgramEntry& entry, SHORT streamIndex)
{
    return programName + " (" + AudioText(entry, streamIndex - FirstAudioStreamIndex) + ")";
}

void NameSoundStream(SHORT slot, const std::string& programName, const ProgramEntry& entry, SHORT streamIndex)
{
    StreamGraph* graph = StreamSlotTable[slot];
    IBaseFilter* renderer = graph != nullptr ? graph->filters[AudioRendererPosition].get() : nullptr;
    IGstSoundName* name = nullptr;
    if (renderer == nullptr || FAILED(renderer->QueryInterface(IID_IGstSoundName, reinterpret_cast<void**>(&name))))
        return;
    name->SetSoundName(SoundStreamName(programName, entry, streamIndex).c_str());
    name->Release();
}
