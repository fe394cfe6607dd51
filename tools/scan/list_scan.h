// quovanel-scan on channel lists: every group of an M3U list read side by
// side as the player reads a list (--playlist), and the groups of an address
// range found and read (--discover).
#pragma once

#include "si/group_reader.h"
#include "state/channel_list.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// What the player's tree would list of the channels: each group's reading and
// the tree's records (ListedProgram, by entry index).
struct ListScan {
    std::vector<ChannelListEntry> channels;
    std::vector<GroupReading> readings;  // by channel
    std::vector<ListedProgram> programs;
};

// Reads every channel's group on the adapter, `joinsAtOnce` at a time.
ListScan ScanChannels(const std::vector<ChannelListEntry>& channels, DWORD adapter, int joinsAtOnce);

// The channels whose group answered with programs, as a scan of their own.
ListScan AnsweredOnly(const ListScan& scan);

// Each group in list order with its programs (or what it answered), then the
// tree.
std::string ListScanText(const ListScan& scan);
// The scan dump's JSON: "programs" of every group in list order, each with
// its "group", "port" and "source" (null for every source), and "tree".
nlohmann::ordered_json ListScanJson(const ListScan& scan);
// The groups that answered as a channel list quovanel opens as it stands:
// #EXTINF names from the SDT, group-title by the run of the group's first
// program ("TV", "Scrambled TV", "Radio", "Scrambled Radio").
std::string ListScanM3u(const ListScan& scan);

// The groups of "239.1.1.0/24" or "239.1.1.1-239.1.1.254" on `port`: false
// when the text names no range of IPv4 multicast groups of at most
// MaxDiscoveredGroups.
constexpr std::size_t MaxDiscoveredGroups = 65536;
bool ParseGroupRange(const std::string& text, WORD port, std::vector<ChannelListEntry>* groups);

// The groups of `candidates` on which datagrams arrive within
// DiscoveryProbeWait: all joined at once, in batches of DiscoveryProbesAtOnce,
// by receivers that take no packet.
constexpr DWORD DiscoveryProbeWait = 1000;  // ms
constexpr std::size_t DiscoveryProbesAtOnce = 256;
// The groups found are read twice as many at once as a list's.
constexpr int DiscoveryJoinsAtOnce = 2 * ChannelListJoinsAtOnce;
std::vector<ChannelListEntry> SendingGroups(const std::vector<ChannelListEntry>& candidates, DWORD adapter);
