#include "ts/packet.h"

#include "ts/byte_reader.h"

namespace ts {

bool ParsePacket(const std::uint8_t* packet, std::size_t size, PacketHeader& header)
{
    header = PacketHeader{};
    if (packet == nullptr || size != PacketSize)
        return false;
    ByteReader reader(packet, size);
    if (reader.u8() != SyncByte)
        return false;
    std::uint16_t word = reader.u16();
    header.transportError = word & 0x8000;
    header.unitStart = PacketStartsUnit(packet);
    header.priority = word & 0x2000;
    header.pid = PacketPid(packet);
    std::uint8_t flags = reader.u8();
    header.scrambling = flags >> 6;
    header.adaptationFieldControl = (flags >> 4) & 3;
    header.continuityCounter = flags & 0x0F;

    if (header.hasAdaptationField()) {
        header.adaptationFieldLength = reader.u8();
        // 183 bytes remain after the length byte; with a payload at least one must be left.
        std::size_t limit = (header.adaptationFieldControl & 1) ? 182 : 183;
        if (header.adaptationFieldLength > limit)
            return false;
        ByteReader field = reader.sub(header.adaptationFieldLength);
        if (header.adaptationFieldLength > 0) {
            std::uint8_t fieldFlags = field.u8();
            header.discontinuity = fieldFlags & 0x80;
            header.randomAccess = fieldFlags & 0x40;
            if (fieldFlags & 0x10) {
                std::uint64_t high = field.u32();
                std::uint16_t low = field.u16();
                if (field.ok()) {
                    std::uint64_t base = high << 1 | low >> 15;
                    header.pcr = base * 300 + (low & 0x1FF);
                    header.hasPcr = true;
                }
            }
        }
    }
    // Adaptation field control 0 is reserved: such a packet carries nothing usable.
    if (header.adaptationFieldControl & 1) {
        header.payloadOffset = static_cast<std::uint8_t>(PacketSize - reader.remaining());
        header.payloadSize = static_cast<std::uint8_t>(reader.remaining());
    }
    return reader.ok();
}

ContinuityChecker::Result ContinuityChecker::Check(const PacketHeader& header)
{
    if (!header.hasPayload()) {
        if (header.discontinuity)
            started_ = false;
        return Result::Next;
    }
    std::uint8_t counter = header.continuityCounter;
    if (!started_ || header.discontinuity) {
        started_ = true;
        last_ = counter;
        return Result::Next;
    }
    if (counter == last_)
        return Result::Duplicate;
    bool next = counter == ((last_ + 1) & 0x0F);
    last_ = counter;
    return next ? Result::Next : Result::Gap;
}

}  // namespace ts
