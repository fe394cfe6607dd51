/*
 * Holds multicast groups joined through running graphs of a receiver alone. The callers work out
 * which groups are wanted, from the network settings or from a list entry's neighbours, and
 * KeepGroupsJoined brings the held set in line with them. A group that is held and still wanted
 * keeps its graph undisturbed.
 */
#include "playback/standby_groups.h"

#include "graph/stream_graph_assembly.h"
#include "state/network_settings.h"

#include <algorithm>
#include <cstring>
#include <memory>

BYTE KeepChannelsReady = 1;

namespace {

// Owns the graph: erasing the element destroys it.
struct StandbyGroup {
    GroupOrigin origin;
    std::unique_ptr<StreamGraph> graph;
};

// On the user-interface thread only.
std::vector<StandbyGroup> StandbyGroups;

bool Wanted(const std::vector<GroupOrigin>& groups, const GroupOrigin& origin)
{
    return std::find(groups.begin(), groups.end(), origin) != groups.end();
}

}  // namespace

void KeepGroupsJoined(const std::vector<GroupOrigin>& groups)
{
    // Switched off, the wanted set is empty, so the same path lets go of all that is held.
    const std::vector<GroupOrigin> wanted = KeepChannelsReady != 0 ? groups : std::vector<GroupOrigin>{};
    // Leaving comes before joining, so that groups no longer wanted do not take bandwidth beside
    // the new ones.
    std::erase_if(StandbyGroups, [&](const StandbyGroup& held) {
        if (Wanted(wanted, held.origin))
            return false;
        held.graph->Stop();
        return true;
    });
    for (const GroupOrigin& origin : wanted) {
        if (std::any_of(StandbyGroups.begin(), StandbyGroups.end(),
                        [&](const StandbyGroup& held) { return held.origin == origin; }))
            continue;
        auto graph = std::make_unique<StreamGraph>();
        // A graph that could not be built is dropped here, and the group is tried again at the
        // next call.
        if (BuildReceiverGraph(graph.get(), origin) != S_OK)
            continue;
        graph->Run();
        StandbyGroups.push_back({origin, std::move(graph)});
    }
}

void KeepConnectedGroupJoined()
{
    GroupOrigin origin;
    origin.address.length = Ipv4AddressBytes;
    std::memcpy(origin.address.group, &MulticastAddress, Ipv4AddressBytes);
    origin.address.port = static_cast<WORD>(Port & 0xFFFF);
    origin.adapter = AdapterAddress;
    KeepGroupsJoined({origin});
}

void KeepNeighboursJoined(int channel)
{
    std::vector<GroupOrigin> neighbours;
    const int count = static_cast<int>(CurrentChannelList.channels.size());
    // Entry 0 has the neighbours -1 and 1, and the first is skipped. Two neighbours of the same
    // origin are kept once.
    for (int neighbour : {channel - 1, channel + 1})
        if (neighbour >= 0 && neighbour < count && !Wanted(neighbours, OriginOfChannel(neighbour)))
            neighbours.push_back(OriginOfChannel(neighbour));
    KeepGroupsJoined(neighbours);
}

IBaseFilter* FirstKeptGroupReceiver()
{
    // The filter is borrowed from the held graph, so the next KeepGroupsJoined may end it.
    return StandbyGroups.empty() ? nullptr : StandbyGroups.front().graph->filters[ReceiverPosition].get();
}

std::vector<GroupOrigin> GroupsKeptJoined()
{
    std::vector<GroupOrigin> kept;
    for (const StandbyGroup& held : StandbyGroups)
        kept.push_back(held.origin);
    return kept;
}
