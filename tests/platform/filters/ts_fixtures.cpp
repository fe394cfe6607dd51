/*
 * Builds transport stream test data as raw bytes and describes where two byte strings differ.
 * MakePat goes through MakeSection, and the finished section or PES is then cut into 188-byte
 * packets by PacketizeSection or Packetize. The two differ in how they fill a short last packet.
 * Both take the continuity counter by reference and leave it at the value for the next packet, so
 * one variable per PID keeps successive calls continuous.
 */
#include "tests/platform/filters/ts_fixtures.h"

#include "platform/filters/ts/crc32.h"

#include <algorithm>
#include <cstdio>

// The pid must fit in 13 bits, since higher bits would run into the flags of the second byte.
std::vector<Bytes> Packetize(std::uint16_t pid, const Bytes& payload, std::uint8_t& counter)
{
    std::vector<Bytes> packets;
    std::size_t at = 0;
    bool first = true;
    // The test of first gives an empty payload one packet as well.
    while (at < payload.size() || first) {
        Bytes packet(188, 0xFF);
        packet[0] = 0x47;
        packet[1] = static_cast<std::uint8_t>((first ? 0x40 : 0) | (pid >> 8));
        packet[2] = static_cast<std::uint8_t>(pid);
        std::size_t left = payload.size() - at;
        std::size_t room = 184;
        std::size_t start = 4;
        // With 100 bytes left the field takes 84: a length byte of 83, the flags and 82 bytes of
        // 0xFF. The payload then starts at byte 88 and ends with the packet.
        if (left < room) {
            // Adaptation field of stuffing before the payload.
            std::size_t field = room - left;  // bytes of adaptation field incl. its length byte
            packet[3] = static_cast<std::uint8_t>(0x30 | (counter & 0x0F));
            packet[4] = static_cast<std::uint8_t>(field - 1);
            // A field of one byte is just a length of 0, and byte 5 then belongs to the payload. A
            // longer field needs its flags byte, here with no flag set.
            if (field > 1)
                packet[5] = 0x00;
            start = 4 + field;
            room = left;
        } else {
            packet[3] = static_cast<std::uint8_t>(0x10 | (counter & 0x0F));
        }
        std::copy(payload.begin() + at, payload.begin() + at + room, packet.begin() + start);
        at += room;
        counter = static_cast<std::uint8_t>((counter + 1) & 0x0F);
        packets.push_back(packet);
        first = false;
    }
    return packets;
}

Bytes MakePes(const Bytes& elementaryStream, std::uint64_t pts)
{
    // Counts what follows the length field: three header bytes, five of PTS and the data. It is
    // written in 16 bits, so the data may be at most 65527 bytes.
    std::size_t length = 3 + 5 + elementaryStream.size();
    // The 33-bit PTS is split into 3, 15 and 15 bits, each group closed by a marker bit of 1. A
    // pts of 90000 gives 21 00 05 BF 21.
    Bytes pes = {0x00, 0x00, 0x01, 0xE0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                 0x80, 0x80, 0x05,
                 static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<std::uint8_t>(pts >> 22),
                 static_cast<std::uint8_t>(0x01 | ((pts >> 14) & 0xFE)), static_cast<std::uint8_t>(pts >> 7),
                 static_cast<std::uint8_t>(0x01 | ((pts << 1) & 0xFE))};
    pes.insert(pes.end(), elementaryStream.begin(), elementaryStream.end());
    return pes;
}

Bytes MakeSection(std::uint8_t tableId, std::uint16_t extension, std::uint8_t version, std::uint8_t number,
                  std::uint8_t last, const Bytes& body)
{
    // Counts the five bytes from the extension to last plus the body and the CRC. A body of 4
    // bytes gives 13, for a section of 16 bytes in all.
    std::size_t length = 5 + body.size() + 4;
    Bytes section = {tableId, static_cast<std::uint8_t>(0xB0 | (length >> 8)), static_cast<std::uint8_t>(length),
                     static_cast<std::uint8_t>(extension >> 8), static_cast<std::uint8_t>(extension),
                     static_cast<std::uint8_t>(0xC1 | (version << 1)), number, last};
    section.insert(section.end(), body.begin(), body.end());
    // The CRC covers everything from the table_id on, so it is taken once the body is in place,
    // and appended high byte first.
    std::uint32_t crc = ts::Crc32Mpeg2(section.data(), section.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        section.push_back(static_cast<std::uint8_t>(crc >> shift));
    return section;
}

Bytes MakePat(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& programs, std::uint8_t number,
              std::uint8_t last, std::uint8_t version)
{
    Bytes body;
    for (auto [program, pid] : programs)
        body.insert(body.end(), {static_cast<std::uint8_t>(program >> 8), static_cast<std::uint8_t>(program),
                                 static_cast<std::uint8_t>(0xE0 | (pid >> 8)), static_cast<std::uint8_t>(pid)});
    // MakeSection takes the version before the section numbers, while MakePat takes it last.
    return MakeSection(0x00, 1, version, number, last, body);
}

std::vector<Bytes> PacketizeSection(std::uint16_t pid, const Bytes& section, std::uint8_t& counter)
{
    // A pointer_field of 0: the section starts right after it. It is present in the first packet
    // only.
    Bytes payload = {0x00};
    payload.insert(payload.end(), section.begin(), section.end());
    // Sections are padded with 0xFF, not with an adaptation field.
    std::vector<Bytes> packets;
    // A section of 200 bytes makes 201 with the pointer_field: 184 in the first packet, 17 in the
    // second, and 167 bytes of stuffing.
    for (std::size_t at = 0; at < payload.size(); at += 184) {
        Bytes packet(188, 0xFF);
        packet[0] = 0x47;
        packet[1] = static_cast<std::uint8_t>((at == 0 ? 0x40 : 0) | (pid >> 8));
        packet[2] = static_cast<std::uint8_t>(pid);
        packet[3] = static_cast<std::uint8_t>(0x10 | (counter & 0x0F));
        counter = static_cast<std::uint8_t>((counter + 1) & 0x0F);
        std::size_t n = std::min<std::size_t>(184, payload.size() - at);
        std::copy(payload.begin() + at, payload.begin() + at + n, packet.begin() + 4);
        packets.push_back(packet);
    }
    return packets;
}

Bytes Concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string HexAround(const Bytes& a, const Bytes& b)
{
    // Stops at the first difference or at the end of the shorter string. Equal strings thus report
    // their common size as the offset, so the text is not empty for them.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    std::string text = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
                       ", first difference at " + std::to_string(at) + ":";
    for (const Bytes* side : {&a, &b}) {
        text += "\n ";
        // Shows up to eight bytes before the difference and eight from it on: offset 20 prints
        // bytes 12 to 27, offset 3 prints 0 to 10. A side that ends earlier prints fewer.
        for (std::size_t i = at >= 8 ? at - 8 : 0; i < std::min(side->size(), at + 8); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", (*side)[i]);
            text += hex;
        }
    }
    return text;
}
