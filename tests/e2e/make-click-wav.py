#!/usr/bin/env python3
"""Writes a mono 16-bit click track: an accented click on each bar's first beat.
Usage: make-click-wav.py FILE BPM SECONDS [RATE]"""
import math
import struct
import sys
import wave

path, bpm, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
rate = int(sys.argv[4]) if len(sys.argv) > 4 else 48000
beat = round(rate * 60 / bpm)
click = int(rate * 0.03)
frames = bytearray()
for i in range(int(rate * seconds)):
    t = i % beat
    downbeat = (i // beat) % 4 == 0
    value = 0.0
    if t < click:
        frequency = 1760.0 if downbeat else 880.0
        value = 0.5 * math.exp(-t / (click / 5)) * math.sin(2 * math.pi * frequency * t / rate)
    frames += struct.pack('<h', int(value * 32767))
with wave.open(path, 'wb') as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(rate)
    out.writeframes(bytes(frames))
