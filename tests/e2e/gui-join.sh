#!/usr/bin/env bash
# As a user would: types a name and a code (lower case, with a space) into the join page, presses
# Return twice (the second, while the join is under way, must do nothing), sees the session page say
# "Playing from bar " once the beat plays, and leaves with "Leave" back to the join page.
# The screen is read with OCR. Run under with-xvfb and with-jack; the programs in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"

code=WXYZ2345
start_relay
start_web
start_producer $code --format rsp2 --bpm 120 --on-welcome play
write_settings ""
start_app
find_window
sleep 1

wait_for_text "YOUR NAME"
xdotool mousemove --window "$window" 150 211 click 1 key ctrl+a type "Mia Test"
xdotool mousemove --window "$window" 150 283 click 1 type "wxyz 2345"
xdotool key Return Return

wait_for_text "Playing from bar "
grep '"RSAI"' "$work/producer.jsonl" | grep -q 'Mia Test' || fail "the producer never heard the artist's name"
joins=$(grep -c 'artist joined' "$work/relay.log")
[ "$joins" -eq 1 ] || fail "the artist joined $joins times"

skip_song_sheet
xdotool mousemove --window "$window" 732 23 click 1
wait_for_text "YOUR NAME"
echo "PASS"
