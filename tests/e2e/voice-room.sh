#!/usr/bin/env bash
# The producer's side names a voice room that cannot be reached: the session page says voice chat
# isn't working and that it keeps trying, and the room's access token shows nowhere: not on the
# screen, not in the program's output, not in any file the program wrote.
# The screen is read with OCR. Run under with-xvfb and with-jack; the programs in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"

code=VCHT2345
token="zqToken-$RANDOM$RANDOM.x_y"
start_relay
start_web
start_producer $code --format rsp2 --bpm 120 --on-welcome "send RSVI ws://127.0.0.1:9/janus?room=4 $token"
write_settings $code
start_app
find_window
skip_song_sheet

# The idle band's second line, light on dark.
wait_for_region_text 16 76 420 24 "working right now" --dark

screen_text | grep -qF "$token" && fail "the token is on the screen"
grep -qF "$token" "$work/app.log" && fail "the program wrote the token to its output"
grep -rlF "$token" "$work/home" && fail "the program wrote the token into a file"
echo "PASS"
