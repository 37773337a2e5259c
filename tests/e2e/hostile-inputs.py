#!/usr/bin/env python3
"""Writes the hostile inputs of the hostile end-to-end run into a folder.

Relay attacks are record files (a little-endian uint32 length, then that many bytes, per message),
which the devstack relay's "attack" control sends to the artist; web attacks are files the devstack
web service hands out as a booth's answer or beat. Every binary message here fails a check of the
program's, except the amplifying ones, which pass the header checks and claim far more audio than
they hold. None of them is a message a producer could mean: valid acknowledgements, record controls
and beat pieces would change the take itself, and are left out.
Usage: hostile-inputs.py FOLDER
"""
import os
import random
import struct
import sys

rng = random.Random(12)


def tag(letters):
    return struct.pack('<I', int.from_bytes(letters.encode(), 'big'))


def header(letters, take=0, start=0, ppq=0.0, bar=0, bpm=120.0, num=4, den=4, rate=48000.0, channels=2, samples=0):
    return tag(letters) + struct.pack('<iqdidiidii', take, start, ppq, bar, bpm, num, den, rate, channels, samples)


def string(text):
    return text + b'\0'


def records(messages):
    return b''.join(struct.pack('<I', len(m)) + m for m in messages)


def flac_streaminfo(channels, samples, rate=48000):
    bits = (rate << 44) | ((channels - 1) << 41) | (23 << 36) | samples
    info = struct.pack('>HH', 4096, 4096) + b'\0' * 6 + bits.to_bytes(8, 'big') + b'\0' * 16
    return b'fLaC' + bytes([0x80, 0, 0, 34]) + info


# Header fields set outside what the program accepts, one at a time.
BAD_FIELDS = [dict(take=-1), dict(bpm=0.0), dict(bpm=1000.0), dict(bpm=float('nan')), dict(num=0), dict(num=65),
              dict(den=0), dict(den=65), dict(rate=7999.0), dict(rate=384001.0), dict(rate=float('inf')),
              dict(channels=0), dict(channels=9), dict(samples=-1), dict(samples=11520001), dict(ppq=1e17)]


def beat_messages():
    for fields in BAD_FIELDS:
        samples = max(0, min(fields.get('samples', 480), 480))
        channels = min(max(fields.get('channels', 1), 1), 8)
        yield header('RSP2', **{'channels': 1, 'samples': 480, **fields}) + b'\0' * (4 * channels * samples)
        yield header('RSPF', **{'samples': 480, **fields}) + flac_streaminfo(2, 480)
        yield header('RSPO', **{'samples': 960, **fields}) + bytes([1]) + struct.pack('<hh', 312, 0)
    yield header('RSP2', channels=1, samples=480) + b'\0' * 100             # shorter than it says
    yield header('RSPF', samples=480) + bytes(rng.getrandbits(8) for _ in range(300))   # not FLAC
    yield header('RSPF', samples=480) + flac_streaminfo(2, 480)               # no frames
    yield header('RSPO', take=1, samples=960) + bytes([1]) + struct.pack('<hh', 312, 0)
    for length in (0, 1501, 200):                                             # broken packet lengths
        yield header('RSPO', samples=960) + bytes([1]) + struct.pack('<hhh', 312, 1, length) + b'\x08' * 10


def control_messages():
    for letters in ('RSBE', 'RSFT', 'RSNT', 'RSRC', 'RSPS', 'RSWK'):
        yield tag(letters) + b'\1\1'
    yield tag('RSAK') + struct.pack('<iq', 0, 5)
    yield tag('RSAK') + struct.pack('<iq', 1, -2)
    yield tag('RSAK') + struct.pack('<iqb', 1, 5, 0)
    yield tag('RSAI') + string(b'\xff\xfe\xc3\x28 bad utf-8 \xed\xa0\x80')
    yield tag('RSAI') + b'x' * 300
    yield tag('RSSG') + string(b'zz\xff') + string(b'\xc3\x28')
    yield tag('RSSG') + string(b'a' * 65) + string(b'Name')
    yield tag('RSLP') + struct.pack('<dd', -1.0, 4.0)
    yield tag('RSLP') + struct.pack('<dd', 0.0, float('nan'))
    yield tag('RSVI') + string(b'http://127.0.0.1/') + string(b'token')
    yield tag('RSVI') + string(b'wss://127.0.0.1/') + string(b'a+b/c')
    yield tag('RSVI') + b'w' * 8200
    tracks = b''.join(struct.pack('<i', i) + string(b'T\xff') + struct.pack('<i??f', 0xff, False, False, 0.5)
                      for i in range(3))
    yield tag('RSTK') + struct.pack('<???di', True, True, True, 1.0, 129) + tracks
    yield tag('RSTK') + struct.pack('<???di', True, True, True, float('nan'), 3) + tracks
    yield tag('RSTK') + struct.pack('<???di', True, True, True, 1.0, 3) + tracks[:-3]
    yield tag('RSTK') + struct.pack('<???di', True, True, True, 1.0, 1) + struct.pack('<i', -4) + tracks[4:]
    yield b''
    yield b'R'
    yield b'RSZ'
    yield tag('RSZZ') + b'\0' * 20
    yield b'\xde\xad\xbe\xef' * 8


# The messages checked by their exact size: a cut or a corruption of that size would be a valid one.
EXACT_SIZES = {tag('RSBE'): 5, tag('RSFT'): 5, tag('RSNT'): 5, tag('RSRC'): 5, tag('RSPS'): 5, tag('RSWK'): 4,
               tag('RSAK'): 16}


def could_be_valid(message):
    return EXACT_SIZES.get(message[:4]) == len(message)


def truncations(message):
    cut = list(range(len(message))) if len(message) <= 80 else list(range(80)) + [len(message) - 1]
    return [message[:n] for n in cut]


def tags_attack():
    whole = list(beat_messages()) + list(control_messages())
    cut = [part for m in whole if len(m) > 4 for part in truncations(m)]
    # Whole messages with random bytes after a known tag; the header checks refuse nearly all of them,
    # and those are kept only when the take number field is negative, so no piece can play.
    corrupted = []
    for m in whole:
        if len(m) >= 8:
            body = bytearray(rng.getrandbits(8) for _ in range(len(m) - 4))
            body[3] |= 0x80
            corrupted.append(m[:4] + bytes(body))
    return [m for m in whole + cut + corrupted if not could_be_valid(m)]


def big_attack():
    size = 8_000_000
    yield header('RSP2', channels=2, samples=1_000_000) + b'\0' * (size - 60)        # one sample short
    yield header('RSPF', samples=1_000_000) + b'fLaC' + bytes(rng.getrandbits(8) for _ in range(size - 64))
    yield tag('RSTK') + b'\0' * (size - 4)
    packets = bytearray()
    while len(packets) < size - 200_000:
        length = rng.randint(1, 1500)
        packets += struct.pack('<h', length) + bytes(rng.getrandbits(8) for _ in range(length))
    count = 32767
    yield header('RSPO', samples=960) + bytes([1]) + struct.pack('<hh', 312, count) + bytes(packets)


def amplifying_rspf():
    return header('RSPF', channels=8, samples=11_520_000) + flac_streaminfo(8, 11_520_000)


def amplifying_rspo():
    # Starts and ends a stream at once, claiming a million samples it does not hold.
    return header('RSPO', start=10**9, rate=44100.0, samples=1_000_000) + bytes([3]) + struct.pack('<hh', 0, 0)


def lying_wav():
    rate, channels, seconds = 384000, 2, 1799
    data = rate * channels * 2 * seconds
    return (b'RIFF' + struct.pack('<I', 36 + data) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, channels, rate,
            rate * channels * 2, channels * 2, 16) + b'data' + struct.pack('<I', data))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)

    write('tags.rec', records(tags_attack()))
    write('big.rec', records(list(big_attack())))
    write('presence.rec', records([b'{"peer": true}']))
    write('bad-utf8.rec', records([b'{"peer": "\xc3\x28\xff\xfe"}']))
    write('frame-start.bin', b'64 MiB of nothing: ')
    write('rspf.rec', records([amplifying_rspf()] * 20))
    write('rspo.rec', records([amplifying_rspo()] * 50))
    blob = records([amplifying_rspf()] * 12)
    write('amplifying.lnm1', b'1MNL' + struct.pack('<i', 12) + blob)
    write('lying.wav', lying_wav())
    write('nest.json', b'[' * 1_000_000)


if __name__ == '__main__':
    main()
