#!/usr/bin/env python3
"""The producer's copy of a take against the take's files on disk: every sample on disk is in the
producer's copy at the same place on the timeline, and outside the files the producer's copy is
silent (the time the artist was away). Raw mono float files.
Usage: compare-takes.py PRODUCER_RAW PRODUCER_FIRST_SAMPLE [FILE_RAW FILE_START_SAMPLE]...
"""
import sys

producer, first = open(sys.argv[1], 'rb').read(), int(sys.argv[2])
files = [(open(sys.argv[i], 'rb').read(), int(sys.argv[i + 1])) for i in range(3, len(sys.argv), 2)]
compared = 0
for data, start in files:
    at = (start - first) * 4
    if at < 0 or producer[at:at + len(data)] != data:
        print(f"the file at {start} ({len(data) // 4} samples) is not in the producer's take")
        sys.exit(1)
    compared += len(data) // 4
covered = bytearray(len(producer))
for data, start in files:
    at = (start - first) * 4
    covered[at:at + len(data)] = b'\x01' * len(data)
extra = sum(1 for i in range(0, len(producer), 4) if not covered[i] and producer[i:i + 4] != b'\0\0\0\0')
if extra:
    print(f"the producer has {extra} samples that are not on disk")
    sys.exit(1)
print(f"{len(files)} files on disk, {compared} samples, equal to the producer's copy ({len(producer) // 4} samples, the rest silent)")
