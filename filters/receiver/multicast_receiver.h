// The multicast receiver filter: joins a group on the adapter's interface and
// delivers the transport stream on its one output pin: every packet, or once
// a demultiplexer has selected PIDs (IGstPidSelection) only theirs, the
// streams among them beginning at their last random-access point. It tells
// how the group arrives (IGstStreamHealth) and what its socket judges of it
// (IGstTransportIndicators), and the group's service information as it goes
// on (IGstLiveTables, IMpeg2Data).
#pragma once

#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/live_tables.h"
#include "platform/dshow/stream_health.h"
#include "platform/dshow/transport_indicators.h"
#include "filters/receiver/multicast_socket.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class MulticastReceiver final : public MediaFilter,
                                public IReceiverAddressConfig2,
                                public IGstPidSelection,
                                public IGstStreamHealth,
                                public IGstTransportIndicators,
                                public IGstLiveTables,
                                public IMpeg2Data {
public:
    MulticastReceiver();

    MEDIA_FILTER_IUNKNOWN

    // IReceiverAddressConfig: addresses and port in network byte order. They
    // take effect at the next run.
    STDMETHOD(SetAdapterAddress)(ULONG address) override;
    STDMETHOD(GetAdapterAddress)(ULONG* address) override;
    STDMETHOD(SetGroupAddress)(ULONG address, USHORT port) override;
    STDMETHOD(GetGroupAddress)(ULONG* address, USHORT* port) override;
    // IReceiverAddressConfig2: an IPv6 group, or one source of a group.
    STDMETHOD(SetSourceGroup)(const BYTE* group, ULONG length, USHORT port, const BYTE* source) override;
    STDMETHOD(GetJoinFailure)(LPSTR text, ULONG capacity) override;

    // IGstPidSelection: takes effect at once while running.
    STDMETHOD(SelectPids)(const ts::PidSet* pids) override;

    // IGstStreamHealth: the counts of the group's shared socket, every PID of
    // it whatever this receiver delivers, since the socket opened; nothing
    // while none is open for the receiver's group.
    STDMETHOD(GetPidHealth)(USHORT pid, ts::PidHealth* health) override;
    STDMETHOD(GetStreamHealth)
    (ts::PidHealth* pids, ULONG capacity, ULONG* count, ts::DatagramHealth* datagrams) override;

    // IGstTransportIndicators: of the group's shared socket, as the health;
    // limits set stay the receiver's and are given to each socket it opens.
    STDMETHOD(GetTr101290)(ts::Tr101290Report* report) override;
    STDMETHOD(SetTr101290Limits)(const ts::Tr101290Limits* limits) override;
    STDMETHOD(GetSenders)(ts::DatagramSender* senders, ULONG capacity, ULONG* count) override;

    // IGstLiveTables and IMpeg2Data: the tables of the group's shared socket,
    // handed out at once whatever the time limit (E_TABLE_TIMEOUT when the
    // table is not held). Of a filter only the table_id_extension is
    // supported (else E_NOTIMPL).
    STDMETHOD(GetTablesGeneration)(ULONGLONG* generation) override;
    STDMETHOD(GetTable)(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list) override;

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** object) override;
    void OnRun() override;
    void OnStop() override;

private:
    ~MulticastReceiver() override;
    MulticastKey Key();

    std::mutex lock_;
    MulticastKey key_;                          // guarded by lock_
    PidSelection selection_;                    // guarded by lock_
    std::uint64_t subscription_ = 0;            // guarded by lock_
    std::string joinFailure_;                   // guarded by lock_: the latest run's
    std::optional<ts::Tr101290Limits> limits_;  // guarded by lock_
    SourcePin* output_;
};

// Creates a receiver and hands it out as `riid`.
HRESULT CreateMulticastReceiver(REFIID riid, void** object);

// The media type of the transport stream pin (no format block).
AM_MEDIA_TYPE TransportStreamMediaType();
