#!/usr/bin/env python3
"""Writes a transport stream whose PAT lists many programs without PMTs.

    make_missing_pmts.py OUT.ts [PROGRAMS [WITH_PMT]]

The PAT lists PROGRAMS programs (default 255), program n on PMT PID 0x0100 + n;
only the first WITH_PMT of them (default 2) send a PMT (one MPEG-2 video and
one MPEG audio stream, no elementary data). The SDT describes every program
as free television. One second of stream at about 1 Mbit/s, PCR every 40 ms
on PID 0x1FF0, PAT and PMTs every 100 ms, SDT every 500 ms; senders and the
scan dump loop it. The scan of such a multiplex waits for every missing PMT.
"""

import struct
import sys

PACKET = 188
PCR_PID = 0x1FF0
PACKETS_PER_SECOND = 1000000 // 8 // PACKET


def crc32_mpeg2(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def section(table_id, extension, body, number=0, last=0):
    """A long-form section: header, extension, version 0 current, body, CRC."""
    length = 5 + len(body) + 4
    head = struct.pack(">BHHBBB", table_id, 0xB000 | length, extension, 0xC1, number, last)
    data = head + body
    return data + struct.pack(">I", crc32_mpeg2(data))


def pat_sections(programs):
    items = [struct.pack(">HH", n, 0xE000 | (0x0100 + n)) for n in range(1, programs + 1)]
    per_section = 253  # (1021 - 9) / 4 program items in one section
    chunks = [items[i:i + per_section] for i in range(0, len(items), per_section)]
    return [section(0x00, 1, b"".join(chunk), i, len(chunks) - 1) for i, chunk in enumerate(chunks)]


def pmt_section(program):
    video, audio = 0x1000 + 2 * program, 0x1001 + 2 * program
    language = bytes([0x0A, 4]) + b"eng" + bytes([0])
    streams = struct.pack(">BHH", 0x02, 0xE000 | video, 0xF000) + \
        struct.pack(">BHH", 0x03, 0xE000 | audio, 0xF000 | len(language)) + language
    return section(0x02, program, struct.pack(">HH", 0xE000 | PCR_PID, 0xF000) + streams)


def sdt_sections(programs):
    services = []
    for n in range(1, programs + 1):
        name = b"Service %d" % n
        descriptor = bytes([0x48, 3 + len(name), 0x01, 0, len(name)]) + name
        services.append(struct.pack(">HBH", n, 0xFC, 0x8000 | len(descriptor)) + descriptor)
    # Sections of at most 1021 bytes: 8 bytes before the loop, 4 of CRC.
    chunks, chunk = [], b""
    for service in services:
        if len(chunk) + len(service) > 1021 - 12:
            chunks.append(chunk)
            chunk = b""
        chunk += service
    chunks.append(chunk)
    return [section(0x42, 1, struct.pack(">HB", 1, 0xFF) + c, i, len(chunks) - 1) for i, c in enumerate(chunks)]


class Muxer:
    def __init__(self):
        self.packets = []
        self.counters = {}

    def counter(self, pid):
        value = self.counters.get(pid, 0)
        self.counters[pid] = (value + 1) % 16
        return value

    def sections(self, pid, sections):
        """Each section from a packet start, pointer_field 0, padded with 0xFF."""
        for data in sections:
            payload = bytes([0]) + data
            first = True
            while payload:
                chunk, payload = payload[:PACKET - 4], payload[PACKET - 4:]
                header = struct.pack(">BHB", 0x47, (0x4000 if first else 0) | pid, 0x10 | self.counter(pid))
                self.packets.append(header + chunk + b"\xFF" * (PACKET - 4 - len(chunk)))
                first = False

    def pcr(self, seconds):
        base = int(seconds * 90000)
        pcr = struct.pack(">IH", base >> 1, ((base & 1) << 15) | 0x7E00)
        adaptation = bytes([183, 0x10]) + pcr
        header = struct.pack(">BHB", 0x47, PCR_PID, 0x20 | self.counters.get(PCR_PID, 0))
        self.packets.append(header + adaptation + b"\xFF" * (PACKET - 4 - len(adaptation)))

    def null_until(self, count):
        while len(self.packets) < count:
            self.packets.append(struct.pack(">BHB", 0x47, 0x1FFF, 0x10) + b"\xFF" * (PACKET - 4))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    programs = int(sys.argv[2]) if len(sys.argv) > 2 else 255
    with_pmt = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    mux = Muxer()
    pat, sdt = pat_sections(programs), sdt_sections(programs)
    pmts = [pmt_section(n) for n in range(1, with_pmt + 1)]
    for tick in range(100):  # 10 ms each
        if tick % 4 == 0:
            mux.pcr(tick * 0.01)
        if tick % 10 == 0:
            mux.sections(0x0000, pat)
            for n, pmt in enumerate(pmts, start=1):
                mux.sections(0x0100 + n, [pmt])
        if tick % 50 == 0:
            mux.sections(0x0011, sdt)
        mux.null_until((tick + 1) * PACKETS_PER_SECOND // 100)
    with open(sys.argv[1], "wb") as out:
        out.write(b"".join(mux.packets))


if __name__ == "__main__":
    main()
