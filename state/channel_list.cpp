/*
 * Looks up a shown program by entry index, in the open channel list if it has channels and
 * otherwise in the current program table. An open list takes precedence even while its programs
 * are still empty, so an index it lacks yields no entry rather than falling back to the table.
 */
#include "state/channel_list.h"

#include "state/service_name.h"

#include <algorithm>

ChannelListState CurrentChannelList;

bool HasSource(const ChannelAddress& address)
{
    return std::any_of(address.source, address.source + address.length, [](BYTE b) { return b != 0; });
}

bool ChannelListOpen()
{
    return !CurrentChannelList.channels.empty();
}

GroupOrigin OriginOfChannel(int channel)
{
    return {CurrentChannelList.channels.at(static_cast<std::size_t>(channel)).address, CurrentChannelList.adapter};
}

std::string ChannelListProgress()
{
    const ChannelListState& list = CurrentChannelList;
    if (list.groupsAnswered >= list.groupsAsked)
        return {};
    return "Reading " + std::to_string(list.groupsAnswered) + " of " + std::to_string(list.groupsAsked) + " groups";
}

ShownProgram FindShownProgram(int entryIndex)
{
    ShownProgram shown;
    if (ChannelListOpen()) {
        if (entryIndex < 0 || static_cast<std::size_t>(entryIndex) >= CurrentChannelList.programs.size())
            return shown;
        ListedProgram& program = CurrentChannelList.programs[static_cast<std::size_t>(entryIndex)];
        // The entry and events pointers go into the programs vector, so they hold only until it
        // next reallocates; the name is a copy.
        shown = {&program.entry, program.name, &program.events, OriginOfChannel(program.channel), program.channel};
        return shown;
    }
    if (CurrentProgramTable == nullptr || entryIndex < 0 || entryIndex >= CurrentProgramTable->entryCount)
        return shown;
    shown.entry = &CurrentProgramTable->entries[entryIndex];
    shown.name = ProgramDisplayName(*shown.entry, entryIndex);
    // While present/following data does not reach this index, events stays null.
    if (static_cast<std::size_t>(entryIndex) < CurrentPresentFollowing.size())
        shown.events = &CurrentPresentFollowing[static_cast<std::size_t>(entryIndex)];
    return shown;
}
