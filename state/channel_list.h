// Channel lists: the groups a list names, each read as Connect reads one, and
// the programs found there. A program's record stays a ProgramEntry; where it
// came from (group, port, source, adapter) lies beside it, so that the
// programs of many groups fill one tree.
#pragma once

#include "platform/win32/types.h"
#include "state/program_entry.h"
#include "state/service_information.h"

#include <optional>
#include <string>
#include <vector>

// Bytes of an address: 4 for IPv4, 16 for IPv6.
constexpr BYTE Ipv4AddressBytes = 4;
constexpr BYTE Ipv6AddressBytes = 16;

// A multicast group of a list entry, with the one source to take it from
// where the entry names one (source-specific multicast).
struct ChannelAddress {
    BYTE length = Ipv4AddressBytes;  // of group and source
    BYTE group[Ipv6AddressBytes] = {};
    BYTE source[Ipv6AddressBytes] = {};  // all zero: every source
    WORD port = 0;                       // host byte order
    bool rtp = false;                    // named rtp:// (the receiver finds RTP headers itself)

    bool operator==(const ChannelAddress&) const = default;
};

bool HasSource(const ChannelAddress& address);

// One playable entry of a channel list, in list order.
struct ChannelListEntry {
    std::string name;        // as the list gives it (UTF-8 where the list is)
    std::string groupTitle;  // group-title or #EXTGRP; empty where none
    ChannelAddress address;
    int line = 0;  // of its address in the list file, from 1
};

// Where a graph's receiver joins: a list entry's group (and source), on the
// adapter the list is read on.
struct GroupOrigin {
    ChannelAddress address;
    DWORD adapter = 0;  // IPv4, network byte order

    bool operator==(const GroupOrigin&) const = default;
};

// How a program of the open list stands in the tree: one of a group's
// programs, or a group that sent nothing (or could not be joined), listed by
// the list's name and read again when its item is selected.
struct ListedProgram {
    ProgramEntry entry = {};  // as the group's PAT, SDT and PMT gave it; all zero for a silent group
    int channel = 0;          // its entry of the list
    bool withoutSdt = false;  // its group sent no SDT: it joins a run by its streams
    bool silent = false;
    bool removed = false;  // a silent group's item, replaced once the group answered
    std::string name;      // as the tree shows it (UTF-8)
    PresentFollowing events;
};

// The channel list the tree shows, empty while it shows the programs of a
// Connect. Owned by the list reader (si/channel_list_reader.cpp), on the
// user-interface thread: it fills `programs` as the groups answer; stream
// toggling writes a record's playingSlot.
struct ChannelListState {
    std::vector<ChannelListEntry> channels;
    DWORD adapter = 0;
    // By entry index, the TreeItemParam of their program items; never
    // shortened while the list is open.
    std::vector<ListedProgram> programs;
    int groupsAnswered = 0;  // of groupsAsked, for the main window's "Reading 37 of 120 groups"
    int groupsAsked = 0;
};
extern ChannelListState CurrentChannelList;

bool ChannelListOpen();
GroupOrigin OriginOfChannel(int channel);

// "Reading 37 of 120 groups" while the list's groups are being read, else empty.
std::string ChannelListProgress();

// A program as the tree lists it by entry index: the open list's, else the
// current program table's (without an origin: the NetworkSettings'). No
// entry where the index names none.
struct ShownProgram {
    ProgramEntry* entry = nullptr;
    std::string name;
    const PresentFollowing* events = nullptr;
    std::optional<GroupOrigin> origin;
    int channel = -1;  // its list entry
};
ShownProgram FindShownProgram(int entryIndex);
