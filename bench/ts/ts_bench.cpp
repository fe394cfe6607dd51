// Throughput of the transport-stream core against GStreamer and FFmpeg on the same file,
// in the same run, every contender a whole process:
//   demux    - the PES of the first programme's video PID (PesAssembler; tsdemux; ffmpeg
//              -map 0:v:0 -c copy -f null)
//   sections - the PAT, every PMT and the SDT (SectionAssembler; tsparse)
//   judge    - what the receiver's reader thread does with every datagram of a group (seven
//              packets): its counts alone (StreamHealth), and the counts with the TR 101 290
//              indicators (StreamHealth and Tr101290), each datagram 1.5 ms after the one
//              before
//   read     - cat to /dev/null: what reading the file alone costs (nothing is subtracted
//              from the others; this row is there to compare with)
// The demo multiplex is repeated COPIES times into a temporary file (read from the page
// cache after the first run). The core runs as a child process of this program (the same
// binary, re-executed), reading the file into page-aligned buffers of whole packets. The
// contenders take turns, RUNS rounds; each figure is the median over the rounds of the
// whole process's wall time and CPU time (user + system, from wait4), per GB of the file,
// with the ratio to the core's beside it.
//
//   ts_bench [FILE.ts [COPIES [RUNS]]]     (default: the demo multiplex, 256 copies, 5 runs)
#include "ts/packet.h"
#include "ts/pes_assembler.h"
#include "ts/section_assembler.h"
#include "ts/stream_health.h"
#include "ts/tr101290.h"
#include "tools/demo/demo_programs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Whole packets and whole pages: 47 pages hold 1024 packets.
constexpr size_t kPageSize = 4096;
constexpr size_t kBlockSize = 4 * 47 * kPageSize;
static_assert(kBlockSize % ts::PacketSize == 0);

Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), {});
}

void WriteCopies(const Bytes& stream, int copies, const std::string& path)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < copies; ++i)
        file.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
}

// Reads the file into a page-aligned buffer, a block of whole packets at a time, and
// hands each packet on (a short last read keeps its partial packet for the next).
bool ForEachPacket(const std::string& path, const std::function<void(const uint8_t*)>& use)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    void* memory = nullptr;
    if (posix_memalign(&memory, kPageSize, kBlockSize) != 0) {
        close(fd);
        return false;
    }
    auto* block = static_cast<uint8_t*>(memory);
    size_t held = 0;
    ssize_t got;
    while ((got = read(fd, block + held, kBlockSize - held)) > 0) {
        held += size_t(got);
        const size_t whole = held - held % ts::PacketSize;
        for (size_t offset = 0; offset < whole; offset += ts::PacketSize)
            use(block + offset);
        std::memmove(block, block + whole, held - whole);
        held -= whole;
    }
    free(memory);
    close(fd);
    return got == 0;
}

int DemuxWithCore(const std::string& path, uint16_t pid)
{
    size_t payloadBytes = 0;
    ts::PesAssembler assembler(pid, [&](const ts::PesPacket& pes) { payloadBytes += pes.payloadSize; });
    const bool read = ForEachPacket(path, [&](const uint8_t* packet) {
        if (ts::PacketPid(packet) == pid)
            assembler.Push(packet);
    });
    assembler.Flush();
    return read && payloadBytes > 0 ? 0 : 1;
}

int SectionsWithCore(const std::string& path)
{
    size_t sections = 0;
    std::vector<std::unique_ptr<ts::SectionAssembler>> byPid(ts::PidCount);
    auto count = [&](const uint8_t*, size_t) { ++sections; };
    byPid[ts::PatPid] = std::make_unique<ts::SectionAssembler>(ts::PatPid, count);
    byPid[ts::SdtPid] = std::make_unique<ts::SectionAssembler>(ts::SdtPid, count);
    for (const demo::DemoProgram& program : demo::kPrograms)
        byPid[program.pmtPid] = std::make_unique<ts::SectionAssembler>(program.pmtPid, count);
    const bool read = ForEachPacket(path, [&](const uint8_t* packet) {
        if (auto& assembler = byPid[ts::PacketPid(packet)])
            assembler->Push(packet);
    });
    return read && sections > 0 ? 0 : 1;
}

// Every seven packets as a datagram, to the receiver's counts, and to the TR 101 290
// indicators too when `indicators` is set.
int JudgeWithCore(const std::string& path, bool indicators)
{
    constexpr std::size_t PacketsPerDatagram = 7;
    constexpr auto DatagramTime = std::chrono::microseconds(1500);
    ts::HealthClock::time_point now{};
    ts::StreamHealth health(now);
    ts::Tr101290 judged(now);
    Bytes datagram;
    datagram.reserve(PacketsPerDatagram * ts::PacketSize);
    const bool read = ForEachPacket(path, [&](const uint8_t* packet) {
        datagram.insert(datagram.end(), packet, packet + ts::PacketSize);
        if (datagram.size() < PacketsPerDatagram * ts::PacketSize)
            return;
        now += DatagramTime;
        health.CountDatagram(datagram.data(), datagram.size(), now);
        if (indicators)
            judged.Count(datagram.data(), datagram.size(), now);
        datagram.clear();
    });
    return read && health.datagrams().datagrams > 0 ? 0 : 1;
}

struct Run {
    double wall = -1;  // seconds; negative when the process failed
    double cpu = 0;    // user + system seconds
};

// One whole process, its output thrown away.
Run RunProcess(std::vector<std::string> command)
{
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t child;
    const auto start = Clock::now();
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = -1;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        run.cpu =
            usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            run.wall = wall;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

struct Contender {
    std::string job;
    std::string name;
    std::vector<std::string> command;
    std::vector<Run> runs;
};

std::string SelfPath()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

}  // namespace

int main(int argc, char** argv)
{
    // The core's own process: ts_bench --demux FILE PID | --sections FILE | --counts FILE |
    // --indicators FILE
    if (argc >= 4 && std::strcmp(argv[1], "--demux") == 0)
        return DemuxWithCore(argv[2], uint16_t(std::strtoul(argv[3], nullptr, 0)));
    if (argc >= 3 && std::strcmp(argv[1], "--sections") == 0)
        return SectionsWithCore(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--counts") == 0)
        return JudgeWithCore(argv[2], false);
    if (argc >= 3 && std::strcmp(argv[1], "--indicators") == 0)
        return JudgeWithCore(argv[2], true);

    const std::string source = argc > 1 ? argv[1] : QUOVANEL_DEMO_TS;
    const int copies = argc > 2 ? std::max(1, std::atoi(argv[2])) : 256;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const Bytes stream = ReadFile(source);
    if (stream.size() < ts::PacketSize) {
        std::fprintf(stderr, "ts_bench: cannot read %s\n", source.c_str());
        return 1;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("ts-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "many.ts").string();
    WriteCopies(stream, copies, file);
    const uint16_t videoPid = demo::kPrograms[0].videoPid;
    const std::string self = SelfPath();

    std::vector<Contender> contenders{
        {"demux", "ts_core PesAssembler", {self, "--demux", file, std::to_string(videoPid)}, {}},
        {"demux",
         "GStreamer tsdemux",
         {"gst-launch-1.0", "-q", "filesrc", "location=" + file, "!", "tsdemux",
          "program-number=" + std::to_string(demo::kPrograms[0].programNumber), "!", "video/mpeg", "!", "fakesink",
          "sync=false"},
         {}},
        {"demux",
         "FFmpeg -c copy",
         {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", file, "-map", "0:v:0", "-c", "copy", "-f",
          "null", "-"},
         {}},
        {"sections", "ts_core SectionAssembler", {self, "--sections", file}, {}},
        {"sections",
         "GStreamer tsparse",
         {"gst-launch-1.0", "-q", "filesrc", "location=" + file, "!", "tsparse", "!", "fakesink", "sync=false"},
         {}},
        {"judge", "ts_core StreamHealth", {self, "--counts", file}, {}},
        {"judge", "ts_core StreamHealth + Tr101290", {self, "--indicators", file}, {}},
        {"read", "cat > /dev/null", {"cat", file}, {}},
    };
    RunProcess({"cat", file});  // into the page cache
    for (int round = 0; round < rounds; ++round)
        for (Contender& contender : contenders)
            contender.runs.push_back(RunProcess(contender.command));

    const double gigabytes = double(stream.size()) * copies / 1e9;
    std::printf("Transport-stream core, whole processes on %s x%d (%.2f GB, page cache), median of %d rounds\n\n",
                std::filesystem::path(source).filename().c_str(), copies, gigabytes, rounds);
    std::printf("%-9s %-30s %10s %8s %10s %8s\n", "job", "implementation", "wall s/GB", "ratio", "CPU s/GB", "ratio");
    std::map<std::string, std::pair<double, double>> core;
    for (const Contender& contender : contenders) {
        std::vector<double> walls, cpus;
        bool failed = false;
        for (const Run& run : contender.runs) {
            failed = failed || run.wall < 0;
            walls.push_back(run.wall / gigabytes);
            cpus.push_back(run.cpu / gigabytes);
        }
        if (failed) {
            std::printf("%-9s %-30s %10s\n", contender.job.c_str(), contender.name.c_str(), "failed");
            continue;
        }
        const double wall = Median(walls), cpu = Median(cpus);
        if (!core.count(contender.job))
            core[contender.job] = {wall, cpu};
        std::printf("%-9s %-30s %10.3f %8.2f %10.3f %8.2f\n", contender.job.c_str(), contender.name.c_str(), wall,
                    wall / core[contender.job].first, cpu, cpu / core[contender.job].second);
    }
    std::printf("\nPES of PID 0x%04x; sections of PIDs 0x0000, 0x0011 and the PMT PIDs; judged in datagrams of "
                "seven packets. Ratios: to the first row of the job.\n",
                videoPid);
    std::filesystem::remove_all(dir);
    return 0;
}
