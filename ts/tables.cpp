/*
 * Turns the bytes of PAT, PMT, SDT and EIT sections into plain values and descriptor loops.
 * SectionData strips the header and the CRC_32, and the constructors expect a reader of that kind:
 * they start at the table_id_extension and consume the fields in the order sent. Tables with
 * descriptors first copy their data through Keep. Data that ends early stops the parse without an
 * error, and the entries read before that point stay. Neither the CRC_32 nor the table_id is
 * checked here.
 */
#include "ts/tables.h"

#include "ts/section_assembler.h"

#include <algorithm>

namespace ts {

namespace {

constexpr std::uint16_t Length12Bits = 0x0FFF;  // section_length, descriptors_loop_length
// Data bytes after the table_id_extension that every long-form section has:
// version_number and current_next_indicator, section_number, last_section_number.
constexpr std::size_t VersionAndNumbersSize = 3;
constexpr std::size_t SdtReservedSize = 1;  // after original_network_id
// EIT: segment_last_section_number, last_table_id.
constexpr std::size_t EitSegmentFieldsSize = 2;
// program_number and PID, two bytes each.
constexpr std::size_t PatItemSize = 4;

// The status word of an SDT service or an EIT event: running_status, free_CA_mode,
// descriptors_loop_length.
constexpr unsigned RunningStatusShift = 13;
constexpr std::uint16_t FreeCaModeBit = 0x1000;
// The flags byte of an SDT service.
constexpr std::uint8_t EitScheduleFlag = 0x02;
constexpr std::uint8_t EitPresentFollowingFlag = 0x01;

constexpr std::int64_t SecondsPerDay = 86400;
constexpr std::uint64_t UndefinedStartTime = 0xFFFFFFFFFFull;  // all 40 bits set
constexpr int HoursPerDay = 24;
// A duration may exceed a day, so its hours are bounded only by what two digits can hold.
constexpr int DurationHourLimit = 100;  // two BCD digits of hours

// Two BCD digits; empty when either is no digit or the value is `limit` or more.
std::optional<int> Bcd(std::uint8_t byte, int limit)
{
    // With limit 60, 0x59 gives 59, while 0x5A (no digit) and 0x60 (at the limit) give nothing.
    const int high = byte >> 4, low = byte & 0x0F;
    if (high > 9 || low > 9 || high * 10 + low >= limit)
        return std::nullopt;
    return high * 10 + low;
}

// hh mm ss, six BCD digits: seconds. Hours below `hourLimit`.
std::optional<std::uint32_t> BcdSeconds(std::uint32_t hhmmss, int hourLimit)
{
    // Each cast keeps the lowest byte of the shifted value. 0x014530 is 01:45:30, which gives 3600
    // + 2700 + 30 = 6330 seconds.
    const auto hours = Bcd(static_cast<std::uint8_t>(hhmmss >> 16), hourLimit);
    const auto minutes = Bcd(static_cast<std::uint8_t>(hhmmss >> 8), 60);
    const auto seconds = Bcd(static_cast<std::uint8_t>(hhmmss), 60);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    return static_cast<std::uint32_t>(*hours * 3600 + *minutes * 60 + *seconds);
}

// start_time: the Modified Julian Date (16 bits), then the UTC time of day in BCD.
std::optional<std::int64_t> StartTime(std::uint16_t mjd, std::uint32_t hhmmss)
{
    if ((std::uint64_t{mjd} << 24 | hhmmss) == UndefinedStartTime)
        return std::nullopt;
    const std::optional<std::uint32_t> timeOfDay = BcdSeconds(hhmmss, HoursPerDay);
    if (!timeOfDay)
        return std::nullopt;
    // Signed arithmetic, so a date before the Unix epoch comes out negative. The day after
    // UnixEpochMjd at 0x120000 gives 86400 + 43200 = 129600.
    return (std::int64_t{mjd} - UnixEpochMjd) * SecondsPerDay + *timeOfDay;
}

// The descriptor loop that a status word's descriptors_loop_length gives.
DescriptorLoop LoopOf(ByteReader& data, std::uint16_t statusWord)
{
    // The reader is taken by reference because the caller goes on to read the next entry from it.
    // The mask drops the status bits: 0x8012 asks for 0x012 = 18 bytes.
    return DescriptorLoop(data.sub(statusWord & Length12Bits));
}

}  // namespace

std::uint16_t SectionLengthOf(std::uint16_t headerWord)
{
    return headerWord & Length12Bits;
}

ByteReader SectionData(const std::uint8_t* section, std::size_t size, std::uint16_t sectionLength)
{
    if (section == nullptr || size < SectionHeaderSize)
        return {};
    // A section_length that does not exceed the CRC_32 gives no data instead of a subtraction
    // below zero.
    const std::size_t dataLength = sectionLength > SectionCrcSize ? sectionLength - SectionCrcSize : 0;
    // The smaller size wins, so a section_length of 100 in a 20-byte buffer gives a reader of 17
    // bytes, not one past the end.
    return ByteReader(section + SectionHeaderSize, std::min(dataLength, size - SectionHeaderSize));
}

ByteReader SectionData(const std::uint8_t* section, std::size_t size)
{
    ByteReader header(section, size);
    header.skip(1);  // table_id
    // The other overload tests the pointer and size again, so a section shorter than its header
    // ends as an empty reader whatever was read here.
    return SectionData(section, size, SectionLengthOf(header.u16()));
}

// bytes_ shares ownership of the copy, so readers cut from the returned one do not depend on the
// caller's buffer. The vector is not changed afterwards, which keeps their pointers valid.
ByteReader SectionBytes::Keep(ByteReader data)
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(data.current(), data.current() + data.remaining());
    bytes_ = bytes;
    return ByteReader(bytes->data(), bytes->size());
}

// Needs no Keep, since only numbers are taken out. A tail shorter than one item is ignored: 13
// data bytes give 5 fixed ones and two programs. Entries with program_number 0 are listed like the
// others.
PatSection::PatSection(ByteReader data)
{
    transportStreamId_ = data.u16();
    data.skip(VersionAndNumbersSize);
    while (data.remaining() >= PatItemSize) {
        PatProgram program;
        program.programNumber = data.u16();
        program.pid = data.pid13();
        programs_.push_back(program);
    }
}

PmtSection::PmtSection(ByteReader section)
{
    ByteReader data = Keep(section);
    programNumber_ = data.u16();
    data.skip(VersionAndNumbersSize);
    // Held in a local until the read is known to have succeeded, so a short section leaves pcrPid_
    // as it was initialized.
    const std::uint16_t pcrPid = data.pid13();
    if (!data.ok())
        return;
    pcrPid_ = pcrPid;
    const std::uint16_t programInfoLength = data.len12();
    if (!data.ok())
        return;
    programInfo_ = DescriptorLoop(data.sub(programInfoLength));
    while (data.remaining() > 0) {
        PmtStream stream;
        stream.streamType = data.u8();
        stream.pid = data.pid13();
        const std::uint16_t esInfoLength = data.len12();
        // A stream whose five fixed bytes are cut short is dropped before its length is used.
        if (!data.ok())
            return;
        stream.descriptors = DescriptorLoop(data.sub(esInfoLength));
        streams_.push_back(stream);
    }
}

SdtSection::SdtSection(ByteReader section)
{
    ByteReader data = Keep(section);
    transportStreamId_ = data.u16();
    data.skip(VersionAndNumbersSize);
    originalNetworkId_ = data.u16();
    data.skip(SdtReservedSize);
    while (data.remaining() > 0) {
        SdtService service;
        service.serviceId = data.u16();
        const std::uint8_t flags = data.u8();
        const std::uint16_t statusWord = data.u16();
        if (!data.ok())
            return;
        service.eitSchedule = flags & EitScheduleFlag;
        service.eitPresentFollowing = flags & EitPresentFollowingFlag;
        // The top three bits: 0x8012 gives 4.
        service.runningStatus = static_cast<std::uint8_t>(statusWord >> RunningStatusShift);
        service.freeCaMode = statusWord & FreeCaModeBit;
        service.descriptors = LoopOf(data, statusWord);
        services_.push_back(service);
    }
}

EitSection::EitSection(ByteReader section)
{
    ByteReader data = Keep(section);
    serviceId_ = data.u16();
    data.skip(VersionAndNumbersSize);
    transportStreamId_ = data.u16();
    originalNetworkId_ = data.u16();
    data.skip(EitSegmentFieldsSize);
    while (data.remaining() > 0) {
        EitEvent event;
        event.eventId = data.u16();
        const std::uint16_t mjd = data.u16();
        const std::uint32_t startTime = data.u24();
        const std::uint32_t duration = data.u24();
        const std::uint16_t statusWord = data.u16();
        // The fixed part of an event takes 12 bytes; an incomplete one ends the list.
        if (!data.ok())
            return;
        // An undefined or malformed start or duration leaves just that field empty; the event is
        // still added.
        event.start = StartTime(mjd, startTime);
        event.duration = BcdSeconds(duration, DurationHourLimit);
        event.runningStatus = static_cast<std::uint8_t>(statusWord >> RunningStatusShift);
        event.freeCaMode = statusWord & FreeCaModeBit;
        event.descriptors = LoopOf(data, statusWord);
        events_.push_back(event);
    }
}

}  // namespace ts
