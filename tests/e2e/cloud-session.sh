#!/usr/bin/env bash
# A stored-beat code: the program downloads the beat from the web service, plays it locally when the
# artist presses Play, in tempo; "Leave" returns to idle and the beat stops.
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"

code=CDBX2345
start_cloud_session $code 30
start_app
wait_for_web 'GET /beats/clicks.wav 200'
. "$here/screen.sh"
find_window
skip_song_sheet
# The session page's Play button, in window coordinates.
xdotool mousemove --window "$window" 60 182 click 1

record_output 8 "$work/out.raw"
analysis=$("$ANALYSE" "$work/out.raw" 48000 120 $(click_allowance))
status=$?
echo "$analysis" | tail -n 1
[ $status -eq 0 ] || fail "the stored beat at the output: $(echo "$analysis" | tail -n 1)"

# The header's Leave button.
xdotool mousemove --window "$window" 732 23 click 1
sleep 1
record_output 3 "$work/after.raw"
clicks=$("$ANALYSE" "$work/after.raw" 48000 120 | grep -c '^click')
[ "$clicks" -eq 0 ] || fail "$clicks clicks played after leaving"
echo "PASS"
