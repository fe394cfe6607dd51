// The multicast receiver filter: joins a group on the adapter's interface and
// delivers the transport stream on its one output pin: every packet, or once
// a demultiplexer has selected PIDs (IGstPidSelection) only theirs, the
// streams among them beginning at their last random-access point.
#pragma once

#include "platform/dshow/base/media_filter.h"
#include "platform/filters/receiver/multicast_socket.h"

#include <cstdint>
#include <mutex>

class MulticastReceiver final : public MediaFilter, public IReceiverAddressConfig, public IGstPidSelection {
public:
    MulticastReceiver();

    MEDIA_FILTER_IUNKNOWN

    // IReceiverAddressConfig: addresses and port in network byte order. They
    // take effect at the next run.
    STDMETHOD(SetAdapterAddress)(ULONG address) override;
    STDMETHOD(GetAdapterAddress)(ULONG* address) override;
    STDMETHOD(SetGroupAddress)(ULONG address, USHORT port) override;
    STDMETHOD(GetGroupAddress)(ULONG* address, USHORT* port) override;

    // IGstPidSelection: takes effect at once while running.
    STDMETHOD(SelectPids)(const std::bitset<0x2000>* pids) override;

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** object) override;
    void OnRun() override;
    void OnStop() override;

private:
    ~MulticastReceiver() override;

    std::mutex lock_;
    MulticastKey key_;                 // guarded by lock_
    PidSelection selection_;           // guarded by lock_
    std::uint64_t subscription_ = 0;   // guarded by lock_
    SourcePin* output_;
};

// Creates a receiver and hands it out as `riid`.
HRESULT CreateMulticastReceiver(REFIID riid, void** object);

// The media type of the transport stream pin (no format block).
AM_MEDIA_TYPE TransportStreamMediaType();
