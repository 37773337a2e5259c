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
start_counting_xruns

wait_for_assembled_take 30

check_takes_on_the_beat
echo "PASS"
