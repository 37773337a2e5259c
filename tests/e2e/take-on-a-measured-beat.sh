#!/usr/bin/env bash
# The take lands on the beat with a round trip the program measured itself. The output is looped back
# into the input through a delay line (with-jack --delay), so the round trip is a period plus the
# delay, which the driver doesn't report; the test writes no latency into the settings. On the join
# page "Check timing" opens the sheet and Return starts the test: the result is saved under the device
# and the page says it is checked. With nothing at the microphone input, "Start test" fails with the
# click-mode notice and leaves the saved value alone. Then the artist joins, the producer records a
# take with RSRC, and both takes have every click on the producer's beat, within a sample.
# The screen is read with OCR. Run under with-xvfb and with-jack --delay D (or with-pipewire --delay D);
# the programs in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"

code=MEAS2345
settings="$work/home/.config/Lumenook/Lumenook Artist.settings"
device="$loop_device / 48000 / $loop_period"

# The value saved under NAME in the settings file; empty when there is none.
saved() { sed -n "s|.*name=\"$1\" val=\"\([^\"]*\)\".*|\1|p" "$settings"; }

# The sheet covers the window; its buttons sit at fixed places from the window's centre.
sheet_centre() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  cx=$((WIDTH / 2)) cy=$((HEIGHT / 2))
}
click_start_test() { click_at $((cx + 164 + 66)) $((cy + 150 + 18)); }

unplug_microphone() {
  jack_lsp -c "Lumenook Artist:in_1" | sed -n 's/^ \{3\}//p' | while read -r source; do
    jack_disconnect "$source" "Lumenook Artist:in_1"
  done
  [ -z "$(jack_lsp -c "Lumenook Artist:in_1" | sed -n 's/^ \{3\}//p')" ] || fail "the input is still connected"
}

[ -n "${JACK_LOOP_DELAY:-}" ] || fail "run under with-jack --delay"
start_relay
start_web
write_take_script 3 11
start_producer $code --format rsp2 --bpm 120 --on-welcome play --takes "$work/producer-takes" --script "$work/producer.script"
write_settings ""
start_app
loop_output_back
find_window
sheet_centre
sleep 1
wait_for_text "YOUR NAME"
[ -z "$(saved latencySamples)" ] || fail "the settings held a latency before the check"

click_word "TIMING"
sleep 0.5
xdotool key Return
for _ in $(seq 200); do [ "$(saved latencyDevice)" = "$device" ] && break; sleep 0.05; done
[ "$(saved latencyDevice)" = "$device" ] || fail "no timing saved under \"$device\""
[ "$(saved latencySamples)" = "$loop_round_trip" ] ||
  fail "the check saved $(saved latencySamples) samples for a round trip of $loop_round_trip"
echo "measured and saved: $(saved latencySamples) samples under $device"
wait_for_text "Measured and saved for"
xdotool key Escape
wait_for_text "checked"

unplug_microphone
wait_for_text "YOUR NAME"
click_word "TIMING"
wait_for_text "Your computer delays sound"
click_start_test
wait_for_text "didn.t hear the clicks clearly"
xdotool key Escape
wait_for_text "couldn.t hear the clicks"
[ "$(saved latencySamples)" = "$loop_round_trip" ] && [ "$(saved latencyDevice)" = "$device" ] ||
  fail "the failed check changed the saved timing to $(saved latencySamples) under $(saved latencyDevice)"

link_ports loop-delay:out "Lumenook Artist:in_1" || fail "could not plug the loop back into the input"
start_counting_xruns
xdotool mousemove --window "$window" 150 283 click 1 type "$code"
xdotool key Return
wait_for_assembled_take 60
check_takes_on_the_beat
echo "PASS"
