/*
 * Builds PAT, SDT and PMT sections byte by byte for the tests. The table functions assemble a body
 * and pass it to makeSection, which adds the header and the CRC. Descriptors are made separately,
 * joined with operator+ and placed in a service or stream. The header word of a finished section
 * is in host order, so it must be read and changed through headerWord and setSectionLength.
 */
#include "tests/si/section_builder.h"

#include "platform/filters/ts/crc32.h"

#include <cstring>

namespace {

// High byte first, the order of all 16-bit fields in a section.
void put16(Bytes& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

} // namespace

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes makeSection(uint8_t tableId, uint16_t tableIdExtension, const Bytes& body, uint8_t sectionNumber,
                  uint8_t lastSectionNumber)
{
    // Counts what follows the length field: 5 header bytes, the body and 4 of CRC. A PAT with one
    // program has 5 + 4 + 4 = 13, so the header word is 0xB00D. A body over 4086 bytes would run
    // into the flag bits.
    const uint16_t sectionLength = static_cast<uint16_t>(5 + body.size() + 4);
    const uint16_t header = static_cast<uint16_t>(0xB000 | sectionLength);
    Bytes wire;
    wire.push_back(tableId);
    put16(wire, header);
    put16(wire, tableIdExtension);
    wire.push_back(0xC1);  // version 0, current
    wire.push_back(sectionNumber);
    wire.push_back(lastSectionNumber);
    wire.insert(wire.end(), body.begin(), body.end());
    // Has to be computed while the header is still in transmission order, before the word is
    // overwritten below.
    const uint32_t crc = ts::Crc32Mpeg2(wire.data(), wire.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        wire.push_back(static_cast<uint8_t>(crc >> shift));
    // As the sections filter hands it over: the header word in host order.
    std::memcpy(wire.data() + 1, &header, sizeof header);
    return wire;
}

Bytes makePat(const std::vector<PatItem>& programs, uint8_t sectionNumber, uint8_t lastSectionNumber)
{
    Bytes body;
    for (const PatItem& item : programs) {
        put16(body, item.programNumber);
        put16(body, static_cast<uint16_t>(0xE000 | item.pid));
    }
    return makeSection(0x00, 0x0001, body, sectionNumber, lastSectionNumber);
}

Bytes makeSdt(const std::vector<SdtService>& services, uint8_t sectionNumber, uint8_t lastSectionNumber)
{
    Bytes body;
    put16(body, 0x0001);  // original_network_id
    body.push_back(0xFF);
    for (const SdtService& service : services) {
        put16(body, service.serviceId);
        body.push_back(0xFC);
        // The length shares its word with the flag: a scrambled service with 16 descriptor bytes
        // gives 0x9010.
        const uint16_t status = static_cast<uint16_t>(0x8000 | (service.scrambled ? 0x1000 : 0) |
                                                      service.descriptors.size());
        put16(body, status);
        body.insert(body.end(), service.descriptors.begin(), service.descriptors.end());
    }
    return makeSection(0x42, 0x0001, body, sectionNumber, lastSectionNumber);
}

Bytes makePmt(uint16_t programNumber, uint16_t pcrPid, const std::vector<PmtStream>& streams, const Bytes& programInfo)
{
    Bytes body;
    put16(body, static_cast<uint16_t>(0xE000 | pcrPid));
    put16(body, static_cast<uint16_t>(0xF000 | programInfo.size()));
    body.insert(body.end(), programInfo.begin(), programInfo.end());
    for (const PmtStream& stream : streams) {
        body.push_back(stream.streamType);
        put16(body, static_cast<uint16_t>(0xE000 | stream.pid));
        put16(body, static_cast<uint16_t>(0xF000 | stream.descriptors.size()));
        body.insert(body.end(), stream.descriptors.begin(), stream.descriptors.end());
    }
    return makeSection(0x02, programNumber, body);
}

Bytes descriptor(uint8_t tag, const Bytes& payload)
{
    // The length is one byte, so a payload must not exceed 255 bytes.
    Bytes out{tag, static_cast<uint8_t>(payload.size())};
    return out + payload;
}

Bytes serviceDescriptor(uint8_t serviceType, const std::string& provider, const std::string& name)
{
    Bytes payload{serviceType, static_cast<uint8_t>(provider.size())};
    payload.insert(payload.end(), provider.begin(), provider.end());
    payload.push_back(static_cast<uint8_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    return descriptor(0x48, payload);
}

Bytes languageDescriptor(const std::string& code)
{
    Bytes payload(code.begin(), code.end());
    payload.push_back(0x00);  // audio_type
    return descriptor(0x0A, payload);
}

uint16_t headerWord(const Bytes& section)
{
    uint16_t header = 0;
    std::memcpy(&header, section.data() + 1, sizeof header);
    return header;
}

// Changes the claimed length only. The buffer keeps its size and the CRC is not recomputed, which
// lets tests state a length that disagrees with the bytes. The section needs at least 3 bytes.
void setSectionLength(Bytes& section, uint16_t sectionLength)
{
    const uint16_t header = static_cast<uint16_t>((headerWord(section) & 0xF000) | (sectionLength & 0x0FFF));
    std::memcpy(section.data() + 1, &header, sizeof header);
}
