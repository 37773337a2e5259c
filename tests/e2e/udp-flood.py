#!/usr/bin/python3
"""Floods a UDP port from a source nobody announced: packets of the program's UDP path laid out by
hand (beat data, pings and hello replies under a key and an identity never handed out), and packets
that are no such thing (12 bytes, a wrong magic, 1500 bytes of noise).

Usage: udp-flood.py HOST PORT SECONDS PER_SECOND
Prints "metric udp.flood.sent_per_second N packets/s" for the rate reached.
"""

import os
import socket
import struct
import sys
import time

HEADER = struct.Struct("<4sB8s")


def packets():
    stranger = bytes.fromhex("0badc0de0badc0de")
    beat = HEADER.pack(b"LNU1", 3, stranger) + struct.pack("<iIIHH", 7, 100, 40, 0, 1) + b"RSPO" + bytes(60)
    ping = HEADER.pack(b"LNU1", 5, stranger) + struct.pack("<d", 1.0)
    reply = HEADER.pack(b"LNU1", 2, stranger) + struct.pack("<d", 1.0)
    many_fragments = HEADER.pack(b"LNU1", 3, stranger) + struct.pack("<iIIHH", 7, 2**31, 0, 65535, 65535)
    return [beat, ping, reply, many_fragments, b"LNU1" + bytes(8), b"LNX1" + bytes(40), os.urandom(1500)]


def main():
    host, port, seconds, rate = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    kinds = packets()
    batch = max(1, rate // 1000)   # a batch every millisecond, on absolute deadlines
    start = time.monotonic()
    sent = 0
    while True:
        now = time.monotonic() - start
        if now >= seconds:
            break
        due = min(int(now * rate) + batch, int(seconds * rate))
        while sent < due:
            try:
                out.sendto(kinds[sent % len(kinds)], (host, port))
            except OSError:
                pass   # a full send buffer drops the packet, as a network would
            sent += 1
        wait = (sent / rate) - (time.monotonic() - start)
        if wait > 0:
            time.sleep(wait)
    elapsed = time.monotonic() - start
    if elapsed <= 0 or sent / elapsed > rate * 1.5:
        print(f"the flood's own clock is wrong: {sent} packets in {elapsed} s", file=sys.stderr)
        return 1
    print(f"metric udp.flood.sent_per_second {round(sent / elapsed)} packets/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
