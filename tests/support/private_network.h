// Tests that send or receive multicast run only inside the private network
// namespace that scripts/test-env.sh makes, where loopback carries multicast
// and nothing reaches the machine's other interfaces.
#pragma once

#include <cstdlib>
#include <string>

inline bool InPrivateNetwork()
{
    const char* flag = std::getenv("QUOVANEL_IN_NETNS");
    return flag != nullptr && std::string(flag) == "1";
}

// In a test's body or SetUp: skips the test outside that namespace.
#define REQUIRE_PRIVATE_NETWORK()                                                                                      \
    do {                                                                                                               \
        if (!InPrivateNetwork())                                                                                       \
            GTEST_SKIP() << "multicast tests run only under scripts/test-env.sh";                                      \
    } while (0)
