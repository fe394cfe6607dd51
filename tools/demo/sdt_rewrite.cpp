/*
 * Patches the SDT sections of a multiplexed transport stream in place, so the stream keeps its
 * size and packet layout. RewriteSdt walks the packets of the SDT PID, gathers a section that may
 * span several of them, and notes the stream offset of each gathered byte. RewriteSection edits
 * the gathered copy and renews its CRC, and the result goes back through the noted offsets. An
 * error ends the walk at once, and sections written back before it stay changed.
 */
#include "tools/demo/demo_tool.h"

#include "ts/byte_reader.h"
#include "ts/packet.h"
#include "ts/section_assembler.h"
#include "ts/tables.h"
#include "ts/vocabulary.h"

namespace demo {
namespace {

// In a service's head: the flags byte (EIT_present_following_flag in bit 0), then
// running_status and free_CA_mode.
constexpr uint8_t kEitPresentFollowingFlag = 0x01;
constexpr uint8_t kFreeCaModeBit = 0x10;

// Gives null for an id outside kPrograms, which RewriteSection reports as an error.
const DemoProgram* FindProgram(uint16_t serviceId)
{
    for (const DemoProgram& program : kPrograms)
        if (program.programNumber == serviceId)
            return &program;
    return nullptr;
}

// The bytes of one section and where each of them lies in the stream.
struct PlacedSection {
    // Both vectors grow together: places[i] is the stream offset of bytes[i]. A single start
    // offset would not do, because packet headers lie between the parts of a section.
    std::vector<uint8_t> bytes;
    std::vector<size_t> places;
};

// Sets service_type, free_CA_mode and EIT_present_following_flag of every service and
// the CRC; false when a service is not one of ours or one of ours is missing.
bool RewriteSection(std::vector<uint8_t>& section, std::string& error)
{
    ts::SectionHeader header;
    if (ts::CheckSection(section.data(), section.size()) != ts::SectionCheck::Ok ||
        !ts::ParseSectionHeader(section.data(), section.size(), header)) {
        error = "an SDT section from the multiplexer is malformed";
        return false;
    }
    // The last four bytes are the CRC and do not belong to the service loop.
    size_t loopEnd = section.size() - 4;
    size_t s = 11;  // table header, original_network_id, reserved byte
    int found = 0;
    // An entry has five fixed bytes (service id, flags, two bytes of status and length) and then
    // its descriptors. With a descriptors length of 20 the next entry begins 25 bytes further on.
    while (s + 5 <= loopEnd) {
        ts::ByteReader service(section.data() + s, loopEnd - s);
        uint16_t serviceId = service.u16();
        service.skip(1);
        uint16_t descriptorsLength = service.len12();
        const DemoProgram* program = FindProgram(serviceId);
        if (program == nullptr) {
            error = "the SDT describes service " + std::to_string(serviceId) + ", which the demo does not have";
            return false;
        }
        ++found;
        uint8_t& flags = section[s + 3];
        // Cleared first and then set, so the bit comes out right whatever it was: 0x90 becomes
        // 0x80 when freeCaMode is false. The same byte holds running_status and the top of the
        // descriptors length, which must survive.
        flags = uint8_t((flags & ~kFreeCaModeBit) | (program->freeCaMode ? kFreeCaModeBit : 0));
        section[s + 2] |= kEitPresentFollowingFlag;  // the EIT carries its now and next
        ts::ByteReader descriptors = service.sub(descriptorsLength);
        // Follows the reader's position as an index into the section, since the reader only yields
        // values and the change needs a place to write.
        size_t d = s + 5;
        while (descriptors.remaining() >= 2) {
            uint8_t tag = descriptors.u8();
            uint8_t length = descriptors.u8();
            // service_type is the first byte of the descriptor's body; with an empty body, d + 2
            // would already be outside this descriptor.
            if (tag == ts::ServiceDescriptorTag && length >= 1)
                section[d + 2] = program->serviceType;
            descriptors.skip(length);
            d += 2 + length;
        }
        s += 5 + descriptorsLength;
    }
    // The count covers this one section, so a table split over several sections is refused.
    if (found != kProgramCount) {
        error = "an SDT section describes " + std::to_string(found) + " services, not " + std::to_string(kProgramCount);
        return false;
    }
    // Comes after the last change, because the CRC covers the changed bytes.
    WriteSectionCrc(section);
    return true;
}

}  // namespace

bool RewriteSdt(std::vector<uint8_t>& stream, int& sectionsRewritten, std::string& error)
{
    sectionsRewritten = 0;
    PlacedSection pending;
    // Stays false until a packet starts a unit, so the tail of a section whose beginning was not
    // seen is passed over.
    bool collecting = false;

    // Takes bytes of the payload at `place`; every complete section is rewritten in place.
    auto take = [&](size_t place, size_t count) -> bool {
        for (size_t i = 0; i < count && collecting; ++i) {
            pending.bytes.push_back(stream[place + i]);
            pending.places.push_back(place + i);
            // Stuffing where a table id should be means that the rest of the payload holds no
            // section; collecting resumes at the next unit start.
            if (pending.bytes[0] == ts::StuffingTableId) {
                collecting = false;
                break;
            }
            if (pending.bytes.size() < ts::SectionHeaderSize)
                continue;
            // The length field counts the bytes after itself: with a three-byte header, 0xF0 0x25
            // gives 37 and a total of 40.
            size_t total =
                ts::SectionHeaderSize + ts::SectionLengthOf(uint16_t(pending.bytes[1] << 8 | pending.bytes[2]));
            if (pending.bytes.size() < total)
                continue;
            if (pending.bytes[0] == ts::SdtActualTableId) {
                if (!RewriteSection(pending.bytes, error))
                    return false;
                for (size_t b = 0; b < total; ++b)
                    stream[pending.places[b]] = pending.bytes[b];
                ++sectionsRewritten;
            }
            // The next section may follow directly in the same payload and must begin with an
            // empty buffer.
            pending = {};
        }
        return true;
    };

    for (size_t offset = 0; offset + ts::PacketSize <= stream.size(); offset += ts::PacketSize) {
        ts::PacketHeader header;
        if (!ts::ParsePacket(stream.data() + offset, ts::PacketSize, header)) {
            error = "the multiplexer's output lost sync at byte " + std::to_string(offset);
            return false;
        }
        if (header.pid != ts::SdtPid || !header.hasPayload())
            continue;
        size_t payload = offset + header.payloadOffset;
        size_t size = header.payloadSize;
        if (header.unitStart) {
            size_t pointer = stream[payload];
            // The pointer_field counts the bytes before the first new section, and at least one
            // byte must follow them. In a payload of 184 bytes, 182 is the largest value accepted.
            if (pointer + 1 >= size) {
                error = "an SDT packet's pointer_field points past its payload";
                return false;
            }
            // The bytes before the new section finish the one begun in earlier packets, so they
            // are taken before pending is emptied.
            if (!take(payload + 1, pointer))
                return false;
            pending = {};
            collecting = true;
            if (!take(payload + 1 + pointer, size - 1 - pointer))
                return false;
        } else if (!take(payload, size)) {
            return false;
        }
    }
    if (sectionsRewritten == 0) {
        error = "the multiplexer wrote no SDT";
        return false;
    }
    return true;
}

}  // namespace demo
