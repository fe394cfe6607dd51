// GetAdaptersInfo: the size query, the chain laid out in the caller's buffer,
// the test seam, and the machine's own interfaces.
#include <gtest/gtest.h>

#include <net/if.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "platform/win32/iphlpapi.h"

namespace {

// The adapters given to SetAdapterListForTesting stay in force from call to call, so TearDown goes
// back to the system's own; otherwise the test of the machine's interfaces could read the list of
// a test before it.
class AdaptersTest : public ::testing::Test {
protected:
    void TearDown() override { UseSystemAdapters(); }
};

// Asks for the size with no buffer, checks that a buffer one byte short is refused and the needed
// size written back, then makes the full query and leaves its result for the caller to judge. The
// list must hold an adapter: without one the size would stay 0 and size - 1 would wrap.
std::vector<BYTE> QueryBuffer(DWORD* result)
{
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    std::vector<BYTE> buffer(size);
    ULONG smaller = size - 1;
    EXPECT_EQ(GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &smaller),
              static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(smaller, size);
    *result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    // The Next pointers lead into this same storage. Returning the vector hands that storage on,
    // while a copy would leave them pointing into the old one.
    return buffer;
}

TEST_F(AdaptersTest, TheChainHoldsTheGivenAdaptersInOrder)
{
    // Longer than the Description field of 132 bytes, so 131 characters and the closing zero are
    // what remains of it.
    const std::string longName(200, 'n');
    SetAdapterListForTesting({{"eth0", "192.168.1.20"}, {"TechniSat", "10.0.0.1"}, {longName, "10.0.0.2"}});
    // Starts as an error value, so the success checked below must have been written by the query.
    DWORD result = 1;
    std::vector<BYTE> buffer = QueryBuffer(&result);
    ASSERT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS));
    auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    std::vector<std::string> descriptions;
    std::vector<std::string> addresses;
    for (; adapter; adapter = adapter->Next) {
        EXPECT_GE(reinterpret_cast<BYTE*>(adapter), buffer.data());
        EXPECT_LT(reinterpret_cast<BYTE*>(adapter), buffer.data() + buffer.size());
        descriptions.push_back(adapter->Description);
        addresses.push_back(adapter->IpAddressList.IpAddress.String);
    }
    EXPECT_EQ(descriptions, (std::vector<std::string>{"eth0", "TechniSat", std::string(131, 'n')}));
    EXPECT_EQ(addresses, (std::vector<std::string>{"192.168.1.20", "10.0.0.1", "10.0.0.2"}));
}

TEST_F(AdaptersTest, NoAdapterAndAFailingQueryAreReported)
{
    // With no adapter even the size query answers ERROR_NO_DATA, not ERROR_BUFFER_OVERFLOW.
    SetAdapterListForTesting({});
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_NO_DATA));
    // The error given here is the answer of the full query only: both size checks in QueryBuffer
    // still expect ERROR_BUFFER_OVERFLOW.
    SetAdapterListForTesting({{"eth0", "10.1.1.1"}}, ERROR_INVALID_PARAMETER);
    DWORD result = 0;
    QueryBuffer(&result);
    EXPECT_EQ(result, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The test environment's private network namespace holds only the loopback
// interface; two interfaces of a veth pair are made in it, one up with two
// addresses and one down. Nowhere else is anything made.
bool OnlyLoopbackExists()
{
    // The array ends with an entry whose index is 0 and is released by if_freenameindex, so the
    // names are compared before that.
    struct if_nameindex* names = if_nameindex();
    if (!names)
        return false;
    int count = 0;
    bool loopback = false;
    for (struct if_nameindex* name = names; name->if_index != 0; ++name, ++count)
        loopback = loopback || std::string(name->if_name) == "lo";
    if_freenameindex(names);
    return count == 1 && loopback;
}

TEST_F(AdaptersTest, TheMachinesInterfacesThatAreUpWithoutLoopback)
{
    // Must come before any ip command, so that a machine with interfaces of its own is left as it
    // is.
    if (!OnlyLoopbackExists())
        GTEST_SKIP() << "needs the private network namespace of scripts/test-env.sh";
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_NO_DATA));
    // quovanel1 gets an address but is never set up, so the answer must leave it out.
    if (std::system("ip link add quovanel0 type veth peer name quovanel1 && "
                    "ip addr add 10.9.8.7/24 dev quovanel0 && ip addr add 10.9.9.7/24 dev quovanel0 && "
                    "ip addr add 10.9.7.7/24 dev quovanel1 && ip link set quovanel0 up") != 0) {
        (void)!std::system("ip link del quovanel0 2>/dev/null");  // whatever was made of it
        GTEST_SKIP() << "no veth interfaces in this namespace";
    }
    DWORD result = 1;
    std::vector<BYTE> buffer = QueryBuffer(&result);
    // Done before the first ASSERT, so a failing one cannot leave the interfaces behind. Deleting
    // one end of a veth pair removes the other too, and the buffer already holds the answer.
    EXPECT_EQ(std::system("ip link del quovanel0"), 0);
    ASSERT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS));
    auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    EXPECT_STREQ(adapter->Description, "quovanel0");
    EXPECT_STREQ(adapter->AdapterName, "quovanel0");
    EXPECT_STREQ(adapter->IpAddressList.IpAddress.String, "10.9.8.7");
    EXPECT_STREQ(adapter->IpAddressList.IpMask.String, "255.255.255.0");
    // The second address hangs on the same adapter's address list and does not make a second
    // adapter.
    ASSERT_NE(adapter->IpAddressList.Next, nullptr);
    EXPECT_STREQ(adapter->IpAddressList.Next->IpAddress.String, "10.9.9.7");
    EXPECT_EQ(adapter->IpAddressList.Next->Next, nullptr);
    EXPECT_EQ(adapter->Next, nullptr);
}

TEST(SocketFunctionsTest, AddressesAndPortsComeInNetworkByteOrder)
{
    // The bytes 7F 00 00 01 lie in memory in that order; read as a little-endian number they are
    // 0x0100007F.
    EXPECT_EQ(inet_addr("127.0.0.1"), 0x0100007Fu);
    EXPECT_EQ(inet_addr("235.10.10.10"), 0x0A0A0AEBu);
    // 300 does not fit in one byte, so the whole address is refused with all bits set.
    EXPECT_EQ(inet_addr("300.1.1.1"), 0xFFFFFFFFu);
    // 33033 is 0x8109, and its two bytes swapped give 0x0981.
    EXPECT_EQ(htons(33033), 0x0981);
}

}  // namespace
