// Throughput of the transport-stream core against GStreamer and FFmpeg on the same file,
// in the same run:
//   demux    - the PES of the first programme's video PID (PesAssembler; tsdemux; ffmpeg
//              -map 0:v:0 -c copy -f null)
//   sections - the PAT, every PMT and the SDT (SectionAssembler; tsparse)
// The demo multiplex is repeated COPIES times into a temporary file. Every figure is the
// best of three runs and marginal: the time of the 1-copy run is taken off, so program
// start-up does not count. The core reads the file inside its timing, in blocks, from the
// page cache, as the other tools do.
//
//   ts_bench [FILE.ts [COPIES]]     (default: the demo multiplex, 40 copies)
#include "platform/filters/ts/packet.h"
#include "platform/filters/ts/pes_assembler.h"
#include "platform/filters/ts/section_assembler.h"
#include "tools/demo/demo_programs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;

Bytes ReadFile(const std::string& path)
{
    Bytes bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    bytes.resize(size_t(lseek(fd, 0, SEEK_END)));
    size_t done = 0;
    for (ssize_t got = 1; done < bytes.size() && got > 0; done += size_t(std::max<ssize_t>(got, 0)))
        got = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    close(fd);
    bytes.resize(done);
    return bytes;
}

void WriteCopies(const Bytes& stream, int copies, const std::string& path)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < copies; ++i)
        file.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
}

// Seconds of the best of kRuns; negative when the job failed.
double BestOf(const std::function<bool()>& job)
{
    double best = -1;
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        if (!job())
            return -1;
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = best < 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

bool RunQuietly(std::vector<std::string> command)
{
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child;
    int status = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status == 0;
}

uint16_t PidOf(const uint8_t* packet)
{
    return uint16_t((packet[1] & 0x1F) << 8 | packet[2]);
}

// Reads the file in blocks of whole packets, as a source element does, and hands each
// packet on.
bool ForEachPacket(const std::string& path, const std::function<void(const uint8_t*)>& use)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Bytes block(ts::kPacketSize * 1024);
    size_t held = 0;
    ssize_t got;
    while ((got = read(fd, block.data() + held, block.size() - held)) > 0) {
        held += size_t(got);
        size_t whole = held - held % ts::kPacketSize;
        for (size_t offset = 0; offset < whole; offset += ts::kPacketSize)
            use(block.data() + offset);
        std::copy(block.begin() + long(whole), block.begin() + long(held), block.begin());
        held -= whole;
    }
    close(fd);
    return got == 0;
}

bool DemuxWithCore(const std::string& path, uint16_t pid)
{
    size_t payloadBytes = 0;
    ts::PesAssembler assembler(pid, [&](const ts::PesPacket& pes) { payloadBytes += pes.payloadSize; });
    bool read = ForEachPacket(path, [&](const uint8_t* packet) {
        if (PidOf(packet) == pid)
            assembler.Push(packet);
    });
    assembler.Flush();
    return read && payloadBytes > 0;
}

bool SectionsWithCore(const std::string& path)
{
    size_t sections = 0;
    std::vector<std::unique_ptr<ts::SectionAssembler>> byPid(8192);
    auto count = [&](const uint8_t*, size_t) { ++sections; };
    byPid[0x0000] = std::make_unique<ts::SectionAssembler>(0x0000, count);
    byPid[0x0011] = std::make_unique<ts::SectionAssembler>(0x0011, count);
    for (const demo::DemoProgram& program : demo::kPrograms)
        byPid[program.pmtPid] = std::make_unique<ts::SectionAssembler>(program.pmtPid, count);
    bool read = ForEachPacket(path, [&](const uint8_t* packet) {
        if (auto& assembler = byPid[PidOf(packet)])
            assembler->Push(packet);
    });
    return read && sections > 0;
}

struct Contender {
    std::string job;
    std::string name;
    std::function<bool(const std::string& path)> run;
};

} // namespace

int main(int argc, char** argv)
{
    std::string source = argc > 1 ? argv[1] : QUOVANEL_DEMO_TS;
    int copies = argc > 2 ? std::max(2, std::atoi(argv[2])) : 40;
    Bytes stream = ReadFile(source);
    if (stream.size() < ts::kPacketSize) {
        std::fprintf(stderr, "ts_bench: cannot read %s\n", source.c_str());
        return 1;
    }
    auto dir = std::filesystem::temp_directory_path() / ("ts-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string small = (dir / "one.ts").string(), large = (dir / "many.ts").string();
    WriteCopies(stream, 1, small);
    WriteCopies(stream, copies, large);
    const uint16_t videoPid = demo::kPrograms[0].videoPid;
    char pidText[16];
    std::snprintf(pidText, sizeof pidText, "%04x", videoPid);

    std::vector<Contender> contenders{
        {"demux", "platform_ts PesAssembler",
         [&](const std::string& path) { return DemuxWithCore(path, videoPid); }},
        {"demux", "GStreamer tsdemux",
         [&](const std::string& path) {
             return RunQuietly({"gst-launch-1.0", "-q", "filesrc", "location=" + path, "!",
                                "tsdemux", "program-number=" + std::to_string(demo::kPrograms[0].programNumber),
                                "!", "video/mpeg", "!", "fakesink", "sync=false"});
         }},
        {"demux", "FFmpeg -c copy",
         [&](const std::string& path) {
             return RunQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path,
                                "-map", "0:v:0", "-c", "copy", "-f", "null", "-"});
         }},
        {"sections", "platform_ts SectionAssembler",
         [&](const std::string& path) { return SectionsWithCore(path); }},
        {"sections", "GStreamer tsparse",
         [&](const std::string& path) {
             return RunQuietly({"gst-launch-1.0", "-q", "filesrc", "location=" + path, "!", "tsparse",
                                "!", "fakesink", "sync=false"});
         }},
    };

    double megabytes = double(stream.size()) * (copies - 1) / 1e6;
    std::printf("Transport-stream throughput on %s x%d (%.1f MB counted), best of %d, marginal "
                "over the 1-copy run\n\n",
                std::filesystem::path(source).filename().c_str(), copies, megabytes, kRuns);
    std::printf("%-9s %-30s %10s %16s\n", "job", "implementation", "MB/s", "ratio to core");
    std::map<std::string, double> core;
    for (const Contender& contender : contenders) {
        double one = BestOf([&] { return contender.run(small); });
        double many = BestOf([&] { return contender.run(large); });
        if (one < 0 || many < 0) {
            std::printf("%-9s %-30s %10s\n", contender.job.c_str(), contender.name.c_str(), "failed");
            continue;
        }
        double rate = megabytes / std::max(many - one, 1e-6);
        if (!core.count(contender.job))
            core[contender.job] = rate;
        std::printf("%-9s %-30s %10.1f %16.2f\n", contender.job.c_str(), contender.name.c_str(), rate,
                    rate / core[contender.job]);
    }
    std::printf("\nPES of PID 0x%s; sections of PIDs 0x0000, 0x0011 and the PMT PIDs.\n", pidText);
    std::filesystem::remove_all(dir);
    return 0;
}
