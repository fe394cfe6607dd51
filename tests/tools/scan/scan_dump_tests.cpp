// quovanel-scan, run as a user runs it: on the demo file, on the demo sent to
// a group of the private network, on a group that carries nothing and on a
// file that is not a transport stream.

#include "tools/demo/demo_programs.h"
#include "ts/packet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// Starts the scan tool as a child process and judges it from outside, by exit status, standard
// output and standard error. The shared checks compare the JSON with the tables the demo is
// described by, so the file and network cases are held to the same result. Network cases first
// start senders, and in one case a relay, scan while those run, and stop them afterwards; this
// declaration gives the spawned processes the environment of the test. Groups, ports and temporary
// paths are derived from the process ID, so that test processes running side by side stay apart.
extern char** environ;

namespace {

struct ScanRun {
    // Also -1 when the tool could not be started at all.
    int status;  // exit code, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

std::string TempPath(const std::string& name)
{
    // The process ID separates test processes; within one process the name has to differ between
    // runs that overlap.
    return testing::TempDir() + "/scan_dump_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `errName` names the file that keeps the tool's stderr, one per run at once.
ScanRun RunScan(const std::string& arguments, const std::string& errName = "stderr")
{
    // popen hands back one stream, standard output, so standard error goes to a file that is read
    // after the run.
    const std::string err = TempPath(errName);
    // The shell splits this line, so arguments are parted at blanks. The tool's path is joined to
    // the neighbouring literals by the compiler and must therefore be a string literal itself.
    const std::string command =
        "QUOVANEL_CLASSES=" + TempPath("classes") + " " QUOVANEL_SCAN " " + arguments + " 2>" + err;
    FILE* pipe = popen(command.c_str(), "r");
    ScanRun run{-1, {}, {}};
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t got;
    // Reads up to end of file before pclose; otherwise a long dump could fill the pipe and leave
    // the tool blocked.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, got);
    // Waits for the tool to end, which is why the error file is read after this and not before.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(err);
    return run;
}

// The group and port of this test process, distinct from every other test's.
std::string Group()
{
    // The third octet runs from 0 to 249: process 1234 gets 1234 % 250 = 234 and so 239.78.234.1.
    return "239.78." + std::to_string(getpid() % 250) + ".1";
}
std::string PortText()
{
    // Ports run from 30000 to 49999; process 1234 gets 31234.
    return std::to_string(30000 + getpid() % 20000);
}

// A fatal check in here leaves this function alone; the calling test goes on with its next
// statement.
void ExpectDemoPrograms(const nlohmann::json& dump)
{
    const nlohmann::json& programs = dump.at("programs");
    // Guards the loop, which indexes the dump's programs by the demo's count.
    ASSERT_EQ(programs.size(), static_cast<size_t>(demo::kProgramCount));
    for (int i = 0; i < demo::kProgramCount; ++i) {
        const demo::DemoProgram& expected = demo::kPrograms[i];
        const nlohmann::json& program = programs[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(program.at("entryIndex"), i);
        EXPECT_EQ(program.at("programNumber"), expected.programNumber);
        EXPECT_EQ(program.at("pmtPid"), expected.pmtPid);
        EXPECT_EQ(program.at("name"), expected.name);
        EXPECT_EQ(program.at("displayName"), expected.name);
        // The length is counted in bytes.
        EXPECT_EQ(program.at("nameLength"), std::string(expected.name).size());
        EXPECT_EQ(program.at("serviceType"), expected.serviceType);
        EXPECT_EQ(program.at("freeCaMode"), expected.freeCaMode ? 1 : 0);
        // A radio service has no video PID, so its first audio PID carries the PCR.
        EXPECT_EQ(program.at("pcrPid"), expected.videoPid != 0 ? expected.videoPid : expected.audio[0].pid);
        const nlohmann::json& pids = program.at("streamPid");
        const nlohmann::json& types = program.at("streamType");
        const nlohmann::json& languages = program.at("audioLanguage");
        // The 22 slots are one for video, one that stays empty in the demo and twenty for audio;
        // languages exist for the audio slots alone, hence 20.
        ASSERT_EQ(pids.size(), 22u);
        ASSERT_EQ(types.size(), 22u);
        ASSERT_EQ(languages.size(), 20u);
        EXPECT_EQ(pids[0], expected.videoPid);
        EXPECT_EQ(types[0], expected.videoPid != 0 ? demo::StreamTypeOf(expected.videoCoding) : 0);
        EXPECT_EQ(pids[1], 0);
        EXPECT_EQ(types[1], 0);
        // Runs over the unused slots as well, which must be 0 or empty. The comparison with
        // audioCount also keeps the table from being read past its valid entries.
        for (int a = 0; a < 20; ++a) {
            EXPECT_EQ(pids[2 + a], a < expected.audioCount ? expected.audio[a].pid : 0) << a;
            EXPECT_EQ(types[2 + a], a < expected.audioCount ? demo::StreamTypeOf(expected.audio[a].coding) : 0) << a;
            EXPECT_EQ(program.at("codingDescriptor")[2 + a],
                      a < expected.audioCount ? demo::CodingDescriptorOf(expected.audio[a].coding) : 0)
                << a;
            // Languages are numbered from the first audio slot: languages[0] belongs to pids[2].
            EXPECT_EQ(languages[a], a < expected.audioCount ? expected.audio[a].language : "") << a;
        }
    }
}

// Program items of the tree in their four groups, each with its children.
void ExpectDemoTree(const nlohmann::json& dump)
{
    const nlohmann::json& tree = dump.at("tree");
    std::vector<std::string> programTexts;
    std::vector<int> programImages;
    // Holds the index of the latest root item, and -1 until the first one is seen.
    int lastProgram = -1;
    for (size_t i = 0; i < tree.size(); ++i) {
        const nlohmann::json& item = tree[i];
        EXPECT_EQ(item.at("itemIndex"), i);
        // A parent of -1 marks a program. The other branch demands that a stream names the latest
        // program before it, so children must follow their parent directly.
        if (item.at("parentItem") == -1) {
            lastProgram = static_cast<int>(i);
            programTexts.push_back(item.at("text"));
            programImages.push_back(item.at("image"));
        } else {
            EXPECT_EQ(item.at("parentItem"), lastProgram) << i;
        }
    }
    EXPECT_EQ(programTexts, (std::vector<std::string>{"Quovanel One", "Quovanel Two", "Quovanel Three", "Quovanel Four",
                                                      "Quovanel HD", "Quovanel HEVC", "Quovanel 576i", "Quovanel 1080i",
                                                      "Quovanel Pay", "Quovanel Radio", "Quovanel Pay Radio"}));
    // The images mark the four groups in order: eight items with 0, then one each with 1, 2 and 3.
    EXPECT_EQ(programImages, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}));
    // 11 programs and 22 streams. Fatal, because fixed positions up to 19 are read below.
    ASSERT_EQ(tree.size(), 33u);
    EXPECT_EQ(tree[1].at("text"), "video");
    // The param is 1000 plus the stream slot, not the position in the tree: slot 0 gives 1000, and
    // the second audio in slot 3 gives 1003.
    EXPECT_EQ(tree[1].at("param"), 1000);
    EXPECT_EQ(tree[3].at("text"), "deu");
    EXPECT_EQ(tree[3].at("param"), 1003);
    // The HD and HEVC services: their items name the coding after the first word.
    const std::vector<std::string> coded = {"Quovanel HD",   "video H.264", "eng AAC",   "fra AC-3",
                                            "Quovanel HEVC", "video HEVC",  "deu E-AC-3"};
    // The run of items starts at 13, so it covers tree[13], "Quovanel HD", to tree[19], "deu
    // E-AC-3".
    for (size_t i = 0; i < coded.size(); ++i)
        EXPECT_EQ(tree[13 + i].at("text"), coded[i]) << 13 + i;
}

// What the demo's EIT present/following says, as the dump gives it: the titles
// decoded, start times in UTC, durations in seconds.
void ExpectDemoEvents(const nlohmann::json& dump)
{
    const nlohmann::json& programs = dump.at("programs");
    // The two lists are walked in step, so they must be equally long, and the program number check
    // in the loop makes sure that both are at the same program.
    ASSERT_EQ(programs.size(), std::size(demo::kEvents));
    for (size_t i = 0; i < programs.size(); ++i) {
        const demo::DemoEvents& events = demo::kEvents[i];
        SCOPED_TRACE(events.programNumber);
        ASSERT_EQ(programs[i].at("programNumber"), events.programNumber);
        const nlohmann::json& now = programs[i].at("now");
        const nlohmann::json& next = programs[i].at("next");
        EXPECT_EQ(now.at("title"), events.now.shown);
        EXPECT_EQ(now.at("duration"), events.now.minutes * 60);
        // In DVB service information 4 means running, and the 1 expected of the next event means
        // not running.
        EXPECT_EQ(now.at("runningStatus"), 4);
        EXPECT_EQ(next.at("title"), events.next.shown);
        EXPECT_EQ(next.at("duration"), events.next.minutes * 60);
        EXPECT_EQ(next.at("runningStatus"), 1);
    }
    EXPECT_EQ(programs[0].at("now").at("start"), "2025-03-01T20:00:00Z");
    EXPECT_EQ(programs[1].at("now").at("title"), "Journal t\u00e9l\u00e9vis\u00e9");
    // The next event starts 75 minutes later, past midnight, so the date has to advance along with
    // the time.
    EXPECT_EQ(programs[6].at("now").at("start"), "2025-03-01T23:30:00Z");
    EXPECT_EQ(programs[6].at("next").at("start"), "2025-03-02T00:45:00Z");
}

TEST(ScanDump, JsonOfTheDemoFileHoldsEveryProgramAndTheTree)
{
    const ScanRun run = RunScan("--json --file " QUOVANEL_DEMO_TS);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json dump = nlohmann::json::parse(run.out);
    // Programs and tree, nothing else: statistics are absent unless asked for.
    EXPECT_EQ(dump.size(), 2u);
    ExpectDemoPrograms(dump);
    ExpectDemoTree(dump);
    ExpectDemoEvents(dump);
    // With --json the timing goes to standard error, which leaves standard output parseable; the
    // text dump has it on standard output.
    EXPECT_NE(run.err.find("scan took "), std::string::npos) << run.err;
}

TEST(ScanDump, TextOfTheDemoFileNamesEveryProgramAndStream)
{
    const ScanRun run = RunScan("--file " QUOVANEL_DEMO_TS);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const demo::DemoProgram& program : demo::kPrograms) {
        EXPECT_NE(run.out.find("\"" + std::string(program.name) + "\""), std::string::npos) << program.name;
        for (int a = 0; a < program.audioCount; ++a) {
            char line[64];
            // Four uppercase hex digits, padded with zeros: PID 0x103 is looked for as 0x0103.
            std::snprintf(line, sizeof line, "audio PID 0x%04X language \"%s\"", program.audio[a].pid,
                          program.audio[a].language);
            EXPECT_NE(run.out.find(line), std::string::npos) << line;
        }
    }
    EXPECT_NE(run.out.find("channel tree: 33 items"), std::string::npos);
    EXPECT_NE(run.out.find("scan took "), std::string::npos);
}

// The demo with one byte changed inside its first SDT section: that section
// fails its CRC_32, a later repetition passes.
std::string DemoWithOneBadSdt()
{
    // Binary mode, because a text-mode translation of line ends on some platforms would shift the
    // packets.
    std::ifstream in(QUOVANEL_DEMO_TS, std::ios::binary);
    std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bound keeps a cut-off packet at the end from being read.
    for (size_t at = 0; at + ts::PacketSize <= stream.size(); at += ts::PacketSize) {
        // Plain char may be signed, so a pointer_field above 127 would turn negative without the
        // cast.
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(stream[at + i]); };
        const auto* packet = reinterpret_cast<const uint8_t*>(&stream[at]);
        const bool sdtStart = ts::PacketPid(packet) == ts::SdtPid && ts::PacketStartsUnit(packet);
        // Bit 0x20 announces an adaptation field, which would move the pointer_field away from
        // byte 4. Such packets are passed over.
        if (sdtStart && (byte(3) & 0x20) == 0) {    // payload only: the pointer_field is byte 4
            // The section begins at packet byte 5 plus the pointer. Its header takes 11 bytes, so
            // offset 12 is the low byte of the first service_id: with pointer 0 that is packet
            // byte 17. The lengths stay intact, which leaves the checksum as the reason for
            // refusal.
            stream[at + 5 + byte(4) + 12] ^= 0x01;  // a byte of the service loop
            // One section alone is damaged; the test expects a count of exactly 1 and a good
            // repetition to take its place.
            break;
        }
    }
    const std::string path = TempPath("bad-sdt.ts");
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the tool opens it.
    std::ofstream(path, std::ios::binary) << stream;
    return path;
}

TEST(ScanDump, VerboseListsTheSectionsRefusedByPidTableIdAndReason)
{
    // The undamaged demo comes first, to show that verbose output states "none" rather than
    // staying silent.
    const ScanRun clean = RunScan("--verbose --file " QUOVANEL_DEMO_TS);
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_NE(clean.err.find("sections refused: none\n"), std::string::npos) << clean.err;

    const std::string badSdt = DemoWithOneBadSdt();
    const ScanRun damaged = RunScan("--verbose --json --file " + badSdt);
    // Removed before the checks, so that a fatal failure does not leave the file behind.
    std::remove(badSdt.c_str());
    ASSERT_EQ(damaged.status, 0) << damaged.err;
    // The refused section must cost nothing in the result: names and service types still come from
    // the later repetition.
    ExpectDemoPrograms(nlohmann::json::parse(damaged.out));
    EXPECT_NE(damaged.err.find("sections refused:\n  PID 0x0011 table_id 0x42: 1, CRC_32 wrong\n"), std::string::npos)
        << damaged.err;

    // Without --verbose the refusals are not mentioned, not even as "none".
    const ScanRun quiet = RunScan("--file " QUOVANEL_DEMO_TS);
    EXPECT_EQ(quiet.err.find("sections refused"), std::string::npos) << quiet.err;
}

TEST(ScanDump, FileThatIsNotATransportStreamIsRefused)
{
    const std::string path = TempPath("not.ts");
    // Twenty packets' worth of 'x', 0x78, so the size would fit but no packet begins with the sync
    // byte 0x47.
    std::ofstream(path) << std::string(188 * 20, 'x');
    // The second name does not exist. Both cases must end with status 5 and name the file, which
    // keeps them apart from the 2 given for bad arguments.
    for (const std::string& file : {path, path + ".missing"}) {
        const ScanRun run = RunScan("--file " + file);
        EXPECT_EQ(run.status, 5) << "a file that cannot be read is not a usage error";
        EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

// The demo with every PCR taken out (the flag cleared, its six bytes made stuffing), as
// captures of some head-ends come: read at the fallback rate, which stderr states.
TEST(ScanDump, CaptureWithoutPcrIsReadAtTheFallbackRate)
{
    std::ifstream in(QUOVANEL_DEMO_TS, std::ios::binary);
    std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int cleared = 0;
    for (size_t at = 0; at + 188 <= stream.size(); at += 188) {
        char* packet = &stream[at];
        const bool adaptation = packet[3] & 0x20;
        // The adaptation field must hold at least 7 bytes, the flags and six of PCR, before the
        // PCR flag 0x10 in byte 5 is believed.
        if (adaptation && static_cast<unsigned char>(packet[4]) >= 7 && (packet[5] & 0x10)) {
            packet[5] = static_cast<char>(packet[5] & ~0x10);
            // Overwrites bytes 6 to 11 in place. The field's length in byte 4 stays as it was, so
            // the payload does not move.
            std::fill(packet + 6, packet + 12, static_cast<char>(0xFF));
            ++cleared;
        }
    }
    // Without this, a demo in which nothing was cleared would go through the rest of the test
    // unnoticed.
    ASSERT_GT(cleared, 100);
    const std::string path = TempPath("no-pcr.ts");
    std::ofstream(path, std::ios::binary) << stream;

    const ScanRun standard = RunScan("--json --file " + path);
    ASSERT_EQ(standard.status, 0) << standard.err;
    EXPECT_NE(standard.err.find("at 5000000 bit/s (--fallback-rate)"), std::string::npos) << standard.err;
    ExpectDemoPrograms(nlohmann::json::parse(standard.out));

    // The suffix k counts in thousands: 750k is 750000 bit/s.
    const ScanRun given = RunScan("--fallback-rate 750k --file " + path);
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_NE(given.err.find("at 750000 bit/s"), std::string::npos) << given.err;

    // The counter-check: a stream with PCRs must not mention the fallback at all.
    const ScanRun paced = RunScan("--file " QUOVANEL_DEMO_TS);
    EXPECT_EQ(paced.err.find("--fallback-rate"), std::string::npos) << "the demo has its PCRs: " << paced.err;
}

TEST(ScanDump, BadArgumentsAreRefused)
{
    // Covers missing operands, a group outside the multicast range, port 65536, which does not fit
    // 16 bits, an unknown adapter, a range that runs backwards and options that exclude each
    // other. "5 M" reaches the tool as two arguments, since the shell splits at the blank.
    for (const char* arguments : {"",
                                  "239.1.1.1 33033",
                                  "10.0.0.1 33033 127.0.0.1",
                                  "239.1.1.1 9 127.0.0.1",
                                  "239.1.1.1 65536 127.0.0.1",
                                  "239.1.1.1 33033 nowhere",
                                  "--fallback-rate 0 --file x.ts",
                                  "--fallback-rate 5 M --file x.ts",
                                  "--fallback-rate 5M 239.1.1.1 33033 127.0.0.1",
                                  "--playlist",
                                  "--playlist x.m3u --m3u",
                                  "--playlist x.m3u --discover 239.1.1.0/24 --port 1234",
                                  "--discover 239.1.1.0/24",
                                  "--discover 10.1.1.0/24 --port 1234",
                                  "--discover 239.1.1.9-239.1.1.2 --port 1234",
                                  "--discover 239.1.1.0/24 --port 1234 --json",
                                  "--discover 239.1.1.0/24 --port 1234 --adapter nowhere",
                                  "--m3u 239.1.1.1 33033 127.0.0.1",
                                  "--port 1234 --file x.ts",
                                  "--monitor 0 --file x.ts",
                                  "--monitor 4000 --file x.ts",
                                  "--monitor 5 --json --file x.ts",
                                  "--monitor 5 --stats 1 --file x.ts",
                                  "--monitor 5 --playlist x.m3u"}) {
        const ScanRun run = RunScan(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_FALSE(run.err.empty()) << arguments;
    }
}

// Multiplexes as today's broadcasts make them, muxed by FFmpeg
// (make_captures.sh, which writes FFmpeg's own reading beside each).
struct CaptureStream {
    // The slot in the dump's 22 streams: 0 for video, 2 and up for audio.
    int streamIndex;
    int streamType;
    // The tag of the descriptor that names the coding where the stream type does not: type 0x06 is
    // private data, and 0x6A makes it AC-3, 0x7A E-AC-3. It is 0 where the type suffices.
    int codingDescriptor;
    const char* language;  // "" for video
    const char* text;      // the tree item's
};
struct CaptureCase {
    const char* file;
    int serviceType;
    const char* name;  // the name bytes as sent, read as Latin-1
    const char* displayName;
    int image;  // of the program item
    std::vector<CaptureStream> streams;
};

// The names exercise three DVB character codings. A first byte of 0x05 selects ISO 8859-9, where
// 0xDE is an S with cedilla; 0x15 selects UTF-8, where C3 A8 is an e with grave accent. With no
// such byte the default table applies, in which 0xC2 puts an acute accent on the letter after it.
const CaptureCase CaptureCases[] = {
    {"hd.ts",
     0x19,
     "\u0005TRT \u00DEampiyon HD",
     "TRT \u015Eampiyon HD",
     0,
     {{0, 0x1B, 0, "", "video H.264"}, {2, 0x0F, 0, "eng", "eng AAC"}, {3, 0x06, 0x6A, "fra", "fra AC-3"}}},
    {"uhd.ts",
     0x1F,
     "\u0015Premi\u00C3\u00A8re UHD",
     "Premi\u00E8re UHD",
     0,
     {{0, 0x24, 0, "", "video HEVC"}, {2, 0x06, 0x7A, "deu", "deu E-AC-3"}}},
    {"atsc.ts",
     0x01,
     "T\u00C2el\u00C2e Uno",
     "T\u00E9l\u00E9 Uno",
     0,
     {{0, 0x1B, 0, "", "video H.264"}, {2, 0x81, 0, "spa", "spa AC-3"}}},
    {"radio.ts", 0x0A, "Radio Tre", "Radio Tre", 2, {{2, 0x0F, 0, "ita", "ita AAC"}}},
};

TEST(ScanDump, CapturesOfTodaysCodingsServiceTypesAndCharacterTables)
{
    for (const CaptureCase& c : CaptureCases) {
        SCOPED_TRACE(c.file);
        const ScanRun run = RunScan("--json --file " QUOVANEL_CAPTURES "/" + std::string(c.file));
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json dump = nlohmann::json::parse(run.out);
        ASSERT_EQ(dump.at("programs").size(), 1u);
        const nlohmann::json& program = dump.at("programs")[0];
        EXPECT_EQ(program.at("serviceType"), c.serviceType);
        // The undecoded name keeps the selector byte and shows each byte as one character;
        // displayName is the decoded form without it.
        EXPECT_EQ(program.at("name"), c.name);
        EXPECT_EQ(program.at("displayName"), c.displayName);
        // No EIT in the captures: nothing on now or next.
        EXPECT_FALSE(program.contains("now") || program.contains("next"));
        // Start as all zeros and are then filled from the case, so the comparisons below also
        // prove that no other slot is set.
        std::vector<int> types(22, 0), descriptors(22, 0);
        std::vector<std::string> languages(20);
        for (const CaptureStream& stream : c.streams) {
            types[stream.streamIndex] = stream.streamType;
            descriptors[stream.streamIndex] = stream.codingDescriptor;
            // Language entries begin at slot 2; the video in slot 0 has none and would give a
            // negative index.
            if (stream.streamIndex >= 2)
                languages[stream.streamIndex - 2] = stream.language;
        }
        EXPECT_EQ(program.at("streamType").get<std::vector<int>>(), types);
        EXPECT_EQ(program.at("codingDescriptor").get<std::vector<int>>(), descriptors);
        EXPECT_EQ(program.at("audioLanguage").get<std::vector<std::string>>(), languages);

        const nlohmann::json& tree = dump.at("tree");
        // The single program and its streams, nothing more; fatal because the loop below indexes
        // by the expected streams.
        ASSERT_EQ(tree.size(), c.streams.size() + 1);
        EXPECT_EQ(tree[0].at("text"), c.displayName);
        EXPECT_EQ(tree[0].at("image"), c.image);
        for (size_t i = 0; i < c.streams.size(); ++i) {
            EXPECT_EQ(tree[i + 1].at("text"), c.streams[i].text);
            // Position and slot differ: in uhd.ts the audio is item 2 of the tree by way of slot
            // 2, but in radio.ts slot 2 is item 1, with param 1002.
            EXPECT_EQ(tree[i + 1].at("param"), 1000 + c.streams[i].streamIndex);
        }
    }
}

// The network cases need the private network of the test environment.
TEST(ScanDump, DemoSentToAGroupIsDumpedFromTheNetwork)
{
    pid_t sender = 0;
    const std::string group = Group(), port = PortText();
    const char* argv[] = {QUOVANEL_SEND, QUOVANEL_DEMO_TS, group.c_str(), port.c_str(), "127.0.0.1", nullptr};
    // Fatal for a reason: if the spawn failed, sender could still be 0, and kill with 0 signals
    // the test's whole process group.
    ASSERT_EQ(posix_spawn(&sender, QUOVANEL_SEND, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    const ScanRun run = RunScan("--json " + group + " " + port + " 127.0.0.1");
    // Stopped before the result is judged, so a failed check cannot leave the sender running. The
    // wait that follows reaps the process.
    kill(sender, SIGTERM);
    waitpid(sender, nullptr, 0);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json dump = nlohmann::json::parse(run.out);
    ExpectDemoPrograms(dump);
    ExpectDemoTree(dump);
}

pid_t Spawn(const std::vector<std::string>& command)
{
    // Holds pointers into the caller's strings, which therefore have to live until the spawn
    // returns; the closing null ends the list.
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // The first element has to be a path, as posix_spawn does not search PATH. ASSERT_ cannot be
    // used in a function that returns a value.
    EXPECT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0) << argv[0];
    return child;
}

// Returns once the child is gone, so nothing more is sent to its group afterwards.
void Stop(pid_t child)
{
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

std::uint64_t Sum(const nlohmann::json& pids, const char* field)
{
    std::uint64_t sum = 0;
    // A field missing from a PID throws, so a misspelt name fails the test instead of adding up to
    // 0.
    for (const nlohmann::json& pid : pids)
        sum += pid.at(field).get<std::uint64_t>();
    return sum;
}

// The demo sent to a group and, through a relay that drops 2 % of the
// datagrams, to a second one; both scanned with statistics at once, well
// within the file's first pass (its loop starts every counter over).
TEST(ScanDump, StatsCountContinuityErrorsThroughALossyRelayAndNoneWithout)
{
    const std::string group = Group(), port = PortText();
    // Group and port both differ from the direct path, so neither scan receives the other's
    // datagrams. The port wraps within the same range: process 19999 sends to 49999 and relays to
    // 30000.
    const std::string relayed = "239.79." + std::to_string(getpid() % 250) + ".1";
    const std::string relayedPort = std::to_string(30000 + (getpid() + 1) % 20000);
    const pid_t sender = Spawn({QUOVANEL_SEND, QUOVANEL_DEMO_TS, group, port, "127.0.0.1"});
    // The fixed seed goes with the 2 % loss asked for; the checks below still demand no exact
    // count, just more than 0.
    const pid_t relay = Spawn(
        {QUOVANEL_RELAY, "--quiet", "--seed", "3", "--drop", "0.02", group, port, relayed, relayedPort, "127.0.0.1"});
    // Written by the thread and read after the join, which makes the access ordered without a
    // lock.
    ScanRun lossy;
    // Runs beside the direct scan so that both see the same stretch of the demo. It keeps its own
    // error file, since the default name would be overwritten by the other run.
    std::thread throughRelay(
        [&] { lossy = RunScan("--json --stats 3 " + relayed + " " + relayedPort + " 127.0.0.1", "stderr-relayed"); });
    const ScanRun direct = RunScan("--json --stats 3 " + group + " " + port + " 127.0.0.1");
    // The join comes before the senders are stopped; the other way round could cut off the relayed
    // scan.
    throughRelay.join();
    Stop(relay);
    Stop(sender);
    ASSERT_EQ(direct.status, 0) << direct.err;
    ASSERT_EQ(lossy.status, 0) << lossy.err;

    const nlohmann::json clean = nlohmann::json::parse(direct.out).at("stats");
    // The span must last at least the 3 s asked for and may overrun by less than one.
    EXPECT_GE(clean.at("seconds").get<double>(), 3.0);
    EXPECT_LT(clean.at("seconds").get<double>(), 4.0);
    EXPECT_EQ(Sum(clean.at("pids"), "continuityErrors"), 0u);
    EXPECT_EQ(Sum(clean.at("pids"), "transportErrors"), 0u);
    EXPECT_EQ(clean.at("datagrams").at("gaps"), 0);
    EXPECT_EQ(clean.at("datagrams").at("late"), 0);
    EXPECT_GT(clean.at("datagrams").at("received").get<int>(), 0);
    // The multiplex's constant rate, all PIDs together.
    EXPECT_NEAR(static_cast<double>(Sum(clean.at("pids"), "bitrate")), demo::kMuxRate, 0.1 * demo::kMuxRate);

    const nlohmann::json spoiled = nlohmann::json::parse(lossy.out).at("stats");
    // A lost datagram takes its packets with it, and their PIDs' continuity counters then jump.
    EXPECT_GT(Sum(spoiled.at("pids"), "continuityErrors"), 0u);
    EXPECT_GT(spoiled.at("datagrams").at("gaps").get<int>(), 0);
    // Comparable because both scans measure about the same span; the loss must show in the packet
    // totals as well.
    EXPECT_LT(Sum(spoiled.at("pids"), "packets"), Sum(clean.at("pids"), "packets"));
}

TEST(ScanDump, StatsOfTheDemoFileNameEveryPid)
{
    const ScanRun run = RunScan("--json --stats 1 --file " QUOVANEL_DEMO_TS);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json stats = nlohmann::json::parse(run.out).at("stats");
    // Keyed by PID, so its size is the number of different PIDs.
    std::map<int, nlohmann::json> byPid;
    for (const nlohmann::json& pid : stats.at("pids"))
        byPid[pid.at("pid").get<int>()] = pid;
    struct Named {
        int pid;
        std::vector<int> programs;
        const char* kind;
        const char* coding;
    } named[] = {
        {0x0000, {}, "PAT", ""},
        {0x0011, {}, "SDT", ""},
        {0x0012, {}, "EIT", ""},
        {0x1FFF, {}, "null", ""},
        {0x1000, {1}, "PMT", ""},
        {0x0101, {1}, "video", "MPEG-2"},
        {0x0103, {1}, "audio", "MPEG-1 audio"},
        {0x0801, {8}, "video", "H.264"},
        {0x0803, {8}, "audio", "AC-3"},
        {0x0901, {9}, "video", "HEVC"},
        {0x0A01, {10}, "video", "MPEG-2"},
        {0x0B01, {11}, "video", "H.264"},
    };
    for (const Named& want : named) {
        SCOPED_TRACE(want.pid);
        // Must precede the lookup: operator[] would insert an empty entry for a missing PID and so
        // change the size compared at the end.
        ASSERT_EQ(byPid.count(want.pid), 1u);
        const nlohmann::json& got = byPid[want.pid];
        EXPECT_EQ(got.at("programs").get<std::vector<int>>(), want.programs);
        EXPECT_EQ(got.at("kind"), want.kind);
        EXPECT_EQ(got.at("coding"), want.coding);
        // Each named PID, however slow its table repeats, has to turn up within the one second
        // measured.
        EXPECT_GT(got.at("bitrate").get<int>(), 0);
        EXPECT_EQ(got.at("continuityErrors"), 0);
        EXPECT_EQ(got.at("scrambledShare"), 0.0);
    }
    // Every PID of the multiplex: PAT, SDT and EIT, 11 PMTs, 22 streams, null packets.
    EXPECT_EQ(byPid.size(), 37u);
}

TEST(ScanDump, GroupThatCarriesNothingFailsAfterThePatTimeLimit)
{
    // A steady clock, because a change of the system time during the wait would spoil the
    // comparison.
    const auto start = std::chrono::steady_clock::now();
    // The adapter may be given by name; localhost is accepted here, while the argument test has
    // "nowhere" refused.
    const ScanRun run = RunScan(Group() + " " + PortText() + " localhost");
    // The tool must wait out the full limit before giving up, so this test takes at least 20 s.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Cannot get PAT table"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("carries no transport stream"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
}

// Groups of one programme each, as IPTV networks send them: FFmpeg's captures
// (make_captures.sh) sent by quovanel-send, two of them to one group and port
// from two sources of their own.
struct ListSenders {
    // Takes the last octet, so that one test can use several groups; inside this struct it hides
    // the free function of the same name.
    std::string Group(int n) const { return "239.79." + std::to_string(getpid() % 250) + "." + std::to_string(n); }
    // The source is a loopback address of the sender's own, by which the receiver can tell two
    // senders to one group apart.
    void Send(const char* capture, int n, const char* source)
    {
        senders.push_back(
            Spawn({QUOVANEL_SEND, std::string(QUOVANEL_CAPTURES) + "/" + capture, Group(n), port, source}));
    }
    // Runs on a fatal check's early return as well, so senders do not outlive their test.
    ~ListSenders()
    {
        for (pid_t sender : senders)
            Stop(sender);
    }
    // From 20000 to 29999, below the ports of the other network tests, whose relayed group shares
    // the 239.79 prefix.
    const std::string port = std::to_string(20000 + getpid() % 10000);
    std::vector<pid_t> senders;
};

TEST(ScanDump, PlaylistDumpsEveryGroupInListOrderWithWhereItCameFrom)
{
    ListSenders send;
    send.Send("hd.ts", 1, "127.0.0.1");
    // This and the next sender share group and port; nothing but the source address separates
    // radio from UHD.
    send.Send("radio.ts", 2, "127.0.0.2");
    send.Send("uhd.ts", 2, "127.0.0.3");
    const std::string list = TempPath("list.m3u");
    std::ofstream(list) << "#EXTM3U\n#EXTINF:-1,HD\nudp://@" << send.Group(1) << ":" << send.port
                        << "\n#EXTINF:-1,UHD\nudp://127.0.0.3@" << send.Group(2) << ":" << send.port
                        << "\n#EXTINF:-1,Web\nhttp://example.com/live.m3u8"
                        << "\n#EXTINF:-1,Radio\nudp://127.0.0.2@" << send.Group(2) << ":" << send.port
                        << "\n#EXTINF:-1,Quiet\nudp://@" << send.Group(3) << ":" << send.port << "\n";
    const ScanRun run = RunScan("--json --adapter localhost --playlist " + list);
    // Success in spite of an entry that cannot be played and a group that stays silent.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("line 7: http://example.com/live.m3u8 cannot be played"), std::string::npos) << run.err;
    const nlohmann::json dump = nlohmann::json::parse(run.out);

    struct Expected {
        const char* displayName;
        int group;
        const char* source;
    };
    const Expected expected[] = {
        {"TRT \u015Eampiyon HD", 1, nullptr}, {"Premi\u00E8re UHD", 2, "127.0.0.3"}, {"Radio Tre", 2, "127.0.0.2"}};
    const nlohmann::json& programs = dump.at("programs");
    // Three programs from five entries: the silent group yields none here but still gets a root in
    // the tree.
    ASSERT_EQ(programs.size(), std::size(expected));
    for (std::size_t p = 0; p < std::size(expected); ++p) {
        SCOPED_TRACE(expected[p].displayName);
        // The index counts programs across groups, without gaps for the entries that gave nothing.
        EXPECT_EQ(programs[p].at("entryIndex"), p);
        EXPECT_EQ(programs[p].at("displayName"), expected[p].displayName);
        EXPECT_EQ(programs[p].at("group"), send.Group(expected[p].group));
        EXPECT_EQ(programs[p].at("port"), std::stoi(send.port));
        // A source the list does not name is null in the dump, not an empty string.
        EXPECT_EQ(programs[p].at("source"),
                  expected[p].source ? nlohmann::json(expected[p].source) : nlohmann::json(nullptr));
        EXPECT_EQ(programs[p].at("streamPid").size(), 22u) << "today's schema";
    }
    std::vector<std::string> roots;
    for (const nlohmann::json& item : dump.at("tree"))
        if (item.at("parentItem") == -1)
            roots.push_back(item.at("text"));
    EXPECT_EQ(roots,
              (std::vector<std::string>{"TRT \u015Eampiyon HD", "Premi\u00E8re UHD", "Quiet (no signal)", "Radio Tre"}))
        << "free TV in list order, the silent group by its list name, then radio";
}

TEST(ScanDump, DiscoveryFindsEverySendingGroupOfARangeAsAListThePlayerOpens)
{
    ListSenders send;
    send.Send("hd.ts", 3, "127.0.0.1");
    send.Send("atsc.ts", 7, "127.0.0.1");
    send.Send("radio.ts", 12, "127.0.0.1");
    // A /28 spans 16 addresses, last octets 0 to 15, which covers the three senders and gives the
    // "3 of 16" below.
    const std::string range = send.Group(0) + "/28";
    const ScanRun run = RunScan("--m3u --adapter localhost --discover " + range + " --port " + send.port, "discover");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("3 of 16 groups send, 3 carry a transport stream"), std::string::npos) << run.err;
    // Entries come in order of address, 3, 7 and 12, titled with the decoded names and grouped by
    // service type.
    EXPECT_EQ(run.out, "#EXTM3U\n"
                       "#EXTINF:-1 group-title=\"TV\",TRT \u015Eampiyon HD\nudp://@" +
                           send.Group(3) + ":" + send.port +
                           "\n"
                           "#EXTINF:-1 group-title=\"TV\",T\u00E9l\u00E9 Uno\nudp://@" +
                           send.Group(7) + ":" + send.port +
                           "\n"
                           "#EXTINF:-1 group-title=\"Radio\",Radio Tre\nudp://@" +
                           send.Group(12) + ":" + send.port + "\n");

    // The output goes back in unchanged as a playlist, which shows that the written form is one
    // the tool itself reads.
    const std::string list = TempPath("discovered.m3u");
    std::ofstream(list) << run.out;
    const ScanRun again = RunScan("--json --adapter localhost --playlist " + list, "again");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(nlohmann::json::parse(again.out).at("programs").size(), 3u) << "the list opens as it stands";
    // Octets 13 to 15 lie beyond the last sender at 12, so nothing answers. This has status 4 of
    // its own, apart from 2 for bad arguments and 5 for an unreadable file.
    const std::string silent = send.Group(13) + "-" + send.Group(15);
    EXPECT_EQ(RunScan("--adapter localhost --discover " + silent + " --port " + send.port, "none").status, 4)
        << "a range where nothing sends";
}

}  // namespace
