// GetAdaptersInfo over getifaddrs.
#include "platform/win32/iphlpapi.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

// Produces a linked chain of adapter records in the caller's buffer, from the system's interface
// list or from one installed for tests. GetAdaptersInfo picks the source under TestingLock,
// computes the size, and calls WriteChain only when the buffer is large enough. A caller can ask
// first for the size and then for the data; the list is built afresh each time, so the size may
// change in between. Both list builders give each adapter at least one address, which SizeNeeded
// and WriteChain rely on.
struct AdapterAddress {
    std::string address;
    std::string mask;
};

struct Adapter {
    std::string name;
    unsigned index = 0;
    std::vector<AdapterAddress> addresses;
};

std::mutex TestingLock;
// No value means the system's list is used. A value holding an empty vector still counts as
// installed and leads to ERROR_NO_DATA.
std::optional<std::vector<AdapterForTesting>> TestingAdapters;
DWORD TestingFailure = 0;

// A null or non-IPv4 address gives an empty string, which covers an interface entry without a
// netmask.
std::string DottedText(const sockaddr* address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (address && address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

// Interfaces that are up, with their IPv4 addresses, in the order the system
// lists them; loopback left out.
std::vector<Adapter> SystemAdapters()
{
    std::vector<Adapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        // The system list has one entry per address, so entries with the same name are merged into
        // one adapter.
        Adapter* adapter = nullptr;
        for (Adapter& known : adapters)
            if (known.name == entry->ifa_name)
                adapter = &known;
        if (!adapter) {
            adapters.push_back({entry->ifa_name, if_nametoindex(entry->ifa_name), {}});
            // This pointer holds only until a later push_back moves the vector, so it is looked up
            // again for each entry.
            adapter = &adapters.back();
        }
        adapter->addresses.push_back({DottedText(entry->ifa_addr), DottedText(entry->ifa_netmask)});
    }
    freeifaddrs(list);
    return adapters;
}

std::vector<Adapter> TestingAdapterList(const std::vector<AdapterForTesting>& given)
{
    std::vector<Adapter> adapters;
    unsigned index = 1;
    for (const AdapterForTesting& adapter : given)
        adapters.push_back({adapter.description, index++, {{adapter.address, "255.255.255.0"}}});
    return adapters;
}

void CopyText(char* target, std::size_t capacity, const std::string& text)
{
    // One byte is kept for the terminator, so capacity must be at least 1: with capacity 4,
    // "wlan0" becomes "wla".
    std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

void FillAddress(IP_ADDR_STRING* target, const AdapterAddress& address)
{
    CopyText(target->IpAddress.String, sizeof target->IpAddress.String, address.address);
    CopyText(target->IpMask.String, sizeof target->IpMask.String, address.mask);
}

ULONG SizeNeeded(const std::vector<Adapter>& adapters)
{
    std::size_t size = adapters.size() * sizeof(IP_ADAPTER_INFO);
    // The first address sits inside the record, so only the others add size: two adapters with 1
    // and 3 addresses need two records plus two IP_ADDR_STRING.
    for (const Adapter& adapter : adapters)
        size += (adapter.addresses.size() - 1) * sizeof(IP_ADDR_STRING);
    return static_cast<ULONG>(size);
}

// Lays the chain out in the caller's buffer: the adapter records first, the
// second and later addresses of each adapter after them.
void WriteChain(const std::vector<Adapter>& adapters, IP_ADAPTER_INFO* records)
{
    // Zeroing also ends each address chain, since an address gets a Next only when another follows
    // it.
    std::memset(records, 0, SizeNeeded(adapters));
    auto* extra = reinterpret_cast<IP_ADDR_STRING*>(records + adapters.size());
    for (std::size_t n = 0; n < adapters.size(); ++n) {
        const Adapter& adapter = adapters[n];
        IP_ADAPTER_INFO* record = &records[n];
        record->Next = n + 1 < adapters.size() ? &records[n + 1] : nullptr;
        record->ComboIndex = adapter.index;
        record->Index = adapter.index;
        record->Type = MIB_IF_TYPE_OTHER;
        CopyText(record->AdapterName, sizeof record->AdapterName, adapter.name);
        CopyText(record->Description, sizeof record->Description, adapter.name);
        FillAddress(&record->IpAddressList, adapter.addresses[0]);
        IP_ADDR_STRING* last = &record->IpAddressList;
        for (std::size_t a = 1; a < adapter.addresses.size(); ++a) {
            FillAddress(extra, adapter.addresses[a]);
            last->Next = extra;
            last = extra++;
        }
    }
}

}  // namespace

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO adapterInfo, PULONG sizePointer)
{
    if (!sizePointer)
        return ERROR_INVALID_PARAMETER;
    std::vector<Adapter> adapters;
    DWORD failure = 0;
    {
        std::lock_guard<std::mutex> guard(TestingLock);
        if (TestingAdapters) {
            adapters = TestingAdapterList(*TestingAdapters);
            failure = TestingFailure;
        } else {
            adapters = SystemAdapters();
        }
    }
    if (adapters.empty())
        return ERROR_NO_DATA;
    ULONG needed = SizeNeeded(adapters);
    if (!adapterInfo || *sizePointer < needed) {
        *sizePointer = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    // Checked after the size, so a size query still gets its answer and the installed failure
    // shows only on a call with a large enough buffer.
    if (failure)
        return failure;
    WriteChain(adapters, adapterInfo);
    return ERROR_SUCCESS;
}

void SetAdapterListForTesting(const std::vector<AdapterForTesting>& adapters, DWORD failWith)
{
    std::lock_guard<std::mutex> guard(TestingLock);
    TestingAdapters = adapters;
    TestingFailure = failWith;
}

void UseSystemAdapters()
{
    std::lock_guard<std::mutex> guard(TestingLock);
    TestingAdapters.reset();
    TestingFailure = 0;
}
