// The demo multiplex: what it carries, for the tool that makes it and for the tests that
// play it. The tool checks the made file against this table (PIDs, names, types,
// languages), so the table is what the file holds.
#pragma once

#include <cstdint>

namespace demo {

constexpr int kDurationSeconds = 10; // one pass; senders loop it
constexpr int kWidth = 720, kHeight = 576, kFramesPerSecond = 25;
constexpr int kSampleRate = 48000;
constexpr int kMuxRate = 3000000; // bits per second, constant
constexpr uint16_t kTransportStreamId = 1;
constexpr uint16_t kOriginalNetworkId = 1;
constexpr const char* kProviderName = "Quovanel";
// Repetition of the tables, as asked of the multiplexer.
constexpr int kPatIntervalMs = 100; // PAT and every PMT
constexpr int kSdtIntervalMs = 500;

// The moving mark of every picture: a white box this high from this row, sliding from
// left to right; below it each picture is its programme's colour alone.
constexpr int kMarkTop = 24, kMarkHeight = 32, kMarkWidth = 64;

constexpr uint8_t kServiceTypeTv = 1;
constexpr uint8_t kServiceTypeRadio = 2;

struct DemoAudio {
    uint16_t pid;
    const char* language; // ISO 639-2, as in the ISO_639_language_descriptor
    int frequencyHz;      // a pure sine in both channels
};

struct DemoProgram {
    uint16_t programNumber; // = service_id
    uint16_t pmtPid;
    const char* name;
    uint8_t serviceType;
    bool freeCaMode; // flagged scrambled in the SDT (the streams themselves are clear)
    uint16_t videoPid; // 0 for radio; the PCR PID is the video PID, else the first audio
    uint32_t colour;   // 0xRRGGBB of the picture
    const char* colourName;
    int audioCount;
    DemoAudio audio[2];
};

inline constexpr DemoProgram kPrograms[] = {
    {1, 0x1000, "Quovanel One", kServiceTypeTv, false, 0x101, 0xC83232, "red", 2,
     {{0x102, "eng", 440}, {0x103, "deu", 550}}},
    {2, 0x1001, "Quovanel Two", kServiceTypeTv, false, 0x201, 0x32B446, "green", 1,
     {{0x202, "fra", 660}}},
    {3, 0x1002, "Quovanel Pay", kServiceTypeTv, true, 0x301, 0x3246C8, "blue", 1,
     {{0x302, "eng", 770}}},
    {4, 0x1003, "Quovanel Radio", kServiceTypeRadio, false, 0, 0, "", 1,
     {{0x402, "eng", 880}}},
    {5, 0x1004, "Quovanel Pay Radio", kServiceTypeRadio, true, 0, 0, "", 1,
     {{0x502, "ita", 990}}},
    // Two more free programmes, so that four pictures fill the four video cells and a
    // fifth (the scrambled-flagged one) goes over the last.
    {6, 0x1005, "Quovanel Three", kServiceTypeTv, false, 0x601, 0xD2C832, "yellow", 1,
     {{0x602, "spa", 1100}}},
    {7, 0x1006, "Quovanel Four", kServiceTypeTv, false, 0x701, 0xB432B4, "magenta", 1,
     {{0x702, "nld", 1210}}},
};

inline constexpr int kProgramCount = sizeof kPrograms / sizeof kPrograms[0];

} // namespace demo
