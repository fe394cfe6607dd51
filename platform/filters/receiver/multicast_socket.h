// Multicast sockets shared by the receivers of one module.
//
// Every receiver that runs on the same group, port and adapter is fed from
// one socket: the kernel copies each datagram once per socket, so many
// receivers on one group cost one copy, not one each. The socket is opened
// and the group joined with the first subscriber of its key; one reader
// thread hands the transport packets of every datagram to all subscribers;
// the last one to leave closes the socket, which leaves the group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Addresses and port in network byte order, as IReceiverAddressConfig takes them.
struct MulticastKey {
    std::uint32_t group = 0;
    std::uint16_t port = 0;
    std::uint32_t adapter = 0;

    bool operator==(const MulticastKey&) const = default;
    auto operator<=>(const MulticastKey&) const = default;
};

// Called on the reader thread with whole 188-byte packets (size a multiple of 188).
using PacketSink = std::function<void(const std::uint8_t* packets, std::size_t size)>;

// Subscribes `sink` to the key's stream, opening and joining the socket when
// it is the first. Returns a subscription id above 0, or 0 with `error` set
// when the socket cannot be opened, bound or joined.
std::uint64_t SubscribeMulticast(const MulticastKey& key, PacketSink sink, std::string* error);

// Ends a subscription: once this returns, its sink is not called again. The
// last subscription of a key closes its socket.
void UnsubscribeMulticast(std::uint64_t subscription);

// The number of sockets the module holds open now.
std::size_t OpenMulticastSocketCount();

// The receive buffer the kernel granted the key's socket, 0 when none is open.
std::size_t MulticastReceiveBufferSize(const MulticastKey& key);
