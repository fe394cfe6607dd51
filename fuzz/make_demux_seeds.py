#!/usr/bin/env python3
"""Writes the committed seeds of demux_fuzz (2 bytes of PID, then packets):
  demo-video-head   the first 24 packets of the demo's video PID 0x101
  timestamp-jumps   PES of PID 0x101 whose PTS/DTS go forward, back, far away and across
                    the 33-bit wrap, with a continuity gap and a duplicate between them
usage: make_demux_seeds.py DEMO.ts OUT_DIR"""
import sys

PID = 0x101


def packets(stream, pid, count):
    out = []
    for at in range(0, len(stream) - 187, 188):
        p = stream[at:at + 188]
        if p[0] == 0x47 and ((p[1] & 0x1F) << 8 | p[2]) == pid:
            out.append(p)
            if len(out) == count:
                break
    return b"".join(out)


def timestamp(marker, value):
    value &= (1 << 33) - 1
    return bytes([marker << 4 | (value >> 29) & 0x0E | 1, (value >> 22) & 0xFF, (value >> 14) & 0xFE | 1,
                  (value >> 7) & 0xFF, (value << 1) & 0xFE | 1])


def pes_packet(counter, pts, dts):
    header = b"\x80\xC0\x0A" + timestamp(3, pts) + timestamp(1, dts)
    pes = b"\x00\x00\x01\xE0\x00\x00" + header + b"\x00\x00\x01\xB3" + bytes(range(16))
    payload = pes + b"\xFF" * (184 - len(pes))
    return bytes([0x47, 0x40 | PID >> 8, PID & 0xFF, 0x10 | counter & 0x0F]) + payload


def main():
    demo = open(sys.argv[1], "rb").read()
    prefix = bytes([PID >> 8, PID & 0xFF])
    open(sys.argv[2] + "/demo-video-head", "wb").write(prefix + packets(demo, PID, 24))
    times = [90000, 93600, 97200, 90000, 8 * 90000, (1 << 33) - 1800, 1800, 5400, 100 * 90000]
    counters = [0, 1, 2, 3, 5, 6, 6, 7, 8]  # a gap before the fifth, a duplicate at the seventh
    jumps = b"".join(pes_packet(c, t + 3600, t) for c, t in zip(counters, times))
    open(sys.argv[2] + "/timestamp-jumps", "wb").write(prefix + jumps)


main()
