// Channel lists: the groups a list names, each read as Connect reads one, and
// the programs found there. A program's record stays a ProgramEntry; where it
// came from (group, port, source, adapter) lies beside it, so that the
// programs of many groups fill one tree.
#pragma once

#include "platform/win32/types.h"

#include <string>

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
