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
std::vector<std::string> MuxCommand(const std::string& ffmpeg, const std::string& font,
                                    const std::string& output);

// Gives every service of every SDT (actual) section in `stream` the service_type and
// free_CA_mode of its programme in kPrograms, and a CRC_32 that is right again. Sections
// keep their size and place. Returns the number of sections rewritten; false in `error`
// when a section describes a service that kPrograms does not have or misses one.
bool RewriteSdt(std::vector<uint8_t>& stream, int& sectionsRewritten, std::string& error);

struct SeenStream {
    uint8_t streamType;
    uint16_t pid;
    std::string language;   // the first ISO 639 language descriptor's code, "" without one
    uint8_t codingTag = 0;  // the AC-3 (0x6A) or enhanced AC-3 (0x7A) descriptor's tag, if any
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
};

struct SeenMultiplex {
    uint16_t transportStreamId = 0;
    std::vector<SeenProgram> programs; // in PAT order
    double durationMs = 0;
    double longestPatGapMs = 0;
    double longestSdtGapMs = 0;
    size_t bytes = 0;
};

// Reads the tables of a transport stream in memory (PAT, each PMT, SDT actual) and the
// longest time between two complete copies of each, by the stream's own clock.
bool InspectMultiplex(const std::vector<uint8_t>& stream, SeenMultiplex& seen,
                      std::string& error);

// Compares what was seen with kPrograms; false with the first difference in `error`.
bool CheckAgainstPrograms(const SeenMultiplex& seen, std::string& error);

// The readable description written next to the demo file.
std::string DescribeMultiplex(const SeenMultiplex& seen, const std::string& fileName);

} // namespace demo
