// The name of a playing sound in the sound server, an extension: the
// programme's name as the tree shows it and the stream's item text,
// "Quovanel One (eng)", given to the audio graph's DirectSound renderer
// (platform/dshow/base/sound_name.h), so that the desktop's mixer tells the
// program's sounds apart.
#pragma once

#include "state/program_entry.h"

#include <string>

std::string SoundStreamName(const std::string& programName, const ProgramEntry& entry, SHORT streamIndex);
// For the audio graph in `slot`, which plays stream `streamIndex` of the entry.
void NameSoundStream(SHORT slot, const std::string& programName, const ProgramEntry& entry, SHORT streamIndex);
