// The senders of a group's datagrams, told apart by source address and port: a second
// sender on one group and port (two encoders, a back-up head-end left on) mixes two
// streams whose packets break each other. Counted as datagrams arrive; the owner guards
// it, readers copy the list out.
#pragma once

#include "ts/stream_health.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ts {

struct DatagramSender {
    std::array<std::uint8_t, 16> address{};  // an IPv4 address in its first four bytes
    bool ipv6 = false;
    std::uint16_t port = 0;
    std::uint64_t datagrams = 0;
    HealthClock::time_point first{};
    HealthClock::time_point last{};

    bool SameSource(const DatagramSender& other) const
    {
        return address == other.address && ipv6 == other.ipv6 && port == other.port;
    }
};

// "192.0.2.1:5000", "[2001:db8::1]:5000".
std::string SenderText(const DatagramSender& sender);

class DatagramSenders {
public:
    // Enough for any head-end; more senders at once replace the one silent longest.
    static constexpr std::size_t MaxSenders = 64;

    // A datagram from `source` (its address, family and port) arrived at `now`.
    void Count(const DatagramSender& source, HealthClock::time_point now);
    // In the order they first sent.
    const std::vector<DatagramSender>& senders() const { return senders_; }

private:
    std::vector<DatagramSender> senders_;
    std::size_t latest_ = 0;  // the one that sent the last datagram
};

}  // namespace ts
