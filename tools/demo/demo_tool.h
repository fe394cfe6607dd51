// The pieces of the demo multiplex tool: the multiplexer's command, the SDT rewrite and
// the inspection that checks the result and describes it.
#pragma once

#include "tools/demo/demo_programs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// The arguments of the ffmpeg run that encodes and multiplexes every programme into
// `output` (argument 0 is `ffmpeg`); `font` is the file of the test cards' lettering.
std::vector<std::string> MuxCommand(const std::string& ffmpeg, const std::string& font, const std::string& output);

// Gives every service of every SDT (actual) section in `stream` the service_type and
// free_CA_mode of its programme in kPrograms, an EIT_present_following_flag (InsertEit
// puts the table in), and a CRC_32 that is right again. Sections
// keep their size and place. Returns the number of sections rewritten; false in `error`
// when a section describes a service that kPrograms does not have or misses one.
bool RewriteSdt(std::vector<uint8_t>& stream, int& sectionsRewritten, std::string& error);

// Puts the present/following of every service of kEvents (PID 0x12, table_id 0x4E) in
// the null packets of `stream` every kEitIntervalMs from its start, by its constant
// rate; the number of whole repetitions in `repetitions`. False in `error` when the
// null packets do not hold one.
bool InsertEit(std::vector<uint8_t>& stream, int& repetitions, std::string& error);

// A section's CRC_32, computed over all its bytes before the last four and written there.
void WriteSectionCrc(std::vector<uint8_t>& section);

struct SeenStream {
    uint8_t streamType;
    uint16_t pid;
    std::string language;   // the first ISO 639 language descriptor's code, "" without one
    uint8_t codingTag = 0;  // the AC-3 (0x6A) or enhanced AC-3 (0x7A) descriptor's tag, if any
};

// An event of the EIT present/following as read back.
struct SeenEvent {
    bool present = false;  // the section came and holds an event
    std::string title;     // as sent
    int startMinute = 0;   // as DemoEvent counts it
    int minutes = 0;
    uint8_t runningStatus = 0;
};

struct SeenProgram {
    uint16_t programNumber = 0;
    uint16_t pmtPid = 0;
    uint16_t pcrPid = 0;
    std::string name;
    std::string provider;
    uint8_t serviceType = 0;
    bool freeCaMode = false;
    std::vector<SeenStream> streams;
    double longestPmtGapMs = 0;
    SeenEvent now, next;
    double longestEitGapMs = 0;
};

struct SeenMultiplex {
    uint16_t transportStreamId = 0;
    std::vector<SeenProgram> programs;  // in PAT order
    double durationMs = 0;
    double longestPatGapMs = 0;
    double longestSdtGapMs = 0;
    size_t bytes = 0;
};

// Reads the tables of a transport stream in memory (PAT, each PMT, SDT actual, EIT
// present/following actual) and the longest time between two complete copies of each,
// by the stream's own clock.
bool InspectMultiplex(const std::vector<uint8_t>& stream, SeenMultiplex& seen, std::string& error);

// Compares what was seen with kPrograms; false with the first difference in `error`.
bool CheckAgainstPrograms(const SeenMultiplex& seen, std::string& error);

// The readable description written next to the demo file.
std::string DescribeMultiplex(const SeenMultiplex& seen, const std::string& fileName);

}  // namespace demo
