#include "filters/demux/mpeg2_demultiplexer.h"

#include "platform/com/com_ptr.h"
#include "platform/com/query_interface.h"
#include "ts/packet.h"

#include <functional>
#include <vector>

namespace {

constexpr std::uint64_t JumpTicks = ts::PtsHz;  // one second

GstClockTime TicksToTime(std::uint64_t ticks)
{
    return gst_util_uint64_scale(ticks, GST_SECOND, ts::PtsHz);
}

}  // namespace

GstClockTime PesTimeline::Time(std::uint64_t ticks)
{
    if (!started_) {
        started_ = true;
        lastTicks_ = ticks;
        last_ = 0;
    }
    // Signed distance from the latest timestamp, across the 33-bit wrap.
    std::int64_t step = static_cast<std::int64_t>((ticks + ts::PtsWrap - lastTicks_) % ts::PtsWrap);
    if (step > static_cast<std::int64_t>(ts::PtsWrap / 2))
        step -= static_cast<std::int64_t>(ts::PtsWrap);
    // A little backwards is normal (pictures are sent out of display order);
    // far either way is a new timeline, which goes on from here.
    if (step > static_cast<std::int64_t>(JumpTicks) || step < -static_cast<std::int64_t>(JumpTicks))
        step = 0;
    std::int64_t time = static_cast<std::int64_t>(last_) + step;
    last_ = time > 0 ? static_cast<std::uint64_t>(time) : 0;
    lastTicks_ = ticks;
    return TicksToTime(last_);
}

// An output pin of the demultiplexer with its PID map.
class DemuxOutputPin final : public SourcePin, public IMPEG2PIDMap {
public:
    DemuxOutputPin(MediaFilter* filter, const std::wstring& name, const AM_MEDIA_TYPE& type)
        : SourcePin(filter, name, type)
        , carriesSections_(type.majortype == MEDIATYPE_MPEG2_SECTIONS)
    { }

    // The pin's own interfaces first: IUnknown stays its IPin.
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        const HRESULT hr = SourcePin::QueryInterface(riid, object);
        return hr == E_NOINTERFACE
                   ? AnswerQueryInterface(riid, object, {{IID_IMPEG2PIDMap, static_cast<IMPEG2PIDMap*>(this)}})
                   : hr;
    }
    STDMETHOD_(ULONG, AddRef)() override { return SourcePin::AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return SourcePin::Release(); }

    // An elementary stream pin carries one PID (MEDIA_ELEMENTARY_STREAM;
    // mapping another replaces it); a sections pin the packets of every PID
    // mapped on it (MEDIA_MPEG2_PSI).
    STDMETHOD(MapPID)(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) override
    {
        if (pids == nullptr)
            return E_POINTER;
        for (ULONG i = 0; i < count; ++i)
            if (pids[i] > ts::MaxPid)
                return E_INVALIDARG;
        if (carriesSections_) {
            if (content != MEDIA_MPEG2_PSI)
                return E_INVALIDARG;
            {
                std::lock_guard<std::mutex> guard(lock_);
                for (ULONG i = 0; i < count; ++i)
                    sectionPids_[pids[i]] = true;
            }
            Demultiplexer().ForwardSelection();
            return S_OK;
        }
        if (count != 1 || content != MEDIA_ELEMENTARY_STREAM)
            return E_INVALIDARG;
        std::uint16_t pid = static_cast<std::uint16_t>(pids[0]);
        {
            std::lock_guard<std::mutex> guard(lock_);
            // A stream that moves to another PID goes on on its timeline (a
            // jump starts a new one there), after a discontinuity.
            if (assembler_)
                MarkDiscontinuity();
            assembler_ = std::make_unique<ts::PesAssembler>(pid, [this](const ts::PesPacket& pes) { Send(pes); });
            health_ = ts::StreamHealth();  // a new stream is counted from now
        }
        Demultiplexer().ForwardSelection();
        return S_OK;
    }

    STDMETHOD(UnmapPID)(ULONG count, ULONG* pids) override
    {
        if (pids == nullptr)
            return E_POINTER;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (ULONG i = 0; i < count; ++i) {
                if (pids[i] <= ts::MaxPid)
                    sectionPids_[pids[i]] = false;
                if (assembler_ && pids[i] == assembler_->pid())
                    assembler_.reset();
            }
        }
        Demultiplexer().ForwardSelection();
        return S_OK;
    }

    // The PIDs mapped on this pin.
    ts::PidSet MappedPids()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (carriesSections_)
            return sectionPids_;
        ts::PidSet mapped;
        if (assembler_)
            mapped[assembler_->pid()] = true;
        return mapped;
    }

    // Packets from the streaming thread of the input pin.
    void Receive(const std::uint8_t* data, std::size_t size)
    {
        if (carriesSections_) {
            ForwardSectionPackets(data, size);
            return;
        }
        std::lock_guard<std::mutex> guard(lock_);
        if (!assembler_)
            return;
        const ts::HealthClock::time_point now = ts::HealthClock::now();
        const std::uint16_t pid = assembler_->pid();
        for (std::size_t at = 0; at + ts::PacketSize <= size; at += ts::PacketSize) {
            const std::uint8_t* packet = data + at;
            if (ts::PacketPid(packet) == pid)
                health_.CountPackets(packet, ts::PacketSize, now);
            assembler_->Push(packet, ts::PacketSize);
        }
    }

    // The counts of the PIDs mapped on this pin since they were mapped.
    HRESULT ReadHealth(const std::function<HRESULT(const ts::StreamHealth&)>& read)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return read(health_);
    }

    // The stream has stopped: a later run starts a new PES and a new timeline.
    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (assembler_)
            assembler_->Reset();
        timeline_.Reset();
        MarkDiscontinuity();
    }

private:
    Mpeg2Demultiplexer& Demultiplexer() { return *static_cast<Mpeg2Demultiplexer*>(Filter()); }

    // The packets of the mapped PIDs, in one buffer per buffer received.
    void ForwardSectionPackets(const std::uint8_t* data, std::size_t size)
    {
        std::vector<std::uint8_t> forwarded;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const ts::HealthClock::time_point now = ts::HealthClock::now();
            for (std::size_t at = 0; at + ts::PacketSize <= size; at += ts::PacketSize) {
                const std::uint8_t* packet = data + at;
                if (packet[0] == ts::SyncByte && sectionPids_[ts::PacketPid(packet)]) {
                    health_.CountPackets(packet, ts::PacketSize, now);
                    forwarded.insert(forwarded.end(), packet, packet + ts::PacketSize);
                }
            }
        }
        if (!forwarded.empty())
            Deliver(forwarded.data(), forwarded.size());
    }

    void Send(const ts::PesPacket& pes)
    {
        if (pes.payloadSize == 0)
            return;
        if (pes.afterLoss)
            MarkDiscontinuity();
        GstClockTime pts = GST_CLOCK_TIME_NONE, dts = GST_CLOCK_TIME_NONE;
        // DTS first: it comes before the PTS of the same picture, so it sets the timeline.
        if (pes.hasDts)
            dts = timeline_.Time(pes.dts);
        if (pes.hasPts)
            pts = timeline_.Time(pes.pts);
        Deliver(pes.payload, pes.payloadSize, pts, dts);
    }

    const bool carriesSections_;
    std::mutex lock_;
    std::unique_ptr<ts::PesAssembler> assembler_;  // guarded by lock_
    PesTimeline timeline_;                         // guarded by lock_
    ts::PidSet sectionPids_;                       // guarded by lock_
    ts::StreamHealth health_;                      // guarded by lock_
};

Mpeg2Demultiplexer::Mpeg2Demultiplexer()
    : MediaFilter("demux")
{
    auto input =
        std::make_unique<SinkPin>(this, L"MPEG-2 Stream", [this](const MediaSample& sample) { Receive(sample); });
    input->AcceptMediaType({MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, GUID_NULL});
    input_ = AddPin(std::move(input));
}

HRESULT Mpeg2Demultiplexer::QueryFilterInterface(REFIID riid, void** object)
{
    return AnswerQueryInterface(riid, object,
                                {{IID_IMpeg2Demultiplexer, static_cast<IMpeg2Demultiplexer*>(this)},
                                 {IID_IGstStreamHealth, static_cast<IGstStreamHealth*>(this)}});
}

HRESULT Mpeg2Demultiplexer::ReadOutputHealth(const std::function<HRESULT(const ts::StreamHealth&)>& read)
{
    DemuxOutputPin* output;
    {
        std::lock_guard<std::mutex> guard(lock_);
        output = output_;
    }
    if (output == nullptr)
        return read(ts::StreamHealth());
    return output->ReadHealth(read);
}

HRESULT Mpeg2Demultiplexer::GetPidHealth(USHORT pid, ts::PidHealth* health)
{
    return ReadOutputHealth([&](const ts::StreamHealth& counts) { return ReportPidHealth(counts, pid, health); });
}

HRESULT Mpeg2Demultiplexer::GetStreamHealth(ts::PidHealth* pids, ULONG capacity, ULONG* count,
                                            ts::DatagramHealth* datagrams)
{
    return ReadOutputHealth(
        [&](const ts::StreamHealth& counts) { return ReportStreamHealth(counts, pids, capacity, count, datagrams); });
}

HRESULT Mpeg2Demultiplexer::CreateOutputPin(AM_MEDIA_TYPE* type, LPWSTR name, IPin** pin)
{
    if (type == nullptr || name == nullptr || pin == nullptr)
        return E_POINTER;
    *pin = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (output_ != nullptr)
            return E_FAIL;
    }
    // The pin keeps its own copy of the type: the caller frees its format block.
    // It is made without lock_ held: making it takes GStreamer's locks, which a
    // streaming thread holds when it takes lock_. Pins are made on the graph's
    // own thread only, so no second pin can come in between.
    DemuxOutputPin* made = AddPin(std::make_unique<DemuxOutputPin>(this, name, *type));
    {
        std::lock_guard<std::mutex> guard(lock_);
        output_ = made;
    }
    *pin = made;
    made->AddRef();
    return S_OK;
}

void Mpeg2Demultiplexer::Receive(const MediaSample& sample)
{
    DemuxOutputPin* output;
    {
        std::lock_guard<std::mutex> guard(lock_);
        output = output_;
    }
    if (output != nullptr)
        output->Receive(sample.data, sample.size);
}

void Mpeg2Demultiplexer::OnPinConnected(MediaPin* pin, const AM_MEDIA_TYPE&)
{
    if (pin == input_)
        ForwardSelection();
}

void Mpeg2Demultiplexer::ForwardSelection()
{
    ts::PidSet mapped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (output_ != nullptr)
            mapped = output_->MappedPids();
    }
    IPin* peer = input_->Peer();
    ComPtr<IBaseFilter> source;
    if (peer == nullptr || FAILED(peer->QueryPinFilter(source.put())) || !source)
        return;
    ComPtr<IGstPidSelection> selection;
    // Every PID mapped is every packet: the source then hands them on as they
    // come, without looking at each PID.
    if (SUCCEEDED(source.As(IID_IGstPidSelection, &selection)) && selection)
        selection->SelectPids(mapped.all() ? nullptr : &mapped);
}

void Mpeg2Demultiplexer::OnStop()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (output_ != nullptr)
        output_->Reset();
}

HRESULT CreateMpeg2Demultiplexer(REFIID riid, void** object)
{
    EnsureGstInitialised();
    return HandOutFilter(new Mpeg2Demultiplexer(), riid, object);
}
