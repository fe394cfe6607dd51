/*
 * Formats a sender as text and keeps the bounded list of senders with their datagram counts and
 * times. Count first compares a datagram with the sender of the one before, and searches the list
 * only when they differ.
 */
#include "ts/datagram_senders.h"

#include <algorithm>
#include <cstdio>

namespace ts {

namespace {

constexpr std::size_t Ipv6Groups = 8;

// The eight groups in hex, the longest run of two or more zero groups written "::"
// (RFC 5952).
std::string Ipv6Text(const std::array<std::uint8_t, 16>& address)
{
    std::array<unsigned, Ipv6Groups> groups{};
    for (std::size_t i = 0; i < Ipv6Groups; ++i)
        groups[i] = static_cast<unsigned>(address[2 * i] << 8 | address[2 * i + 1]);
    // A start of 8 is never reached, so without a run no "::" is written; a length of 1 keeps a
    // single zero group out, and only a longer run replaces the best, so the first of equal ones
    // wins.
    std::size_t bestStart = Ipv6Groups, bestLength = 1;
    for (std::size_t start = 0; start < Ipv6Groups;) {
        std::size_t end = start;
        while (end < Ipv6Groups && groups[end] == 0)
            ++end;
        if (end - start > bestLength) {
            bestStart = start;
            bestLength = end - start;
        }
        start = end == start ? start + 1 : end;
    }
    std::string text;
    char group[8];
    for (std::size_t i = 0; i < Ipv6Groups; ++i) {
        if (i == bestStart) {
            text += "::";
            // In 2001:db8::1 the run is groups 2 to 6: i becomes 6 here and the loop's own step
            // makes it 7.
            i += bestLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        std::snprintf(group, sizeof group, "%x", groups[i]);
        text += group;
    }
    return text;
}

}  // namespace

std::string SenderText(const DatagramSender& sender)
{
    char text[64];
    if (sender.ipv6) {
        std::snprintf(text, sizeof text, "[%s]:%u", Ipv6Text(sender.address).c_str(), sender.port);
    } else {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", sender.address[0], sender.address[1], sender.address[2],
                      sender.address[3], sender.port);
    }
    return text;
}

void DatagramSenders::Count(const DatagramSender& source, HealthClock::time_point now)
{
    if (latest_ >= senders_.size() || !senders_[latest_].SameSource(source)) {
        auto known = std::find_if(senders_.begin(), senders_.end(),
                                  [&](const DatagramSender& sender) { return sender.SameSource(source); });
        if (known == senders_.end()) {
            DatagramSender fresh = source;
            // The count that came with the source is not used: it starts at 0 here, and the common
            // end below adds this datagram.
            fresh.datagrams = 0;
            fresh.first = now;
            if (senders_.size() < MaxSenders) {
                senders_.push_back(fresh);
                known = senders_.end() - 1;
            } else {
                known = std::min_element(senders_.begin(), senders_.end(),
                                         [](const auto& a, const auto& b) { return a.last < b.last; });
                *known = fresh;
            }
        }
        // An index stays valid when push_back moves the vector's elements.
        latest_ = static_cast<std::size_t>(known - senders_.begin());
    }
    DatagramSender& sender = senders_[latest_];
    ++sender.datagrams;
    sender.last = now;
}

}  // namespace ts
