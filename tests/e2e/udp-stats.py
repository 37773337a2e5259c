#!/usr/bin/python3
"""Reads the program's statistics from the producer's log.

Usage: udp-stats.py LOG AFTER_MS [KEY=VALUE | KEY>NUMBER]...
Looks at the first "stats" line whose t_ms is past AFTER_MS. Exits 1 when there is none yet; else
prints it and exits 0 when every condition holds, 3 when one does not (saying which). Values compare
as JSON: beatPath=udp, udpAlive=true, udpReceived>100.
"""

import json
import sys


def first_stats_after(path, after_ms):
    with open(path, encoding="utf-8") as log:
        for line in log:
            try:
                entry = json.loads(line)
            except ValueError:
                continue
            if entry.get("tag") == "stats" and entry.get("t_ms", 0) > after_ms:
                return entry
    return None


def broken(entry, condition):
    if ">" in condition:
        key, number = condition.split(">", 1)
        return None if entry.get(key, 0) > float(number) else f"{key} is {entry.get(key)}, not above {number}"
    key, text = condition.split("=", 1)
    try:
        wanted = json.loads(text)
    except ValueError:
        wanted = text
    return None if entry.get(key) == wanted else f"{key} is {json.dumps(entry.get(key))}, not {text}"


def main():
    entry = first_stats_after(sys.argv[1], float(sys.argv[2]))
    if entry is None:
        return 1
    print(json.dumps(entry))
    problems = [p for p in (broken(entry, c) for c in sys.argv[3:]) if p]
    for problem in problems:
        print("statistics at", entry["t_ms"], "ms:", problem, file=sys.stderr)
    return 3 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
