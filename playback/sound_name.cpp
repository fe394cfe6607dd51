/*
 * Builds a playing sound's name from its programme and audio stream, and hands it to the slot's
 * audio renderer.
 */
#include "playback/sound_name.h"

#include "graph/stream_graph.h"
#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "platform/dshow/base/sound_name.h"

std::string SoundStreamName(const std::string& programName, const ProgramEntry& entry, SHORT streamIndex)
{
    // AudioText counts sounds from zero: stream index 2 is sound 0.
    return programName + " (" + AudioText(entry, streamIndex - FirstAudioStreamIndex) + ")";
}

void NameSoundStream(SHORT slot, const std::string& programName, const ProgramEntry& entry, SHORT streamIndex)
{
    StreamGraph* graph = StreamSlotTable[slot];
    ComPtr<IGstSoundName> name;
    // An empty slot or a renderer without this interface is left unnamed.
    if (graph == nullptr || FAILED(graph->filters[AudioRendererPosition].As(IID_IGstSoundName, &name)))
        return;
    name->SetSoundName(SoundStreamName(programName, entry, streamIndex).c_str());
}
