// robustness_streams DEMO.ts OUT_DIR
// Rewrites the demo multiplex into the streams the robustness tests play, packet for
// packet (same length, same timing), changing everything from 40 % of the file on:
//   pmt_move.ts  programme 1's PMT gets the next version and moves its PIDs
//                (0x101 -> 0x111, 0x102 -> 0x112, 0x103 -> 0x113, PCR with the video),
//                and its packets move with it;
//   pat_gone.ts  the PAT's packets become null packets;
// and, from the first packet on, the streams a sender may come back with after an
// outage:
//   moved_pids.ts       every elementary stream PID + 0x800 and every PMT PID + 0x100,
//                       the PAT and the PMTs in their next version;
//   other_multiplex.ts  the same in another multiplex: transport_stream_id 2 in the PAT,
//                       the SDT (its next version too) and the EIT.
#include "ts/crc32.h"
#include "ts/packet.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kMovedPmtPid = 0x1000;
constexpr uint16_t kPidShift = 0x010;

void SetPacketPid(uint8_t* p, uint16_t pid)
{
    p[1] = static_cast<uint8_t>((p[1] & 0xE0) | (pid >> 8));
    p[2] = static_cast<uint8_t>(pid);
}

bool Moves(uint16_t pid)
{
    return pid == 0x101 || pid == 0x102 || pid == 0x103;
}

uint16_t Moved(uint16_t pid)
{
    return Moves(pid) ? static_cast<uint16_t>(pid + kPidShift) : pid;
}

// Rewrites a PMT section that starts in this packet and ends in it; false otherwise.
bool RewritePmt(uint8_t* packet)
{
    ts::PacketHeader header;
    if (!ts::ParsePacket(packet, ts::PacketSize, header) || !header.unitStart || !header.hasPayload())
        return false;
    uint8_t* payload = packet + header.payloadOffset;
    uint8_t* end = packet + ts::PacketSize;
    uint8_t* s = payload + 1 + payload[0];
    if (s + 12 > end || s[0] != ts::PmtTableId)
        return false;
    const size_t length = 3 + ((s[1] & 0x0F) << 8 | s[2]);
    if (s + length > end || length < 16)
        return false;
    const uint8_t version = static_cast<uint8_t>(((s[5] >> 1) + 1) & 0x1F);
    s[5] = static_cast<uint8_t>((s[5] & 0xC1) | version << 1);
    auto rewrite = [](uint8_t* at) {
        const uint16_t pid = Moved(static_cast<uint16_t>((at[0] & 0x1F) << 8 | at[1]));
        at[0] = static_cast<uint8_t>((at[0] & 0xE0) | pid >> 8);
        at[1] = static_cast<uint8_t>(pid);
    };
    rewrite(s + 8);
    uint8_t* es = s + 12 + ((s[10] & 0x0F) << 8 | s[11]);
    uint8_t* esEnd = s + length - 4;
    while (es + 5 <= esEnd) {
        rewrite(es + 1);
        es += 5 + ((es[3] & 0x0F) << 8 | es[4]);
    }
    const uint32_t crc = ts::Crc32Mpeg2(s, length - 4);
    for (int i = 0; i < 4; ++i)
        s[length - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return true;
}

// The PIDs of moved_pids.ts and other_multiplex.ts.
constexpr uint16_t kFirstEsPid = 0x100, kFirstPmtPid = 0x1000, kLastPmtPid = 0x10FF;
constexpr uint16_t kEsShift = 0x800, kPmtShift = 0x100;
constexpr uint16_t kOtherTransportStreamId = 2;

uint16_t Remapped(uint16_t pid)
{
    if (pid >= kFirstPmtPid && pid <= kLastPmtPid)
        return static_cast<uint16_t>(pid + kPmtShift);
    if (pid >= kFirstEsPid && pid < kFirstPmtPid)
        return static_cast<uint16_t>(pid + kEsShift);
    return pid;
}

uint16_t Read13(const uint8_t* at)
{
    return static_cast<uint16_t>((at[0] & 0x1F) << 8 | at[1]);
}

void Write13(uint8_t* at, uint16_t pid)
{
    at[0] = static_cast<uint8_t>((at[0] & 0xE0) | pid >> 8);
    at[1] = static_cast<uint8_t>(pid);
}

void NextVersion(std::vector<uint8_t>& s)
{
    s[5] = static_cast<uint8_t>((s[5] & 0xC1) | (((s[5] >> 1) + 1) & 0x1F) << 1);
}

void WriteCrc(std::vector<uint8_t>& s)
{
    const uint32_t crc = ts::Crc32Mpeg2(s.data(), s.size() - 4);
    for (int i = 0; i < 4; ++i)
        s[s.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// Calls `change` with every whole section carried on `pid` (each starting in its
// packets' payload after a pointer_field, running over as many packets as it takes),
// and writes the section back where its bytes were, CRC_32 anew.
void RewriteSections(std::vector<uint8_t>& file, uint16_t pid, const std::function<void(std::vector<uint8_t>&)>& change)
{
    std::vector<uint8_t*> places;  // the bytes of the section being gathered
    std::vector<uint8_t> section;
    auto finish = [&] {
        if (section.size() < 3 || section[0] == 0xFF)
            return;
        const size_t length = 3 + ((section[1] & 0x0F) << 8 | section[2]);
        if (section.size() < length)
            return;
        section.resize(length);
        change(section);
        WriteCrc(section);
        for (size_t i = 0; i < length; ++i)
            *places[i] = section[i];
    };
    for (size_t at = 0; at + ts::PacketSize <= file.size(); at += ts::PacketSize) {
        uint8_t* packet = file.data() + at;
        ts::PacketHeader header;
        if (ts::PacketPid(packet) != pid || !ts::ParsePacket(packet, ts::PacketSize, header) || !header.hasPayload())
            continue;
        uint8_t* payload = packet + header.payloadOffset;
        uint8_t* end = packet + ts::PacketSize;
        if (header.unitStart) {
            uint8_t* start = payload + 1 + payload[0];
            for (uint8_t* b = payload + 1; b < start && b < end; ++b) {
                places.push_back(b);
                section.push_back(*b);
            }
            finish();
            places.clear();
            section.clear();
            payload = start;
        }
        for (uint8_t* b = payload; b < end; ++b) {
            places.push_back(b);
            section.push_back(*b);
        }
    }
    finish();
}

// The whole file in moved PIDs (and, for another multiplex, another
// transport_stream_id), every table changed in its next version.
std::vector<uint8_t> MovedEverywhere(const std::vector<uint8_t>& demo, bool otherMultiplex)
{
    std::vector<uint8_t> out = demo;
    std::vector<uint16_t> pmtPids;
    RewriteSections(out, ts::PatPid, [&](std::vector<uint8_t>& s) {
        if (otherMultiplex) {
            s[3] = 0;
            s[4] = kOtherTransportStreamId;
        }
        NextVersion(s);
        for (size_t i = 8; i + 4 + 4 <= s.size(); i += 4)
            if ((s[i] | s[i + 1]) != 0) {
                pmtPids.push_back(Read13(&s[i + 2]));
                Write13(&s[i + 2], Remapped(Read13(&s[i + 2])));
            }
    });
    std::sort(pmtPids.begin(), pmtPids.end());
    pmtPids.erase(std::unique(pmtPids.begin(), pmtPids.end()), pmtPids.end());
    for (uint16_t pmtPid : pmtPids)
        RewriteSections(out, pmtPid, [](std::vector<uint8_t>& s) {
            if (s[0] != ts::PmtTableId)
                return;
            NextVersion(s);
            Write13(&s[8], Remapped(Read13(&s[8])));
            const size_t end = s.size() - 4;
            for (size_t es = 12 + ((s[10] & 0x0F) << 8 | s[11]); es + 5 <= end;
                 es += 5 + ((s[es + 3] & 0x0F) << 8 | s[es + 4]))
                Write13(&s[es + 1], Remapped(Read13(&s[es + 1])));
        });
    if (otherMultiplex) {
        RewriteSections(out, ts::SdtPid, [](std::vector<uint8_t>& s) {
            if (s[0] != ts::SdtActualTableId)
                return;
            s[3] = 0;
            s[4] = kOtherTransportStreamId;
            NextVersion(s);
        });
        RewriteSections(out, ts::EitPid, [](std::vector<uint8_t>& s) {
            s[8] = 0;
            s[9] = kOtherTransportStreamId;
        });
    }
    for (size_t at = 0; at + ts::PacketSize <= out.size(); at += ts::PacketSize)
        SetPacketPid(out.data() + at, Remapped(ts::PacketPid(out.data() + at)));
    return out;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: robustness_streams DEMO.ts OUT_DIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> demo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t packets = demo.size() / ts::PacketSize;
    if (packets == 0 || demo.size() % ts::PacketSize != 0) {
        std::fprintf(stderr, "robustness_streams: %s is not a transport stream\n", argv[1]);
        return 1;
    }
    const size_t change = packets * 4 / 10;
    std::vector<uint8_t> moved = demo, patGone = demo;
    size_t pmtsRewritten = 0;
    for (size_t i = change; i < packets; ++i) {
        uint8_t* m = moved.data() + i * ts::PacketSize;
        const uint16_t pid = ts::PacketPid(m);
        if (pid == kMovedPmtPid) {
            if (!RewritePmt(m)) {
                std::fprintf(stderr, "robustness_streams: a PMT of PID 0x1000 does not fit in one packet\n");
                return 1;
            }
            ++pmtsRewritten;
        } else if (Moves(pid)) {
            SetPacketPid(m, Moved(pid));
        }
        uint8_t* p = patGone.data() + i * ts::PacketSize;
        if (ts::PacketPid(p) == ts::PatPid) {
            SetPacketPid(p, ts::NullPid);
            p[3] = static_cast<uint8_t>((p[3] & 0x0F) | 0x10);  // payload only
        }
    }
    if (pmtsRewritten == 0) {
        std::fprintf(stderr, "robustness_streams: no PMT of programme 1 after the change\n");
        return 1;
    }
    const std::string dir = argv[2];
    return Write(dir + "/pmt_move.ts", moved) && Write(dir + "/pat_gone.ts", patGone) &&
                   Write(dir + "/moved_pids.ts", MovedEverywhere(demo, false)) &&
                   Write(dir + "/other_multiplex.ts", MovedEverywhere(demo, true))
               ? 0
               : 1;
}
