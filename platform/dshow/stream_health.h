// How well the transport stream arrives, as the filters that receive it count
// it (ts/stream_health.h): the receiver for its whole group
// (every PID, whatever the graph takes of it, and the datagrams), the
// demultiplexer for the PIDs it maps. An interface of this platform, asked of
// the receiver and the demultiplexer with QueryInterface.
#pragma once

#include "platform/dshow/dshow.h"
#include "ts/stream_health.h"

struct IGstStreamHealth : IUnknown {
    // One PID's counts since counting began, its bitrate as of now; all zero
    // for a PID not seen.
    STDMETHOD(GetPidHealth)(USHORT pid, ts::PidHealth* health) = 0;
    // Every PID seen, in PID order: up to capacity of them into pids, their
    // number into *count (also when it is more than capacity); and the
    // datagram counts (zero where the stream comes in no datagrams).
    STDMETHOD(GetStreamHealth)(ts::PidHealth* pids, ULONG capacity, ULONG* count, ts::DatagramHealth* datagrams) = 0;

protected:
    ~IGstStreamHealth() = default;
};

// The two methods answered from one StreamHealth, as of now; the caller holds
// whatever guards it.
inline HRESULT ReportPidHealth(const ts::StreamHealth& health, USHORT pid, ts::PidHealth* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = health.Pid(pid, ts::HealthClock::now());
    return S_OK;
}

inline HRESULT ReportStreamHealth(const ts::StreamHealth& health, ts::PidHealth* pids, ULONG capacity, ULONG* count,
                                  ts::DatagramHealth* datagrams)
{
    if (count == nullptr || (pids == nullptr && capacity > 0))
        return E_POINTER;
    const std::vector<ts::PidHealth> all = health.Pids(ts::HealthClock::now());
    *count = static_cast<ULONG>(all.size());
    for (ULONG i = 0; i < capacity && i < all.size(); ++i)
        pids[i] = all[i];
    if (datagrams != nullptr)
        *datagrams = health.datagrams();
    return S_OK;
}

// {01BDD404-F1AA-4820-944E-2BDB879DDB0E}
inline constexpr IID IID_IGstStreamHealth = {
    0x01BDD404, 0xF1AA, 0x4820, {0x94, 0x4E, 0x2B, 0xDB, 0x87, 0x9D, 0xDB, 0x0E}};
