#!/usr/bin/env bash
# A take in a cloud session goes to the web service: the artist plays the stored beat and records;
# the take's FLAC part waits in ".to-send" and is uploaded. The service answers 500 the first time,
# so the upload only succeeds on the retry 30 s later; then ".to-send" is empty.
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"

code=UPXD2345
start_cloud_session $code 60 '"fail_first": 1'
start_app
loop_output_back
wait_for_web 'GET /beats/clicks.wav 200'
. "$here/screen.sh"
find_window
skip_song_sheet
xdotool mousemove --window "$window" 60 182 click 1    # Play
sleep 2
xdotool mousemove --window "$window" 717 78 click 1    # Record take
sleep 6
xdotool mousemove --window "$window" 717 78 click 1    # Stop take

to_send="$work/home/Music/Lumenook/My Takes/.to-send"
wait_for_web 'POST /api/booth/take 500'
ls "$to_send" | grep -q '\.flac$' || fail "the refused take is not waiting in .to-send"

wait_for_web 'POST /api/booth/take/done 200' 900
uploaded=$(find "$work/web/uploads/$code" -name "*take-1-*.flac" | head -n1)
[ -n "$uploaded" ] || fail "no upload stored"
[ -z "$(ls -A "$to_send" 2>/dev/null)" ] || fail ".to-send still holds $(ls "$to_send")"
echo "uploaded $(basename "$uploaded"): $(soxi -D "$uploaded") s"
echo "PASS"
