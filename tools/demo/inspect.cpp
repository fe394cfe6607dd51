/*
 * Reads a finished transport stream back into a SeenMultiplex, compares that with the constant
 * tables of the demo, and turns it into text. InspectMultiplex goes through the stream twice:
 * FindPrograms takes the programme list from the PAT, then a paced reader hands single packets to
 * one section assembler per PID, whose callbacks share the current time and fill in the
 * programmes. The list has to exist before the second pass, because the PMT assemblers are made
 * from it and the EIT and SDT entries are matched against it. CheckAgainstPrograms and
 * DescribeMultiplex work on the filled SeenMultiplex alone and do not touch the stream.
 */
#include "tools/demo/demo_tool.h"

#include "ts/byte_reader.h"
#include "ts/packet.h"
#include "ts/paced_reader.h"
#include "ts/section_assembler.h"
#include "ts/tables.h"
#include "ts/vocabulary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace demo {
namespace {

constexpr int MinutesPerDay = 24 * 60;

// Times at which a table arrived; the longest gap counts the wrap of a looping file.
struct Arrivals {
    // Milliseconds from the start of the stream, in order of arrival. LongestGap relies on that
    // order, since it takes the front as the first and the back as the last.
    std::vector<double> times;

    // Times of 100, 200 and 700 in a file of 1000 ms give 100 + 300 = 400 across the wrap and 500
    // between the last two, so 500. A single arrival gives the full duration.
    double LongestGap(double durationMs) const
    {
        // A table that did not arrive counts as a gap as long as the file, so it fails an interval
        // check once the file is longer than the limit. The return also keeps front() and back()
        // off an empty vector.
        if (times.empty())
            return durationMs;
        double longest = times.front() + (durationMs - times.back());
        for (size_t i = 1; i < times.size(); ++i)
            longest = std::max(longest, times[i] - times[i - 1]);
        return longest;
    }
};

// Replaces the programme list, so what other tables had filled in would be lost; it has to run
// before them. The programmes keep the order of the PAT, and CheckAgainstPrograms compares them
// with kPrograms by index.
void ReadPat(const uint8_t* section, size_t size, SeenMultiplex& seen)
{
    const ts::PatSection pat(ts::SectionData(section, size));
    seen.transportStreamId = pat.transportStreamId();
    seen.programs.clear();
    for (const ts::PatProgram& item : pat.programs()) {
        SeenProgram program;
        program.programNumber = item.programNumber;
        program.pmtPid = item.pid;
        seen.programs.push_back(program);
    }
}

void ReadPmt(const uint8_t* section, size_t size, SeenProgram& program)
{
    const ts::PmtSection pmt(ts::SectionData(section, size));
    // A PMT without a PCR PID is recorded as PID 0.
    program.pcrPid = pmt.pcrPid().value_or(0);
    program.streams.clear();
    for (const ts::PmtStream& stream : pmt.streams()) {
        SeenStream seen{};
        seen.streamType = stream.streamType;
        seen.pid = stream.pid;
        // A stream without a language descriptor keeps an empty language, which is what
        // CheckAgainstPrograms expects of video.
        if (const std::optional<ts::LanguageCode> language = ts::FindLanguage(stream.descriptors))
            seen.language.assign(language->begin(), language->end());
        seen.codingTag = ts::FindCodingDescriptor(stream.descriptors);
        program.streams.push_back(seen);
    }
}

// Adds to programmes that ReadPat has already listed, matched by service_id against
// program_number. It creates none: a service that the PAT lacks is skipped.
void ReadSdt(const uint8_t* section, size_t size, SeenMultiplex& seen)
{
    const ts::SdtSection sdt(ts::SectionData(section, size));
    for (const ts::SdtService& service : sdt.services()) {
        auto program = std::find_if(seen.programs.begin(), seen.programs.end(),
                                    [&](const SeenProgram& p) { return p.programNumber == service.serviceId; });
        if (program == seen.programs.end())
            continue;
        // Set before the descriptor is looked for, so a service without a readable service
        // descriptor still gets its free_CA_mode, while its type and names stay as they were.
        program->freeCaMode = service.freeCaMode;
        const std::optional<ts::Descriptor> found = service.descriptors.Find(ts::ServiceDescriptorTag);
        const std::optional<ts::ServiceDescriptor> described = found ? ts::ReadServiceDescriptor(*found) : std::nullopt;
        if (!described)
            continue;
        program->serviceType = described->serviceType;
        program->provider = described->providerName;
        program->name = described->serviceName.value_or("");
    }
}

// The event of a present/following section, its title from the first short event
// descriptor; its times as minutes from kEventDate 00:00 UTC.
SeenEvent ReadEvent(const uint8_t* section, size_t size)
{
    SeenEvent event;
    const ts::EitSection eit(ts::SectionData(section, size));
    // A section with no event returns with present as SeenEvent initialises it, and
    // InspectMultiplex then tries the next copy of the section.
    if (eit.events().empty())
        return event;
    const ts::EitEvent& first = eit.events().front();
    event.present = true;
    // The start is in seconds from the Unix epoch; the days from the epoch to kEventDate are taken
    // off as minutes. A start at 01:30 on the day after kEventDate gives 1440 + 90 = 1530, the
    // same scale as DemoEvent::startMinute.
    event.startMinute =
        static_cast<int>(first.start.value_or(0) / 60 - (int64_t{kEventDate} - ts::UnixEpochMjd) * MinutesPerDay);
    event.minutes = static_cast<int>(first.duration.value_or(0) / 60);
    event.runningStatus = first.runningStatus;
    const std::optional<ts::Descriptor> found = first.descriptors.Find(ts::ShortEventDescriptorTag);
    const std::optional<ts::ShortEventDescriptor> title = found ? ts::ReadShortEvent(*found) : std::nullopt;
    if (title)
        event.title = title->eventName.value_or("");
    return event;
}

// The programmes of the first PAT, found before the tables are timed (a PMT or the SDT
// may come before the first PAT).
bool FindPrograms(const std::vector<uint8_t>& stream, SeenMultiplex& seen)
{
    // The test for an empty list makes the first PAT with programmes the one that counts, even if
    // one packet completes several sections.
    ts::SectionAssembler pat(ts::PatPid, [&](const uint8_t* section, size_t size) {
        if (section[0] == ts::PatTableId && seen.programs.empty())
            ReadPat(section, size, seen);
    });
    // Packets are taken at fixed steps from byte 0, without a search for the sync byte, so the
    // stream has to begin on a packet boundary. The loop ends as soon as a PAT has filled the
    // list; a PAT without programmes lets it go on.
    for (size_t offset = 0; offset + ts::PacketSize <= stream.size() && seen.programs.empty(); offset += ts::PacketSize)
        pat.Push(stream.data() + offset, ts::PacketSize);
    return !seen.programs.empty();
}

const char* CodingName(Coding coding)
{
    switch (coding) {
    case Coding::Mpeg2Video:
        return "MPEG-2 video";
    case Coding::H264:
        return "H.264";
    case Coding::Hevc:
        return "HEVC";
    case Coding::Mp2:
        return "MPEG-1 layer II";
    case Coding::AacAdts:
        return "AAC in ADTS";
    case Coding::Ac3:
        return "AC-3, descriptor 0x6A";
    case Coding::Eac3:
        return "enhanced AC-3, descriptor 0x7A";
    }
    // Reached by a value that has no case above.
    return "?";
}

bool SameEvent(const SeenEvent& got, const DemoEvent& want, uint8_t runningStatus)
{
    // The test of present comes first, so an event that was not received fails whatever its other
    // fields hold. The times are compared in whole minutes.
    return got.present && got.title == want.title && got.startMinute == want.startMinute &&
           got.minutes == want.minutes && got.runningStatus == runningStatus;
}

// The programme's present (running) and following (not running) events as kEvents has them.
bool SameEvents(const SeenProgram& got, uint16_t programNumber, std::string& error)
{
    // The first entry of kEvents with this program_number decides. The messages leave out the
    // programme's name, since CheckAgainstPrograms puts it in front.
    for (const DemoEvents& events : kEvents) {
        if (events.programNumber != programNumber)
            continue;
        if (!SameEvent(got.now, events.now, ts::RunningStatusRunning) ||
            !SameEvent(got.next, events.next, ts::RunningStatusNotRunning)) {
            error = "the EIT present/following differs (now \"" + got.now.title + "\")";
            return false;
        }
        return true;
    }
    error = "kEvents has no programmes of it";
    return false;
}

}  // namespace

// Fills seen from the stream; false, with error set, when the reader cannot open it or no PAT
// lists a programme. Tables missing later on are no failure here: they show as gaps as long as the
// file and as fields left at their initial values, for CheckAgainstPrograms to judge.
bool InspectMultiplex(const std::vector<uint8_t>& stream, SeenMultiplex& seen, std::string& error)
{
    seen = SeenMultiplex{};
    seen.bytes = stream.size();
    ts::PacedTsReader reader;
    if (!reader.OpenMemory(stream.data(), stream.size(), error))
        return false;
    // The packet loop below runs until NextGroup returns false, so the reader must stop at the end
    // of the data and not start over.
    reader.SetLooping(false);
    if (!FindPrograms(stream, seen)) {
        error = "no PAT in the multiplex";
        return false;
    }

    // Due time in milliseconds of the packet being pushed. The callbacks hold it by reference, so
    // a section is timed by the packet that completes it.
    double now = 0;
    Arrivals pat, sdt;
    // PMT arrivals are keyed by PID, EIT arrivals by service_id, because the EIT sections of the
    // services share one PID.
    std::map<uint16_t, Arrivals> pmts, eits;
    std::map<uint16_t, std::unique_ptr<ts::SectionAssembler>> assemblers;
    std::vector<uint8_t> firstSdt;

    assemblers[ts::PatPid] = std::make_unique<ts::SectionAssembler>(ts::PatPid, [&](const uint8_t* section, size_t) {
        if (section[0] == ts::PatTableId)
            pat.times.push_back(now);
    });
    assemblers[ts::SdtPid] =
        std::make_unique<ts::SectionAssembler>(ts::SdtPid, [&](const uint8_t* section, size_t size) {
            if (section[0] != ts::SdtActualTableId)
                return;
            sdt.times.push_back(now);
            // Later copies are only timed. The first is copied out because it is parsed after the
            // loop, when the pointer given to the callback need not be valid any more.
            if (firstSdt.empty())
                firstSdt.assign(section, section + size);
        });
    assemblers[ts::EitPid] = std::make_unique<ts::SectionAssembler>(ts::EitPid, [&](const uint8_t* section,
                                                                                    size_t size) {
        ts::SectionHeader header;
        if (!ts::ParseSectionHeader(section, size, header) || header.tableId != ts::EitActualPresentFollowingTableId)
            return;
        const uint16_t serviceId = header.tableIdExtension;
        for (SeenProgram& program : seen.programs) {
            if (program.programNumber != serviceId)
                continue;
            SeenEvent& event = header.sectionNumber == 0 ? program.now : program.next;
            // Once an event is present, later copies of its section leave it alone, so the record
            // shows the first one received.
            if (!event.present)
                event = ReadEvent(section, size);
            // Present and following sections come as a pair, so one of the two stands for the
            // repetition. Timing both would add the short step between them and split the real
            // gap.
            if (header.sectionNumber == 0)
                eits[serviceId].times.push_back(now);
        }
    });
    for (SeenProgram& program : seen.programs) {
        // Assigning to a PID already in the map would destroy the assembler there, such as that of
        // the PAT or the SDT.
        if (assemblers.count(program.pmtPid))
            continue;
        uint16_t pid = program.pmtPid;
        // The PID is captured by value because the callback runs after this loop iteration has
        // ended; what it captures by reference lives until the function returns.
        assemblers[pid] = std::make_unique<ts::SectionAssembler>(pid, [&, pid](const uint8_t* section, size_t size) {
            ts::SectionHeader header;
            if (!ts::ParseSectionHeader(section, size, header) || header.tableId != ts::PmtTableId)
                return;
            const uint16_t programNumber = header.tableIdExtension;
            // The program_number is compared as well as the PID, so a section for another
            // programme on this PID is neither read nor timed.
            for (SeenProgram& candidate : seen.programs)
                if (candidate.pmtPid == pid && candidate.programNumber == programNumber) {
                    // An empty list of times marks the first copy, so this test has to come before
                    // the push_back below.
                    if (pmts[pid].times.empty())
                        ReadPmt(section, size, candidate);
                    pmts[pid].times.push_back(now);
                }
        });
    }

    std::vector<uint8_t> packet;
    std::chrono::nanoseconds due{};
    // Groups of one packet give each packet its own due time; with larger groups, several would
    // share one and the gaps would be coarser.
    while (reader.NextGroup(1, packet, due)) {
        // Nanoseconds to milliseconds, set before Push because the callbacks read it: 2,500,000 ns
        // becomes 2.5.
        now = due.count() / 1e6;
        auto assembler = assemblers.find(ts::PacketPid(packet.data()));
        if (assembler != assemblers.end())
            assembler->second->Push(packet.data(), packet.size());
    }
    if (!firstSdt.empty())
        ReadSdt(firstSdt.data(), firstSdt.size(), seen);
    // The time of the last packet read serves as the duration, here and in the gaps below.
    seen.durationMs = now;
    seen.longestPatGapMs = pat.LongestGap(now);
    seen.longestSdtGapMs = sdt.LongestGap(now);
    for (SeenProgram& program : seen.programs) {
        // The map gives an empty Arrivals for a programme whose table did not come, and LongestGap
        // turns that into the whole duration.
        program.longestPmtGapMs = pmts[program.pmtPid].LongestGap(now);
        program.longestEitGapMs = eits[program.programNumber].LongestGap(now);
    }
    return true;
}

// Stops at the first difference and describes it in error. The size tests come before the loops
// that index by position, so they also keep those loops in range.
bool CheckAgainstPrograms(const SeenMultiplex& seen, std::string& error)
{
    // Returns false so that a test can set the message and leave in one statement.
    auto fail = [&](const std::string& what) {
        error = what;
        return false;
    };
    if (seen.transportStreamId != kTransportStreamId)
        return fail("transport_stream_id " + std::to_string(seen.transportStreamId));
    if (seen.programs.size() != size_t(kProgramCount))
        return fail("the PAT lists " + std::to_string(seen.programs.size()) + " programmes");
    // The multiplexer repeats at the period asked, from the next packet on.
    const double slack = 30;
    if (seen.longestPatGapMs > kPatIntervalMs + slack)
        return fail("the PAT repeats only every " + std::to_string(seen.longestPatGapMs) + " ms");
    if (seen.longestSdtGapMs > kSdtIntervalMs + slack)
        return fail("the SDT repeats only every " + std::to_string(seen.longestSdtGapMs) + " ms");
    for (int p = 0; p < kProgramCount; ++p) {
        const DemoProgram& want = kPrograms[p];
        const SeenProgram& got = seen.programs[p];
        std::string who = std::string(want.name) + ": ";
        if (got.programNumber != want.programNumber || got.pmtPid != want.pmtPid)
            return fail(who + "program_number or PMT PID differs in the PAT");
        if (got.name != want.name || got.provider != kProviderName || got.serviceType != want.serviceType ||
            got.freeCaMode != want.freeCaMode)
            return fail(who + "the SDT entry differs (name \"" + got.name + "\", type " +
                        std::to_string(got.serviceType) + ")");
        // Held to the PAT interval because the muxer's pat_period, set in MuxCommand, governs both
        // the PAT and the PMT.
        if (got.longestPmtGapMs > kPatIntervalMs + slack)
            return fail(who + "the PMT repeats only every " + std::to_string(got.longestPmtGapMs) + " ms");
        // The streams in the order in which MuxCommand maps them: video first if there is one,
        // then the audio in table order. The PMT has to list them in this order too.
        std::vector<SeenStream> expected;
        if (want.videoPid != 0)
            expected.push_back({StreamTypeOf(want.videoCoding), want.videoPid, "", 0});
        for (int a = 0; a < want.audioCount; ++a) {
            const DemoAudio& audio = want.audio[a];
            expected.push_back(
                {StreamTypeOf(audio.coding), audio.pid, audio.language, CodingDescriptorOf(audio.coding)});
        }
        // The PCR is expected on the video, or on the first audio stream when videoPid is 0; a
        // programme without video therefore needs at least one audio entry.
        uint16_t pcrPid = want.videoPid != 0 ? want.videoPid : want.audio[0].pid;
        if (got.pcrPid != pcrPid)
            return fail(who + "PCR PID " + std::to_string(got.pcrPid));
        if (got.streams.size() != expected.size())
            return fail(who + "the PMT lists " + std::to_string(got.streams.size()) + " streams");
        if (!SameEvents(got, want.programNumber, error))
            return fail(who + error);
        if (got.longestEitGapMs > kEitIntervalMs + slack)
            return fail(who + "the EIT present/following repeats only every " + std::to_string(got.longestEitGapMs) +
                        " ms");
        for (size_t s = 0; s < expected.size(); ++s)
            if (got.streams[s].streamType != expected[s].streamType || got.streams[s].pid != expected[s].pid ||
                got.streams[s].language != expected[s].language || got.streams[s].codingTag != expected[s].codingTag)
                return fail(who + "stream " + std::to_string(s) + " of the PMT differs");
    }
    return true;
}

// Mixes what was read from the stream with facts that it does not carry, such as colours and tone
// frequencies, looked up in kPrograms and kEvents. When a programme has no entry there, what the
// stream gave or a placeholder is printed.
std::string DescribeMultiplex(const SeenMultiplex& seen, const std::string& fileName)
{
    std::string text;
    char line[256];
    auto add = [&](const char* format, auto... values) {
        // One call adds at most 255 characters; snprintf cuts off the rest. The values pass
        // through C varargs, so strings have to be given as c_str().
        std::snprintf(line, sizeof line, format, values...);
        text += line;
    };
    add("Demo multiplex %s\n", fileName.c_str());
    add("%zu bytes, %.2f s by its PCR (senders loop it); transport_stream_id %u, "
        "original_network_id %u\n",
        seen.bytes, seen.durationMs / 1000.0, seen.transportStreamId, kOriginalNetworkId);
    add("Longest gap between two copies: PAT %.0f ms, SDT %.0f ms", seen.longestPatGapMs, seen.longestSdtGapMs);
    // The summary line shows the worst programme, not an average.
    double pmtGap = 0;
    for (const SeenProgram& program : seen.programs)
        pmtGap = std::max(pmtGap, program.longestPmtGapMs);
    double eitGap = 0;
    for (const SeenProgram& program : seen.programs)
        eitGap = std::max(eitGap, program.longestEitGapMs);
    add(", PMT %.0f ms, EIT present/following %.0f ms\n", pmtGap, eitGap);
    // The last row is inclusive: a mark of height 20 at row 100 covers rows 100-119.
    add("Pictures: %dx%d, %d fps; a test card on one colour each with the programme's name "
        "and a clock, a white %dx%d box slides along rows %d-%d\n",
        kWidth, kHeight, kFramesPerSecond, kMarkWidth, kMarkHeight, kMarkTop, kMarkTop + kMarkHeight - 1);
    add("Sound: %d Hz stereo, one sine tone per stream\n\n", kSampleRate);
    for (const SeenProgram& program : seen.programs) {
        const DemoProgram* facts = nullptr;
        for (const DemoProgram& candidate : kPrograms)
            if (candidate.programNumber == program.programNumber)
                facts = &candidate;
        add("Programme %u \"%s\" (provider \"%s\"): service_type %u (%s), free_CA_mode %d%s\n", program.programNumber,
            program.name.c_str(), program.provider.c_str(), program.serviceType,
            program.serviceType == kServiceTypeRadio ? "radio" : "television", program.freeCaMode ? 1 : 0,
            program.freeCaMode ? " (shown as scrambled)" : "");
        add("  PMT PID 0x%04X, PCR PID 0x%04X\n", program.pmtPid, program.pcrPid);
        for (const SeenEvent* event : {&program.now, &program.next}) {
            const DemoEvent* facts = nullptr;
            for (const DemoEvents& events : kEvents)
                if (events.programNumber == program.programNumber)
                    facts = event == &program.now ? &events.now : &events.next;
            // A startMinute of 1530 prints as 01:30 UTC the next day: 1530 / 60 % 24 is 1, 1530 %
            // 60 is 30, and 1530 is not below 1440. The title is the table's shown form when there
            // is an entry, otherwise the one received.
            add("  %s: \"%s\" %02d:%02d UTC%s, %d min, running_status %u\n", event == &program.now ? "now" : "next",
                facts ? facts->shown : event->title.c_str(), event->startMinute / 60 % 24, event->startMinute % 60,
                event->startMinute >= 24 * 60 ? " the next day" : "", event->minutes, event->runningStatus);
        }
        int audio = 0;
        for (const SeenStream& stream : program.streams) {
            // Video is recognised by its PID in the table; a stream that does not match is
            // described as audio.
            if (facts != nullptr && stream.pid == facts->videoPid) {
                add("  video PID 0x%04X (stream_type 0x%02X, %s): colour #%06X (%s)", stream.pid, stream.streamType,
                    CodingName(facts->videoCoding), facts->colour, facts->colourName);
                if (facts->interlaced)
                    add(", %dx%d interlaced, top field first", facts->width, facts->height);
                text += "\n";
            } else {
                // The n-th stream that is not video is paired with the n-th audio entry, which
                // holds when the PMT keeps the table's order, as CheckAgainstPrograms requires.
                // With no entry left, the coding prints as "?" and the frequency as 0.
                const DemoAudio* sound = facts && audio < facts->audioCount ? &facts->audio[audio] : nullptr;
                add("  audio PID 0x%04X (stream_type 0x%02X, %s): language \"%s\", %d Hz\n", stream.pid,
                    stream.streamType, sound ? CodingName(sound->coding) : "?", stream.language.c_str(),
                    sound ? sound->frequencyHz : 0);
                ++audio;
            }
        }
    }
    return text;
}

}  // namespace demo
