// ProgramEntry: everything the player knows about one program (service) of the
// received transport stream. The records of one scan lie in one contiguous,
// zero-filled array owned by the ProgramTable; a record is addressed by its
// entry index, its position in PAT order.
//
// Stream indexes: 0 and 1 are the program's video streams, 2 to 21 its audio
// streams 0 to 19. Zero means absence in every field.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>
#include <type_traits>

constexpr int ProgramStreamCount = 22;
constexpr int StreamIndexCount = ProgramStreamCount;  // stream indexes 0 .. 21
constexpr int ProgramVideoStreams = 2;
constexpr int ProgramAudioStreams = 20;
constexpr int FirstAudioStreamIndex = 2;
constexpr int ProgramNameBytes = 35;
// The name keeps at least one zero byte after it.
constexpr int ProgramNameMaxLength = ProgramNameBytes - 1;
// A service_name as sent: its length is 8 bits.
constexpr int ServiceNameMaxBytes = 255;
constexpr int AudioLanguageBytes = 3;

struct ProgramEntry {
    // Written and cleared by stream toggling only: 0 not playing, else the slot
    // of the stream graph that plays the stream.
    BYTE playingSlot[ProgramStreamCount];
    WORD programNumber;  // PAT program_number = SDT service_id
    BYTE nameLength;     // name bytes held in name; 0 while no name is known
    char name[ProgramNameBytes];
    WORD pmtPid;  // the network PID for program_number 0
    WORD streamPid[ProgramStreamCount];
    char audioLanguage[ProgramAudioStreams][AudioLanguageBytes];  // ISO 639, no terminator
    WORD pcrPid;
    BYTE serviceType;  // 1 television, 2 radio, 0 not described by the SDT
    BYTE freeCaMode;   // 1: scrambled
    // Beside the fields above, by stream index: the PMT's stream_type (0 where
    // there is no stream) and, for a private stream (stream_type 0x06), the tag
    // of the descriptor that names its coding (0x6A AC-3, 0x7A enhanced AC-3,
    // 0x7C AAC), else 0. StreamCoding (state/stream_coding.h) combines the two.
    BYTE streamType[ProgramStreamCount];
    BYTE codingDescriptor[ProgramStreamCount];
};

// The record is plain data of fixed size; its fields follow one another
// without padding.
static_assert(offsetof(ProgramEntry, programNumber) == 22);
static_assert(offsetof(ProgramEntry, nameLength) == 24);
static_assert(offsetof(ProgramEntry, name) == 25);
static_assert(offsetof(ProgramEntry, pmtPid) == 60);
static_assert(offsetof(ProgramEntry, streamPid) == 62);
static_assert(offsetof(ProgramEntry, audioLanguage) == 106);
static_assert(offsetof(ProgramEntry, pcrPid) == 166);
static_assert(offsetof(ProgramEntry, serviceType) == 168);
static_assert(offsetof(ProgramEntry, freeCaMode) == 169);
static_assert(offsetof(ProgramEntry, streamType) == 170);
static_assert(offsetof(ProgramEntry, codingDescriptor) == 192);
static_assert(sizeof(ProgramEntry) == 214);
static_assert(std::is_trivially_copyable_v<ProgramEntry> && std::is_standard_layout_v<ProgramEntry>);
