#!/usr/bin/env python3
"""Prints the broadcast-wave time reference (the first sample's position) of a WAV file, or 0."""
import struct
import sys

with open(sys.argv[1], 'rb') as f:
    data = f.read()
at = 12
while at + 8 <= len(data):
    name, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
    if name == b'bext':
        print(struct.unpack('<Q', data[at + 8 + 338:at + 8 + 346])[0])
        sys.exit(0)
    at += 8 + size + (size & 1)
print(0)
