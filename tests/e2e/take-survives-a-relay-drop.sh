#!/usr/bin/env bash
# Nothing sung is lost when the relay drops the artist in the middle of a take: after the rejoin and
# the welcome the unacknowledged pieces are sent again, and the producer's copy of the take equals the
# take on disk, sample for sample (uncompressed takes).
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"

code=DRPX2345
start_relay
start_web
write_take_script 3 11 "at-bar 6 drop-artist"
start_producer $code --format rsp2 --bpm 120 --on-welcome play --on-welcome "send RSFT" \
  --takes "$work/producer-takes" --script "$work/producer.script"
write_settings $code
sed -i 's|</PROPERTIES>|  <VALUE name="takesUncompressed" val="1"/>\n</PROPERTIES>|' "$work/home/.config/Lumenook/Lumenook Artist.settings"
start_app
loop_output_back

wait_for_assembled_take 40
joins=$(grep -c 'artist joined' "$work/relay.log")
[ "$joins" -ge 2 ] || fail "the artist was never dropped and rejoined ($joins joins)"

# The take on disk may be several files: a jump in the beat (the producer played on while the artist
# was away) starts a new one. Each is placed by its description's startSample.
mapfile -t descriptions < <(find "$work/home/Music" -name 'take-1-*.json' | sort)
[ ${#descriptions[@]} -gt 0 ] || fail "no take on disk"
sox "$assembled" -t f32 -e floating-point "$work/producer.raw" remix 1 || fail "can't read the producer's take"
pairs=()
for description in "${descriptions[@]}"; do
  raw="$work/$(basename "$description" .json).raw"
  sox "${description%.json}.wav" -t f32 -e floating-point "$raw" remix 1 || fail "can't read $description"
  pairs+=("$raw" "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["startSample"])' "$description")")
done
python3 - "$work/producer.raw" "$(python3 "$here/wav-time-reference.py" "$assembled")" "${pairs[@]}" <<'PY' || fail "the producer's take differs from the take on disk"
import sys
producer, first = open(sys.argv[1], 'rb').read(), int(sys.argv[2])
files = [(open(sys.argv[i], 'rb').read(), int(sys.argv[i + 1])) for i in range(3, len(sys.argv), 2)]
compared = 0
for data, start in files:
    # Every sample on disk must be in the producer's copy, at the same place on the timeline.
    at = (start - first) * 4
    if at < 0 or producer[at:at + len(data)] != data:
        print(f"the file at {start} ({len(data) // 4} samples) is not in the producer's take")
        sys.exit(1)
    compared += len(data) // 4
# And the producer has nothing the disk lacks: outside the files its copy is silent (the time away).
covered = bytearray(len(producer))
for data, start in files:
    at = (start - first) * 4
    covered[at:at + len(data)] = b'\x01' * len(data)
extra = sum(1 for i in range(0, len(producer), 4) if not covered[i] and producer[i:i + 4] != b'\0\0\0\0')
if extra:
    print(f"the producer has {extra} samples that are not on disk")
    sys.exit(1)
print(f"{len(files)} files on disk, {compared} samples, equal to the producer's copy ({len(producer) // 4} samples, the rest silent)")
PY
echo "PASS"
