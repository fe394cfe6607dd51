// libFuzzer target: section assembly and table collection over an arbitrary run of
// packets. Every section handed on must pass the envelope check; nothing may be read
// outside the input (AddressSanitizer) and nothing undefined may happen (UBSan).
#include "ts/packet.h"
#include "ts/section_assembler.h"
#include "ts/table_collector.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ts::TableCollector pat(0x00), sdt(0x42), pmt(0x02);
    auto check = [&](const std::uint8_t* section, std::size_t length) {
        if (ts::CheckSection(section, length) != ts::SectionCheck::Ok || length > 4096)
            std::abort();
        for (ts::TableCollector* collector : {&pat, &sdt, &pmt})
            if (collector->Add(section, length) && collector->sections().empty())
                std::abort();
    };
    ts::SectionAssembler assemblers[] = {{0x0000, check}, {0x0011, check}, {0x1000, check}};
    for (std::size_t offset = 0; offset < size; offset += ts::PacketSize) {
        std::size_t length = std::min(ts::PacketSize, size - offset);
        ts::PacketHeader header;
        ts::ParsePacket(data + offset, length, header);
        for (ts::SectionAssembler& assembler : assemblers)
            assembler.Push(data + offset, length);
    }
    return 0;
}
