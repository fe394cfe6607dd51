// Small builders for transport-stream fixtures: sections, PES packets and the packets
// that carry them, plus a readable comparison of byte strings.
#pragma once

#include "platform/filters/ts/crc32.h"
#include "platform/filters/ts/packet.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// A long-form section with the right section_length and CRC_32 around `data` (the bytes
// after last_section_number).
inline Bytes MakeSection(uint8_t tableId, uint16_t extension, uint8_t version,
                         uint8_t sectionNumber, uint8_t lastSectionNumber, const Bytes& data)
{
    Bytes section{tableId};
    PutU16(section, uint16_t(0xB000 | (5 + data.size() + 4)));
    PutU16(section, extension);
    section.push_back(uint8_t(0xC1 | (version & 0x1F) << 1));
    section.push_back(sectionNumber);
    section.push_back(lastSectionNumber);
    section.insert(section.end(), data.begin(), data.end());
    uint32_t crc = ts::Crc32Mpeg2(section.data(), section.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        section.push_back(uint8_t(crc >> shift));
    return section;
}

// A PAT over (program_number, PID) pairs.
inline Bytes MakePat(const std::vector<std::pair<uint16_t, uint16_t>>& programs,
                     uint8_t version = 0, uint8_t sectionNumber = 0, uint8_t last = 0)
{
    Bytes data;
    for (auto [number, pid] : programs) {
        PutU16(data, number);
        PutU16(data, uint16_t(0xE000 | pid));
    }
    return MakeSection(0x00, 1, version, sectionNumber, last, data);
}

// A 188-byte packet: header, an adaptation field when asked for or when the payload
// leaves room (flags, optional PCR, stuffing), then the payload, which must fit.
struct PacketSpec {
    uint16_t pid = 0x100;
    bool unitStart = false;
    uint8_t counter = 0;
    uint8_t scrambling = 0;
    bool adaptation = false;
    bool discontinuity = false;
    bool randomAccess = false;
    bool hasPcr = false;
    uint64_t pcr = 0; // 27 MHz
    Bytes payload;
};

inline Bytes MakePacket(const PacketSpec& spec)
{
    Bytes packet{ts::kSyncByte};
    PutU16(packet, uint16_t((spec.unitStart ? 0x4000 : 0) | spec.pid));
    bool hasPayload = !spec.payload.empty();
    size_t room = ts::kPacketSize - 4 - spec.payload.size();
    bool adaptation = spec.adaptation || spec.hasPcr || room > 0;
    uint8_t control = uint8_t((adaptation ? 2 : 0) | (hasPayload ? 1 : 0));
    packet.push_back(uint8_t(spec.scrambling << 6 | control << 4 | (spec.counter & 0x0F)));
    if (adaptation) {
        // The adaptation field fills whatever the payload leaves free.
        size_t length = room - 1;
        packet.push_back(uint8_t(length));
        if (length > 0) {
            packet.push_back(uint8_t((spec.discontinuity ? 0x80 : 0) |
                                     (spec.randomAccess ? 0x40 : 0) | (spec.hasPcr ? 0x10 : 0)));
            if (spec.hasPcr) {
                uint64_t base = spec.pcr / 300, extension = spec.pcr % 300;
                packet.push_back(uint8_t(base >> 25));
                packet.push_back(uint8_t(base >> 17));
                packet.push_back(uint8_t(base >> 9));
                packet.push_back(uint8_t(base >> 1));
                packet.push_back(uint8_t((base & 1) << 7 | 0x7E | extension >> 8));
                packet.push_back(uint8_t(extension));
            }
            packet.resize(4 + 1 + length, 0xFF);
        }
    }
    packet.insert(packet.end(), spec.payload.begin(), spec.payload.end());
    packet.resize(ts::kPacketSize, 0xFF);
    return packet;
}

// Sections carried on one PID the usual way: each section starts in a packet with
// payload_unit_start (pointer_field 0), runs over as many packets as it needs, and the
// last packet is filled with 0xFF stuffing.
inline std::vector<Bytes> PacketizeSections(uint16_t pid, const std::vector<Bytes>& sections,
                                            uint8_t firstCounter = 0)
{
    std::vector<Bytes> packets;
    uint8_t counter = firstCounter;
    for (const Bytes& section : sections) {
        size_t offset = 0;
        bool first = true;
        while (offset < section.size()) {
            Bytes payload;
            if (first)
                payload.push_back(0); // pointer_field
            size_t take = std::min(section.size() - offset, 184 - payload.size());
            payload.insert(payload.end(), section.begin() + long(offset),
                           section.begin() + long(offset + take));
            offset += take;
            payload.resize(184, 0xFF);
            packets.push_back(MakePacket({.pid = pid, .unitStart = first,
                                          .counter = uint8_t(counter++ & 0x0F),
                                          .payload = payload}));
            first = false;
        }
    }
    return packets;
}

// A PES packet: stream_id, optional PTS (and DTS), the elementary bytes. `bounded` false
// writes PES_packet_length 0, as video PES in a transport stream may.
inline Bytes MakePes(uint8_t streamId, const Bytes& data, bool hasPts, uint64_t pts,
                     bool hasDts = false, uint64_t dts = 0, bool bounded = true)
{
    Bytes header;
    header.push_back(0x80 | 0x04); // marker bits, data_alignment_indicator
    header.push_back(uint8_t((hasPts ? 0x80 : 0) | (hasDts ? 0x40 : 0)));
    Bytes stamps;
    auto putStamp = [&](uint8_t prefix, uint64_t value) {
        stamps.push_back(uint8_t(prefix << 4 | (value >> 29 & 0x0E) | 1));
        PutU16(stamps, uint16_t((value >> 14 & 0xFFFE) | 1));
        PutU16(stamps, uint16_t((value << 1 & 0xFFFE) | 1));
    };
    if (hasPts)
        putStamp(hasDts ? 3 : 2, pts);
    if (hasDts)
        putStamp(1, dts);
    header.push_back(uint8_t(stamps.size()));
    header.insert(header.end(), stamps.begin(), stamps.end());

    Bytes pes{0x00, 0x00, 0x01, streamId};
    size_t length = header.size() + data.size();
    PutU16(pes, bounded ? uint16_t(length) : 0);
    pes.insert(pes.end(), header.begin(), header.end());
    pes.insert(pes.end(), data.begin(), data.end());
    return pes;
}

// A PES over packets: the first one with an adaptation field (PCR, random access), the
// last one padded by its adaptation field.
inline std::vector<Bytes> PacketizePes(uint16_t pid, const Bytes& pes, uint8_t& counter,
                                       uint64_t pcr = 0)
{
    std::vector<Bytes> packets;
    size_t offset = 0;
    bool first = true;
    while (offset < pes.size()) {
        size_t room = first ? 184 - 8 : 184;
        size_t take = std::min(pes.size() - offset, room);
        PacketSpec spec{.pid = pid, .unitStart = first, .counter = uint8_t(counter++ & 0x0F),
                        .randomAccess = first, .hasPcr = first, .pcr = pcr,
                            .payload = {}};
        spec.payload.assign(pes.begin() + long(offset), pes.begin() + long(offset + take));
        packets.push_back(MakePacket(spec));
        offset += take;
        first = false;
    }
    return packets;
}

inline Bytes Concat(const std::vector<Bytes>& parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// "" when equal, else the first differing offset and a hex dump of both around it.
inline std::string DescribeDifference(const Bytes& expected, const Bytes& actual)
{
    size_t common = std::min(expected.size(), actual.size());
    size_t at = 0;
    while (at < common && expected[at] == actual[at])
        ++at;
    if (at == common && expected.size() == actual.size())
        return "";
    auto dump = [at](const Bytes& bytes) {
        std::string text;
        size_t from = at >= 8 ? at - 8 : 0;
        char hex[8];
        for (size_t i = from; i < std::min(bytes.size(), at + 8); ++i) {
            std::snprintf(hex, sizeof hex, i == at ? "[%02X]" : " %02X ", bytes[i]);
            text += hex;
        }
        return text;
    };
    char head[96];
    std::snprintf(head, sizeof head, "first difference at byte %zu (sizes %zu and %zu)\n",
                  at, expected.size(), actual.size());
    return std::string(head) + "  expected:" + dump(expected) + "\n  actual:  " + dump(actual);
}

} // namespace fixtures
