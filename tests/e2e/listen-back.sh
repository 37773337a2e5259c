#!/usr/bin/env bash
# Listening back to a pass, as a user would. The producer streams noise (every sample differs from
# silence) that the looped-back output records as the take; the take runs over bars 5-12, then the
# producer jumps back and bars 9-12 are sung again, which is pass 2. The lanes show take 1 with two
# passes; its pass 2 is heard back sample for sample from its first sample, while the lanes' playhead
# follows the pass on the producer's timeline; pressing the listen button again stops it, and so
# does starting a take.
# Run under with-xvfb and with-jack; the programs in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"

code=PASS2345
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/noise.wav" synth 16 whitenoise vol 0.3 || fail "no noise"
start_relay
start_web
# The beat starts at the page's bar 4 (the producer counts from 0). The take begins as the artist
# hears bar 5 (the beat is heard about a quarter of a second after it is sent); at 18 s the beat
# reaches bar 13 and jumps back to bar 9, and the take ends with bar 12 again.
cat >"$work/producer.script" <<SCRIPT
at 2400 send RSRC 1
at 18000 jump 8
at 26300 send RSRC 0
at 27400 stop
SCRIPT
start_producer $code --wav "$work/noise.wav" --format rsp2 --on-welcome "play 3" \
  --takes "$work/producer-takes" --script "$work/producer.script"
write_settings $code
store_loop_latency
# Float take files: what is heard back can then be compared with them bit for bit.
sed -i 's|</PROPERTIES>|  <VALUE name="takesUncompressed" val="1"/>\n</PROPERTIES>|' \
  "$work/home/.config/Lumenook/Lumenook Artist.settings"
start_app
loop_output_back
find_window

# The song sheet asks for a name soon after the producer's welcome; skipping it uncovers the lanes.
skip_song_sheet
wait_for_assembled_take 60

# The 784 x 560 window: take 1's lane, and once unfolded its passes below it, newest first.
take_fold=(0 420 140 60)
pass2_row_y=465
listen_x=116
record_button=(718 78)
wait_for_region_text "${take_fold[@]}" "Take [0O][1lI|]"
wait_for_region_text "${take_fold[@]}" "2 PASSES"
click_at 48 440
wait_for_region_text 0 445 140 80 "Pass 2"
wait_for_region_text 0 445 140 80 "Pass 1"

# Pass 2 is the take's second file: its description places it at bar 9.
pass2=""
for description in "$work"/home/Music/Lumenook/My\ Takes/*/take-1-*.json; do
  ppq=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["startPpq"])' "$description")
  python3 -c 'import sys; sys.exit(0 if 31.5 < float(sys.argv[1]) < 32.5 else 1)' "$ppq" &&
    { pass2=${description%.json}.wav; pass2_ppq=$ppq; }
done
[ -n "$pass2" ] || fail "no take file starts at bar 9"
sox "$pass2" -t f32 -e floating-point "$work/pass2.raw" remix 1 || fail "can't read pass 2"

# Records SECONDS of the output into $work/heard.raw; once it runs, presses pass 2's listen button and
# runs the further command, if any, after DELAY seconds. Sets `first_ms` (the wall time of the
# recording's first sample).
record_listening() {
  local seconds=$1
  shift
  start_output_recording "$seconds"
  press_at $listen_x $pass2_row_y
  [ $# -eq 0 ] || { sleep "$1"; shift; "$@"; }
  wait $recorder || fail "recording failed"
  first_ms=$(sed -n 's/^first sample at unix_ms //p' "$work/recorder.out")
}

# The first bar number the song view shows in the screenshot PNG, read from its bar ruler.
first_bar_shown() {
  convert "$1" -crop 120x20+141+234 +repage -colorspace Gray -normalize -resize 400% "$work/ruler-large.png" &&
    OMP_THREAD_LIMIT=1 tesseract "$work/ruler-large.png" - --psm 7 -c tessedit_char_whitelist=0123456789 2>/dev/null |
    grep -o '[0-9]\+' | head -n1
}

# Keeps two screenshots of the lanes two seconds apart, each with the wall times just before and
# after it was taken (read afterwards, so that reading them adds no load while the pass plays).
snap_lanes() {
  local n before after
  for n in 1 2; do
    before=$(date +%s%3N)
    snap "$work/lanes-$n.png"
    after=$(date +%s%3N)
    echo "$work/lanes-$n.png $before $after" >>"$work/snaps"
    [ $n = 2 ] || sleep 2
  done
}

# Where the lanes' playhead stood in each kept screenshot, in quarter notes: "PPQ BEFORE_MS AFTER_MS".
lane_playheads() {
  local png before after x bar
  while read -r png before after; do
    x=$(python3 "$here/signal-line.py" "$png" 141 $((pass2_row_y - 18)) 642 36)
    bar=$(first_bar_shown "$png")
    if [ -z "$x" ] || [ -z "$bar" ]; then echo "none $before $after"; continue; fi
    # 16 bars of 4 quarter notes over the 644 px right of the gutter; the line is 2 px wide.
    echo "$(python3 -c 'import sys; print((int(sys.argv[2]) - 1) * 4 + (float(sys.argv[1]) - 1 - 140) * 64 / 644)' "$x" "$bar") $before $after"
  done <"$work/snaps"
}

# The pass heard back whole while the playhead is read twice; a recording with xruns is made again.
listen_reading_the_playhead() {
  : >"$work/snaps"
  record_listening 12 1.5 snap_lanes
}
until_recorded_without_xruns listen_reading_the_playhead
heard=$(python3 "$here/heard-back.py" "$work/heard.raw" "$work/pass2.raw" 1.0 whole "$recording_xruns") ||
  fail "pass 2 was not heard back as recorded: $heard"
echo "$heard"
started_ms=$(python3 -c 'import sys; print(float(sys.argv[1]) + int(sys.argv[2].split()[1]) / 48.0)' "$first_ms" "$heard")

# At 120 bpm the pass moves 2 quarter notes a second from where its file starts on the timeline;
# the screen may show it up to a tick and a paint late.
lane_playheads >"$work/playheads"
python3 - "$work/playheads" "$pass2_ppq" "$started_ms" <<'CHECK' || fail "the lanes' playhead did not follow the pass"
import sys
lines, start, started = open(sys.argv[1]).read().split("\n")[:-1], float(sys.argv[2]), float(sys.argv[3])
seen = []
for line in lines:
    shown, before, after = line.split()
    expected = [start + (float(t) - started) / 500.0 for t in (before, after)]
    print(f"playhead at {shown}, expected {expected[0]:.2f} to {expected[1]:.2f}")
    if shown == "none" or not expected[0] - 1.0 <= float(shown) <= expected[1] + 0.5:
        sys.exit(1)
    seen.append(float(shown))
if len(seen) != 2 or seen[1] <= seen[0]:
    sys.exit(1)
CHECK
wait_for_region_text 0 445 140 80 "Pass 2"

# Stopped halfway, by the listen button again; then by starting a take.
press_record() { press_at "${record_button[@]}"; }
until_recorded_without_xruns record_listening 8 3 press_at $listen_x $pass2_row_y
heard=$(python3 "$here/heard-back.py" "$work/heard.raw" "$work/pass2.raw" 1.0 cut "$recording_xruns") ||
  fail "pressing the listen button again did not stop pass 2: $heard"
echo "stopped by its button: $heard"

listen_then_take() {
  record_listening 8 3 press_record
  wait_for_region_text 0 46 784 64 "[Ss]?top take" --dark
  press_record
  wait_for_region_text 0 46 784 64 "[Rr]?ecord take" --dark
}
until_recorded_without_xruns listen_then_take
heard=$(python3 "$here/heard-back.py" "$work/heard.raw" "$work/pass2.raw" 1.0 cut "$recording_xruns") ||
  fail "starting a take did not stop pass 2: $heard"
echo "stopped by a take: $heard"
echo "PASS"
