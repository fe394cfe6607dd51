// What the receiving filters judge of the transport stream beyond its counts
// (stream_health.h): the TR 101 290 indicators with the programmes and arrival times
// they were judged from (ts/tr101290.h), and the senders of the datagrams
// (ts/datagram_senders.h). The receiver answers for its whole group, the file source
// for its file (which has no senders). An interface of this platform, asked of the
// receiver with QueryInterface.
#pragma once

#include "platform/dshow/dshow.h"
#include "ts/datagram_senders.h"
#include "ts/tr101290.h"

struct IGstTransportIndicators : IUnknown {
    // The indicators of everything received since the group's socket opened (the file
    // source: since it first ran), as of now; empty while nothing is received.
    STDMETHOD(GetTr101290)(ts::Tr101290Report* report) = 0;
    // The limits the indicators are judged by from now on, for the whole group.
    STDMETHOD(SetTr101290Limits)(const ts::Tr101290Limits* limits) = 0;
    // The senders in the order they first sent: up to capacity of them into senders,
    // their number into *count (also when it is more than capacity).
    STDMETHOD(GetSenders)(ts::DatagramSender* senders, ULONG capacity, ULONG* count) = 0;

protected:
    ~IGstTransportIndicators() = default;
};

// The methods answered from the counts of one stream, as of now; the caller holds
// whatever guards them.
inline HRESULT ReportTr101290(const ts::Tr101290& indicators, const ts::StreamHealth& health,
                              ts::Tr101290Report* report)
{
    if (report == nullptr)
        return E_POINTER;
    *report = indicators.Report(ts::HealthClock::now(), health);
    return S_OK;
}

inline HRESULT ReportSenders(const ts::DatagramSenders& counted, ts::DatagramSender* senders, ULONG capacity,
                             ULONG* count)
{
    if (count == nullptr || (senders == nullptr && capacity > 0))
        return E_POINTER;
    const std::vector<ts::DatagramSender>& all = counted.senders();
    *count = static_cast<ULONG>(all.size());
    for (ULONG i = 0; i < capacity && i < all.size(); ++i)
        senders[i] = all[i];
    return S_OK;
}

// {5C1E0B7A-3D4F-4B21-9A6E-2F8D71C40B93}
inline constexpr IID IID_IGstTransportIndicators = {
    0x5C1E0B7A, 0x3D4F, 0x4B21, {0x9A, 0x6E, 0x2F, 0x8D, 0x71, 0xC4, 0x0B, 0x93}};
