// Read-only values of the tables the player reads: PAT, PMT, SDT and EIT sections, each
// read once from a section's data bytes over the bounded reader. A length inside a
// section that points past its end is cut there: what lies before it is read, nothing
// beyond. Each value keeps a copy of the section's data bytes, shared by its copies:
// its descriptor loops point into them and are valid while one of those values is.
//
// The data bytes of a section are those after its header word (section byte 3 on,
// the table_id_extension first) up to its CRC_32.
#pragma once

#include "ts/byte_reader.h"
#include "ts/descriptors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ts {

constexpr std::size_t SectionCrcSize = 4;

// section_length: the low 12 bits of a section's header word (bytes 1-2).
std::uint16_t SectionLengthOf(std::uint16_t headerWord);
// The data bytes of a section given its section_length: section_length - 4 bytes from
// section byte 3, cut at the `size` bytes there are.
ByteReader SectionData(const std::uint8_t* section, std::size_t size, std::uint16_t sectionLength);
// The same, section_length read from the section's own header word, as transmitted.
ByteReader SectionData(const std::uint8_t* section, std::size_t size);

// The data bytes a value was read from, kept for the loops that point into them.
class SectionBytes {
protected:
    // A reader over a copy of `data`, kept with the value.
    ByteReader Keep(ByteReader data);

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

// One program of a PAT: its program_number and the program_map_PID (the network_PID
// for program_number 0).
struct PatProgram {
    std::uint16_t programNumber = 0;
    std::uint16_t pid = 0;
};

// program_association_section (ISO/IEC 13818-1 2.4.4.3): every whole 4-byte item of
// its program loop, program_number 0 included.
class PatSection {
public:
    explicit PatSection(ByteReader data);
    std::uint16_t transportStreamId() const { return transportStreamId_; }
    const std::vector<PatProgram>& programs() const { return programs_; }

private:
    std::uint16_t transportStreamId_ = 0;
    std::vector<PatProgram> programs_;
};

// One elementary stream of a PMT.
struct PmtStream {
    std::uint8_t streamType = 0;
    std::uint16_t pid = 0;  // elementary_PID
    DescriptorLoop descriptors;
};

// TS_program_map_section (ISO/IEC 13818-1 2.4.4.8). pcrPid is empty when the section
// is too short for it; the streams are those whose 5-byte head is whole, none when the
// section is too short for program_info_length or that loop runs past its end.
class PmtSection : private SectionBytes {
public:
    explicit PmtSection(ByteReader data);
    std::uint16_t programNumber() const { return programNumber_; }
    std::optional<std::uint16_t> pcrPid() const { return pcrPid_; }
    const DescriptorLoop& programInfo() const { return programInfo_; }
    const std::vector<PmtStream>& streams() const { return streams_; }

private:
    std::uint16_t programNumber_ = 0;
    std::optional<std::uint16_t> pcrPid_;
    DescriptorLoop programInfo_;
    std::vector<PmtStream> streams_;
};

// One service of an SDT.
struct SdtService {
    std::uint16_t serviceId = 0;
    bool eitSchedule = false;          // EIT_schedule_flag
    bool eitPresentFollowing = false;  // EIT_present_following_flag
    std::uint8_t runningStatus = 0;
    bool freeCaMode = false;  // some of its streams are scrambled
    DescriptorLoop descriptors;
};

// service_description_section (EN 300 468 5.2.3): the services whose 5-byte head is
// whole, in order.
class SdtSection : private SectionBytes {
public:
    explicit SdtSection(ByteReader data);
    std::uint16_t transportStreamId() const { return transportStreamId_; }
    std::uint16_t originalNetworkId() const { return originalNetworkId_; }
    const std::vector<SdtService>& services() const { return services_; }

private:
    std::uint16_t transportStreamId_ = 0;
    std::uint16_t originalNetworkId_ = 0;
    std::vector<SdtService> services_;
};

// 1970-01-01 as a Modified Julian Date, the day EIT times are counted from here.
constexpr std::int64_t UnixEpochMjd = 40587;

// One event of an EIT. start_time (a Modified Julian Date, then the UTC time of day in
// six BCD digits) as seconds since 1970-01-01 00:00:00 UTC, and the duration (six BCD
// digits) in seconds: each empty where undefined, that is all ones or no valid BCD.
struct EitEvent {
    std::uint16_t eventId = 0;
    std::optional<std::int64_t> start;
    std::optional<std::uint32_t> duration;
    std::uint8_t runningStatus = 0;
    bool freeCaMode = false;
    DescriptorLoop descriptors;
};

// event_information_section (EN 300 468 5.2.4): the events whose 12-byte head is
// whole, in order. The service_id is the section's table_id_extension.
class EitSection : private SectionBytes {
public:
    explicit EitSection(ByteReader data);
    std::uint16_t serviceId() const { return serviceId_; }
    std::uint16_t transportStreamId() const { return transportStreamId_; }
    std::uint16_t originalNetworkId() const { return originalNetworkId_; }
    const std::vector<EitEvent>& events() const { return events_; }

private:
    std::uint16_t serviceId_ = 0;
    std::uint16_t transportStreamId_ = 0;
    std::uint16_t originalNetworkId_ = 0;
    std::vector<EitEvent> events_;
};

}  // namespace ts
