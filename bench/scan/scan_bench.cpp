// The service scan of a recorded multiplex (the demo by default), read
// through the real information graph with the file played at the pace of its
// PCR: how long each read of the scan waited, next to the repetition interval
// of the table it waited for (measured in the file itself) or, for a PID that
// carries no PMT, the read's time limit.
//
//   scan_bench [--file] [FILE.ts [RUNS]]   (see Usage)

#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "platform/com/com.h"
#include "platform/com/registry.h"
#include "platform/dshow/dshow.h"
#include "filters/receiver/file_source.h"
#include "ts/packet.h"
#include "ts/section_assembler.h"
#include "ts/tables.h"
#include "ts/vocabulary.h"
#include "platform/win32/iphlpapi.h"
#include "settings/settings.h"
#include "si/program_table.h"
#include "tools/scan/message_echo.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Times the service scan read by read and sets each wait beside a figure measured in the same
// file. main loads the file whole and RepetitionIntervals walks it twice for the table periods. It
// then sets the global address, port and class registrations that the graph is built with, and
// either starts a Sender child or registers the in-process file source. RunScan builds a fresh
// graph for each run, reads PAT, SDT and PMTs in turn, releases the graph and prints the rows. The
// first run without a PAT ends the program.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Uses the steady clock, so a change of the system time during a read can't distort the figure.
double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Calls back with every whole, correct section of the PIDs asked for, and the
// latest PCR of the file at that point.
void ForEachSection(const Bytes& file, const std::set<uint16_t>& pids,
                    const std::function<void(uint16_t pid, const uint8_t*, size_t, uint64_t pcr)>& callback)
{
    // The assembler callbacks capture this by reference, so each section is reported with the
    // value current when its last packet was pushed. It stays 0 until the first PCR, and a PCR of
    // any PID updates it.
    uint64_t pcr = 0;
    std::map<uint16_t, std::unique_ptr<ts::SectionAssembler>> assemblers;
    for (uint16_t pid : pids)
        assemblers[pid] = std::make_unique<ts::SectionAssembler>(
            pid, [&, pid](const uint8_t* section, size_t size) { callback(pid, section, size, pcr); });
    // Steps in whole packets from offset 0, so the file has to begin on a packet boundary. A
    // packet that doesn't parse is skipped without a search for the next one, and a partial packet
    // at the end is ignored.
    for (size_t at = 0; at + ts::PacketSize <= file.size(); at += ts::PacketSize) {
        ts::PacketHeader header;
        if (!ts::ParsePacket(&file[at], ts::PacketSize, header))
            continue;
        // Taken before the push below, so a section completed by the very packet that carries a
        // PCR gets that new PCR.
        if (header.hasPcr)
            pcr = header.pcr;
        auto assembler = assemblers.find(header.pid);
        if (assembler != assemblers.end())
            assembler->second->Push(&file[at]);
    }
}

// The mean distance, in PCR time, between the starts (section 0) of the PAT,
// the SDT of the actual stream and every PMT of the file.
class RepetitionIntervals {
public:
    explicit RepetitionIntervals(const Bytes& file)
    {
        // Two passes are needed because the PMT PIDs are known only once the PATs have been read.
        // The set absorbs the repeated PATs, which name the same PIDs again and again. Program
        // number 0 is left out, as its PID points to the network information and not to a PMT.
        std::set<uint16_t> pids = {ts::PatPid, ts::SdtPid};
        ForEachSection(file, {ts::PatPid}, [&](uint16_t, const uint8_t* section, size_t size, uint64_t) {
            const ts::PatSection pat(ts::SectionData(section, size));
            for (const ts::PatProgram& program : pat.programs())
                if (program.programNumber != 0)
                    pids.insert(program.pid);
        });
        ForEachSection(file, pids, [&](uint16_t pid, const uint8_t* section, size_t size, uint64_t pcr) {
            ts::SectionHeader header;
            // Counting section 0 alone gives one start per repetition, however many sections the
            // table has. The table id is part of the key because one PID can carry several tables,
            // as the SDT's does.
            if (ts::ParseSectionHeader(section, size, header) && header.sectionNumber == 0)
                starts_[{pid, header.tableId}].push_back(pcr);
        });
    }

    // Milliseconds; a negative value for a table seen less than twice.
    double Of(uint16_t pid, uint8_t tableId) const
    {
        auto seen = starts_.find({pid, tableId});
        if (seen == starts_.end() || seen->second.size() < 2)
            return -1;
        const std::vector<uint64_t>& times = seen->second;
        // Only the first and last start matter for the span, and the count sets the divisor:
        // starts at 0, 90 and 200 ms give 200 / 2 = 100 ms.
        const uint64_t span = ts::PcrDistance(times.front(), times.back());
        return static_cast<double>(span) * 1000.0 / ts::PcrHz / static_cast<double>(times.size() - 1);
    }

private:
    std::map<std::pair<uint16_t, uint8_t>, std::vector<uint64_t>> starts_;
};

struct Read {
    std::string table;
    double waited;    // ms
    double interval;  // ms: the table's repetition interval, or the time limit
    bool found;
};

// `total` is timed over the whole scan by the caller, while the last column is summed here. A
// table that wasn't found adds its time limit to that sum.
void Print(const std::vector<Read>& reads, double total)
{
    double intervals = 0;
    std::printf("  %-22s %10s %12s\n", "table", "waited ms", "interval ms");
    for (const Read& read : reads) {
        std::printf("  %-22s %10.0f %12.0f%s\n", read.table.c_str(), read.waited, read.interval,
                    read.found ? "" : "  (not in the stream: the time limit)");
        intervals += read.interval;
    }
    std::printf("  %-22s %10.0f %12.0f\n", "scan", total, intervals);
}

// One scan as the player runs it, each read timed.
bool RunScan(const RepetitionIntervals& intervals)
{
    // The result is only tested for failure; the slot of the new graph is taken from
    // LastAllocatedSlot.
    if (BuildStreamGraph(0, InformationStreamKind) == E_FAIL)
        return false;
    StreamGraph* iGraph = StreamSlotTable[LastAllocatedSlot];
    ProgramTable table(iGraph->filters[SectionsFilterPosition].get());
    iGraph->Run();
    std::vector<Read> reads;
    // Started after Run, so building and starting the graph count neither in the total nor in the
    // first read.
    const Clock::time_point scanStart = Clock::now();

    Clock::time_point start = Clock::now();
    // Anything but E_FAIL counts as a PAT found, whereas the SDT and PMT reads below must return
    // S_OK.
    const bool pat = table.ReadPat() != E_FAIL;
    reads.push_back(
        {"PAT", MillisecondsSince(start), pat ? intervals.Of(ts::PatPid, ts::PatTableId) : PatTimeLimit, pat});
    // The PMT PIDs come from the entries the PAT filled in, so without a PAT there is nothing
    // further to read.
    if (pat) {
        start = Clock::now();
        const bool sdt = table.ReadSdt() == S_OK;
        reads.push_back({"SDT", MillisecondsSince(start),
                         sdt ? intervals.Of(ts::SdtPid, ts::SdtActualTableId) : SdtTimeLimit, sdt});
        for (int i = 0; i < table.entryCount; ++i) {
            const WORD pid = table.entries[i].pmtPid;
            start = Clock::now();
            const bool pmt = table.ReadPmt(pid, static_cast<WORD>(i)) == S_OK;
            char name[64];
            // PID 256 of program 3 becomes "PMT 0x0100 (program 3)".
            std::snprintf(name, sizeof name, "PMT 0x%04X (program %u)", pid, table.entries[i].programNumber);
            reads.push_back(
                {name, MillisecondsSince(start), pmt ? intervals.Of(pid, ts::PmtTableId) : PmtTimeLimit, pmt});
        }
    }
    // Taken before the slot is released, so the teardown isn't part of the scan time.
    const double total = MillisecondsSince(scanStart);
    ReleaseSlot(LastAllocatedSlot);
    Print(reads, total);
    // A missing SDT or PMT shows in its row but doesn't fail the run.
    return pat;
}

// The demo sent by the stream sender to a group of the private network,
// looping, as a head-end would; stopped with the bench.
class Sender {
public:
    Sender(const std::string& file, const std::string& group, const std::string& port)
    {
        const char* argv[] = {QUOVANEL_SEND, file.c_str(), group.c_str(), port.c_str(), "127.0.0.1", nullptr};
        if (posix_spawn(&pid_, QUOVANEL_SEND, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = 0;
    }
    ~Sender()
    {
        // The test matters: kill with pid 0 would signal the bench's whole process group. Waiting
        // afterwards reaps the child.
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ != 0; }

private:
    pid_t pid_ = 0;
};

int Usage()
{
    std::fprintf(stderr, "usage: scan_bench [--file] [FILE.ts [RUNS]]\n"
                         "  by default the file is sent to a multicast group and scanned from the network:\n"
                         "  run it inside scripts/test-env.sh (a private network namespace);\n"
                         "  --file plays the file inside the process instead, from its start.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bool fromFile = false;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--file")
            fromFile = true;
        else if (argv[i][0] == '-')
            return Usage();
        else
            arguments.push_back(argv[i]);
    }
    const std::string path = arguments.size() > 0 ? arguments[0] : QUOVANEL_DEMO_TS;
    const int runs = arguments.size() > 1 ? std::atoi(arguments[1].c_str()) : 5;
    // Only the network mode needs the private network; with --file this check is passed over.
    if (!fromFile && std::getenv("QUOVANEL_IN_NETNS") == nullptr) {
        std::fprintf(stderr, "scan_bench: not inside the private network of scripts/test-env.sh\n");
        return Usage();
    }
    std::ifstream stream(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (file.empty()) {
        std::fprintf(stderr, "scan_bench: cannot read %s\n", path.empty() ? "(no file given)" : path.c_str());
        return 2;
    }
    const RepetitionIntervals intervals(file);

    // The pid in the name gives benches running at the same time separate paths.
    setenv("QUOVANEL_CLASSES", ("/tmp/scan_bench_classes_" + std::to_string(getpid())).c_str(), 1);
    EchoMessageBoxesToStderr();
    CoInitialize(nullptr);
    RegisterClassModule(CLSID_MPEG2Demultiplexer, QUOVANEL_DEMUX_MODULE);
    RegisterClassModule(CLSID_Mpeg2Data, QUOVANEL_SECTIONS_MODULE);
    RegisterClassModule(CLSID_MulticastReceiver, QUOVANEL_RECEIVER_MODULE);
    // The port falls between 40000 and 59999: pid 61234 gives 40000 + 1234 = 41234. The strings go
    // to the sender and the globals below to the receiving side, so both must come from the same
    // values.
    const std::string group = "239.79.0.1", port = std::to_string(40000 + getpid() % 20000);
    MulticastAddress = inet_addr(group.c_str());
    AdapterAddress = inet_addr("127.0.0.1");
    Port = static_cast<DWORD>(std::atoi(port.c_str()));

    // Declared outside the branch so that the child keeps sending through all the runs and is
    // stopped on every return from here on. It stays null with --file.
    std::unique_ptr<Sender> sender;
    if (fromFile) {
        std::string error;
        if (!RegisterTsFileSourceAsReceiver(path, &error)) {
            std::fprintf(stderr, "scan_bench: %s: %s\n", path.c_str(), error.c_str());
            return 2;
        }
        std::printf("scan of %s played inside the process from its start, at the pace of its PCR\n", path.c_str());
    } else {
        sender = std::make_unique<Sender>(path, group, port);
        if (!sender->started()) {
            std::fprintf(stderr, "scan_bench: cannot start %s\n", QUOVANEL_SEND);
            return 2;
        }
        std::printf("scan of %s sent looping to %s:%s, each run at a random moment\n", path.c_str(), group.c_str(),
                    port.c_str());
    }
    std::srand(static_cast<unsigned>(getpid()));
    for (int run = 1; run <= runs; ++run) {
        // Waits 0.2 to 1.2 s so that each scan meets the looping stream at another point of its
        // table cycle. The file source starts from the beginning each time, so a pause would
        // change nothing there.
        if (!fromFile)
            usleep(static_cast<useconds_t>(200000 + std::rand() % 1000000));
        std::printf("run %d:\n", run);
        if (!RunScan(intervals)) {
            std::fprintf(stderr, "scan_bench: the scan found no PAT\n");
            return 1;
        }
    }
    // The graphs hold COM objects, which have to be released before CoUninitialize.
    ReleaseAllSlots();
    CoUninitialize();
    return 0;
}
