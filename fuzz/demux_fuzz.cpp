// libFuzzer target: the demultiplexer's elementary stream path over an arbitrary packet
// stream, as its output pin runs it: the PES assembler of the mapped PID and the
// timeline that turns PTS/DTS into buffer times. Every byte handed on is read (ASan
// catches one outside its PES), and the buffer times never jump by more than a second
// from one to the next, whatever the timestamps do.
// Input: 2 bytes of PID (13 bits used), then packets of 188 bytes (the last may be short).
#include "filters/demux/mpeg2_demultiplexer.h"
#include "ts/packet.h"
#include "ts/pes_assembler.h"

#include <cstdint>

namespace {

volatile std::uint8_t Sink;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto pid = static_cast<std::uint16_t>((data[0] << 8 | data[1]) & ts::NullPid);
    PesTimeline timeline;
    bool started = false;
    GstClockTime last = 0;
    auto check = [&](GstClockTime time) {
        if (started)
            Require((time > last ? time - last : last - time) <= GST_SECOND + GST_MSECOND);
        started = true;
        last = time;
    };
    ts::PesAssembler assembler(pid, [&](const ts::PesPacket& pes) {
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < pes.payloadSize; ++i)
            sum = static_cast<std::uint8_t>(sum + pes.payload[i]);
        Sink = sum;
        // The order the pin uses: DTS first, then PTS.
        if (pes.hasDts)
            check(timeline.Time(pes.dts));
        if (pes.hasPts)
            check(timeline.Time(pes.pts));
    });
    for (std::size_t at = 2; at < size; at += ts::PacketSize)
        assembler.Push(data + at, std::min(ts::PacketSize, size - at));
    assembler.Flush();
    return 0;
}
