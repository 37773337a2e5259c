#!/usr/bin/env bash
# The program starts with a stored session code, joins the producer live through the local relay,
# is welcomed and plays the producer's click track: the clicks at its output keep the tempo, with no
# cut-out. With --stall the producer holds the beat back for 800 ms once: the program reports one
# cut-out and replays the bar before the stop.
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
. "$(dirname "$0")/stack.sh"
stall=${1:-}

code=BEAT2345
start_relay
start_web
# Every hello is welcomed again, so the stall is scheduled once, at the start, not on each welcome.
: >"$work/producer.script"
[ "$stall" = --stall ] && echo "at 5000 stall 800" >"$work/producer.script"
start_producer $code --format rsp2 --bpm 120 --on-welcome play --script "$work/producer.script"
write_settings $code
start_app

wait_for_log '"RSHI"'
record_output 16 "$work/out.raw" ${stall:+--once}

analysis=$("$ANALYSE" "$work/out.raw" 48000 120 ${stall:+--expect-replay} $(click_allowance))
status=$?
echo "$analysis" | tail -n 1
[ $status -eq 0 ] || fail "the clicks at the output: $(echo "$analysis" | tail -n 1)"

if [ "$stall" = --stall ]; then
  grep '"RSCN"' "$work/producer.jsonl" | grep -q '"cut_outs": 1' || fail "no beat report with one cut-out"
  grep '"RSCN"' "$work/producer.jsonl" | grep -q '"cut_outs": 2' && fail "more than one cut-out reported"
else
  # The program's own count, which no xrun of the recording can blur.
  grep '"RSCN"' "$work/producer.jsonl" | grep -q '"cut_outs": [1-9]' && fail "the program reported a cut-out"
fi
echo "PASS"
