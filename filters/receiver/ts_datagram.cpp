#include "filters/receiver/ts_datagram.h"

namespace {

constexpr std::size_t RtpFixedHeaderSize = 12;

// A packet start at `at` is believed when the next packet's sync byte follows
// 188 bytes later, or the packet ends the data exactly.
bool PacketStartsAt(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    if (data[at] != ts::SyncByte || at + ts::PacketSize > size)
        return false;
    return at + ts::PacketSize == size || data[at + ts::PacketSize] == ts::SyncByte;
}

// Data that begins with whole packets in line needs no help from an earlier datagram.
bool StartsAligned(const std::uint8_t* data, std::size_t size)
{
    return size >= ts::PacketSize && PacketStartsAt(data, size, 0);
}

// A transport packet starts with 0x47, whose top bits (01) are not RTP version 2.
bool IsRtp(const std::uint8_t* datagram, std::size_t size)
{
    return size >= RtpFixedHeaderSize && (datagram[0] & 0xC0) == 0x80;
}

}  // namespace

std::optional<std::uint16_t> RtpSequenceNumber(const std::uint8_t* datagram, std::size_t size)
{
    if (!IsRtp(datagram, size))
        return std::nullopt;
    return static_cast<std::uint16_t>(datagram[2] << 8 | datagram[3]);
}

DatagramPayload StripRtpHeader(const std::uint8_t* datagram, std::size_t size)
{
    if (!IsRtp(datagram, size))
        return {datagram, size};
    std::size_t header = RtpFixedHeaderSize + 4 * static_cast<std::size_t>(datagram[0] & 0x0F);
    if (datagram[0] & 0x10) {
        if (header + 4 > size)
            return {datagram, 0};
        std::size_t words = static_cast<std::size_t>(datagram[header + 2]) << 8 | datagram[header + 3];
        header += 4 + 4 * words;
    }
    if (header > size)
        return {datagram, 0};
    std::size_t end = size;
    if (datagram[0] & 0x20) {
        std::size_t padding = datagram[size - 1];
        if (padding > end - header)
            return {datagram, 0};
        end -= padding;
    }
    return {datagram + header, end - header};
}

bool TsPacketSplitter::CompleteCarry(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& packets,
                                     std::size_t* used)
{
    std::size_t missing = ts::PacketSize - carrySize_;
    if (missing > size)
        return false;
    if (missing < size && data[missing] != ts::SyncByte)
        return false;
    packets.insert(packets.end(), carry_, carry_ + carrySize_);
    packets.insert(packets.end(), data, data + missing);
    *used = missing;
    return true;
}

void TsPacketSplitter::Split(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& packets)
{
    std::size_t at = 0;
    if (carrySize_ > 0) {
        // A datagram that starts with packets of its own does not continue the
        // cut packet; the cut packet is lost.
        if (StartsAligned(data, size) || !CompleteCarry(data, size, packets, &at))
            at = 0;
        carrySize_ = 0;
    }
    while (at < size) {
        if (PacketStartsAt(data, size, at)) {
            packets.insert(packets.end(), data + at, data + at + ts::PacketSize);
            at += ts::PacketSize;
        } else if (data[at] == ts::SyncByte && size - at < ts::PacketSize) {
            carrySize_ = size - at;
            for (std::size_t i = 0; i < carrySize_; ++i)
                carry_[i] = data[at + i];
            return;
        } else {
            ++at;
        }
    }
}
