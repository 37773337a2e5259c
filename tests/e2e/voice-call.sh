#!/usr/bin/env bash
# The producer's side names its room on a real Janus and talks in it; the program joins it:
# - the session page says the producer plays live, and the call pill is filled (the producer hears
#   the artist);
# - the producer's voice and music come out of the program's output, each on its own stream: with the
#   main mix off, which silences stream B, the voice is as loud as before and no music is left, so
#   stream A carries the voice alone and stream B the music alone;
# - the producer receives the artist's signal played into the program's input, which the program
#   never plays (the output is not looped back);
# - during a take the producer receives silence, and the artist again once the take stops;
# - once the artist leaves the session, the producer receives nothing more;
# - the room's token shows nowhere: not on the screen, not in the program's output, not in any file
#   the program wrote.
# With --server-stop, Janus is stopped mid-call instead: the session page says voice chat isn't
# working right now; once Janus is started again the same program is back on the call by itself
# (the pill fills, the producer hears the artist again).
# Levels are in dB of full scale, on each signal's own frequency lines (voice-levels.py).
# Run under with-janus, with-xvfb and with-jack; the programs in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"
. "$here/voice.sh"

mode=${1:-}
silence_below=-80      # dB; the artist's signal goes in at -24 dB

# Waits up to a minute for the call pill to be filled with the signal colour, which it is only while
# the producer hears the artist; its small capitals on that colour read badly with OCR.
wait_for_filled_pill() {
  local until=$((SECONDS + 60)) pill red green blue
  while [ $SECONDS -lt $until ]; do
    pill=$(snap png:- | convert - -crop 1x1+220+14 +repage -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
    read -r red green blue <<<"$pill"
    [ "${red:-0}" -gt 200 ] && [ "${green:-255}" -lt 150 ] && [ "${blue:-255}" -lt 100 ] && return 0
    sleep 0.5
  done
  fail "no filled call pill (its colour: $pill)"
}

# Presses the main mix's switch (ON or OFF), beside "Main mix" on the session page.
press_main_mix() { press_at 111 319; }

code=CHAT2345
start_call_session $code
find_window
skip_song_sheet

# The idle band's second line: the producer's music plays on its own track, so the producer plays live.
wait_for_region_text 16 76 420 24 "playing live. You can talk over it" --dark
wait_for_filled_pill

if [ "$mode" = --server-stop ]; then
  play_artist_signal 150
  wait_until_the_producer_hears_the_artist
  "$LUMENOOK_JANUS_CONTROL" stop
  echo "the voice server stopped"
  wait_for_region_text 16 76 420 24 "working right now" --dark
  "$LUMENOOK_JANUS_CONTROL" start || fail "the voice server did not start again"
  echo "the voice server started again"
  wait_for_region_text 16 76 420 24 "playing live. You can talk over it" --dark
  wait_for_filled_pill
  wait_until_the_producer_hears_the_artist
  echo "what the producer receives once the call is back: $(tr '\n' ' ' <<<"$heard_artist")"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
else
  # Streams A and B, at the output: the main mix on, then off (stream B silenced).
  both=$(output_levels 5)
  press_main_mix
  for _ in $(seq 20); do
    voice_only=$(output_levels 1)
    louder_by "$(level_of "$both" music)" "$(level_of "$voice_only" music)" 40 && break
  done
  voice_only=$(output_levels 5)
  press_main_mix
  echo "the output, both streams: $(tr '\n' ' ' <<<"$both")"
  echo "the output, stream A alone: $(tr '\n' ' ' <<<"$voice_only")"
  louder_by "$(level_of "$both" voice)" -40 0 || fail "no voice at the output"
  louder_by "$(level_of "$both" music)" -40 0 || fail "no music at the output"
  louder_by "$(level_of "$both" music)" "$(level_of "$voice_only" music)" 40 ||
    fail "music is left at the output with stream B silenced: stream A carries it"
  within "$(level_of "$both" voice)" "$(level_of "$voice_only" voice)" 2 ||
    fail "the voice changed with stream B silenced: stream B carries it"

  # The artist's microphone, then a take: silence while it records, the artist again after.
  play_artist_signal 150
  wait_until_the_producer_hears_the_artist
  echo "what the producer receives of the artist: $(tr '\n' ' ' <<<"$heard_artist")"
  tell_producer play
  sleep 2
  xdotool mousemove --window "$window" 717 78 click 1    # Record take
  wait_for_log '"tag": "RSP[2F]"' 400
  take_from=$(now_ms)
  sleep 6
  take_to=$(now_ms)
  xdotool mousemove --window "$window" 717 78 click 1    # Stop take
  stopped=$(now_ms)
  during=$(heard_levels $((take_from + 500)) $((take_to - 500)))
  echo "what the producer receives during the take: $(tr '\n' ' ' <<<"$during")"
  louder_by "$silence_below" "$(level_of "$during" all)" 0 || fail "the producer heard the artist during the take"
  sleep 6
  after=$(heard_levels $((stopped + 3000)) $((stopped + 5500)))
  echo "what the producer receives after the take: $(tr '\n' ' ' <<<"$after")"
  louder_by "$(level_of "$after" artist)" "$heard_at_least" 0 || fail "the call did not resume after the take"

  # Leaving the session leaves the room: the artist's signal plays on, and nothing of it goes out.
  press_at 732 23    # Leave
  wait_for_text "YOUR NAME"
  left=$(now_ms)
  sleep 5
  gone=$(heard_levels $((left + 1500)) $((left + 4500)))
  echo "what the producer receives once the artist left: $(tr '\n' ' ' <<<"$gone")"
  louder_by "$silence_below" "$(level_of "$gone" all)" 0 || fail "the producer still heard the artist after Leave"
fi

screen_text | grep -qF "$LUMENOOK_JANUS_TOKEN" && fail "the token is on the screen"
grep -qF "$LUMENOOK_JANUS_TOKEN" "$work/app.log" && fail "the program wrote the token to its output"
grep -rlF "$LUMENOOK_JANUS_TOKEN" "$work/home" && fail "the program wrote the token into a file"
echo "PASS"
