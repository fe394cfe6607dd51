// The demo multiplex: what it carries, for the tool that makes it and for the tests that
// play it. The tool checks the made file against this table (PIDs, names, types,
// languages), so the table is what the file holds.
#pragma once

#include "ts/coding.h"
#include "ts/vocabulary.h"

#include <cstdint>

namespace demo {

constexpr int kDurationSeconds = 10;  // one pass; senders loop it
constexpr int kWidth = 720, kHeight = 576, kFramesPerSecond = 25;
constexpr int kSampleRate = 48000;
constexpr int kMuxRate = 9000000;  // bits per second, constant
constexpr uint16_t kTransportStreamId = 1;
constexpr uint16_t kOriginalNetworkId = 1;
constexpr const char* kProviderName = "Quovanel";
// Repetition of the tables, as asked of the multiplexer.
constexpr int kPatIntervalMs = 100;  // PAT and every PMT
constexpr int kSdtIntervalMs = 500;

// Every picture is a test card on its programme's colour: a white box this high from
// this row slides from left to right along the plain band at the top; below it colour
// bars, grey steps, a ring, black and white blocks at the sides, the programme's name
// and a running clock. Inside the ring (the middle of the picture, where the tests
// look) the picture is its programme's colour alone.
constexpr int kMarkTop = 24, kMarkHeight = 32, kMarkWidth = 64;
constexpr int kMarkSpeed = 160;  // pixels a second
// An interlaced service's card is made at twice the frame rate, its mark moving this fast
// (8 pixels a field), and each pair of its pictures woven into one frame, top field first,
// as a 50 Hz camera gives it: the fields show different moments.
constexpr int kFieldMarkSpeed = 400;

constexpr uint8_t kServiceTypeTv = ts::ServiceTypeTelevision;
constexpr uint8_t kServiceTypeRadio = ts::ServiceTypeRadio;
constexpr uint8_t kServiceTypeH264Hd = ts::ServiceTypeH264HdTelevision;
constexpr uint8_t kServiceTypeHevc = ts::ServiceTypeHevcTelevision;

// How a stream is coded and announced in its PMT.
enum class Coding : uint8_t {
    Mpeg2Video,  // stream_type 0x02
    H264,        // 0x1B
    Hevc,        // 0x24
    Mp2,         // MPEG-1 layer II, 0x03
    AacAdts,     // 0x0F
    Ac3,         // private PES 0x06 with an AC-3 descriptor (0x6A), as DVB carries it
    Eac3,        // private PES 0x06 with an enhanced AC-3 descriptor (0x7A)
};

constexpr uint8_t StreamTypeOf(Coding coding)
{
    switch (coding) {
    case Coding::Mpeg2Video:
        return ts::StreamTypeMpeg2Video;
    case Coding::H264:
        return ts::StreamTypeH264;
    case Coding::Hevc:
        return ts::StreamTypeHevc;
    case Coding::Mp2:
        return ts::StreamTypeMpeg1Audio;
    case Coding::AacAdts:
        return ts::StreamTypeAacAdts;
    case Coding::Ac3:
    case Coding::Eac3:
        return ts::StreamTypePrivatePes;
    }
    return 0;
}

// The tag of the descriptor that tells a private stream's coding; 0 for the others.
constexpr uint8_t CodingDescriptorOf(Coding coding)
{
    return coding == Coding::Ac3 ? ts::Ac3DescriptorTag : coding == Coding::Eac3 ? ts::EnhancedAc3DescriptorTag : 0;
}

// The stream_type that names the coding, as the player passes it to the graph assembly
// (a private stream's AC-3 as 0x81, enhanced AC-3 as 0x87): the core's classification
// of how the PMT announces it.
inline uint8_t CodingStreamTypeOf(Coding coding)
{
    return ts::StreamTypeOf(ts::ClassifyCoding(StreamTypeOf(coding), CodingDescriptorOf(coding)));
}

struct DemoAudio {
    uint16_t pid;
    const char* language;  // ISO 639-2, as in the ISO_639_language_descriptor
    int frequencyHz;       // a pure sine in both channels
    Coding coding = Coding::Mp2;
};

struct DemoProgram {
    uint16_t programNumber;  // = service_id
    uint16_t pmtPid;
    const char* name;
    uint8_t serviceType;
    bool freeCaMode;    // flagged scrambled in the SDT (the streams themselves are clear)
    uint16_t videoPid;  // 0 for radio; the PCR PID is the video PID, else the first audio
    uint32_t colour;    // 0xRRGGBB of the picture
    const char* colourName;
    int audioCount;
    DemoAudio audio[2];
    Coding videoCoding = Coding::Mpeg2Video;
    bool interlaced = false;
    int width = kWidth, height = kHeight;  // of the pictures sent
};

inline constexpr DemoProgram kPrograms[] = {
    {1,
     0x1000,
     "Quovanel One",
     kServiceTypeTv,
     false,
     0x101,
     0xC83232,
     "red",
     2,
     {{0x102, "eng", 440}, {0x103, "deu", 550}}},
    {2, 0x1001, "Quovanel Two", kServiceTypeTv, false, 0x201, 0x32B446, "green", 1, {{0x202, "fra", 660}}},
    {3, 0x1002, "Quovanel Pay", kServiceTypeTv, true, 0x301, 0x3246C8, "blue", 1, {{0x302, "eng", 770}}},
    {4, 0x1003, "Quovanel Radio", kServiceTypeRadio, false, 0, 0, "", 1, {{0x402, "eng", 880}}},
    {5, 0x1004, "Quovanel Pay Radio", kServiceTypeRadio, true, 0, 0, "", 1, {{0x502, "ita", 990}}},
    // Two more free programmes, so that four pictures fill the four video cells and a
    // fifth (the scrambled-flagged one) goes over the last.
    {6, 0x1005, "Quovanel Three", kServiceTypeTv, false, 0x601, 0xD2C832, "yellow", 1, {{0x602, "spa", 1100}}},
    {7, 0x1006, "Quovanel Four", kServiceTypeTv, false, 0x701, 0xB432B4, "magenta", 1, {{0x702, "nld", 1210}}},
    // Today's codings: an H.264 HD service with AAC and, as DVB carries it, AC-3, and an
    // HEVC service with enhanced AC-3.
    {8,
     0x1007,
     "Quovanel HD",
     kServiceTypeH264Hd,
     false,
     0x801,
     0x28B4C8,
     "cyan",
     2,
     {{0x802, "eng", 1430, Coding::AacAdts}, {0x803, "fra", 1540, Coding::Ac3}},
     Coding::H264},
    {9,
     0x1008,
     "Quovanel HEVC",
     kServiceTypeHevc,
     false,
     0x901,
     0xE08228,
     "orange",
     1,
     {{0x902, "deu", 1650, Coding::Eac3}},
     Coding::Hevc},
    // Interlaced, as most broadcast television: an SD MPEG-2 576i service and an HD
    // H.264 1080i one (MBAFF).
    {10,
     0x1009,
     "Quovanel 576i",
     kServiceTypeTv,
     false,
     0xA01,
     0x50A050,
     "sage",
     1,
     {{0xA02, "eng", 1760}},
     Coding::Mpeg2Video,
     true},
    {11,
     0x100A,
     "Quovanel 1080i",
     kServiceTypeH264Hd,
     false,
     0xB01,
     0xA05050,
     "brick",
     1,
     {{0xB02, "eng", 1870, Coding::AacAdts}},
     Coding::H264,
     true,
     1920,
     1080},
};

inline constexpr int kProgramCount = sizeof kPrograms / sizeof kPrograms[0];

// What the EIT present/following (PID 0x12, table_id 0x4E) of every service says is on
// now (section 0, running) and next (section 1, not running), repeated like the SDT.
// The times are fixed, of one evening: a recording carries the times of its own day.
constexpr int kEitIntervalMs = 500;
constexpr uint16_t kEventDate = 60735;  // 2025-03-01 as a Modified Julian Date

struct DemoEvent {
    const char* title;  // the event_name as sent, in the default table (ISO/IEC 6937)
    const char* shown;  // as the player shows it, in UTF-8
    int startMinute;    // UTC, counted from kEventDate 00:00; 1440 and more: the next day
    int minutes;        // duration
};

struct DemoEvents {
    uint16_t programNumber;
    DemoEvent now, next;
};

inline constexpr DemoEvents kEvents[] = {
    {1, {"Evening News", "Evening News", 20 * 60, 30}, {"Weather", "Weather", 20 * 60 + 30, 15}},
    // 0xC2 is the acute accent, sent before its letter.
    {2,
     {"Journal t\xC2"
      "el\xC2"
      "evis\xC2"
      "e",
      "Journal t\u00e9l\u00e9vis\u00e9", 20 * 60, 40},
     {"Cin\xC2"
      "ema",
      "Cin\u00e9ma", 20 * 60 + 40, 110}},
    {3, {"Premiere Film", "Premiere Film", 19 * 60 + 45, 120}, {"Trailers", "Trailers", 21 * 60 + 45, 15}},
    {4, {"Evening Concert", "Evening Concert", 20 * 60, 90}, {"Jazz Hour", "Jazz Hour", 21 * 60 + 30, 60}},
    {5, {"Opera Live", "Opera Live", 19 * 60 + 30, 180}, {"Night Classics", "Night Classics", 22 * 60 + 30, 90}},
    {6, {"Football Tonight", "Football Tonight", 20 * 60 + 15, 105}, {"Highlights", "Highlights", 22 * 60, 30}},
    // Over midnight: from 23:30 for 75 minutes, then the next day's first programme.
    {7, {"Late Film", "Late Film", 23 * 60 + 30, 75}, {"Night Music", "Night Music", 24 * 60 + 45, 60}},
    {8, {"Nature in HD", "Nature in HD", 20 * 60, 50}, {"City Lights", "City Lights", 20 * 60 + 50, 50}},
    {9, {"Space Documentary", "Space Documentary", 20 * 60 + 10, 60}, {"Ocean Deep", "Ocean Deep", 21 * 60 + 10, 60}},
    {10, {"Match of the Day", "Match of the Day", 20 * 60, 90}, {"Late News", "Late News", 21 * 60 + 30, 20}},
    {11, {"Grand Prix", "Grand Prix", 19 * 60 + 50, 120}, {"Paddock", "Paddock", 21 * 60 + 50, 30}},
};

}  // namespace demo
