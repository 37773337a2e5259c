#!/usr/bin/python3
"""Writes takes as the program records them, for the cloud backup's end-to-end test.

Usage: make-cloud-takes.py TAKES_FOLDER SONG FIRST COUNT
Makes COUNT takes numbered from FIRST in the song folder SONG (with its ".song" file): 24-bit mono WAV
files of half a second of tone and noise at 48 kHz, each with its JSON description.
"""
import json
import math
import os
import random
import struct
import sys
import uuid
import wave

folder, song, first, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
song_folder = os.path.join(folder, song)
os.makedirs(song_folder, exist_ok=True)
song_file = os.path.join(song_folder, ".song")
if not os.path.exists(song_file):
    with open(song_file, "w", newline="\r\n") as f:
        json.dump({"id": uuid.uuid4().hex, "sources": [], "used": 1766300000000}, f, indent=2)
song_id = json.load(open(song_file))["id"]

for take in range(first, first + count):
    stem = "take-%d-bar1" % take
    rng = random.Random(take)
    frames = bytearray()
    samples = 24000
    for i in range(samples):
        value = 0.2 * math.sin(i * 0.01 * take) + 0.05 * (rng.random() * 2 - 1)
        frames += struct.pack("<i", int(value * 8388607))[:3]
    with wave.open(os.path.join(song_folder, stem + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(3)
        w.setframerate(48000)
        w.writeframes(bytes(frames))
    description = {"take": take, "song": song_id, "songName": song, "session": uuid.uuid4().hex, "source": "",
                   "startSample": 0, "startPpq": 0.0, "startBar": 1, "sampleRate": 48000.0, "bpm": 120.0,
                   "lengthSamples": samples, "wav": stem + ".wav", "ongoing": False}
    with open(os.path.join(song_folder, stem + ".json"), "w", newline="\r\n") as f:
        json.dump(description, f, indent=2)
