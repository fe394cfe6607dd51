// The M3U channel lists IPTV networks hand out, and the addresses in them.
//
// A list is lines of text (UTF-8 or Latin-1, a byte order mark and CRLF line
// ends taken too): "#EXTM3U" first where there is one; each entry an address
// line, mostly after an "#EXTINF:-1 key="value" ...,Name" line whose
// attributes come in any order and may quote commas; "#EXTGRP:Title" gives
// the next entry's group title where no group-title attribute does; every
// other "#" line is a comment. An entry's name is the text after the first
// comma outside quotes of its #EXTINF, else its tvg-name, else its address.
//
// Addresses (VLC's forms):
//   udp://@GROUP:PORT  rtp://@GROUP:PORT  udp://GROUP:PORT   any source
//   udp://SOURCE@GROUP:PORT   udp://GROUP:PORT?sources=SOURCE   one source
//   udp://@[ff3e::1]:1234     an IPv6 group (and source) in brackets
// GROUP a multicast address (224.0.0.0/4, ff00::/8); the port is 1234 where
// none is given. A query's other options and a trailing "/" are passed over.
#pragma once

#include "state/channel_list.h"

#include <string>
#include <vector>

constexpr WORD DefaultChannelPort = 1234;

// False (and *address unchanged) for anything but a multicast address the
// receiver can join.
bool ParseChannelAddress(const std::string& url, ChannelAddress* address);

// An address of `length` bytes (4 or 16) as text: "232.4.4.4", "ff3e::1".
std::string AddressText(BYTE length, const BYTE* bytes);

// "udp://@239.1.1.63:1234", "rtp://@[ff3e::1]:5000",
// "udp://10.20.0.5@232.4.4.4:1234": the form ParseChannelAddress reads back.
std::string ChannelAddressUrl(const ChannelAddress& address);
// The group and port as a person reads them: "239.1.1.63:1234",
// "10.20.0.5@232.4.4.4:1234", "[ff3e::1]:1234".
std::string ChannelAddressText(const ChannelAddress& address);

// An entry the player cannot play (http, a file, a unicast address): its
// line and what it names.
struct SkippedChannel {
    int line;
    std::string location;
};

struct M3uList {
    std::vector<ChannelListEntry> channels;
    std::vector<SkippedChannel> skipped;
};

M3uList ReadM3u(const std::string& text);

// "#EXTM3U" and every entry as #EXTINF (with its group-title) and address:
// a list ReadM3u reads back as it stands.
std::string WriteM3u(const std::vector<ChannelListEntry>& channels);

// The message that names the entries left out, with their line numbers (the
// first MaxSkippedShown of them, and how many more).
constexpr int MaxSkippedShown = 12;
std::string SkippedChannelsText(const std::vector<SkippedChannel>& skipped);
