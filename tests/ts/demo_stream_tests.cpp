// The assemblers on a real multiplex: the demo, as made by ffmpeg.
#include "ts/pes_assembler.h"
#include "ts/section_assembler.h"
#include "ts/table_collector.h"
#include "tools/demo/demo_programs.h"

#include "tests/support/byte_diff.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Feeds a whole multiplex from disk through the PES and section assemblers and holds the results
// against outside references: ffmpeg's extraction for the elementary streams, the demo's
// repetition intervals for the tables. Each case passes the file packet by packet to a fresh
// assembler for one PID, whose callback gathers what the checks need.
extern char** environ;

using namespace fixtures;

namespace {

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// ffmpeg's own extraction of one stream, unchanged (-c copy), as raw bytes.
Bytes ExtractWithFfmpeg(const std::string& map, const std::string& format)
{
    // The process id and the format keep the outputs of parallel runs and of the two cases apart.
    auto output = std::filesystem::temp_directory_path() / ("demo-" + std::to_string(getpid()) + "-" + format);
    std::vector<std::string> command{QUOVANEL_FFMPEG,  "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
                                     QUOVANEL_DEMO_TS, "-map",         map,         "-c",    "copy",     "-f", format,
                                     output.string()};
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child;
    // Stays -1 if the spawn fails. waitpid sets it to 0 only for a normal exit with code 0, so any
    // failure ends in an empty result, which the caller must check.
    int status = -1;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0)
        waitpid(child, &status, 0);
    Bytes bytes = status == 0 ? ReadFile(output.string()) : Bytes();
    std::filesystem::remove(output);
    return bytes;
}

TEST(DemoMultiplex, ElementaryStreamsEqualFfmpegExtraction)
{
    const Bytes demo = ReadFile(QUOVANEL_DEMO_TS);
    ASSERT_GT(demo.size(), 100 * ts::PacketSize);
    const demo::DemoProgram& one = demo::kPrograms[0];
    // `map` and `pid` must name the same stream: ffmpeg counts from 0, so 0:a:1 is the second
    // audio stream, audio[1].
    struct Case {
        const char* name;
        std::uint16_t pid;
        const char* map;
        const char* format;
    } cases[] = {
        {"video", one.videoPid, "0:v:0", "mpeg2video"},
        {"audio", one.audio[1].pid, "0:a:1", "mp2"},
    };
    for (const Case& c : cases) {
        Bytes expected = ExtractWithFfmpeg(c.map, c.format);
        ASSERT_FALSE(expected.empty()) << c.name << ": ffmpeg extracted nothing";
        Bytes assembled;
        std::uint64_t lastPts = 0;
        bool ordered = true;
        ts::PesAssembler assembler(c.pid, [&](const ts::PesPacket& pes) {
            assembled.insert(assembled.end(), pes.payload, pes.payload + pes.payloadSize);
            // Asks only that neighbouring PTS differ, not that they grow, since video with
            // reordered pictures may step back. A `lastPts` of 0 stands for no PES so far.
            ordered = ordered && pes.hasPts && (lastPts == 0 || pes.pts != lastPts);
            lastPts = pes.pts;
        });
        // An incomplete packet at the end of the file is left out.
        for (std::size_t offset = 0; offset + ts::PacketSize <= demo.size(); offset += ts::PacketSize)
            assembler.Push(demo.data() + offset);
        // No later PES follows to end the last one, so it has to be pushed out before the
        // comparison.
        assembler.Flush();
        EXPECT_TRUE(SameBytes(c.name, expected, assembled));
        EXPECT_TRUE(ordered) << c.name << ": every PES has its own PTS";
        EXPECT_EQ(0u, assembler.counters().gaps + assembler.counters().discarded) << c.name;
    }
}

TEST(DemoMultiplex, EveryTableArrivesWholeAndCompletes)
{
    const Bytes demo = ReadFile(QUOVANEL_DEMO_TS);
    struct Case {
        std::uint16_t pid;
        std::uint8_t tableId;
        // The number of intervals in 10 s less one, as tolerance at the ends of the file: an
        // interval of 500 ms would ask for 20 - 1 = 19 copies.
        int minimumCopies;  // over the 10 s of the file
    } cases[] = {
        {0x0000, 0x00, 10 * 1000 / demo::kPatIntervalMs - 1},
        {0x0011, 0x42, 10 * 1000 / demo::kSdtIntervalMs - 1},
        {demo::kPrograms[0].pmtPid, 0x02, 10 * 1000 / demo::kPatIntervalMs - 1},
        {demo::kPrograms[4].pmtPid, 0x02, 10 * 1000 / demo::kPatIntervalMs - 1},
    };
    for (const Case& c : cases) {
        ts::TableCollector collector(c.tableId);
        int copies = 0, completions = 0;
        ts::SectionAssembler assembler(c.pid, [&](const std::uint8_t* section, std::size_t size) {
            // Sections are counted by table id because a PID may carry other tables too.
            copies += section[0] == c.tableId;
            completions += collector.Add(section, size);
        });
        for (std::size_t offset = 0; offset + ts::PacketSize <= demo.size(); offset += ts::PacketSize)
            assembler.Push(demo.data() + offset);
        EXPECT_GE(copies, c.minimumCopies) << "PID " << c.pid;
        // Though the table is repeated many times, it must be reported complete once: unchanged
        // copies do not count as a new completion.
        EXPECT_EQ(1, completions) << "PID " << c.pid;
        EXPECT_EQ(0u, assembler.counters().rejected + assembler.counters().discarded) << "PID " << c.pid;
    }
}

}  // namespace
