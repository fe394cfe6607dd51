#include "filters/receiver/gop_cache.h"

#include "ts/byte_reader.h"

namespace {

constexpr std::uint8_t PatTableId = 0x00;
constexpr std::uint8_t PmtTableId = 0x02;
constexpr std::size_t LongHeaderSize = 8;  // table_id up to last_section_number
constexpr std::size_t CrcSize = 4;

GopCache::Coding CodingOfStreamType(std::uint8_t streamType)
{
    switch (streamType) {
    case 0x01:  // MPEG-1 video
    case 0x02:  // MPEG-2 video
        return GopCache::Coding::Mpeg2Video;
    case 0x1B:
        return GopCache::Coding::H264;
    case 0x24:
        return GopCache::Coding::Hevc;
    case 0x10:  // MPEG-4 visual
        return GopCache::Coding::OtherVideo;
    case 0x03:  // MPEG-1 audio
    case 0x04:  // MPEG-2 audio
    case 0x0F:  // AAC (ADTS)
    case 0x11:  // AAC (LATM)
    case 0x81:  // AC-3
    case 0x87:  // E-AC-3
        return GopCache::Coding::Audio;
    default:
        return GopCache::Coding::None;
    }
}

// The byte after a start code 00 00 01 announces what follows.
bool AnnouncesRandomAccess(std::uint8_t code, GopCache::Coding coding)
{
    switch (coding) {
    case GopCache::Coding::Mpeg2Video:
        return code == 0xB3;  // sequence header
    case GopCache::Coding::H264: {
        const unsigned type = code & 0x1F;
        return type == 5 || type == 7;  // IDR slice, sequence parameter set
    }
    case GopCache::Coding::Hevc: {
        const unsigned type = (code >> 1) & 0x3F;
        return (type >= 16 && type <= 21) || type == 32 || type == 33;  // IRAP, VPS, SPS
    }
    default:
        return false;
    }
}

// The section's body between its long header and its CRC.
ts::ByteReader SectionBody(const std::uint8_t* section, std::size_t size)
{
    if (size < LongHeaderSize + CrcSize)
        return {};
    return ts::ByteReader(section + LongHeaderSize, size - LongHeaderSize - CrcSize);
}

bool IsCurrent(const std::uint8_t* section, std::size_t size, std::uint8_t tableId)
{
    ts::SectionHeader header;
    return ts::ParseSectionHeader(section, size, header) && header.tableId == tableId && header.syntax &&
           header.currentNext;
}

}  // namespace

bool StartsAtRandomAccessPoint(const std::uint8_t* packet, GopCache::Coding coding)
{
    ts::PacketHeader header;
    if (!ts::ParsePacket(packet, ts::PacketSize, header) || !header.unitStart || !header.hasPayload())
        return false;
    if (coding == GopCache::Coding::Audio || header.randomAccess)
        return true;
    ts::ByteReader pes(packet + header.payloadOffset, header.payloadSize);
    if (pes.u24() != 0x000001)
        return false;
    pes.skip(3);  // stream_id, PES_packet_length
    pes.skip(2);  // flags
    pes.skip(pes.u8());
    const std::uint8_t* data = pes.current();
    const std::size_t size = pes.ok() ? pes.remaining() : 0;
    for (std::size_t at = 0; at + 3 < size; ++at)
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && AnnouncesRandomAccess(data[at + 3], coding))
            return true;
    return false;
}

GopCache::GopCache()
    : pat_(std::make_unique<ts::SectionAssembler>(
          ts::PatPid, [this](const std::uint8_t* section, std::size_t size) { ReadPat(section, size); }))
{ }

void GopCache::Push(const std::uint8_t* packets, std::size_t size)
{
    for (std::size_t at = 0; at + ts::PacketSize <= size; at += ts::PacketSize)
        PushPacket(packets + at);
}

void GopCache::PushPacket(const std::uint8_t* packet)
{
    const std::uint16_t pid = static_cast<std::uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
    const Coding coding = codings_[pid];
    if (coding != Coding::None) {
        Stream& stream = streams_[pid];
        const bool unitStart = (packet[1] & 0x40) != 0;
        // The newest random-access point's PES is whole: the older group goes.
        if (stream.newestIncomplete && unitStart)
            DropOlderGroup(stream);
        if (unitStart && StartsAtRandomAccessPoint(packet, coding)) {
            stream.started = true;
            stream.newestStart = stream.packets.size();
            stream.newestIncomplete = true;
        }
        const std::size_t budget = coding == Coding::Audio ? AudioBudget : StreamBudget;
        auto overBudget = [&] {
            return stream.packets.size() + ts::PacketSize > budget || cachedBytes_ + ts::PacketSize > GroupBudget;
        };
        if (stream.started && overBudget() && stream.newestStart > 0)
            DropOlderGroup(stream);
        if (stream.started && overBudget())
            Drop(stream);
        if (stream.started) {
            stream.packets.insert(stream.packets.end(), packet, packet + ts::PacketSize);
            cachedBytes_ += ts::PacketSize;
        }
        return;
    }
    if (pid == ts::PatPid) {
        pat_->Push(packet);
        return;
    }
    auto pmt = pmts_.find(pid);
    if (pmt != pmts_.end())
        pmt->second->Push(packet);
}

void GopCache::DropOlderGroup(Stream& stream)
{
    stream.packets.erase(stream.packets.begin(), stream.packets.begin() + static_cast<long>(stream.newestStart));
    cachedBytes_ -= stream.newestStart;
    stream.newestStart = 0;
    stream.newestIncomplete = false;
}

void GopCache::Drop(Stream& stream)
{
    cachedBytes_ -= stream.packets.size();
    stream.packets.clear();
    stream.started = false;
    stream.newestStart = 0;
    stream.newestIncomplete = false;
}

void GopCache::AppendCached(std::uint16_t pid, std::vector<std::uint8_t>& out) const
{
    auto found = streams_.find(pid);
    if (found != streams_.end())
        out.insert(out.end(), found->second.packets.begin(), found->second.packets.end());
}

void GopCache::ReadPat(const std::uint8_t* section, std::size_t size)
{
    if (!IsCurrent(section, size, PatTableId))
        return;
    ts::ByteReader body = SectionBody(section, size);
    while (body.remaining() >= 4) {
        const std::uint16_t programNumber = body.u16();
        const std::uint16_t pid = body.pid13();
        // Programme 0 names the network PID; a PID already known as a stream is no PMT.
        if (programNumber == 0 || pmts_.count(pid) != 0 || codings_[pid] != Coding::None || pid == ts::PatPid)
            continue;
        pmts_.emplace(pid, std::make_unique<ts::SectionAssembler>(
                               pid, [this](const std::uint8_t* pmt, std::size_t length) { ReadPmt(pmt, length); }));
    }
}

void GopCache::ReadPmt(const std::uint8_t* section, std::size_t size)
{
    if (!IsCurrent(section, size, PmtTableId))
        return;
    ts::ByteReader body = SectionBody(section, size);
    body.skip(2);  // PCR_PID
    body.skip(body.len12());
    while (body.ok() && body.remaining() >= 5) {
        const std::uint8_t streamType = body.u8();
        const std::uint16_t pid = body.pid13();
        body.skip(body.len12());
        // A PID that carries tables is never taken for a stream.
        if (!body.ok() || pid == ts::PatPid || pmts_.count(pid) != 0)
            continue;
        const Coding coding = CodingOfStreamType(streamType);
        if (coding != codings_[pid]) {
            auto kept = streams_.find(pid);
            if (kept != streams_.end())
                Drop(kept->second);
            codings_[pid] = coding;
        }
    }
}
