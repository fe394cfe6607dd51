// GetAdaptersInfo: the size query, the chain laid out in the caller's buffer,
// the test seam, and the machine's own interfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/iphlpapi.h"

namespace {

class AdaptersTest : public ::testing::Test {
protected:
    // The list set for testing outlives a single test, so the system's adapters are put back after
    // each one.
    void TearDown() override { UseSystemAdapters(); }
};

// Walks through the calls a client makes: a null buffer to learn the size, a buffer size one byte
// short, then the exact size. Only the last call's code goes to the caller, so a test can expect a
// failure there while the first two still report an overflow.
std::vector<BYTE> QueryBuffer(DWORD* result)
{
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    std::vector<BYTE> buffer(size);
    // A copy, because the function writes the needed size back through the pointer and the check
    // below compares it with the first answer.
    ULONG smaller = size - 1;
    EXPECT_EQ(GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &smaller),
              static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(smaller, size);
    *result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    // The chain's pointers lead into this buffer. They stay valid because returning the vector
    // hands over its storage without copying the bytes.
    return buffer;
}

TEST_F(AdaptersTest, TheChainHoldsTheGivenAdaptersInOrder)
{
    // Longer than the description field, which keeps 131 characters and the terminating zero.
    const std::string longName(200, 'n');
    SetAdapterListForTesting({{"eth0", "192.168.1.20"}, {"TechniSat", "10.0.0.1"}, {longName, "10.0.0.2"}});
    DWORD result = 1;
    std::vector<BYTE> buffer = QueryBuffer(&result);
    ASSERT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS));
    auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    std::vector<std::string> descriptions;
    std::vector<std::string> addresses;
    for (; adapter; adapter = adapter->Next) {
        // Both bounds are checked at each step, so an entry placed outside the caller's buffer is
        // noticed.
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
    SetAdapterListForTesting({});
    ULONG size = 0;
    // An empty list is reported by the size query itself, with no overflow first.
    EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_NO_DATA));
    // The given code appears only once the buffer is large enough, so QueryBuffer's two overflow
    // checks still hold.
    SetAdapterListForTesting({{"eth0", "10.1.1.1"}}, ERROR_INVALID_PARAMETER);
    DWORD result = 0;
    QueryBuffer(&result);
    EXPECT_EQ(result, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// In the test namespace only the loopback interface exists; a dummy
// interface, where the namespace allows making one, is listed with its
// addresses.
TEST_F(AdaptersTest, TheMachinesInterfacesLeaveLoopbackOut)
{
    ULONG size = 0;
    DWORD first = GetAdaptersInfo(nullptr, &size);
    // With no interface besides loopback there is nothing to compare, and the test passes.
    if (first == ERROR_NO_DATA)
        return;
    ASSERT_EQ(first, static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    std::vector<BYTE> buffer(size);
    ASSERT_EQ(GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size),
              static_cast<DWORD>(ERROR_SUCCESS));
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); adapter; adapter = adapter->Next) {
        EXPECT_STRNE(adapter->Description, "lo");
        EXPECT_STRNE(adapter->IpAddressList.IpAddress.String, "127.0.0.1");
        // 0xFFFFFFFF is what inet_addr returns for text it cannot parse, so this checks that the
        // address is well formed.
        EXPECT_NE(inet_addr(adapter->IpAddressList.IpAddress.String), 0xFFFFFFFFu);
    }
}

TEST(SocketFunctionsTest, AddressesAndPortsComeInNetworkByteOrder)
{
    // The bytes 7F 00 00 01 lie in memory in that order and read as 0x0100007F on a little-endian
    // machine. Likewise port 33033 is 0x8109 and becomes 0x0981. The part 300 does not fit a byte
    // and gives the error value.
    EXPECT_EQ(inet_addr("127.0.0.1"), 0x0100007Fu);
    EXPECT_EQ(inet_addr("235.10.10.10"), 0x0A0A0AEBu);
    EXPECT_EQ(inet_addr("300.1.1.1"), 0xFFFFFFFFu);
    EXPECT_EQ(htons(33033), 0x0981);
}

}  // namespace
