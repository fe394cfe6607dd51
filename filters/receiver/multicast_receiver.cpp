/*
 * Holds the settings of one multicast reception and, from run to stop, one subscription to a
 * socket shared by all receivers with an equal key. Setters change members under lock_; a new
 * address waits for the next OnRun, while a PID selection or indicator limits reach an open socket
 * at once. While subscribed, packets go from the socket to the output pin through a sink callback.
 * The query methods look the socket up by key and read it in a callback, so they can answer for a
 * stopped receiver too while that socket is open.
 */
#include "filters/receiver/multicast_receiver.h"

#include "filters/sections/section_list.h"
#include "filters/sections/section_tables.h"
#include "platform/com/query_interface.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

AM_MEDIA_TYPE TransportStreamMediaType()
{
    return MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, GUID_NULL);
}

MulticastReceiver::MulticastReceiver()
    : MediaFilter("receiver")
{
    // AddPin takes ownership; output_ is only a borrowed pointer.
    output_ = AddPin(std::make_unique<SourcePin>(this, L"Output", TransportStreamMediaType()));
}

MulticastReceiver::~MulticastReceiver()
{
    // Ends the subscription before the members go, as its sink holds a raw pointer to the pin.
    // After an earlier stop this does nothing.
    OnStop();
}

HRESULT MulticastReceiver::QueryFilterInterface(REFIID riid, void** object)
{
    // Each cast selects the base whose method table the caller expects; with several bases their
    // addresses differ, so a plain `this` would not do.
    return AnswerQueryInterface(riid, object,
                                {{IID_IReceiverAddressConfig, static_cast<IReceiverAddressConfig2*>(this)},
                                 {IID_IReceiverAddressConfig2, static_cast<IReceiverAddressConfig2*>(this)},
                                 {IID_IGstPidSelection, static_cast<IGstPidSelection*>(this)},
                                 {IID_IGstStreamHealth, static_cast<IGstStreamHealth*>(this)},
                                 {IID_IGstTransportIndicators, static_cast<IGstTransportIndicators*>(this)},
                                 {IID_IGstLiveTables, static_cast<IGstLiveTables*>(this)},
                                 {IID_IMpeg2Data, static_cast<IMpeg2Data*>(this)}});
}

HRESULT MulticastReceiver::SetAdapterAddress(ULONG address)
{
    std::lock_guard<std::mutex> guard(lock_);
    key_.adapter = address;
    return S_OK;
}

HRESULT MulticastReceiver::GetAdapterAddress(ULONG* address)
{
    if (address == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *address = key_.adapter;
    return S_OK;
}

HRESULT MulticastReceiver::SetGroupAddress(ULONG address, USHORT port)
{
    std::lock_guard<std::mutex> guard(lock_);
    key_.group = address;
    key_.port = port;
    // Clears what SetSourceGroup may have left: a remaining source6 alone makes HasSource true,
    // and the IPv4 join would then ask for a single source.
    key_.source = 0;
    key_.group6 = {};
    key_.source6 = {};
    return S_OK;
}

HRESULT MulticastReceiver::GetGroupAddress(ULONG* address, USHORT* port)
{
    if (address == nullptr || port == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *address = key_.group;
    *port = key_.port;
    return S_OK;
}

HRESULT MulticastReceiver::SetSourceGroup(const BYTE* group, ULONG length, USHORT port, const BYTE* source)
{
    // Filled as a local first, so a rejected call leaves key_ as it was.
    MulticastKey key;
    if (group == nullptr || (length != sizeof key.group && length != key.group6.size()))
        return E_INVALIDARG;
    const std::array<BYTE, 16> none{};
    // A null source becomes zeros, which HasSource reads as any source.
    const BYTE* from = source != nullptr ? source : none.data();
    if (length == sizeof key.group) {
        std::memcpy(&key.group, group, length);
        std::memcpy(&key.source, from, length);
    } else {
        std::memcpy(key.group6.data(), group, length);
        std::memcpy(key.source6.data(), from, length);
    }
    // Catches a group of all zeros in either length, since Ipv6 is false for a zero group6.
    if (!key.Ipv6() && key.group == 0)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    key.port = port;
    key.adapter = key_.adapter;
    key_ = key;
    return S_OK;
}

HRESULT MulticastReceiver::GetJoinFailure(LPSTR text, ULONG capacity)
{
    if (text == nullptr || capacity == 0)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    // Keeps one byte for the terminator: a 20-character message with capacity 8 yields 7
    // characters and the NUL, still with S_OK.
    const std::size_t length = std::min<std::size_t>(joinFailure_.size(), capacity - 1);
    std::memcpy(text, joinFailure_.data(), length);
    text[length] = '\0';
    return joinFailure_.empty() ? S_FALSE : S_OK;
}

HRESULT MulticastReceiver::SelectPids(const ts::PidSet* pids)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Null selects every packet, whereas an empty set selects none. The choice is kept while
    // stopped, for the next run.
    selection_.everything = pids == nullptr;
    selection_.pids = pids != nullptr ? *pids : ts::PidSet{};
    // Gathered and cached packets may be delivered on this thread before the call returns, with
    // lock_ held, so nothing downstream may call back into a method that takes lock_.
    if (subscription_ != 0)
        SelectMulticastPids(subscription_, selection_);
    return S_OK;
}

HRESULT MulticastReceiver::GetPidHealth(USHORT pid, ts::PidHealth* health)
{
    if (health == nullptr)
        return E_POINTER;
    *health = ts::PidHealth{.pid = pid};
    HRESULT hr = S_OK;
    // The callback runs before the call returns, or not at all when no socket is open; the result
    // is then S_OK with the counts set above.
    ReadMulticastHealth(Key(), [&](const ts::StreamHealth& counts) { hr = ReportPidHealth(counts, pid, health); });
    return hr;
}

HRESULT MulticastReceiver::GetStreamHealth(ts::PidHealth* pids, ULONG capacity, ULONG* count,
                                           ts::DatagramHealth* datagrams)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 0;
    if (datagrams != nullptr)
        *datagrams = {};
    HRESULT hr = S_OK;
    ReadMulticastHealth(Key(), [&](const ts::StreamHealth& counts) {
        hr = ReportStreamHealth(counts, pids, capacity, count, datagrams);
    });
    return hr;
}

HRESULT MulticastReceiver::GetTr101290(ts::Tr101290Report* report)
{
    if (report == nullptr)
        return E_POINTER;
    *report = {};
    HRESULT hr = S_OK;
    ReadMulticastTransport(Key(), [&](MulticastTransport& transport) {
        hr = ReportTr101290(transport.indicators, transport.health, report);
    });
    return hr;
}

HRESULT MulticastReceiver::SetTr101290Limits(const ts::Tr101290Limits* limits)
{
    if (limits == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    limits_ = *limits;
    // Passes key_ itself because Key() would lock lock_ a second time and deadlock. The limits
    // apply to the shared socket, so other receivers of the group see them too.
    ReadMulticastTransport(key_, [&](MulticastTransport& transport) { transport.indicators.SetLimits(*limits); });
    return S_OK;
}

HRESULT MulticastReceiver::GetSenders(ts::DatagramSender* senders, ULONG capacity, ULONG* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 0;
    HRESULT hr = S_OK;
    ReadMulticastTransport(
        Key(), [&](MulticastTransport& transport) { hr = ReportSenders(transport.senders, senders, capacity, count); });
    return hr;
}

HRESULT MulticastReceiver::GetTablesGeneration(ULONGLONG* generation)
{
    if (generation == nullptr)
        return E_POINTER;
    *generation = 0;
    // S_FALSE tells a missing socket from a generation that is really 0.
    const bool open = ReadMulticastTransport(
        Key(), [&](MulticastTransport& transport) { *generation = transport.tables.generation(); });
    return open ? S_OK : S_FALSE;
}

HRESULT MulticastReceiver::GetTable(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD, ISectionList** list)
{
    if (list == nullptr)
        return E_POINTER;
    *list = nullptr;
    std::optional<std::uint16_t> extension;
    if (!ReadTableFilter(filter, &extension))
        return E_NOTIMPL;
    ts::LiveTable table;
    // A missing socket leaves the table empty, so it ends in the same E_TABLE_TIMEOUT as a table
    // not held.
    ReadMulticastTransport(
        Key(), [&](MulticastTransport& transport) { table = transport.tables.Find(pid, tableId, extension); });
    if (!table)
        return E_TABLE_TIMEOUT;
    *list = new SectionList(std::move(table));
    return S_OK;
}

MulticastKey MulticastReceiver::Key()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Returns a copy, so lock_ is free again before the caller waits for the socket's locks.
    return key_;
}

void MulticastReceiver::OnRun()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Subscription numbers start at 1, so 0 means not subscribed. A failed join also leaves 0, and
    // the next run tries again.
    if (subscription_ != 0)
        return;
    SourcePin* output = output_;
    // A group that cannot be joined delivers nothing; the graph's user sees
    // that as a stream that never arrives, as with a silent group, and may ask
    // why (GetJoinFailure).
    joinFailure_.clear();
    subscription_ = SubscribeMulticast(
        key_, [output](const std::uint8_t* packets, std::size_t size) { output->Deliver(packets, size); },
        &joinFailure_, selection_);
    // Comes after subscribing, since the limits need an open socket to go to; after a failed join
    // this finds none.
    if (limits_)
        ReadMulticastTransport(key_, [&](MulticastTransport& transport) { transport.indicators.SetLimits(*limits_); });
}

void MulticastReceiver::OnStop()
{
    std::uint64_t subscription;
    {
        std::lock_guard<std::mutex> guard(lock_);
        subscription = subscription_;
        subscription_ = 0;
    }
    // Called without lock_, because it waits for a delivery in progress. Once it returns, the sink
    // is gone and no more packets reach the pin.
    if (subscription != 0)
        UnsubscribeMulticast(subscription);
}

HRESULT CreateMulticastReceiver(REFIID riid, void** object)
{
    EnsureGstInitialised();
    return HandOutFilter(new MulticastReceiver(), riid, object);
}
