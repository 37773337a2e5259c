#!/usr/bin/env bash
# The program on plain ALSA: with no JACK server to be found it opens ALSA's default device, which
# pipewire-alsa hands to the PipeWire daemon of with-pipewire. The output is looped back into the
# input with pw-link (the null sink's monitor into the program's capture stream). The timing check
# measures the round trip and saves it under the ALSA device (tried again if it heard no steady
# clicks); the artist joins, the producer plays its click track and records a take, and both takes
# hold its clicks a beat apart. ALSA's buffers between the program and PipeWire keep the round trip
# from being the same at every opening, and a busy machine makes the path slip by a period now and
# then, so how far the clicks sit from the producer's beat is printed
# (take.alignment.alsa.max_abs_offset_samples) with the slips counted, not held to a sample.
# Run under with-xvfb and with-pipewire; the programs in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"

code=RAWD2345
settings="$work/home/.config/Lumenook/Lumenook Artist.settings"
saved() { sed -n "s|.*name=\"$1\" val=\"\([^\"]*\)\".*|\1|p" "$settings"; }

# Waits up to SECONDS for PipeWire to list PORT.
wait_for_port() {
  local until=$((SECONDS + $2))
  while [ $SECONDS -lt $until ]; do
    pw-link --output --input 2>/dev/null | grep -qx "$1" && return 0
    sleep 0.1
  done
  fail "PipeWire never listed $1"
}

# A slip: when the machine is busy, the ALSA path drops or repeats a block of the graph's period;
# the clicks then move by that much. A few are allowed between two clicks.
slips=$((4 * JACK_TEST_PERIOD))

# How far the clicks of a take WAV whose first sample sits at FIRST are from the beat, and how many
# slips moved them; fails unless the take holds clicks a beat apart, but for slips.
report_take() {
  local wav=$1 first=$2 what=$3 rate verdict worst
  rate=$(soxi -r "$wav") || fail "could not read $what"
  sox "$wav" -t f32 -e floating-point "$work/check.raw" remix 1 || fail "could not read $what"
  verdict=$("$ANALYSE" "$work/check.raw" "$rate" 120 --slips "$slips")
  echo "$what, at $rate Hz: $(echo "$verdict" | grep -v '^click' | head -n1)"
  echo "$verdict" | grep -q '^steady' || fail "$what: the clicks are not a beat apart"
  echo "$what: $(echo "$verdict" | awk -v beat=$((rate / 2)) '/^click/ { d = $2 - last - beat; if (n++ && (d > 2 || d < -2)) slipped++; last = $2 }
    END { print slipped + 0 " of " n - 1 " intervals off by a slip" }')"
  worst=$("$ANALYSE" "$work/check.raw" "$rate" 120 --grid "$first" | sed -n 's/^on the grid within \([0-9]*\) samples$/\1/p')
  [ -n "$worst" ] || fail "$what: no alignment"
  echo "$what: metric take.alignment.alsa.max_abs_offset_samples $worst samples"
}

[ -e /usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pipewire.so ] ||
  { echo "SKIP: pipewire-alsa is not installed (scripts/install-deps installs it)"; exit 77; }
start_relay
start_web
write_take_script 3 11
start_producer $code --format rsp2 --bpm 120 --on-welcome play --takes "$work/producer-takes" --script "$work/producer.script"
# The program finds no JACK server (it runs with JACK's own library, not PipeWire's) and opens ALSA's
# default device, at the graph's rate as an artist would choose in "Mic & speakers".
default_device="Default ALSA Output (currently PipeWire Media Server)"
JACK_TEST_DEVICE_STATE="<DEVICESETUP deviceType=\"Sound card (ALSA)\" audioOutputDeviceName=\"$default_device\"
  audioInputDeviceName=\"$default_device\" audioDeviceRate=\"48000\"/>" write_settings ""
"$CLOSE_WINDOW" --prepare || fail "no X display"
HOME="$work/home" LD_LIBRARY_PATH= "$APP" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
wait_for_port "ALSA Playback:output_FL" 60
wait_for_port "ALSA Capture:input_MONO" 10
pw-link -l | grep -A1 '^ALSA Playback:output_FL$' | grep -q 'lumenook-test-speakers:playback_FL' ||
  fail "the program's ALSA output does not reach the speakers"
pw-link lumenook-test-speakers:monitor_FL "ALSA Capture:input_MONO" || fail "could not loop the output back"
find_window
sleep 1
wait_for_text "YOUR NAME"

# A check that a slip spoiled says it couldn't hear the clicks; the artist tries again.
for attempt in 1 2 3; do
  click_word "TIMING"
  sleep 0.5
  xdotool key Return
  for _ in $(seq 300); do [ -n "$(saved latencyDevice)" ] && break; sleep 0.05; done
  [ -n "$(saved latencyDevice)" ] && break
  echo "timing check $attempt heard no steady clicks"
  xdotool key Escape
  sleep 1
done
[ -n "$(saved latencyDevice)" ] || fail "no timing saved after three checks"
echo "measured and saved: $(saved latencySamples) samples under $(saved latencyDevice)"
wait_for_text "Measured and saved for"
xdotool key Escape
wait_for_text "checked"

xdotool mousemove --window "$window" 150 283 click 1 type "$code"
xdotool key Return
wait_for_assembled_take 60
report_take "$assembled" "$(python3 "$here/wav-time-reference.py" "$assembled")" "the producer's take"
description=$(find "$work/home/Music" -name 'take-1-*.json' | head -n1)
[ -n "$description" ] || fail "no take on disk"
report_take "${description%.json}.wav" \
  "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["startSample"])' "$description")" "the take on disk"
echo "PASS"
