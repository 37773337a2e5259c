#!/usr/bin/env bash
# As a user would, on the session page: the producer starts at bar 9 and the page says so; a take's
# clock runs; Pause, then Play, resumes where playback stopped (the producer hears the resume flag),
# and while the producer's DAW is slow to answer, the page shows the request as pending.
# The screen is read with OCR. Run under with-xvfb and with-jack; the programs in the environment.
# With E2E_SHOTS set to a folder, the pending state's screenshot is kept there.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"

# The producer counts bars from 0, as the pieces do: its bar 8 is the page's bar 9.
code=BARS9345
start_relay
start_web
start_producer $code --format rsp2 --bpm 120 --on-welcome "send RSPS 1" --on-welcome "play 8" \
  --on-welcome "send RSTK" --on-welcome "answer-transport-after 4000"
write_settings "$code"
start_app
find_window
skip_song_sheet

# The session page's controls, in the 784 x 560 window.
record_button=(718 78)
play_button=(60 182)
transport_line=(110 167 500 30)

wait_for_region_text "${transport_line[@]}" "Playing from bar 9[^0-9]"

# The take clock, in seconds, as the band under the header shows it ("BAR n · m:ss").
take_clock() {
  region_text 0 46 400 64 --dark | sed -n 's/.*\([0-9]\):\([0-5][0-9]\).*/\1 \2/p' | head -n1 |
    { read -r m s && echo $((10#$m * 60 + 10#$s)); }
}
# Waits up to 20 s for the take clock to reach at least SECONDS; prints what it read.
wait_for_clock() {
  local read_now=""
  for _ in $(seq 40); do
    read_now=$(take_clock)
    [ -n "$read_now" ] && [ "$read_now" -ge "$1" ] && { echo "$read_now"; return 0; }
    sleep 0.5
  done
  region_text 0 46 400 64 --dark >&2
  fail "the take clock never reached ${1}s (it read \"$read_now\")"
}
click_at "${record_button[@]}"
wait_for_region_text "${transport_line[@]}" "Recording from bar"
first=$(wait_for_clock 1) || exit 1
wait_for_clock $((first + 2)) >/dev/null || exit 1
click_at "${record_button[@]}"
wait_for_region_text "${transport_line[@]}" "Playing from bar"

rstr() { grep '"tag": *"RSTR"' "$work/producer.jsonl" | grep -c "$1"; }

click_at "${play_button[@]}"
wait_for_region_text "${transport_line[@]}" "Waiting for Ableton"
wait_for_log '"tag": *"RSTR".*"play": *false'
wait_for_region_text "${transport_line[@]}" "Starts from bar"

click_at "${play_button[@]}"
wait_for_region_text "${transport_line[@]}" "Waiting for Ableton"
[ -n "${E2E_SHOTS:-}" ] && cp "$work/screen.png" "$E2E_SHOTS/session-play-pending.png"
wait_for_log '"tag": *"RSTR".*"play": *true.*"second": *true'
[ "$(rstr '"play": *true.*"second": *false')" -eq 0 ] || fail "a play request went without the resume flag"

# Resumed where it stopped, after the take's bars: not from the chosen bar 1, nor from bar 9.
wait_for_region_text "${transport_line[@]}" "Playing from bar (1[0-9]|[2-9][0-9])[^0-9]"
echo "PASS"
