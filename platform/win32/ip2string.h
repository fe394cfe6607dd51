// Address text of both families, as ntdll's address conversions (ip2string.h)
// give it: the groups and sources of channel lists are IPv4 dotted quads or
// IPv6 addresses ("232.4.4.4", "ff3e::1").
#pragma once

#include "platform/win32/types.h"

struct IN_ADDR {
    union {
        struct {
            BYTE s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        ULONG S_addr;  // network byte order
    } S_un;
};

struct IN6_ADDR {
    union {
        BYTE Byte[16];
        WORD Word[8];
    } u;
};

using NTSTATUS = LONG;
#define STATUS_SUCCESS (static_cast<NTSTATUS>(0))
#define STATUS_INVALID_PARAMETER (static_cast<NTSTATUS>(0xC000000Du))

// Room for the longest text of each family, terminator included.
constexpr int Ipv4AddressTextBytes = 16;
constexpr int Ipv6AddressTextBytes = 46;

// Read the address at the start of `text`; *terminator is set to the first
// character after it. A strict IPv4 address is four decimal parts. Anything
// else: STATUS_INVALID_PARAMETER, *address unchanged.
NTSTATUS RtlIpv4StringToAddressA(LPCSTR text, BOOL strict, LPCSTR* terminator, IN_ADDR* address);
NTSTATUS RtlIpv6StringToAddressA(LPCSTR text, LPCSTR* terminator, IN6_ADDR* address);

// The address as text into `text` (Ipv4AddressTextBytes or
// Ipv6AddressTextBytes at least); returns a pointer to its terminator.
LPSTR RtlIpv4AddressToStringA(const IN_ADDR* address, LPSTR text);
LPSTR RtlIpv6AddressToStringA(const IN6_ADDR* address, LPSTR text);
