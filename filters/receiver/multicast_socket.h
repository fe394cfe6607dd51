// Multicast sockets shared by the receivers of one module.
//
// Every receiver that runs on the same group, port and adapter is fed from
// one socket: the kernel copies each datagram once per socket, so many
// receivers on one group cost one copy, not one each. The socket is opened
// and the group joined with the first subscriber of its key; one reader
// thread sorts the packets by PID once and hands each subscriber only the
// PIDs it selected, gathered into buffers of up to HandOutBytes or
// HandOutAge; and it keeps the group's GOP cache (gop_cache.h), so that a
// subscriber that selects a stream gets its packets since the last
// random-access point at once. It also counts how every datagram arrives
// (ts/stream_health.h), for every PID, judges the TR 101 290 indicators of the
// group (ts/tr101290.h), tells its senders apart (ts/datagram_senders.h) and keeps
// reading the group's PAT, PMTs, SDT and EIT present/following (ts/live_tables.h).
// A group that falls silent is joined again every RejoinAfter until it sends.
//
// Each group and source has a socket of its own, so the kernel's limits on
// memberships and source filters per socket (net.ipv4.igmp_max_memberships,
// igmp_max_msf) are never met; what many groups meet is the process's limit
// of open descriptors, which the first subscription raises to its hard limit.
//
// When the last subscriber leaves, the socket stays in the group for
// IdleLinger (its cache kept warm for the next stream started), unless a
// subscription to another key comes first, which closes it at once.
#pragma once

#include "ts/packet.h"
#include "ts/datagram_senders.h"
#include "ts/live_tables.h"
#include "ts/stream_health.h"
#include "ts/tr101290.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Addresses and port in network byte order, as IReceiverAddressConfig takes
// them. An IPv4 group is `group`; an IPv6 key has group6 set instead (and
// `group` 0). A source given (source, source6) is the only one whose
// datagrams the socket takes (source-specific multicast); 0 takes every
// source. The adapter is the IPv4 address of the interface to join on, for
// IPv6 groups too.
struct MulticastKey {
    std::uint32_t group = 0;
    std::uint16_t port = 0;
    std::uint32_t adapter = 0;
    std::uint32_t source = 0;
    std::array<std::uint8_t, 16> group6{};
    std::array<std::uint8_t, 16> source6{};

    bool Ipv6() const;
    bool HasSource() const;
    bool operator==(const MulticastKey&) const = default;
    auto operator<=>(const MulticastKey&) const = default;
};

constexpr std::size_t HandOutBytes = 64 * 1024;
constexpr auto HandOutAge = std::chrono::milliseconds(20);
constexpr auto IdleLinger = std::chrono::seconds(30);

// Called with whole 188-byte packets (size a multiple of 188), in the order
// they arrived per PID: on the reader thread, and for the cached packets on
// the thread that subscribes or selects.
using PacketSink = std::function<void(const std::uint8_t* packets, std::size_t size)>;

// What a subscriber is handed: every packet, or the packets of the PIDs set.
struct PidSelection {
    bool everything = true;
    ts::PidSet pids;
};

// Subscribes `sink` to the key's stream, opening and joining the socket when
// none is open. Returns a subscription id above 0, or 0 with `error` set
// when the socket cannot be opened, bound or joined ("IP_ADD_MEMBERSHIP: No
// buffer space available": the step and the system's reason).
std::uint64_t SubscribeMulticast(const MulticastKey& key, PacketSink sink, std::string* error,
                                 const PidSelection& selection = {});

// Changes what a subscription is handed; the PIDs newly selected begin with
// the packets the group's cache holds for them.
void SelectMulticastPids(std::uint64_t subscription, const PidSelection& selection);

// Ends a subscription: once this returns, its sink is not called again.
void UnsubscribeMulticast(std::uint64_t subscription);

// The number of sockets the module holds open now, lingering ones included.
std::size_t OpenMulticastSocketCount();

// Lets `read` look at the counts of every datagram the key's socket has
// received since it opened (under the lock the reader counts with). False,
// without calling it, when no socket of the key is open.
bool ReadMulticastHealth(const MulticastKey& key, const std::function<void(const ts::StreamHealth&)>& read);

// What a socket judges of every datagram it receives, beside its counts: the TR 101 290
// indicators (of the datagrams' bytes as they came), the datagrams' senders and the
// group's service information as it goes on.
struct MulticastTransport {
    const ts::StreamHealth& health;
    ts::Tr101290& indicators;
    const ts::DatagramSenders& senders;
    const ts::LiveTables& tables;
};

// Lets `read` look at (and set the limits of) what the key's socket has judged since it
// opened, under the lock the reader counts with. False, without calling it, when no
// socket of the key is open.
bool ReadMulticastTransport(const MulticastKey& key, const std::function<void(MulticastTransport&)>& read);

// Whether the sockets opened from now on read the group's tables
// (MulticastTransport::tables); on unless told otherwise. Off, a socket costs
// what it cost before it read them (bench/filters measures both).
void KeepReadingLiveTables(bool read);

// The receive buffer the kernel granted the key's socket, 0 when none is open.
std::size_t MulticastReceiveBufferSize(const MulticastKey& key);
