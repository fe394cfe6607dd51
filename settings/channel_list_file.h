// The channel list the player had open at its last exit, remembered beside
// the settings file in a file of its own, "quol.m3u" (an M3U list any player
// reads), so that a start without arguments opens it again; "quol.ini" keeps
// its 12 bytes. Written at every exit, as the settings are: the open list's
// entries, or no file when no list is open.
#pragma once

#include "state/channel_list.h"

#include <string>

constexpr char RememberedListFileName[] = "quol.m3u";

// The whole file; false when it cannot be read.
bool ReadTextFile(const char* fileName, std::string* text);

// The open list (CurrentChannelList) into the file, or the file removed.
void SaveOpenChannelList(const char* fileName);
