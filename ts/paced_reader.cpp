/*
 * Plays a transport stream, from a file or from a copy in memory, at the pace its own PCRs set.
 * Open and OpenMemory end in Start, which picks the PCR PID and a first rate in ticks per byte.
 * NextGroup then copies packets out, works out when they are due and renumbers their continuity
 * counters so that a repeated pass joins the one before; PlayPaced waits for that time and sends.
 * Time is carried by an anchor, a byte position with its tick count, which moves on at each PCR
 * used.
 */
#include "ts/paced_reader.h"

#include "ts/packet.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ts {
namespace {

constexpr std::size_t SyncCheckPackets = 5;
constexpr std::size_t NotFound = SIZE_MAX;
// Two PCRs further apart than this are not one clock (the standard asks for 100 ms).
constexpr std::uint64_t MaxPcrInterval = PcrHz;
constexpr auto StopPollInterval = std::chrono::milliseconds(50);

}  // namespace

bool ParseBitRate(const std::string& text, std::uint64_t& bitsPerSecond)
{
    constexpr std::uint64_t MaxRate = 10000000000ULL;
    std::string number = text;
    std::uint64_t unit = 1;
    if (!number.empty() && (number.back() == 'k' || number.back() == 'M')) {
        unit = number.back() == 'k' ? 1000 : 1000000;
        number.pop_back();
    }
    // Eleven digits are enough for MaxRate, and times 1000000 they still fit in 64 bits, so
    // neither stoull nor the product can overflow. "1500k" gives 1500000.
    if (number.empty() || number.size() > 11 || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::uint64_t value = std::stoull(number) * unit;
    if (value == 0 || value > MaxRate)
        return false;
    bitsPerSecond = value;
    return true;
}

bool IsTransportStream(const std::uint8_t* data, std::size_t size)
{
    if (size < PacketSize)
        return false;
    std::size_t packets = std::min(size / PacketSize, SyncCheckPackets);
    for (std::size_t i = 0; i < packets; ++i)
        if (data[i * PacketSize] != SyncByte)
            return false;
    return true;
}

PacedTsReader::~PacedTsReader()
{
    Close();
}

bool PacedTsReader::Open(const std::string& path, std::string& error)
{
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + ": not a regular file";
        ::close(fd);
        return false;
    }
    std::size_t size = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of 0; an empty file goes on without a mapping and Start turns it down.
    if (size > 0) {
        void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping == MAP_FAILED) {
            // errno is read before close(), which may change it.
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        madvise(mapping, size, MADV_SEQUENTIAL);
        mapping_ = mapping;
        data_ = static_cast<const std::uint8_t*>(mapping);
        size_ = size;
    }
    ::close(fd);
    // The mapping stays valid after the descriptor is closed; if Start refuses the data, its
    // Close() unmaps it.
    return Start(path, error);
}

bool PacedTsReader::OpenMemory(const std::uint8_t* data, std::size_t size, std::string& error)
{
    Close();
    memory_.assign(data, data + size);
    data_ = memory_.data();
    size_ = memory_.size();
    return Start("stream in memory", error);
}

void PacedTsReader::Close()
{
    // Has to come before size_ is cleared, since munmap needs the mapped length.
    if (mapping_ != nullptr)
        munmap(mapping_, size_);
    mapping_ = nullptr;
    memory_.clear();
    data_ = nullptr;
    size_ = 0;
    pcrPid_ = 0;
    pacedByFallback_ = false;
    loops_ = 0;
}

bool PacedTsReader::Start(const std::string& name, std::string& error)
{
    if (!IsTransportStream(data_, size_)) {
        error = name + ": not an MPEG-2 transport stream (no sync byte 0x47 every 188 bytes)";
        Close();
        return false;
    }
    // The first PID that carries a PCR sets the pace; it needs a second PCR for a rate.
    std::size_t first = NotFound;
    for (std::size_t offset = 0; offset != NotFound && first == NotFound; offset = NextPacketOffset(offset)) {
        PacketHeader header;
        if (ParsePacket(data_ + offset, PacketSize, header) && header.hasPcr) {
            pcrPid_ = header.pid;
            first = offset;
        }
    }
    std::uint64_t pcr = 0;
    bool discontinuity = false;
    // PcrAt compares with pcrPid_, so that is set first. The pair that starts at this PCR alone
    // decides between PCR pace and fallback.
    ticksPerByte_ = first != NotFound && PcrAt(first, pcr, discontinuity) ? RateAfter(first, pcr) : 0;
    pacedByFallback_ = ticksPerByte_ <= 0;
    if (pacedByFallback_) {
        pcrPid_ = 0;
        // With a fallback of 8000000 bit/s and a 27 MHz clock, 216000000 / 8000000 gives 27 ticks
        // per byte.
        ticksPerByte_ = double(PcrHz) * 8 / double(fallbackRate_ > 0 ? fallbackRate_ : DefaultFallbackRate);
    }
    offset_ = 0;
    passStart_ = 0;
    anchorPosition_ = 0;
    anchorTicks_ = 0;
    loops_ = 0;
    lastCounter_.fill(-1);
    shiftSet_.reset();
    return true;
}

bool PacedTsReader::IsPacketAt(std::size_t offset) const
{
    // The first test keeps the subtraction from wrapping, also for NotFound.
    return offset <= size_ && size_ - offset >= PacketSize && data_[offset] == SyncByte;
}

// The first offset from `from` where a sync byte is followed by another one a packet
// later (or by the end of the file).
std::size_t PacedTsReader::FindSync(std::size_t from) const
{
    for (std::size_t offset = from; offset < size_ && size_ - offset >= PacketSize; ++offset) {
        if (data_[offset] != SyncByte)
            continue;
        std::size_t next = offset + PacketSize;
        // The loop condition keeps next within size_. In 400 bytes a sync byte at 188 has next at
        // 376 with 24 bytes left, too few for a packet, so it is taken alone.
        if (size_ - next < PacketSize || data_[next] == SyncByte)
            return offset;
    }
    return NotFound;
}

std::size_t PacedTsReader::NextPacketOffset(std::size_t offset) const
{
    std::size_t next = offset + PacketSize;
    if (IsPacketAt(next))
        return next;
    return FindSync(next);
}

bool PacedTsReader::PcrAt(std::size_t offset, std::uint64_t& pcr, bool& discontinuity) const
{
    PacketHeader header;
    if (!ParsePacket(data_ + offset, PacketSize, header) || header.pid != pcrPid_ || !header.hasPcr)
        return false;
    pcr = header.pcr;
    discontinuity = header.discontinuity;
    return true;
}

std::size_t PacedTsReader::FindPcr(std::size_t from) const
{
    for (std::size_t offset = from; offset != NotFound; offset = NextPacketOffset(offset)) {
        std::uint64_t pcr;
        bool discontinuity;
        if (PcrAt(offset, pcr, discontinuity))
            return offset;
    }
    return NotFound;
}

// Ticks per byte from the PCR at `pcrOffset` to the next one of the same clock in this
// pass over the file; 0 when there is none.
double PacedTsReader::RateAfter(std::size_t pcrOffset, std::uint64_t pcr) const
{
    std::size_t next = FindPcr(NextPacketOffset(pcrOffset));
    std::uint64_t nextPcr = 0;
    bool discontinuity = false;
    if (next == NotFound || !PcrAt(next, nextPcr, discontinuity) || discontinuity)
        return 0;
    std::uint64_t distance = PcrDistance(pcr, nextPcr);
    if (distance == 0 || distance > MaxPcrInterval)
        return 0;
    // PCRs 1015200 ticks and 188000 bytes apart give 5.4 ticks per byte.
    return double(distance) / double(next - pcrOffset);
}

// The first packet of a PID in a pass takes the counter that follows the last one
// handed out (the same one for a packet without payload, which does not advance it);
// the PID's later packets of the pass keep their distances from it, so duplicates and
// gaps in the file stay as they are.
void PacedTsReader::ContinueCounter(std::uint8_t* packet)
{
    std::uint16_t pid = PacketPid(packet);
    if (pid == NullPid)
        return;
    std::uint8_t counter = packet[3] & 0x0F;
    if (!shiftSet_[pid]) {
        bool payload = packet[3] & 0x10;
        std::int8_t last = lastCounter_[pid];
        // After 9, a first packet with payload and counter 3 gets the shift (9 + 1 - 3) & 15 = 7
        // and goes out as 10, the next one with 4 as 11. The mask also brings a negative
        // difference back into 0 to 15.
        counterShift_[pid] = last < 0 ? 0 : std::uint8_t((last + (payload ? 1 : 0) - counter) & 0x0F);
        shiftSet_[pid] = true;
    }
    counter = std::uint8_t((counter + counterShift_[pid]) & 0x0F);
    packet[3] = std::uint8_t((packet[3] & 0xF0) | counter);
    lastCounter_[pid] = std::int8_t(counter);
}

bool PacedTsReader::NextGroup(std::size_t count, std::vector<std::uint8_t>& group, std::chrono::nanoseconds& due)
{
    group.clear();
    if (data_ == nullptr)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        // Bytes passed over in search of a sync byte still count in the position, so they take up
        // time too.
        if (!IsPacketAt(offset_))
            offset_ = FindSync(offset_);
        if (offset_ == NotFound) {
            if (!looping_)
                break;
            // Start over; the clock goes on at the current rate.
            passStart_ += size_;
            offset_ = 0;
            ++loops_;
            shiftSet_.reset();
            if (!IsPacketAt(offset_))
                break;
        }
        std::uint64_t position = passStart_ + offset_;
        // Computed before the rate changes below: the stretch up to this packet belongs to the old
        // rate, and the clock does not jump.
        double ticks = anchorTicks_ + double(position - anchorPosition_) * ticksPerByte_;
        std::uint64_t pcr;
        bool discontinuity;
        if (!pacedByFallback_ && PcrAt(offset_, pcr, discontinuity)) {
            anchorPosition_ = position;
            anchorTicks_ = ticks;
            double rate = RateAfter(offset_, pcr);
            // At the last PCR of a pass or before a discontinuity there is no new rate, and the
            // old one goes on.
            if (rate > 0)
                ticksPerByte_ = rate;
        }
        // The first packet's time counts for the whole group; 27 ticks are 1000 ns.
        if (i == 0)
            due = std::chrono::nanoseconds(static_cast<std::int64_t>(ticks * 1000.0 / 27.0));
        group.insert(group.end(), data_ + offset_, data_ + offset_ + PacketSize);
        // Works on the copy in group; the file's mapping is read-only.
        ContinueCounter(group.data() + group.size() - PacketSize);
        offset_ += PacketSize;
    }
    return !group.empty();
}

bool PlayPaced(PacedTsReader& reader, std::size_t groupSize,
               const std::function<bool(const std::uint8_t* data, std::size_t size)>& send,
               const std::atomic<bool>& stop)
{
    std::vector<std::uint8_t> group;
    std::chrono::nanoseconds due{};
    auto start = std::chrono::steady_clock::now();
    while (!stop && reader.NextGroup(groupSize, group, due)) {
        // Due times count from the start of the stream and are added to one fixed start, so a slow
        // send does not push later groups back; a late group goes out at once.
        auto at = start + due;
        while (!stop) {
            auto now = std::chrono::steady_clock::now();
            if (now >= at)
                break;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(at - now, StopPollInterval));
        }
        if (stop)
            break;
        if (!send(group.data(), group.size()))
            return false;
    }
    // The end of the stream and a stop both count as success; false means only that send failed.
    return true;
}

}  // namespace ts
