#!/usr/bin/python3
"""The voice call's test signals, made and measured.

The producer's side sends its voice (bursts on 200 Hz with harmonics up to 800 Hz) and its music
(a steady 1500 Hz tone); the artist's signal, played into the program's input, is bursts on 330 Hz
with harmonics up to 1320 Hz, 300 ms on and 200 ms off, whose lines sit well apart from both.

  voice-levels.py artist FILE SECONDS
      writes the artist's signal as raw mono float32 at 48 kHz
  voice-levels.py levels FILE FROM TO
      prints the level, in dB of full scale (mean square), of "voice", "music" and "artist" (the
      power on their lines) and of "all" (every sample) between FROM and TO seconds, one a line
  voice-levels.py click FILE [FROM]
      prints, in samples, where the first click at or after FROM seconds starts: a rise of the
      high band (above 4 kHz), where none of the test signals has power
FILE is raw mono float32 at 48 kHz (timeline-recorder's) or a WAV; a WAV still being written is read
to its end, whatever its header says yet.
"""

import struct
import sys

import numpy as np

RATE = 48000
LINES = {
    "voice": [200.0 * k for k in range(1, 5)],
    "music": [1500.0],
    "artist": [330.0 * k for k in range(1, 5)],
}
HALF_WIDTH_HZ = 15.0   # wide enough for the bursts' envelopes, narrow enough to keep the lines apart


def artist_signal(seconds):
    t = np.arange(int(seconds * RATE)) / RATE
    period, burst = 0.5, 0.3
    within = np.mod(t, period)
    envelope = np.where(within < burst, np.sin(np.pi * within / burst), 0.0)
    harmonics = sum(np.sin(2 * np.pi * 330.0 * k * t) / k for k in range(1, 5))
    return (0.3 * envelope * harmonics / 2.09).astype(np.float32)


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return np.frombuffer(data[: len(data) // 4 * 4], dtype="<f4").astype(np.float64)
    at, bits = 12, 16
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"fmt ":
            channels, bits = struct.unpack("<H", data[at + 10:at + 12])[0], struct.unpack("<H", data[at + 22:at + 24])[0]
            if channels != 1 or bits != 16:
                sys.exit(f"{path}: only mono 16-bit WAV is read here")
        if kind == b"data":
            body = data[at + 8:]
            return np.frombuffer(body[: len(body) // 2 * 2], dtype="<i2").astype(np.float64) / 32768.0
        at += 8 + size + (size & 1)
    sys.exit(f"{path}: no data in the WAV")


def db(mean_square):
    return 10.0 * np.log10(mean_square + 1e-20)


def levels(samples):
    window = np.hanning(len(samples))
    spectrum = np.abs(np.fft.rfft(samples * window)) ** 2
    scale = 2.0 / (len(samples) ** 2 * np.mean(window ** 2))
    hz = np.fft.rfftfreq(len(samples), 1.0 / RATE)
    out = {}
    for name, lines in LINES.items():
        on_lines = np.zeros(len(hz), dtype=bool)
        for line in lines:
            on_lines |= np.abs(hz - line) <= HALF_WIDTH_HZ
        out[name] = db(scale * spectrum[on_lines].sum())
    out["all"] = db(np.mean(samples ** 2))
    return out


def first_click(samples, start):
    spectrum = np.fft.rfft(samples)
    spectrum[np.fft.rfftfreq(len(samples), 1.0 / RATE) < 4000.0] = 0.0
    high = np.abs(np.fft.irfft(spectrum, len(samples)))
    floor = np.median(high[start:]) if start < len(high) else 0.0
    threshold = max(0.05, 20.0 * floor)
    above = np.nonzero(high[start:] > threshold)[0]
    return start + int(above[0]) if len(above) else None


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "artist":
        artist_signal(float(sys.argv[3])).tofile(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "levels":
        samples = read(sys.argv[2])
        first, last = int(float(sys.argv[3]) * RATE), int(float(sys.argv[4]) * RATE)
        if first < 0 or last > len(samples) or last - first < RATE // 10:
            sys.exit(f"{sys.argv[2]}: {first}-{last} is not inside its {len(samples)} samples")
        for name, level in levels(samples[first:last]).items():
            print(f"{name} {level:.1f}")
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "click":
        samples = read(sys.argv[2])
        at = first_click(samples, int(float(sys.argv[3]) * RATE) if len(sys.argv) == 4 else 0)
        if at is None:
            sys.exit(f"{sys.argv[2]}: no click")
        print(at)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
