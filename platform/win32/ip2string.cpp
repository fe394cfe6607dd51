#include "platform/win32/ip2string.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

namespace {

// The longest run at the start of `text` made of the characters an address
// of the family may hold, read by the C library.
template <typename Address>
NTSTATUS ReadAddress(int family, const char* characters, LPCSTR text, LPCSTR* terminator, Address* address)
{
    if (text == nullptr || terminator == nullptr || address == nullptr)
        return STATUS_INVALID_PARAMETER;
    const std::size_t length = std::strspn(text, characters);
    const std::string candidate(text, length);
    Address read{};
    if (inet_pton(family, candidate.c_str(), &read) != 1)
        return STATUS_INVALID_PARAMETER;
    *address = read;
    *terminator = text + length;
    return STATUS_SUCCESS;
}

template <typename Address> LPSTR WriteAddress(int family, const Address* address, LPSTR text, socklen_t room)
{
    if (inet_ntop(family, address, text, room) == nullptr)
        text[0] = '\0';
    return text + std::strlen(text);
}

}  // namespace

// inet_pton takes four decimal parts only: every address read is strict.
NTSTATUS RtlIpv4StringToAddressA(LPCSTR text, BOOL, LPCSTR* terminator, IN_ADDR* address)
{
    return ReadAddress(AF_INET, "0123456789.", text, terminator, address);
}

NTSTATUS RtlIpv6StringToAddressA(LPCSTR text, LPCSTR* terminator, IN6_ADDR* address)
{
    return ReadAddress(AF_INET6, "0123456789abcdefABCDEF:.", text, terminator, address);
}

LPSTR RtlIpv4AddressToStringA(const IN_ADDR* address, LPSTR text)
{
    return WriteAddress(AF_INET, address, text, Ipv4AddressTextBytes);
}

LPSTR RtlIpv6AddressToStringA(const IN6_ADDR* address, LPSTR text)
{
    return WriteAddress(AF_INET6, address, text, Ipv6AddressTextBytes);
}
