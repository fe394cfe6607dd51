// IP Helper subset: the adapter list, and the two socket functions the program
// uses to turn dotted text into an address and a port into network byte order.
//
// GetAdaptersInfo lists every interface that is up and has an IPv4 address,
// loopback excluded (the program offers "localhost" itself). An adapter's
// description and name are both the interface name ("eth0"); all IPv4
// addresses of one interface are chained in its IpAddressList.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8

#define ERROR_SUCCESS 0L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_NO_DATA 232L

#define MIB_IF_TYPE_OTHER 1
#define MIB_IF_TYPE_ETHERNET 6

struct IP_ADDRESS_STRING {
    char String[16];  // "255.255.255.255" and its terminator
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    DWORD Context;
};

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
};
using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;
using PULONG = ULONG*;

// With a null buffer, or one smaller than *sizePointer, stores the size needed
// and returns ERROR_BUFFER_OVERFLOW. Returns ERROR_NO_DATA when there is no
// adapter, else fills the buffer with the chain (all pointers point into it).
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO adapterInfo, PULONG sizePointer);

// The C library's own functions, declared here so that the program needs no
// socket header. inet_addr returns 0xFFFFFFFF (INADDR_NONE) for bad text.
extern "C" std::uint32_t inet_addr(const char* text) noexcept;
#ifndef htons
extern "C" std::uint16_t htons(std::uint16_t hostValue) noexcept;
#endif

// Test seam: while a list is set, GetAdaptersInfo reports exactly these
// adapters, in this order, instead of the machine's interfaces; `failWith`
// non-zero makes the query with a large enough buffer return that code.
struct AdapterForTesting {
    std::string description;
    std::string address;  // dotted IPv4 text
};
void SetAdapterListForTesting(const std::vector<AdapterForTesting>& adapters, DWORD failWith = 0);
void UseSystemAdapters();
