#!/usr/bin/env python3
"""What the program played while a pass was heard back, against the pass's take file: the output is
silent until the file's first sample, then carries the file's samples one for one, each times the
output gain (as float32 multiplies), then is silent again. Raw mono float files.
Usage: heard-back.py OUTPUT_RAW PASS_RAW GAIN whole|cut
  whole: the whole pass played; cut: it stopped at least a second before its end.
Prints "first N" (the output sample where the pass began) and "played M" (samples of it heard).
"""
import array
import struct
import sys

output, passed = array.array('f'), array.array('f')
output.frombytes(open(sys.argv[1], 'rb').read())
passed.frombytes(open(sys.argv[2], 'rb').read())
gain, how = float(sys.argv[3]), sys.argv[4]


def fail(why):
    print(why)
    sys.exit(1)


def times_gain(x):
    return struct.unpack('f', struct.pack('f', x * gain))[0]


first = next((i for i, x in enumerate(output) if x != 0.0), None)
if first is None:
    fail("the output stayed silent")
if passed[0] == 0.0:
    fail("the pass begins with silence, so where it starts can't be seen")
played = 0
for o, p in zip(output[first:], passed):
    if o != times_gain(p):
        break
    played += 1
rest = output[first + played:]
if any(x != 0.0 for x in rest):
    at = first + played
    fail(f"after {played} samples of the pass the output differs from it: output {output[at]!r} at {at}, "
         f"the pass's sample times the gain {times_gain(passed[played]) if played < len(passed) else None!r}")
if how == 'whole' and played != len(passed):
    fail(f"only {played} of the pass's {len(passed)} samples were heard")
if how == 'cut' and played > len(passed) - 48000:
    fail(f"{played} of the pass's {len(passed)} samples were heard: it did not stop")
if first + played >= len(output):
    fail("the recording ended before the output fell silent")
print(f"first {first}")
print(f"played {played}")
