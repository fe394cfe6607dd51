#include "tools/demo/demo_tool.h"

#include "ts/crc32.h"
#include "ts/packet.h"
#include "ts/vocabulary.h"

#include <cstring>

namespace demo {
namespace {

constexpr size_t kPayloadSize = ts::PacketSize - 4;

void PutU16(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

uint8_t Bcd(int value)
{
    return uint8_t((value / 10) << 4 | value % 10);
}

// event_id, start_time (MJD, then hh mm ss in BCD), duration (BCD), running_status, and a
// short event descriptor with the title in English.
void PutEvent(std::vector<uint8_t>& body, uint16_t eventId, const DemoEvent& event, uint8_t runningStatus)
{
    PutU16(body, eventId);
    PutU16(body, kEventDate + event.startMinute / (24 * 60));
    const int minuteOfDay = event.startMinute % (24 * 60);
    body.insert(body.end(), {Bcd(minuteOfDay / 60), Bcd(minuteOfDay % 60), 0x00});
    body.insert(body.end(), {Bcd(event.minutes / 60), Bcd(event.minutes % 60), 0x00});
    const size_t titleLength = std::strlen(event.title);
    std::vector<uint8_t> descriptor{ts::ShortEventDescriptorTag, uint8_t(3 + 1 + titleLength + 1), 'e', 'n', 'g',
                                    uint8_t(titleLength)};
    descriptor.insert(descriptor.end(), event.title, event.title + titleLength);
    descriptor.push_back(0);  // no text
    PutU16(body, unsigned(runningStatus) << 13 | descriptor.size());
    body.insert(body.end(), descriptor.begin(), descriptor.end());
}

// Section 0 (the programme now on) or 1 (the next) of a service's present/following.
std::vector<uint8_t> EventSection(const DemoEvents& events, uint8_t number)
{
    std::vector<uint8_t> body;
    PutU16(body, kTransportStreamId);
    PutU16(body, kOriginalNetworkId);
    body.push_back(1);                                     // segment_last_section_number
    body.push_back(ts::EitActualPresentFollowingTableId);  // last_table_id
    const uint16_t eventId = uint16_t(events.programNumber * 100 + number);
    PutEvent(body, eventId, number == 0 ? events.now : events.next,
             number == 0 ? ts::RunningStatusRunning : ts::RunningStatusNotRunning);

    std::vector<uint8_t> section{ts::EitActualPresentFollowingTableId};
    PutU16(section, 0xF000 | unsigned(5 + body.size() + 4));
    PutU16(section, events.programNumber);
    section.insert(section.end(), {0xC1, number, 1});  // version 0, current; last_section_number 1
    section.insert(section.end(), body.begin(), body.end());
    section.resize(section.size() + 4);
    WriteSectionCrc(section);
    return section;
}

// One repetition: every service's two sections, each in a packet of its own. False when
// a section does not fit in one.
bool EventPayloads(std::vector<std::vector<uint8_t>>& payloads)
{
    for (const DemoEvents& events : kEvents)
        for (uint8_t number : {0, 1}) {
            std::vector<uint8_t> payload{0};  // pointer_field
            const std::vector<uint8_t> section = EventSection(events, number);
            payload.insert(payload.end(), section.begin(), section.end());
            if (payload.size() > kPayloadSize)
                return false;
            payload.resize(kPayloadSize, 0xFF);
            payloads.push_back(payload);
        }
    return true;
}

}  // namespace

void WriteSectionCrc(std::vector<uint8_t>& section)
{
    const size_t crcAt = section.size() - 4;
    const uint32_t crc = ts::Crc32Mpeg2(section.data(), crcAt);
    for (int i = 0; i < 4; ++i)
        section[crcAt + i] = uint8_t(crc >> (24 - 8 * i));
}

bool InsertEit(std::vector<uint8_t>& stream, int& repetitions, std::string& error)
{
    repetitions = 0;
    std::vector<std::vector<uint8_t>> payloads;
    if (!EventPayloads(payloads)) {
        error = "an EIT section of demo_programs.h does not fit in one packet";
        return false;
    }
    // The multiplex has a constant rate: a packet's place is its time.
    const size_t bytesPerRepetition = size_t(kMuxRate) / 8 * kEitIntervalMs / 1000;
    uint8_t counter = 0;
    size_t next = 0;  // the payload to place next, of the repetition under way
    size_t due = 0;   // the byte from which the next repetition goes in
    for (size_t offset = 0; offset + ts::PacketSize <= stream.size(); offset += ts::PacketSize) {
        uint8_t* packet = stream.data() + offset;
        if (ts::PacketPid(packet) != ts::NullPid || offset < due)
            continue;
        packet[1] = uint8_t(0x40 | ts::EitPid >> 8);  // payload_unit_start
        packet[2] = uint8_t(ts::EitPid & 0xFF);
        packet[3] = uint8_t(0x10 | counter);  // payload only
        counter = (counter + 1) & 0x0F;
        std::memcpy(packet + 4, payloads[next].data(), kPayloadSize);
        if (++next == payloads.size()) {
            next = 0;
            ++repetitions;
            due = size_t(repetitions) * bytesPerRepetition;
        }
    }
    // A repetition cut short by the end of the file leaves its last services to the
    // first repetition of the next pass.
    if (repetitions == 0) {
        error = "the multiplex has too few null packets for the EIT";
        return false;
    }
    return true;
}

}  // namespace demo
