// The MPEG-2 demultiplexer filter: the transport stream in, one output pin
// made by CreateOutputPin. A pin typed for sections carries the transport
// packets of the PIDs the sections filter maps on it; any other pin carries
// the elementary stream of the PID mapped on it, one buffer per PES packet,
// with its timestamps. The PIDs mapped are passed up to the source of the
// input pin when it can select them (IGstPidSelection), so that only their
// packets arrive. It counts how the packets of the PIDs mapped arrive
// (IGstStreamHealth), from the moment an elementary stream PID is mapped.
#pragma once

#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/stream_health.h"
#include "ts/pes_assembler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The timestamps of one elementary stream as buffer times: 90 kHz ticks
// counted from the stream's first timestamp, in nanoseconds (times before it
// count as 0). A jump of more than a second either way (a head-end
// restarting, a looping sender) continues the timeline where it was instead
// of jumping with it.
class PesTimeline {
public:
    GstClockTime Time(std::uint64_t ticks);
    void Reset() { started_ = false; }

private:
    bool started_ = false;
    std::uint64_t lastTicks_ = 0;  // the latest timestamp as received
    std::uint64_t last_ = 0;       // the same on the timeline
};

class DemuxOutputPin;

class Mpeg2Demultiplexer final : public MediaFilter, public IMpeg2Demultiplexer, public IGstStreamHealth {
public:
    Mpeg2Demultiplexer();

    MEDIA_FILTER_IUNKNOWN

    // Creates the filter's one output pin with a copy of the media type; the
    // pin is returned with a reference for the caller. A second output pin
    // is refused with E_FAIL.
    STDMETHOD(CreateOutputPin)(AM_MEDIA_TYPE* type, LPWSTR name, IPin** pin) override;

    // IGstStreamHealth: the packets of the PIDs the output pin maps, as they
    // reached the demultiplexer; no datagrams.
    STDMETHOD(GetPidHealth)(USHORT pid, ts::PidHealth* health) override;
    STDMETHOD(GetStreamHealth)
    (ts::PidHealth* pids, ULONG capacity, ULONG* count, ts::DatagramHealth* datagrams) override;

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** object) override;
    void OnStop() override;
    void OnPinConnected(MediaPin* pin, const AM_MEDIA_TYPE& type) override;

private:
    friend class DemuxOutputPin;
    ~Mpeg2Demultiplexer() override = default;
    void Receive(const MediaSample& sample);
    // Tells the input's source the PIDs the output pin maps (none without a pin).
    void ForwardSelection();
    HRESULT ReadOutputHealth(const std::function<HRESULT(const ts::StreamHealth&)>& read);

    MediaPin* input_ = nullptr;
    std::mutex lock_;
    DemuxOutputPin* output_ = nullptr;  // guarded by lock_
};

HRESULT CreateMpeg2Demultiplexer(REFIID riid, void** object);
