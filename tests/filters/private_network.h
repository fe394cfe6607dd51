// The filters' multicast tests: groups of their own on loopback and a sender,
// inside the private network namespace (REQUIRE_PRIVATE_NETWORK).
#pragma once

#include "tests/support/private_network.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// A group and port of their own for each test, so tests can run in parallel.
// `n` is distinct per test; the process id keeps parallel test processes apart.
struct TestGroup {
    std::uint32_t group;    // network byte order
    std::uint16_t port;     // network byte order
    std::uint32_t adapter;  // 127.0.0.1, network byte order
};
TestGroup MakeTestGroup(unsigned n);

// 127.0.0.n in network byte order.
std::uint32_t LoopbackAddress(unsigned n = 1);

// Sends datagrams to a group from loopback only, from 127.0.0.1 or another
// source address of 127.0.0.0/8 (network byte order).
class LoopbackSender {
public:
    explicit LoopbackSender(std::uint32_t source = LoopbackAddress());
    ~LoopbackSender();
    void Send(const TestGroup& to, const void* data, std::size_t size);

private:
    int fd_;
};
