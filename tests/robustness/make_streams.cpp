// robustness_streams DEMO.ts OUT_DIR
// Rewrites the demo multiplex into the streams the robustness tests play, packet for
// packet (same length, same timing), changing everything from 40 % of the file on:
//   pmt_move.ts  programme 1's PMT gets the next version and moves its PIDs
//                (0x101 -> 0x111, 0x102 -> 0x112, 0x103 -> 0x113, PCR with the video),
//                and its packets move with it;
//   pat_gone.ts  the PAT's packets become null packets.
#include "ts/crc32.h"
#include "ts/packet.h"

#include <cstdio>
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
    return Write(dir + "/pmt_move.ts", moved) && Write(dir + "/pat_gone.ts", patGone) ? 0 : 1;
}
