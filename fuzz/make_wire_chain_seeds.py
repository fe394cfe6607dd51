#!/usr/bin/env python3
"""Writes the committed seeds of wire_chain_fuzz (whole transport packets):
  demo-psi   the packets of the demo's first PAT, SDT and PMTs, in the order they were
             sent, each table whole
usage: make_wire_chain_seeds.py DEMO.ts OUT_DIR"""
import sys


def pid_of(packet):
    return (packet[1] & 0x1F) << 8 | packet[2]


def pmt_pids(pat_packet):
    # One PAT section in one packet, as the demo sends it: pointer field, then the
    # section; its program loop runs from byte 8 to the CRC.
    section = pat_packet[5 + pat_packet[4]:]
    length = (section[1] & 0x0F) << 8 | section[2]
    loop = section[8:3 + length - 4]
    return {(loop[i + 2] & 0x1F) << 8 | loop[i + 3] for i in range(0, len(loop), 4)
            if loop[i] << 8 | loop[i + 1] != 0}


def main():
    demo = open(sys.argv[1], "rb").read()
    kept, starts = [], None  # starts: unit starts seen so far, by wanted PID
    for at in range(0, len(demo) - 187, 188):
        packet = demo[at:at + 188]
        pid, start = pid_of(packet), packet[1] & 0x40
        if starts is None:
            if pid != 0 or not start:
                continue
            starts = {wanted: 0 for wanted in pmt_pids(packet) | {0x00, 0x11}}
        if pid not in starts:
            continue
        # The first section of each PID: its start and what follows until the next.
        if start:
            starts[pid] += 1
        if starts[pid] == 1:
            kept.append(packet)
        if min(starts.values()) >= 2:
            break
    open(sys.argv[2] + "/demo-psi", "wb").write(b"".join(kept))


main()
