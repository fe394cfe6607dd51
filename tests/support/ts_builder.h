// The one builder of transport-stream fixtures for every test: packets, PES packets,
// sections, the PAT, SDT, PMT and EIT present/following, and descriptors, each in the
// form it is transmitted in (section_length and CRC_32 right, packets of 188 bytes).
//
//   using namespace fixtures;
//   Bytes pat = MakePat({{1, 0x100}, {2, 0x200}}, {.version = 3, .number = 0, .last = 1});
//   Bytes sdt = MakeSdt({{.serviceId = 1, .descriptors = ServiceDescriptor(1, "Provider", "One")}});
//   Bytes pmt = MakePmt(1, 0x101, {{.streamType = 2, .pid = 0x101}, {3, 0x102, LanguageDescriptor("eng")}});
//   uint8_t counter = 0;                                   // continuity_counter, carried on
//   Bytes stream = Concat(PacketizeSections(0x0000, {pat}, counter));
//   Bytes pes = MakePes(Bytes(100, 0xAB), {.streamId = 0xC0, .pts = 90000});
//   stream = stream + Concat(PacketizePes(0x102, pes, counter));
//
// Every builder takes its bytes first and the header fields that tell one section or PES
// apart last, in a struct filled by name (SectionFields, PesFields), so that no call
// depends on an argument order. Change a built section in place (SetSectionLength, a
// byte), then WriteCrc when only the change under test may be wrong. Compare bytes with
// SameBytes from tests/support/byte_diff.h. Datagrams of packets (numbered, RTP,
// seven to a datagram) come from tests/support/datagram_builder.h.
#pragma once

#include "ts/crc32.h"
#include "ts/packet.h"
#include "ts/vocabulary.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Concat(const std::vector<Bytes>& parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline void PutU16(Bytes& out, std::uint16_t value)
{
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

// ---- Sections -------------------------------------------------------------------------

// The fields of a long-form section header after table_id_extension.
struct SectionFields {
    std::uint8_t version = 0;
    std::uint8_t number = 0;  // section_number
    std::uint8_t last = 0;    // last_section_number
    bool current = true;      // current_next_indicator
};

// section_length of a built section.
inline std::uint16_t SectionLength(const Bytes& section)
{
    return std::uint16_t((section[1] & 0x0F) << 8 | section[2]);
}

// A new section_length; the CRC_32 stays as it was.
inline void SetSectionLength(std::uint8_t* section, std::uint16_t sectionLength)
{
    section[1] = std::uint8_t((section[1] & 0xF0) | (sectionLength >> 8 & 0x0F));
    section[2] = std::uint8_t(sectionLength);
}

inline void SetSectionLength(Bytes& section, std::uint16_t sectionLength)
{
    SetSectionLength(section.data(), sectionLength);
}

// The CRC_32 right for the section's bytes up to its section_length, written over its
// last four bytes.
inline void WriteCrc(std::uint8_t* section)
{
    std::size_t crcAt = 3 + std::size_t((section[1] & 0x0F) << 8 | section[2]) - 4;
    std::uint32_t crc = ts::Crc32Mpeg2(section, crcAt);
    for (int i = 0; i < 4; ++i)
        section[crcAt + i] = std::uint8_t(crc >> (24 - 8 * i));
}

inline void WriteCrc(Bytes& section)
{
    WriteCrc(section.data());
}

// A long-form section: table_id, section_length, table_id_extension, `fields`, `body`,
// CRC_32.
inline Bytes MakeSection(std::uint8_t tableId, std::uint16_t extension, const Bytes& body, SectionFields fields = {})
{
    Bytes section{tableId};
    PutU16(section, std::uint16_t(0xB000 | (5 + body.size() + 4)));
    PutU16(section, extension);
    section.push_back(std::uint8_t(0xC0 | (fields.version & 0x1F) << 1 | (fields.current ? 1 : 0)));
    section.push_back(fields.number);
    section.push_back(fields.last);
    section.insert(section.end(), body.begin(), body.end());
    section.resize(section.size() + 4);
    WriteCrc(section);
    return section;
}

// ---- Tables ---------------------------------------------------------------------------

struct PatItem {
    std::uint16_t programNumber;
    std::uint16_t pid;
};

// A PAT of transport_stream_id 1.
inline Bytes MakePat(const std::vector<PatItem>& programs, SectionFields fields = {})
{
    Bytes body;
    for (const PatItem& item : programs) {
        PutU16(body, item.programNumber);
        PutU16(body, std::uint16_t(0xE000 | item.pid));
    }
    return MakeSection(ts::PatTableId, 0x0001, body, fields);
}

struct SdtService {
    std::uint16_t serviceId;
    bool scrambled = false;  // free_CA_mode
    Bytes descriptors = {};
    bool presentFollowing = false;  // EIT_present_following_flag
};

// An SDT (actual transport stream) of transport_stream_id 1 and original_network_id 1;
// every service running, none with an EIT schedule.
inline Bytes MakeSdt(const std::vector<SdtService>& services, SectionFields fields = {})
{
    Bytes body;
    PutU16(body, 0x0001);  // original_network_id
    body.push_back(0xFF);
    for (const SdtService& service : services) {
        PutU16(body, service.serviceId);
        body.push_back(service.presentFollowing ? 0xFD : 0xFC);  // no EIT schedule
        PutU16(body, std::uint16_t(0x8000 | (service.scrambled ? 0x1000 : 0) | service.descriptors.size()));
        body = body + service.descriptors;
    }
    return MakeSection(ts::SdtActualTableId, 0x0001, body, fields);
}

struct PmtStream {
    std::uint8_t streamType;
    std::uint16_t pid;
    Bytes descriptors = {};
};

inline Bytes MakePmt(std::uint16_t programNumber, std::uint16_t pcrPid, const std::vector<PmtStream>& streams,
                     const Bytes& programInfo = {}, SectionFields fields = {})
{
    Bytes body;
    PutU16(body, std::uint16_t(0xE000 | pcrPid));
    PutU16(body, std::uint16_t(0xF000 | programInfo.size()));
    body = body + programInfo;
    for (const PmtStream& stream : streams) {
        body.push_back(stream.streamType);
        PutU16(body, std::uint16_t(0xE000 | stream.pid));
        PutU16(body, std::uint16_t(0xF000 | stream.descriptors.size()));
        body = body + stream.descriptors;
    }
    return MakeSection(ts::PmtTableId, programNumber, body, fields);
}

struct EitEvent {
    std::uint16_t eventId = 1;
    std::uint16_t mjd = 0;           // start date, Modified Julian Date
    std::uint32_t start = 0;         // UTC time of day, six BCD digits hhmmss (0x203000)
    std::uint32_t duration = 0;      // six BCD digits hhmmss
    std::uint8_t runningStatus = 4;  // running
    Bytes descriptors = {};
};

// An EIT present/following section of the actual transport stream (table_id 0x4E) of
// transport_stream_id 1 and original_network_id 1 for one service; section 0 describes
// the present event, section 1 the following one, each one event at most.
inline Bytes MakeEitPresentFollowing(std::uint16_t serviceId, const std::vector<EitEvent>& events,
                                     SectionFields fields = {.last = 1})
{
    Bytes body;
    PutU16(body, 0x0001);                                  // transport_stream_id
    PutU16(body, 0x0001);                                  // original_network_id
    body.push_back(fields.last);                           // segment_last_section_number
    body.push_back(ts::EitActualPresentFollowingTableId);  // last_table_id
    for (const EitEvent& event : events) {
        PutU16(body, event.eventId);
        PutU16(body, event.mjd);
        for (int shift : {16, 8, 0})
            body.push_back(std::uint8_t(event.start >> shift));
        for (int shift : {16, 8, 0})
            body.push_back(std::uint8_t(event.duration >> shift));
        PutU16(body, std::uint16_t(event.runningStatus << 13 | event.descriptors.size()));
        body = body + event.descriptors;
    }
    return MakeSection(ts::EitActualPresentFollowingTableId, serviceId, body, fields);
}

// ---- Descriptors ----------------------------------------------------------------------

inline Bytes Descriptor(std::uint8_t tag, const Bytes& payload)
{
    return Bytes{tag, std::uint8_t(payload.size())} + payload;
}

inline Bytes ServiceDescriptor(std::uint8_t serviceType, const std::string& provider, const std::string& name)
{
    Bytes payload{serviceType, std::uint8_t(provider.size())};
    payload.insert(payload.end(), provider.begin(), provider.end());
    payload.push_back(std::uint8_t(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    return Descriptor(ts::ServiceDescriptorTag, payload);
}

// time_shifted_service_descriptor: in place of a service descriptor, the service whose
// copy the service carries later.
inline Bytes TimeShiftedServiceDescriptor(std::uint16_t referenceServiceId)
{
    Bytes payload;
    PutU16(payload, referenceServiceId);
    return Descriptor(ts::TimeShiftedServiceDescriptorTag, payload);
}

// ISO_639_language_descriptor with one language, audio_type 0.
inline Bytes LanguageDescriptor(const std::string& code)
{
    Bytes payload(code.begin(), code.end());
    payload.push_back(0x00);
    return Descriptor(ts::LanguageDescriptorTag, payload);
}

// short_event_descriptor: the event's name and text as sent (a character table
// selector first where one is wanted).
inline Bytes ShortEventDescriptor(const std::string& language, const Bytes& name, const Bytes& text = {})
{
    Bytes payload(language.begin(), language.end());
    payload.push_back(std::uint8_t(name.size()));
    payload = payload + name;
    payload.push_back(std::uint8_t(text.size()));
    return Descriptor(ts::ShortEventDescriptorTag, payload + text);
}

// ---- Packets --------------------------------------------------------------------------

// A 188-byte packet: header, an adaptation field when asked for or when the payload
// leaves room (flags, optional PCR, stuffing), then the payload, which must fit.
struct PacketSpec {
    std::uint16_t pid = 0x100;
    bool unitStart = false;
    std::uint8_t counter = 0;
    std::uint8_t scrambling = 0;
    bool adaptation = false;
    bool discontinuity = false;
    bool randomAccess = false;
    bool hasPcr = false;
    std::uint64_t pcr = 0;  // 27 MHz
    Bytes payload = {};
};

// Writes `pcr` (27 MHz) into the PCR field of a packet whose adaptation field has one.
inline void WritePcr(std::uint8_t* packet, std::uint64_t pcr)
{
    std::uint64_t base = pcr / 300, extension = pcr % 300;
    std::uint8_t* field = packet + 6;  // after the header, adaptation_field_length and the flags
    field[0] = std::uint8_t(base >> 25);
    field[1] = std::uint8_t(base >> 17);
    field[2] = std::uint8_t(base >> 9);
    field[3] = std::uint8_t(base >> 1);
    field[4] = std::uint8_t((base & 1) << 7 | 0x7E | extension >> 8);
    field[5] = std::uint8_t(extension);
}

inline Bytes MakePacket(const PacketSpec& spec)
{
    Bytes packet{ts::SyncByte};
    PutU16(packet, std::uint16_t((spec.unitStart ? 0x4000 : 0) | spec.pid));
    bool hasPayload = !spec.payload.empty();
    std::size_t room = ts::PacketSize - 4 - spec.payload.size();
    bool adaptation = spec.adaptation || spec.hasPcr || room > 0;
    std::uint8_t control = std::uint8_t((adaptation ? 2 : 0) | (hasPayload ? 1 : 0));
    packet.push_back(std::uint8_t(spec.scrambling << 6 | control << 4 | (spec.counter & 0x0F)));
    if (adaptation) {
        // The adaptation field fills whatever the payload leaves free.
        std::size_t length = room - 1;
        packet.push_back(std::uint8_t(length));
        if (length > 0) {
            packet.push_back(std::uint8_t((spec.discontinuity ? 0x80 : 0) | (spec.randomAccess ? 0x40 : 0) |
                                          (spec.hasPcr ? 0x10 : 0)));
            packet.resize(4 + 1 + length, 0xFF);
            if (spec.hasPcr)
                WritePcr(packet.data(), spec.pcr);
        }
    }
    packet.insert(packet.end(), spec.payload.begin(), spec.payload.end());
    packet.resize(ts::PacketSize, 0xFF);
    return packet;
}

// Whole packets with every continuity_counter set to 0: for comparing the packets of a
// looped file, whose counters go on over the seam, with the file's own.
inline Bytes WithoutContinuityCounters(Bytes packets)
{
    for (std::size_t at = 3; at < packets.size(); at += ts::PacketSize)
        packets[at] &= 0xF0;
    return packets;
}

// Sections carried on one PID the usual way: each section starts in a packet with
// payload_unit_start (pointer_field 0), runs over as many packets as it needs, and the
// last packet is filled with 0xFF stuffing. `counter` is the next continuity_counter.
inline std::vector<Bytes> PacketizeSections(std::uint16_t pid, const std::vector<Bytes>& sections,
                                            std::uint8_t& counter)
{
    std::vector<Bytes> packets;
    for (const Bytes& section : sections) {
        std::size_t offset = 0;
        bool first = true;
        while (offset < section.size()) {
            Bytes payload;
            if (first)
                payload.push_back(0);  // pointer_field
            std::size_t take = std::min(section.size() - offset, 184 - payload.size());
            payload.insert(payload.end(), section.begin() + long(offset), section.begin() + long(offset + take));
            offset += take;
            payload.resize(184, 0xFF);
            packets.push_back(MakePacket({.pid = pid, .unitStart = first, .counter = counter, .payload = payload}));
            counter = std::uint8_t((counter + 1) & 0x0F);
            first = false;
        }
    }
    return packets;
}

// ---- PES ------------------------------------------------------------------------------

struct PesFields {
    std::uint8_t streamId = 0xE0;
    std::optional<std::uint64_t> pts = {};  // 90 kHz
    std::optional<std::uint64_t> dts = {};
    bool bounded = true;  // false: PES_packet_length 0, as video PES in a transport stream may
};

// A PES packet with data_alignment_indicator set, then `data`.
inline Bytes MakePes(const Bytes& data, PesFields fields = {})
{
    Bytes stamps;
    auto putStamp = [&](std::uint8_t prefix, std::uint64_t value) {
        stamps.push_back(std::uint8_t(prefix << 4 | (value >> 29 & 0x0E) | 1));
        PutU16(stamps, std::uint16_t((value >> 14 & 0xFFFE) | 1));
        PutU16(stamps, std::uint16_t((value << 1 & 0xFFFE) | 1));
    };
    if (fields.pts)
        putStamp(fields.dts ? 3 : 2, *fields.pts);
    if (fields.dts)
        putStamp(1, *fields.dts);
    Bytes header{0x80 | 0x04, std::uint8_t((fields.pts ? 0x80 : 0) | (fields.dts ? 0x40 : 0)),
                 std::uint8_t(stamps.size())};
    header = header + stamps;

    Bytes pes{0x00, 0x00, 0x01, fields.streamId};
    PutU16(pes, fields.bounded ? std::uint16_t(header.size() + data.size()) : 0);
    return pes + header + data;
}

// A PES over packets of one PID: the first one with an adaptation field (PCR, random
// access), the last one padded by its adaptation field. `counter` is the next
// continuity_counter.
inline std::vector<Bytes> PacketizePes(std::uint16_t pid, const Bytes& pes, std::uint8_t& counter,
                                       std::uint64_t pcr = 0)
{
    std::vector<Bytes> packets;
    std::size_t offset = 0;
    bool first = true;
    while (offset < pes.size()) {
        std::size_t take = std::min(pes.size() - offset, std::size_t(first ? 184 - 8 : 184));
        PacketSpec spec{.pid = pid,
                        .unitStart = first,
                        .counter = counter,
                        .randomAccess = first,
                        .hasPcr = first,
                        .pcr = pcr,
                        .payload = Bytes(pes.begin() + long(offset), pes.begin() + long(offset + take))};
        packets.push_back(MakePacket(spec));
        counter = std::uint8_t((counter + 1) & 0x0F);
        offset += take;
        first = false;
    }
    return packets;
}

// The first packet of a PES of `pid` whose elementary stream begins with `es` (one
// packet's worth at most), without random_access_indicator.
inline Bytes FirstPesPacket(std::uint16_t pid, const Bytes& es)
{
    return MakePacket({.pid = pid, .unitStart = true, .payload = MakePes(es, {.pts = 90000})});
}

// A packet of `pid` that continues a PES (no unit start), its payload all `fill`.
inline Bytes ContinuationPacket(std::uint16_t pid, std::uint8_t fill)
{
    return MakePacket({.pid = pid, .payload = Bytes(184, fill)});
}

}  // namespace fixtures
