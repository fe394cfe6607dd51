// A transport stream file played as if it arrived from a multicast group:
// a filter with the receiver's output pin and IReceiverAddressConfig (whose
// addresses it keeps but does not use) that delivers the file paced by its
// PCR (or at a fallback rate when it has no two PCRs of one clock), looping,
// in groups of seven packets as a sender's datagrams, and counts how they
// arrive (IGstStreamHealth, each group a datagram).
#pragma once

#include "ts/paced_reader.h"

#include <cstdint>
#include <string>

// Serves the receiver's class id inside this process with a file source of
// `path`, so that graphs built here read the file instead of the network.
// False, with the reason in `error`, when the file cannot be read or is not a
// transport stream. `fallbackRate` (bits per second) paces a file without two
// PCRs of one clock to go by; `pacedByFallback`, when given, tells whether
// this file is one.
bool RegisterTsFileSourceAsReceiver(const std::string& path, std::string* error,
                                    std::uint64_t fallbackRate = ts::DefaultFallbackRate,
                                    bool* pacedByFallback = nullptr);
