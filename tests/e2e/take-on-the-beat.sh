#!/usr/bin/env bash
# The take lands on the beat. The program's output is looped back into its input, so the microphone
# hears the producer's click track; the loop's round trip is one JACK period, given to the program
# as its stored timing-check result. The producer starts the take with RSRC, stops it 8 bars later,
# and assembles it from the pieces; both that take and the WAV on disk have every click on the
# producer's beat, within a sample.
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"

code=TAKE2345
start_take_session $code rsp2 3 11
start_app
loop_output_back

wait_for_assembled_take 30

# Checks that a take WAV whose first sample sits at FIRST on the producer's timeline has its clicks on the beat.
check_take() {
  local wav=$1 first=$2 what=$3
  sox "$wav" -t f32 -e floating-point "$work/check.raw" remix 1 || fail "could not read $what"
  local verdict
  verdict=$("$ANALYSE" "$work/check.raw" 48000 120 --grid "$first")
  local status=$?
  echo "$what: $(echo "$verdict" | grep -v '^click' | head -n1)"
  echo "$verdict" | grep '^metric'
  [ $status -eq 0 ] || fail "$what: clicks off the beat: $(echo "$verdict" | grep -v '^click' | head -n 3)"
}
check_take "$assembled" "$(python3 "$here/wav-time-reference.py" "$assembled")" "the producer's take"

for _ in $(seq 100); do
  description=$(find "$work/home/Music" -name 'take-1-*.json' 2>/dev/null | head -n1)
  [ -n "$description" ] && break
  sleep 0.05
done
[ -n "$description" ] || fail "no take description on disk"
first=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["startSample"])' "$description")
check_take "${description%.json}.wav" "$first" "the take on disk"
echo "PASS"
