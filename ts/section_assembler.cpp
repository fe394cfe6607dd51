#include "ts/section_assembler.h"

#include "ts/byte_reader.h"
#include "ts/crc32.h"

namespace ts {

namespace {

bool IsEit(std::uint8_t tableId)
{
    return tableId >= EitActualPresentFollowingTableId && tableId <= LastEitScheduleTableId;
}

}  // namespace

bool ParseSectionHeader(const std::uint8_t* section, std::size_t size, SectionHeader& header)
{
    header = SectionHeader{};
    ByteReader reader(section, size);
    header.tableId = reader.u8();
    std::uint16_t word = reader.u16();
    header.syntax = word & 0x8000;
    header.sectionLength = word & 0x0FFF;
    if (!reader.ok())
        return false;
    if (header.syntax) {
        header.tableIdExtension = reader.u16();
        std::uint8_t versionByte = reader.u8();
        header.version = versionByte >> 1 & 0x1F;
        header.currentNext = versionByte & 1;
        header.sectionNumber = reader.u8();
        header.lastSectionNumber = reader.u8();
    }
    return reader.ok();
}

bool RequiresLongForm(std::uint8_t tableId)
{
    return tableId <= LastPsiTableId || (tableId >= NitActualTableId && tableId <= LastEitScheduleTableId);
}

std::uint16_t MaxSectionLength(std::uint8_t tableId)
{
    // PSI and DVB SI tables are limited to 1024 bytes; EIT and private sections to 4096.
    const bool small =
        tableId <= LastPsiTableId || (tableId >= NitActualTableId && !IsEit(tableId) && tableId <= LastDvbTableId);
    return small ? MaxPsiSectionLength : MaxPrivateSectionLength;
}

std::uint16_t MinSectionLength(std::uint8_t tableId, bool syntax)
{
    // Every long form: the table_id_extension, version, section numbers and the CRC_32.
    constexpr std::uint16_t LongForm = 5 + 4;
    if (!syntax)
        return 0;
    switch (tableId) {
    case PmtTableId:  // PCR_PID, program_info_length
    case NitActualTableId:
    case NitOtherTableId:  // two loop lengths
    case BatTableId:       // two loop lengths
        return LongForm + 4;
    case SdtActualTableId:
    case SdtOtherTableId:  // original_network_id, reserved byte
        return LongForm + 3;
    default:
        if (IsEit(tableId))
            return LongForm + 6;  // ids, segment_last_section_number, last_table_id
        return LongForm;
    }
}

SectionCheck CheckSection(const std::uint8_t* section, std::size_t size)
{
    SectionHeader header;
    if (!ParseSectionHeader(section, size, header))
        return SectionCheck::Truncated;
    if (size != SectionHeaderSize + header.sectionLength)
        return SectionCheck::Truncated;
    if (header.sectionLength > MaxSectionLength(header.tableId))
        return SectionCheck::TooLong;
    if (!header.syntax && RequiresLongForm(header.tableId))
        return SectionCheck::Syntax;
    if (header.sectionLength < MinSectionLength(header.tableId, header.syntax))
        return SectionCheck::TooShort;
    if (!header.syntax)
        return SectionCheck::Ok;
    if (Crc32Mpeg2(section, size) != 0)
        return SectionCheck::Crc;
    if (header.sectionNumber > header.lastSectionNumber)
        return SectionCheck::SectionNumber;
    return SectionCheck::Ok;
}

const char* SectionCheckText(SectionCheck check)
{
    switch (check) {
    case SectionCheck::Ok:
        return "correct";
    case SectionCheck::Truncated:
        return "truncated";
    case SectionCheck::TooShort:
        return "section_length below the table's minimum";
    case SectionCheck::TooLong:
        return "section_length above the table's maximum";
    case SectionCheck::Syntax:
        return "short form of a long-form table";
    case SectionCheck::Crc:
        return "CRC_32 wrong";
    case SectionCheck::SectionNumber:
        return "section_number above last_section_number";
    }
    return "unknown";
}

SectionAssembler::SectionAssembler(std::uint16_t pid, Callback callback)
    : pid_(pid)
    , callback_(std::move(callback))
{
    buffer_.reserve(SectionHeaderSize + MaxPrivateSectionLength);
}

void SectionAssembler::Push(const std::uint8_t* packet, std::size_t size)
{
    PacketHeader header;
    if (!AdmitPayload(packet, size, pid_, continuity_, counters_, header, [this] { Discard(); }))
        return;
    ByteReader payload(packet + header.payloadOffset, header.payloadSize);
    if (!header.unitStart) {
        if (collecting_)
            Append(payload.current(), payload.remaining());
        return;
    }
    std::size_t pointer = payload.u8();
    ByteReader tail = payload.sub(pointer);
    if (payload.error() || payload.remaining() == 0) {
        // The pointer_field points past the payload: nothing here can be trusted.
        Discard();
        return;
    }
    if (collecting_)
        Append(tail.current(), tail.remaining());
    // A section still open where the new one starts was shorter than it said.
    if (collecting_)
        Discard();
    collecting_ = true;
    Append(payload.current(), payload.remaining());
}

// Adds bytes to the section in progress and hands on every section they complete; a
// section may be followed by another one or by stuffing up to the end of the packet.
void SectionAssembler::Append(const std::uint8_t* data, std::size_t size)
{
    buffer_.insert(buffer_.end(), data, data + size);
    std::size_t start = 0;
    while (collecting_) {
        std::size_t available = buffer_.size() - start;
        if (available >= 1 && buffer_[start] == StuffingTableId) {
            // The rest of the packet is stuffing; the next section starts with a new unit.
            collecting_ = false;
            break;
        }
        if (available < SectionHeaderSize)
            break;
        const std::uint8_t* section = buffer_.data() + start;
        SectionHeader header;
        ParseSectionHeader(section, SectionHeaderSize, header);
        if (header.sectionLength > MaxSectionLength(header.tableId)) {
            ++counters_.discarded;
            collecting_ = false;
            break;
        }
        std::size_t total = SectionHeaderSize + header.sectionLength;
        if (available < total)
            break;
        const SectionCheck check = CheckSection(section, total);
        if (check == SectionCheck::Ok) {
            ++counters_.delivered;
            callback_(section, total);
        } else {
            ++counters_.rejected;
            ++counters_.rejections[{check, header.tableId}];
        }
        start += total;
        // A section that ends with the packet's payload is the last one of its unit.
        if (start == buffer_.size())
            collecting_ = false;
    }
    if (!collecting_)
        buffer_.clear();
    else if (start > 0)
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
}

void SectionAssembler::Reset()
{
    buffer_.clear();
    collecting_ = false;
    continuity_.Reset();
}

void SectionAssembler::Discard()
{
    if (collecting_ && !buffer_.empty())
        ++counters_.discarded;
    buffer_.clear();
    collecting_ = false;
}

}  // namespace ts
