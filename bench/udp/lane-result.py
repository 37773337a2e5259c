#!/usr/bin/python3
"""Sums up one lane of the UDP figures as "name value" lines.

Usage: lane-result.py PRODUCER_LOG BEATS PLAY_UNIX_MS PLAY_LOG_MS WINDOW_UNIX_MS SECONDS

The window is SECONDS of live beat from WINDOW_UNIX_MS, when the recording of the program's output
began, just after the producer started the beat (BEATS, from numbered-beat, reads that recording). The counters are the program's own, from the first statistics message that the
producer logged at or after the window's end (every 10 s; they count from the program's start, so
they cover the window and up to 10 s more): "underruns" counts every time the beat ran dry while
playing, whether it then resumed where it stopped (the beat buffer's "cutOuts") or further on, after
the UDP path gave packets up. The output's own view, its breaks in the numbered beat and its
delays, comes from BEATS; a break is also what a missed JACK cycle leaves in the recording.
"""
import json
import sys

log_path, beats_path, play_unix, play_log, window_start, seconds = sys.argv[1:7]
to_unix = float(play_unix) - float(play_log)

summary = {}
for line in open(beats_path):
    words = line.split()
    if words[0] == "beats":
        summary = dict(zip(words[0::2], words[1::2]))
if not summary:
    sys.exit("lane-result: no tones in " + beats_path)
window_end = float(window_start) + float(seconds) * 1000.0

stats = []
for line in open(log_path):
    message = json.loads(line)
    if message["tag"] == "stats":
        stats.append((to_unix + message["t_ms"], message))
after = [(at, m) for at, m in stats if at >= window_end]
if not after:
    sys.exit("lane-result: no statistics message after the window")
at, counters = after[0]

print("counted_until_s", round((at - float(window_start)) / 1000.0, 1))
print("output_breaks", summary["breaks"])
print("output_replayed", summary["replayed"])
print("output_unreadable", summary["unreadable"])
print("beats_heard", summary["beats"])
print("jack_skipped_ms", summary["skipped_ms"])
print("delay_median_ms", summary["delay_median_ms"])
print("delay_p95_ms", summary["delay_p95_ms"])
print("delay_before_breaks_ms", summary["delay_before_breaks_ms"])
for key in ("beatPath", "udpAlive", "direct", "udpRttMs", "directRttMs", "smallestCushionMs", "level", "underruns",
            "cutOuts", "udpReceived", "udpLost", "udpAskedAgain", "udpGaps", "udpDuplicates", "beatRestarts"):
    print(key, json.dumps(counters.get(key)))
