#!/usr/bin/env bash
# The producer's side names its room on a real Janus: the program joins it, the session page says it
# is on a call that the producer hears, and the room's token shows nowhere: not on the
# screen, not in the program's output, not in any file the program wrote.
# Run under with-janus, with-xvfb and with-jack; the programs in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"

code=CHAT2345
start_relay
start_web
LUMENOOK_VOICE_TOKEN="$LUMENOOK_JANUS_TOKEN" start_producer $code --format rsp2 --bpm 120 \
  --voice "$LUMENOOK_JANUS_URL" --voice-record "$work/heard.wav"
write_settings $code
start_app
find_window
skip_song_sheet

# The idle band's second line: the producer's music plays on its own track, so the producer plays live.
wait_for_region_text 16 76 420 24 "playing live. You can talk over it" --dark
# The call pill is filled with the signal colour only while the producer hears the artist; its small
# capitals on that colour read badly with OCR.
pill=$(snap png:- | convert - -crop 1x1+220+14 +repage -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
read -r red green blue <<<"$pill"
[ "$red" -gt 200 ] && [ "$green" -lt 150 ] && [ "$blue" -lt 100 ] || fail "no filled call pill (its colour: $pill)"

screen_text | grep -qF "$LUMENOOK_JANUS_TOKEN" && fail "the token is on the screen"
grep -qF "$LUMENOOK_JANUS_TOKEN" "$work/app.log" && fail "the program wrote the token to its output"
grep -rlF "$LUMENOOK_JANUS_TOKEN" "$work/home" && fail "the program wrote the token into a file"
echo "PASS"
