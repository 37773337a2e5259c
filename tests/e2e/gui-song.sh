#!/usr/bin/env bash
# The song view and the song sheet, driven as a user would with the pointer and the keyboard: the
# song is named in the song sheet; the playhead is dragged to bar 9 (4/4) and the producer is asked
# to start there, at quarter note 32; a producer track is muted and the producer hears of it; a take
# then lands in the named song's folder.
# The screen is read with OCR. Run under with-xvfb and with-jack; the programs in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/screen.sh"

code=SNGV2345
start_relay
start_web
start_producer $code --format rsp2 --bpm 120 --on-welcome "send RSPS 1" --on-welcome "send RSTK" \
  --takes "$work/producer-takes"
write_settings "$code"
start_app
find_window

# The 784 x 560 window.
transport_line=(110 167 500 30)
play_button=(60 182)
record_button=(718 78)
song_name_field=(392 301)
save_song_button=(562 386)
ruler_y=244

# The song sheet asks for a name soon after the producer's welcome (its title is in the script face,
# which OCR reads badly; its sentence is read instead).
wait_for_text "Takes from this session go in a folder"
click_at "${song_name_field[@]}"
xdotool key --window "$window" ctrl+a type --window "$window" "Night Drive"
click_at "${save_song_button[@]}"
wait_for_region_text 400 355 384 30 "NIGHT DRIVE"

# Dragged along the bar ruler, from bar 1 to where bar 9 begins: 16 bars over the 644 px right of
# the 140-px gutter, so bar 9 (quarter note 32) is at x 462.
wait_for_region_text "${transport_line[@]}" "Drag the playhead"
xdotool mousemove --window "$window" 150 $ruler_y mousedown 1
for x in 200 260 320 380 440 462; do
  sleep 0.1
  xdotool mousemove --window "$window" $x $ruler_y
done
sleep 0.1
xdotool mouseup 1
wait_for_log '"tag": *"RSTR".*"play": *false.*"second": *true.*"start_ppq": *32[.0]*[,}]'
wait_for_region_text "${transport_line[@]}" "Starts from bar 9[^0-9]"

# The tracks fold at the foot of the lanes; open, it lists Drums, Bass and Keys with their mute buttons.
snap "$work/before-tracks.png"
click_at 48 511
wait_for_region_text 0 440 140 120 "Drums"
snap "$work/tracks.png"
click_at 116 462
wait_for_log '"tag": *"RSTM".*"track_name": *"Drums".*"muted": *true'
wait_for_region_text 140 400 400 40 "1 MUTED"

# A take, from the playhead the producer moved to: it goes in the song's folder.
click_at "${play_button[@]}"
wait_for_region_text "${transport_line[@]}" "Playing from bar 9[^0-9]"
click_at "${record_button[@]}"
wait_for_log '"tag": *"RSP2"' 400
click_at "${record_button[@]}"
wait_for_log '"tag": *"RSTE"' 400
song_folder="$work/home/Music/Lumenook/My Takes/Night Drive"
for _ in $(seq 200); do
  description=$(find "$song_folder" -name 'take-1-*.json' 2>/dev/null | head -n1)
  [ -n "$description" ] && grep -q '"songName": *"Night Drive"' "$description" && break
  sleep 0.05
done
[ -n "$description" ] || fail "the take is not in the song's folder: $(find "$work/home/Music" -type f)"
grep -q '"songName": *"Night Drive"' "$description" || fail "the take's description names another song"
[ -s "${description%.json}.wav" ] || fail "the take's recording is not in the song's folder"
echo "PASS"
