#!/usr/bin/env bash
# As a user would, on the join page: "Check timing" opens the sheet and Escape closes it; opened again,
# "Start test" plays the clicks, which the test loops from the program's output back into its input;
# Escape while listening leaves the sheet up; the sheet then says it is all set, "Done" closes it, the
# Timing row says the value is checked and is the loop's round trip, and the settings hold it. Return on
# the intro starts a second test. The screen is read with OCR. Run under with-xvfb and with-jack; the
# programs in the environment. With E2E_SHOTS set to a folder, the listening and all-set screens are kept.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"

start_relay
start_web
write_settings ""
start_app
loop_output_back
find_window

# The join page and the sheet in the 784 x 560 window: the sheet's panel is centred, its right column
# starts at x 380, and its primary button sits at the bottom right.
check_timing=(490 347)
timing_value=(548 206 204 36)
sheet_column=(376 176 330 160)
primary_button=(622 448)

wait_for_text "YOUR NAME"
wait_for_region_text "${timing_value[@]}" "estimate"

intro_text="Your computer delays sound"
sheet_shown() { region_text "${sheet_column[@]}" | grep -qE "$1"; }

click_at "${check_timing[@]}"
wait_for_region_text "${sheet_column[@]}" "$intro_text"
xdotool key --window "$window" Escape
wait_for_text "CHECK TIMING"
sheet_shown "$intro_text" && fail "Escape left the intro up"

click_at "${check_timing[@]}"
wait_for_region_text "${sheet_column[@]}" "$intro_text"
click_at "${primary_button[@]}"
wait_for_region_text "${sheet_column[@]}" "Keep it against the mic"
xdotool key --window "$window" Escape
wait_for_region_text "${sheet_column[@]}" "Keep it against the mic"
[ -n "${E2E_SHOTS:-}" ] && cp "$work/screen.png" "$E2E_SHOTS/timing-check-listening.png"

wait_for_region_text "${sheet_column[@]}" "Measured and saved for"
[ -n "${E2E_SHOTS:-}" ] && cp "$work/screen.png" "$E2E_SHOTS/timing-check-all-set.png"
click_at "${primary_button[@]}"

# The loop's round trip is one period: 256 samples at 48 kHz, 5.3 ms.
wait_for_region_text "${timing_value[@]}" "5\.3 ms.*checked"
sheet_shown "Measured and saved" && fail "the sheet stayed open after Done"
settings="$work/home/.config/Lumenook/Lumenook Artist.settings"
wait_for_line "$settings" 'name="latencySamples" val="256"' 200 "the measured round trip was not saved"
grep -q 'name="latencyDevice" val="system / system / 48000 / 256"' "$settings" || fail "saved under another device"

click_at "${check_timing[@]}"
wait_for_region_text "${sheet_column[@]}" "$intro_text"
xdotool key --window "$window" Return
wait_for_region_text "${sheet_column[@]}" "Keep it against the mic|Measured and saved for"
echo "PASS"
