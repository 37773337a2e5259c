#!/usr/bin/env python3
"""What the program played while a pass was heard back, against the pass's take file: the output is
silent until the file's first sample, then carries the file's samples one for one, each times the
output gain (as float32 multiplies), then is silent to the end. Raw mono float files.
Usage: heard-back.py OUTPUT_RAW PASS_RAW GAIN whole|cut [GAPS]
  whole: the whole pass played; cut: it stopped at least a second before its end.
  GAPS (default 0): how many breaks to allow, for a recording during which the JACK server reported
  that many xruns: a cycle the program missed puts silence into the pass, one the recorder missed
  takes a stretch out of it; either way the pass goes on after the break exactly where it should.
Prints "first N" (the output sample where the pass began), "played M" (samples of the pass heard,
breaks included) and "gaps K".
"""
import array
import struct
import sys

output, passed = array.array('f'), array.array('f')
output.frombytes(open(sys.argv[1], 'rb').read())
passed.frombytes(open(sys.argv[2], 'rb').read())
gain, how = float(sys.argv[3]), sys.argv[4]
allowed_gaps = int(sys.argv[5]) if len(sys.argv) > 5 else 0
resync_length = 32          # samples of noise that place the pass again after a break
longest_break = 48000       # the most a recorder's missed cycles may take out


def fail(why):
    print(why)
    sys.exit(1)


def times_gain(x):
    return struct.unpack('f', struct.pack('f', x * gain))[0]


def matches(i, j, n):
    return j + n <= len(passed) and i + n <= len(output) and all(
        output[i + k] == times_gain(passed[j + k]) for k in range(n))


first = next((i for i, x in enumerate(output) if x != 0.0), None)
if first is None:
    fail("the output stayed silent")
if passed[0] == 0.0:
    fail("the pass begins with silence, so where it starts can't be seen")
i, j, gaps = first, 0, 0
while i < len(output) and j < len(passed):
    if output[i] == times_gain(passed[j]):
        i, j = i + 1, j + 1
        continue
    if not any(x != 0.0 for x in output[i:]):
        break
    if output[i] != 0.0:
        fail(f"after {j} samples of the pass the output differs from it: output {output[i]!r} at {i}, "
             f"the pass's sample times the gain {times_gain(passed[j])!r}")
    # A break: silence, after which the pass goes on where it stopped or a little later.
    resumed = next((k for k in range(i, len(output)) if output[k] != 0.0), len(output))
    again = next((m for m in range(j, min(len(passed), j + longest_break)) if matches(resumed, m, resync_length)), None)
    if again is None:
        fail(f"after {j} samples of the pass the output went silent at {i} and came back at {resumed} with something else")
    gaps += 1
    if gaps > allowed_gaps:
        fail(f"the pass broke off at {i} for {resumed - i} samples" + (" with no xrun reported" if allowed_gaps == 0 else
             f", more often than the {allowed_gaps} xruns reported"))
    i, j = resumed, again
if any(x != 0.0 for x in output[i:]):
    fail(f"after the pass's {j} samples the output goes on with more: {output[i]!r} at {i}")
if how == 'whole' and j != len(passed):
    fail(f"only {j} of the pass's {len(passed)} samples were heard")
if how == 'cut' and j > len(passed) - 48000:
    fail(f"{j} of the pass's {len(passed)} samples were heard: it did not stop")
if i >= len(output):
    fail("the recording ended before the output fell silent")
print(f"first {first}")
print(f"played {j}")
print(f"gaps {gaps}")
