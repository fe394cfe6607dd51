// The numbers of the standards the player reads, each written once: ISO/IEC 13818-1
// (MPEG-2 systems: packets, PSI) and ETSI EN 300 468 (DVB service information). Every
// reader and writer of packets, sections and descriptors names them from here; the
// layout of each structure is read in one place of the core (packet.h, tables.h,
// descriptors.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ts {

// ---- Packets (ISO/IEC 13818-1 2.4.3.2) ---------------------------------------------

constexpr std::size_t PacketSize = 188;
constexpr std::uint8_t SyncByte = 0x47;

// ---- PES packets (ISO/IEC 13818-1 2.4.3.6) ------------------------------------------

constexpr std::uint32_t PesStartCodePrefix = 0x000001;

// ---- PIDs (ISO/IEC 13818-1 table 2-3; EN 300 468 5.1.3 table 1) --------------------

constexpr std::uint16_t PatPid = 0x0000;
constexpr std::uint16_t CatPid = 0x0001;
constexpr std::uint16_t NitPid = 0x0010;
constexpr std::uint16_t SdtPid = 0x0011;  // SDT and BAT
constexpr std::uint16_t EitPid = 0x0012;
constexpr std::uint16_t TdtPid = 0x0014;  // TDT and TOT
constexpr std::uint16_t NullPid = 0x1FFF;
constexpr std::uint16_t MaxPid = NullPid;
constexpr std::size_t PidCount = MaxPid + 1;

// ---- table_id (ISO/IEC 13818-1 table 2-31; EN 300 468 5.1.3 table 2) ---------------

constexpr std::uint8_t PatTableId = 0x00;
constexpr std::uint8_t CatTableId = 0x01;
constexpr std::uint8_t PmtTableId = 0x02;
constexpr std::uint8_t TsdtTableId = 0x03;  // the last table of ISO/IEC 13818-1's own PSI
constexpr std::uint8_t LastPsiTableId = TsdtTableId;
constexpr std::uint8_t NitActualTableId = 0x40;  // the first table of DVB SI
constexpr std::uint8_t NitOtherTableId = 0x41;
constexpr std::uint8_t SdtActualTableId = 0x42;
constexpr std::uint8_t SdtOtherTableId = 0x46;
constexpr std::uint8_t BatTableId = 0x4A;
constexpr std::uint8_t EitActualPresentFollowingTableId = 0x4E;  // the first EIT table_id
constexpr std::uint8_t EitOtherPresentFollowingTableId = 0x4F;
constexpr std::uint8_t LastEitScheduleTableId = 0x6F;  // the schedules run from 0x50 to here
constexpr std::uint8_t TdtTableId = 0x70;              // the first of the short-form DVB tables
constexpr std::uint8_t TotTableId = 0x73;              // short form, yet with a CRC_32
constexpr std::uint8_t LastDvbTableId = 0x7F;
constexpr std::uint8_t StuffingTableId = 0xFF;

// section_length at most (ISO/IEC 13818-1 2.4.4; EN 300 468 5.1.1): PSI and DVB SI but
// the EIT, and the EIT and private sections.
constexpr std::uint16_t MaxPsiSectionLength = 1021;
constexpr std::uint16_t MaxPrivateSectionLength = 4093;

// ---- descriptor_tag (ISO/IEC 13818-1 table 2-45; EN 300 468 6.1 table 12) ----------

constexpr std::uint8_t CaDescriptorTag = 0x09;
constexpr std::uint8_t LanguageDescriptorTag = 0x0A;  // ISO_639_language_descriptor
constexpr std::uint8_t ServiceDescriptorTag = 0x48;
constexpr std::uint8_t TimeShiftedServiceDescriptorTag = 0x4C;
constexpr std::uint8_t ShortEventDescriptorTag = 0x4D;
constexpr std::uint8_t Ac3DescriptorTag = 0x6A;
constexpr std::uint8_t EnhancedAc3DescriptorTag = 0x7A;
constexpr std::uint8_t AacDescriptorTag = 0x7C;

// ---- stream_type (ISO/IEC 13818-1 table 2-34; 0x81 and 0x87 as ATSC A/52 names them) ----

constexpr std::uint8_t StreamTypeMpeg1Video = 0x01;
constexpr std::uint8_t StreamTypeMpeg2Video = 0x02;
constexpr std::uint8_t StreamTypeMpeg1Audio = 0x03;
constexpr std::uint8_t StreamTypeMpeg2Audio = 0x04;
constexpr std::uint8_t StreamTypePrivatePes = 0x06;  // PES of private data: the descriptors tell
constexpr std::uint8_t StreamTypeAacAdts = 0x0F;
constexpr std::uint8_t StreamTypeMpeg4Visual = 0x10;
constexpr std::uint8_t StreamTypeAacLatm = 0x11;
constexpr std::uint8_t StreamTypeH264 = 0x1B;
constexpr std::uint8_t StreamTypeHevc = 0x24;
constexpr std::uint8_t StreamTypeAc3 = 0x81;
constexpr std::uint8_t StreamTypeEac3 = 0x87;

// ---- service_type (EN 300 468 6.2.33 table 87) --------------------------------------

constexpr std::uint8_t ServiceTypeTelevision = 0x01;  // MPEG-2 SD digital television
constexpr std::uint8_t ServiceTypeRadio = 0x02;       // MPEG-1 layer II digital radio
constexpr std::uint8_t ServiceTypeFmRadio = 0x07;
constexpr std::uint8_t ServiceTypeAdvancedCodecRadio = 0x0A;
constexpr std::uint8_t ServiceTypeMpeg2HdTelevision = 0x11;
constexpr std::uint8_t ServiceTypeH264SdTelevision = 0x16;
constexpr std::uint8_t ServiceTypeH264HdTelevision = 0x19;
constexpr std::uint8_t ServiceTypeH264FrameCompatibleHdTelevision = 0x1C;
constexpr std::uint8_t ServiceTypeHevcTelevision = 0x1F;
constexpr std::uint8_t ServiceTypeHevcUhdTelevision = 0x20;

// ---- running_status (EN 300 468 5.2.3 table 6) ---------------------------------------

constexpr std::uint8_t RunningStatusNotRunning = 1;
constexpr std::uint8_t RunningStatusRunning = 4;

}  // namespace ts
