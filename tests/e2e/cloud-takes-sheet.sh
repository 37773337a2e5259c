#!/usr/bin/env bash
# The cloud takes sheet, as a user meets it. Three takes of two songs are in the cloud store (nginx,
# behind the web service's signed addresses). Signed in with Keepsake, "Your takes" opens the sheet,
# which lists them by song. One take is downloaded into its song's folder and heard back sample for
# sample; one is heard straight from the cloud; one is deleted after its confirmation, and leaves the
# store and the list.
# Run under with-xvfb, with-secrets, with-nginx and with-jack; the programs in the environment. With
# SCREENSHOT_DIR set, the sheet with its two songs is kept there.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/stack.sh"
. "$here/screen.sh"
[ -n "${LN_STORE_URL:-}" ] || fail "run under tests/support/with-nginx"

token=cloud-sheet-token-$RANDOM$RANDOM
mkdir -p "$work/takes"
start_cloud_web "$token"
web="http://127.0.0.1:$web_port"

ask() { curl -sf -H "Authorization: Bearer $token" -H "Content-Type: application/json" "$@"; }

# Puts one file into the cloud as the program's backup does: the offer, the bytes, the done.
upload() {
  local file=$1 url
  url=$(ask -d "{\"name\": \"$(basename "$file")\", \"size\": $(stat -c %s "$file")}" "$web/api/cloud/upload" |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["url"])') || fail "no upload address for $file"
  curl -sf -X PUT -H "Content-Type: application/octet-stream" --data-binary "@$file" "$url" >/dev/null ||
    fail "the store refused $file"
  ask -d "{\"name\": \"$(basename "$file")\"}" "$web/api/cloud/done" >/dev/null || fail "the upload of $file never finished"
}

# A take of SECONDS of noise (every sample differs from silence) as FLAC with its description; its
# samples are kept as raw floats for comparing what is heard.
cloud_take() {
  local stem=$1 song=$2 song_name=$3 take=$4 bar=$5 seconds=$6
  sox -n -r 48000 -c 1 -b 24 "$work/takes/$stem.wav" synth "$seconds" whitenoise vol 0.3 || fail "no noise"
  sox "$work/takes/$stem.wav" "$work/takes/$stem.flac" || fail "no FLAC"
  sox "$work/takes/$stem.wav" -t f32 -e floating-point "$work/takes/$stem.raw" || fail "no raw samples"
  printf '{"take": %d, "song": "%s", "songName": "%s", "session": "s-1", "source": "link:ABCD2345", "startSample": 0, "startPpq": 0.0, "startBar": %d, "sampleRate": 48000.0, "bpm": 120.0, "lengthSamples": %d, "wav": "%s.wav", "ongoing": false}\r\n' \
    "$take" "$song" "$song_name" "$bar" $((seconds * 48000)) "$stem" >"$work/takes/$stem.json"
  upload "$work/takes/$stem.flac"
  upload "$work/takes/$stem.json"
}
cloud_take take-1-bar1 song-night "Night Drive" 1 1 3
cloud_take take-2-bar5 song-night "Night Drive" 2 5 3
cloud_take take-3-bar9 song-sun "Sunburn" 3 9 3

# Signed in from an earlier run: the token, kept in the settings file by older versions, moves into
# the Secret Service at start.
relay_port=9   # no session is joined
write_settings ""
sed -i "s|</PROPERTIES>|  <VALUE name=\"accountToken\" val=\"$token\"/>\n</PROPERTIES>|" \
  "$work/home/.config/Lumenook/Lumenook Artist.settings"
start_app
find_window

# The 784 x 560 window. The sheet covers it below the header; its list starts 125 px into it, with
# a 58 px header per song and a 44 px row per take: Night Drive's takes 1 and 2, then Sunburn's take 3.
account_area=(16 410 400 110)
list_area=(0 171 784 260)
row_y=(0 251 295 397)                 # the middle of take N's row
take_text_x=100
download_x=690
remove_x=740
delete_x=730
status_area() { echo 560 $((row_y[$1] - 22)) 160 44; }

wait_for_region_text "${account_area[@]}" "YOUR TAKES"
click_word_in "${account_area[@]}" "TAKES"
wait_for_region_text "${list_area[@]}" "Night Drive"
wait_for_region_text "${list_area[@]}" "Sunburn"
wait_for_region_text "${list_area[@]}" "2 TAKES"
[ -z "${SCREENSHOT_DIR:-}" ] || snap "$SCREENSHOT_DIR/cloud-takes-sheet-two-songs.png"

# Records 8 s of the output into $work/heard.raw while pressing take N's row.
record_pressing_row() {
  start_output_recording 8
  press_at $take_text_x "${row_y[$1]}"
  wait $recorder || fail "recording failed"
}

# Hears take N, recorded again while there were xruns; fails unless its samples were heard whole.
hear_take() {
  local n=$1 stem=$2 said
  until_recorded_without_xruns record_pressing_row "$n"
  said=$(python3 "$here/heard-back.py" "$work/heard.raw" "$work/takes/$stem.raw" 1.0 whole "$recording_xruns") ||
    fail "take $n was not heard as it is in the cloud: $said"
  echo "take $n heard: $said"
}

# Downloaded into its song's folder; then heard back from there.
press_at $download_x "${row_y[3]}"
wait_for_region_text $(status_area 3) "DOWNLOADED"
wanted="$work/home/Music/Lumenook/My Takes/Sunburn/take-3-bar9"
cmp -s "$wanted.json" "$work/takes/take-3-bar9.json" || fail "the description did not land beside the take"
sox "$wanted.wav" -t f32 -e floating-point "$work/downloaded.raw" || fail "no downloaded take"
cmp -s "$work/downloaded.raw" "$work/takes/take-3-bar9.raw" || fail "the downloaded take differs from the cloud's"
downloads_before=$(grep -c "^GET /api/cloud/download 200" "$work/web.out")
hear_take 3 take-3-bar9
[ "$(grep -c "^GET /api/cloud/download 200" "$work/web.out")" = "$downloads_before" ] ||
  fail "a downloaded take was fetched from the cloud to be heard"

# Heard straight from the cloud, without a copy here.
hear_take 1 take-1-bar1
[ -e "$work/home/Music/Lumenook/My Takes/Night Drive/take-1-bar1.wav" ] && fail "hearing a take downloaded it"

# Deleted after its confirmation: gone from the store and from the list, the other takes kept.
press_at $remove_x "${row_y[2]}"
wait_for_region_text 150 $((row_y[2] - 22)) 634 44 "Delete from Keepsake"
press_at $delete_x "${row_y[2]}"
wait_for_web "DELETE /api/cloud/files 200"
# Sunburn's header moves up into the deleted row's place.
wait_for_region_text 0 $((row_y[2] - 22)) 784 58 "Sunburn"
[ -z "$(find "$LN_STORE_DIR" -name 'take-2-bar5*')" ] || fail "the deleted take is still in the store"
listed=$(ask "$web/api/cloud/takes") || fail "no cloud list"
echo "$listed" | grep -q take-2-bar5 && fail "the service still lists the deleted take"
echo "$listed" | grep -q take-1-bar1 || fail "the other takes went too"
echo "PASS"
