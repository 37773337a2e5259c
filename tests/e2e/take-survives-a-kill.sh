#!/usr/bin/env bash
# Nothing sung is lost when the program dies: it is killed with SIGKILL in the middle of a take, and
# the take's WAV on disk is still readable and holds every piece the producer had received, and its
# description beside it still places it on the beat.
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"

code=KXTT2345
start_relay
start_web
printf 'at-bar 3 send RSRC 1\n' >"$work/producer.script"
start_producer $code --format rsp2 --bpm 120 --on-welcome play --script "$work/producer.script"
write_settings $code
store_loop_latency
start_app
loop_output_back

# Bar 3 starts at 8 s of beat; let four bars of the take go by, then kill the program mid-piece.
for _ in $(seq 400); do
  [ "$(grep -c '"RSP2"' "$work/producer.jsonl" 2>/dev/null)" -ge 16 ] && break
  sleep 0.05
done
sleep 0.3
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null

received=$(grep '"RSP2"' "$work/producer.jsonl" | sed -n 's/.*"samples": \([0-9]*\).*/\1/p' | awk '{ n += $1 } END { print n + 0 }')
[ "$received" -gt 0 ] || fail "the producer received no piece"
wav=$(find "$work/home/Music" -name 'take-1-*.wav' | head -n1)
[ -n "$wav" ] || fail "no take file on disk"
on_disk=$(soxi -s "$wav" 2>/dev/null) || fail "the take file can't be read after the kill"
echo "the producer received $received samples; the file on disk holds $on_disk"
[ "$on_disk" -ge "$received" ] || fail "the file lost samples the producer had"
sox "$wav" -t f32 -e floating-point "$work/take.raw" remix 1 || fail "sox can't read the take"
read -r described first < <(python3 -c 'import json,sys; d = json.load(open(sys.argv[1])); print(d["lengthSamples"], d["startSample"])' \
  "${wav%.wav}.json") || fail "the take has no description after the kill"
echo "its description says $described samples from $first"
[ "$described" -eq "$on_disk" ] || fail "the description's length differs from the file's"
"$ANALYSE" "$work/take.raw" 48000 120 --grid "$first" | grep -v '^click' || fail "the take is off the beat"
echo "PASS"
