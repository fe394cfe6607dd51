// libFuzzer target: PES assembly (the demultiplexer's elementary streams) over an
// arbitrary run of packets, and the PES header parser over arbitrary bytes.
#include "ts/packet.h"
#include "ts/pes_assembler.h"

#include <cstdlib>

namespace {

volatile std::uint8_t Sink;

void Touch(const ts::PesPacket& pes)
{
    // Every byte handed on is read, so that one outside the PES is caught.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < pes.payloadSize; ++i)
        sum = std::uint8_t(sum + pes.payload[i]);
    Sink = sum;
    if (pes.payloadSize > ts::PesAssembler::MaxPesSize || (pes.hasPts && pes.pts >= ts::PtsWrap) ||
        (pes.hasDts && pes.dts >= ts::PtsWrap))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ts::PesPacket parsed;
    if (ts::ParsePesPacket(data, size, parsed)) {
        if (parsed.payload < data || parsed.payload + parsed.payloadSize > data + size)
            std::abort();
        Touch(parsed);
    }
    ts::PesAssembler video(0x101, Touch), audio(0x102, Touch);
    for (std::size_t offset = 0; offset < size; offset += ts::PacketSize) {
        std::size_t length = std::min(ts::PacketSize, size - offset);
        video.Push(data + offset, length);
        audio.Push(data + offset, length);
    }
    video.Flush();
    audio.Flush();
    return 0;
}
