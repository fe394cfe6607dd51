// libFuzzer target: the paced file reader over arbitrary bytes, looping. Groups are whole
// packets and due times never go backwards.
#include "ts/packet.h"
#include "ts/paced_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ts::PacedTsReader reader;
    std::string error;
    if (!reader.OpenMemory(data, size, error))
        return 0;
    std::vector<std::uint8_t> group;
    std::chrono::nanoseconds due{}, last{};
    for (int i = 0; i < 128 && reader.NextGroup(7, group, due); ++i) {
        if (group.empty() || group.size() % ts::PacketSize != 0 || group[0] != ts::SyncByte || due < last)
            std::abort();
        last = due;
    }
    return 0;
}
