/*
 * Keeps the recent packets of a group's audio and video streams, ready to be copied out for a
 * graph that starts later. Packets of the PAT and PMT PIDs go to section assemblers, whose
 * callbacks fill codings_; from then on a PID with a coding is cached instead of parsed. Each
 * stream holds one run of packets, cut at random-access points and when a byte bound is reached.
 * Each change in the packets held is matched in cachedBytes_ and in the shared budget. The cache
 * itself takes no lock, so calls on one cache must not overlap.
 */
#include "filters/receiver/gop_cache.h"

#include "ts/byte_reader.h"
#include "ts/tables.h"

namespace {

// What announces a picture to start from, after a start code 00 00 01: the
// MPEG-1/2 sequence_header_code; the H.264 nal_unit_types of an IDR slice and
// a sequence parameter set; the HEVC nal_unit_types of IRAP pictures, the VPS
// and the SPS.
constexpr std::uint8_t SequenceHeaderCode = 0xB3;
constexpr unsigned H264IdrSlice = 5;
constexpr unsigned H264SequenceParameterSet = 7;
constexpr unsigned HevcFirstIrap = 16;
constexpr unsigned HevcLastIrap = 21;
constexpr unsigned HevcVideoParameterSet = 32;
constexpr unsigned HevcSequenceParameterSet = 33;
// Bytes of a PES header before PES_header_data_length: stream_id,
// PES_packet_length and the two flag bytes.
constexpr std::size_t PesFieldsBeforeHeaderLength = 5;

// The byte after a start code 00 00 01 announces what follows.
bool AnnouncesRandomAccess(std::uint8_t code, ts::Coding coding)
{
    switch (coding) {
    case ts::Coding::Mpeg1Video:
    case ts::Coding::Mpeg2Video:
        return code == SequenceHeaderCode;
    case ts::Coding::H264: {
        // The low five bits hold the type: 0x65 gives 5, an IDR slice, and 0x67 gives 7, a
        // parameter set.
        const unsigned type = code & 0x1F;
        return type == H264IdrSlice || type == H264SequenceParameterSet;
    }
    case ts::Coding::Hevc: {
        // The type sits above the lowest bit: 0x40 gives 32, a VPS, and 0x26 gives 19, an IRAP
        // picture.
        const unsigned type = (code >> 1) & 0x3F;
        return (type >= HevcFirstIrap && type <= HevcLastIrap) || type == HevcVideoParameterSet ||
               type == HevcSequenceParameterSet;
    }
    default:
        return false;
    }
}

// Refuses sections sent ahead of their use (current_next_indicator 0), so the cache follows only
// the tables now in force.
bool IsCurrent(const std::uint8_t* section, std::size_t size, std::uint8_t tableId)
{
    ts::SectionHeader header;
    return ts::ParseSectionHeader(section, size, header) && header.tableId == tableId && header.syntax &&
           header.currentNext;
}

}  // namespace

bool StartsAtRandomAccessPoint(const std::uint8_t* packet, ts::Coding coding)
{
    ts::PacketHeader header;
    if (!ts::ParsePacket(packet, ts::PacketSize, header) || !header.unitStart || !header.hasPayload())
        return false;
    // Neither case needs the payload: any audio PES will do, and the flag is the sender's own
    // word.
    if (ts::IsAudio(coding) || header.randomAccess)
        return true;
    ts::ByteReader pes(packet + header.payloadOffset, header.payloadSize);
    if (pes.u24() != ts::PesStartCodePrefix)
        return false;
    pes.skip(PesFieldsBeforeHeaderLength);
    // The byte read is the length of the optional header fields. With 10 of them the elementary
    // stream begins at offset 3 + 5 + 1 + 10 = 19 of the PES.
    pes.skip(pes.u8());
    const std::uint8_t* data = pes.current();
    // A header that runs past this packet leaves nothing to search, and the answer is false.
    const std::size_t size = pes.ok() ? pes.remaining() : 0;
    for (std::size_t at = 0; at + 3 < size; ++at)
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && AnnouncesRandomAccess(data[at + 3], coding))
            return true;
    return false;
}

GopCache::GopCache(CacheBudget& shared)
    : pat_(std::make_unique<ts::SectionAssembler>(
          ts::PatPid, [this](const std::uint8_t* section, std::size_t size) { ReadPat(section, size); }))
    , shared_(shared)
{ }

GopCache::~GopCache()
{
    // The shared total outlives this cache, so what it still holds is given back; otherwise the
    // other caches would have less room for good.
    shared_.Remove(cachedBytes_);
}

CacheBudget& GopCache::SharedCaches()
{
    static CacheBudget shared(SharedBudget);
    return shared;
}

void GopCache::Push(const std::uint8_t* packets, std::size_t size)
{
    for (std::size_t at = 0; at + ts::PacketSize <= size; at += ts::PacketSize)
        PushPacket(packets + at);
}

void GopCache::PushPacket(const std::uint8_t* packet)
{
    const std::uint16_t pid = ts::PacketPid(packet);
    const ts::Coding coding = codings_[pid];
    if (coding != ts::Coding::None) {
        Stream& stream = streams_[pid];
        const bool unitStart = ts::PacketStartsUnit(packet);
        // The newest random-access point's PES is whole: the older group goes.
        if (stream.newestIncomplete && unitStart)
            DropOlderGroup(stream);
        // Done after the older group is dropped, because newestStart is overwritten here. With
        // audio PES A, B and C of two packets each, B starts at 376; when C starts, A's 376 bytes
        // go, B moves to 0 and C starts at 376.
        if (unitStart && StartsAtRandomAccessPoint(packet, coding)) {
            stream.started = true;
            stream.newestStart = stream.packets.size();
            stream.newestIncomplete = true;
        }
        const std::size_t budget = ts::IsAudio(coding) ? AudioBudget : StreamBudget;
        // Evaluated afresh at each call, so the second test below sees what the first drop freed.
        // StreamBudget holds 22310 whole packets, AudioBudget 348.
        auto overBudget = [&] {
            return stream.packets.size() + ts::PacketSize > budget || cachedBytes_ + ts::PacketSize > GroupBudget ||
                   !shared_.Fits(ts::PacketSize);
        };
        if (stream.started && overBudget() && stream.newestStart > 0)
            DropOlderGroup(stream);
        // Dropping clears started, so this packet isn't kept either, nor those after it until the
        // next random-access point.
        if (stream.started && overBudget())
            Drop(stream);
        if (stream.started) {
            stream.packets.insert(stream.packets.end(), packet, packet + ts::PacketSize);
            cachedBytes_ += ts::PacketSize;
            shared_.Add(ts::PacketSize);
        }
        return;
    }
    if (pid == ts::PatPid) {
        pat_->Push(packet);
        return;
    }
    // Reached by PIDs without a coding; those that aren't PMTs either are ignored.
    auto pmt = pmts_.find(pid);
    if (pmt != pmts_.end())
        pmt->second->Push(packet);
}

void GopCache::DropOlderGroup(Stream& stream)
{
    // newestStart is both the offset of the cut and the number of bytes freed. At 0 nothing is
    // erased.
    stream.packets.erase(stream.packets.begin(), stream.packets.begin() + static_cast<long>(stream.newestStart));
    cachedBytes_ -= stream.newestStart;
    shared_.Remove(stream.newestStart);
    stream.newestStart = 0;
    stream.newestIncomplete = false;
}

// The entry stays in streams_, empty, and fills again from the next random-access point.
void GopCache::Drop(Stream& stream)
{
    cachedBytes_ -= stream.packets.size();
    shared_.Remove(stream.packets.size());
    stream.packets.clear();
    stream.started = false;
    stream.newestStart = 0;
    stream.newestIncomplete = false;
}

void GopCache::AppendCached(std::uint16_t pid, std::vector<std::uint8_t>& out) const
{
    // Looked up with find, so asking for an unknown PID adds no entry and leaves out unchanged.
    auto found = streams_.find(pid);
    if (found != streams_.end())
        out.insert(out.end(), found->second.packets.begin(), found->second.packets.end());
}

void GopCache::ReadPat(const std::uint8_t* section, std::size_t size)
{
    if (!IsCurrent(section, size, ts::PatTableId))
        return;
    const ts::PatSection pat(ts::SectionData(section, size));
    for (const ts::PatProgram& program : pat.programs()) {
        const std::uint16_t pid = program.pid;
        // Programme 0 names the network PID; a PID already known as a stream is no PMT.
        if (program.programNumber == 0 || pmts_.count(pid) != 0 || codings_[pid] != ts::Coding::None ||
            pid == ts::PatPid)
            continue;
        // Assemblers are added and never removed, so a repeated PAT finds its PIDs here and keeps
        // sections in progress.
        pmts_.emplace(pid, std::make_unique<ts::SectionAssembler>(
                               pid, [this](const std::uint8_t* pmt, std::size_t length) { ReadPmt(pmt, length); }));
    }
}

void GopCache::ReadPmt(const std::uint8_t* section, std::size_t size)
{
    if (!IsCurrent(section, size, ts::PmtTableId))
        return;
    const ts::PmtSection pmt(ts::SectionData(section, size));
    for (const ts::PmtStream& stream : pmt.streams()) {
        // A PID that carries tables is never taken for a stream.
        if (stream.pid == ts::PatPid || pmts_.count(stream.pid) != 0)
            continue;
        const ts::Coding coding = ts::ClassifyCoding(stream.streamType, stream.descriptors);
        // PMTs repeat all the time; an unchanged coding must leave the cached packets alone. After
        // a change they are dropped, since their starting points were chosen for the old coding.
        if (coding != codings_[stream.pid]) {
            auto kept = streams_.find(stream.pid);
            if (kept != streams_.end())
                Drop(kept->second);
            codings_[stream.pid] = coding;
        }
    }
}
