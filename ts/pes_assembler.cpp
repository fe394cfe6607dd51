#include "ts/pes_assembler.h"

#include "ts/byte_reader.h"

#include <optional>

namespace ts {
namespace {

constexpr std::size_t PesFixedHeader = 6;  // start code prefix, stream_id, PES_packet_length

// Streams whose PES carries no optional header (2.4.3.7, Table 2-21 conditions).
bool HasOptionalHeader(std::uint8_t streamId)
{
    switch (streamId) {
    case 0xBC:  // program_stream_map
    case 0xBE:  // padding_stream
    case 0xBF:  // private_stream_2
    case 0xF0:  // ECM
    case 0xF1:  // EMM
    case 0xF2:  // DSMCC_stream
    case 0xF8:  // ITU-T H.222.1 type E
    case 0xFF:  // program_stream_directory
        return false;
    default:
        return true;
    }
}

// A 33-bit timestamp in its 5-byte form with marker bits.
bool ReadTimestamp(ByteReader& reader, std::uint64_t& value)
{
    std::uint8_t first = reader.u8();
    std::uint16_t middle = reader.u16();
    std::uint16_t last = reader.u16();
    if (!reader.ok() || !(first & 1) || !(middle & 1) || !(last & 1))
        return false;
    value = std::uint64_t(first >> 1 & 7) << 30 | std::uint64_t(middle >> 1) << 15 | (last >> 1);
    return true;
}

// Total size of the PES from its first 6 bytes; 0 for unbounded.
std::size_t DeclaredSize(const std::vector<std::uint8_t>& pes)
{
    std::size_t length = std::size_t(pes[4]) << 8 | pes[5];
    return length == 0 ? 0 : PesFixedHeader + length;
}

// The start code and the stream_id: PES_packet_length, or nothing when they are wrong.
std::optional<std::size_t> ReadPesStart(ByteReader& reader, PesPacket& pes)
{
    pes = PesPacket{};
    if (reader.u24() != PesStartCodePrefix)
        return std::nullopt;
    pes.streamId = reader.u8();
    const std::size_t length = reader.u16();
    if (!reader.ok())
        return std::nullopt;
    return length;
}

// The header after PES_packet_length, within `body`: the optional header with its
// timestamps where the stream has one; the payload is the rest of `body`.
bool ReadPesHeader(ByteReader body, PesPacket& pes)
{
    if (HasOptionalHeader(pes.streamId)) {
        std::uint8_t flags1 = body.u8();
        std::uint8_t flags2 = body.u8();
        std::size_t headerLength = body.u8();
        if (!body.ok() || (flags1 & 0xC0) != 0x80)
            return false;
        pes.dataAlignment = flags1 & 0x04;
        ByteReader header = body.sub(headerLength);
        if (body.error())
            return false;
        std::uint8_t ptsDts = flags2 >> 6;
        if (ptsDts == 1)
            return false;  // forbidden value
        if (ptsDts & 2) {
            pes.hasPts = ReadTimestamp(header, pes.pts);
            if (!pes.hasPts)
                return false;
        }
        if (ptsDts == 3) {
            pes.hasDts = ReadTimestamp(header, pes.dts);
            if (!pes.hasDts)
                return false;
        }
    }
    pes.payload = body.current();
    pes.payloadSize = body.remaining();
    return true;
}

}  // namespace

bool ParsePesPacket(const std::uint8_t* data, std::size_t size, PesPacket& pes)
{
    ByteReader reader(data, size);
    const std::optional<std::size_t> length = ReadPesStart(reader, pes);
    if (!length || (*length != 0 && *length > reader.remaining()))
        return false;
    return ReadPesHeader(*length != 0 ? reader.sub(*length) : reader.sub(reader.remaining()), pes);
}

bool ParsePesHeader(const std::uint8_t* data, std::size_t size, PesPacket& pes)
{
    ByteReader reader(data, size);
    // PES_packet_length is not judged: the PES goes on in later packets.
    return ReadPesStart(reader, pes) && ReadPesHeader(reader.sub(reader.remaining()), pes);
}

PesAssembler::PesAssembler(std::uint16_t pid, Callback callback)
    : pid_(pid)
    , callback_(std::move(callback))
{ }

void PesAssembler::Push(const std::uint8_t* packet, std::size_t size)
{
    PacketHeader header;
    if (!AdmitPayload(packet, size, pid_, continuity_, counters_, header, [this] { Discard(); }))
        return;
    const std::uint8_t* payload = packet + header.payloadOffset;
    if (header.unitStart) {
        // An unbounded PES ends here; a bounded one still open is shorter than it said
        // and fails to parse.
        if (collecting_)
            Deliver();
        buffer_.clear();
        collecting_ = true;
        randomAccess_ = header.randomAccess;
    } else if (!collecting_) {
        return;
    }
    if (buffer_.size() + header.payloadSize > MaxPesSize) {
        Discard();
        return;
    }
    buffer_.insert(buffer_.end(), payload, payload + header.payloadSize);
    if (buffer_.size() >= PesFixedHeader) {
        std::size_t declared = DeclaredSize(buffer_);
        if (declared != 0 && buffer_.size() >= declared) {
            buffer_.resize(declared);
            Deliver();
        }
    }
}

void PesAssembler::Flush()
{
    if (collecting_ && buffer_.size() >= PesFixedHeader && DeclaredSize(buffer_) == 0)
        Deliver();
    else
        Discard();
}

void PesAssembler::Reset()
{
    buffer_.clear();
    collecting_ = false;
    lossPending_ = false;
    continuity_.Reset();
}

void PesAssembler::Deliver()
{
    collecting_ = false;
    PesPacket pes;
    if (!ParsePesPacket(buffer_.data(), buffer_.size(), pes)) {
        ++counters_.discarded;
        lossPending_ = true;
        buffer_.clear();
        return;
    }
    pes.randomAccess = randomAccess_;
    pes.afterLoss = lossPending_;
    lossPending_ = false;
    ++counters_.delivered;
    callback_(pes);
    buffer_.clear();
}

void PesAssembler::Discard()
{
    if (collecting_ && !buffer_.empty())
        ++counters_.discarded;
    buffer_.clear();
    collecting_ = false;
    lossPending_ = true;
}

}  // namespace ts
