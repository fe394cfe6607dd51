// ts_fuzz_seeds DEMO.ts DIR: seed inputs for the fuzz targets, cut from the demo
// multiplex: DIR/sections (the PSI PIDs), DIR/pes (the first programme's video and audio
// PIDs) and DIR/reader (the head of the file).
#include "ts/packet.h"
#include "tools/demo/demo_programs.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

void Write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Up to `count` packets from `skip` on whose PID `keep` accepts.
Bytes Packets(const Bytes& stream, std::size_t skip, std::size_t count, const std::function<bool(std::uint16_t)>& keep)
{
    Bytes out;
    for (std::size_t offset = 0; offset + ts::PacketSize <= stream.size() && count > 0; offset += ts::PacketSize) {
        std::uint16_t pid = ts::PacketPid(&stream[offset]);
        if (!keep(pid))
            continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        out.insert(out.end(), stream.begin() + long(offset), stream.begin() + long(offset + ts::PacketSize));
        --count;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::ifstream file(argv[1], std::ios::binary);
    Bytes stream{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::filesystem::path dir = argv[2];
    const demo::DemoProgram& one = demo::kPrograms[0];
    auto psi = [](std::uint16_t pid) { return pid == 0x0000 || pid == 0x0011 || pid == 0x1000; };
    auto elementary = [&](std::uint16_t pid) { return pid == one.videoPid || pid == one.audio[0].pid; };
    for (std::size_t part = 0; part < 4; ++part) {
        Write(dir / "sections" / ("demo-" + std::to_string(part)), Packets(stream, part * 20, 20, psi));
        Write(dir / "pes" / ("demo-" + std::to_string(part)), Packets(stream, part * 40, 40, elementary));
        Write(dir / "reader" / ("demo-" + std::to_string(part)),
              Packets(stream, part * 1000, 60, [](std::uint16_t) { return true; }));
    }
    return stream.empty() ? 1 : 0;
}
