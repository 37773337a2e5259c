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
start_producer $code --format rsp2 --bpm 120 --on-welcome play
write_settings $code
start_app

stall_the_beat() { producer_command "stall 800"; }

wait_for_log '"RSHI"'
record_output 16 "$work/out.raw" ${stall:+stall_the_beat}

analysis=$("$ANALYSE" "$work/out.raw" 48000 120 ${stall:+--expect-replay})
status=$?
echo "$analysis" | tail -n 1
[ $status -eq 0 ] || fail "the clicks at the output: $(echo "$analysis" | tail -n 1)"

# One stall in each recording made, so as many cut-outs reported, and no more.
if [ "$stall" = --stall ]; then
  grep '"RSCN"' "$work/producer.jsonl" | grep -q "\"cut_outs\": $recording_attempts," || fail "no beat report with $recording_attempts cut-out(s)"
  grep '"RSCN"' "$work/producer.jsonl" | grep -q "\"cut_outs\": $((recording_attempts + 1))," && fail "more cut-outs reported than stalls"
fi
echo "PASS"
