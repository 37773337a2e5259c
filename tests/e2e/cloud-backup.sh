#!/usr/bin/env bash
# The cloud backup of the real program against nginx (the store) and the web service: 20 takes recorded
# earlier upload byte for byte; after a restart nothing uploads twice; a take deleted or moved through
# the web service is reflected after the next pass; the service failing, timing out and refusing a
# full store lose nothing and leave nothing half-written, and the screen says so; a token revoked on
# the service signs out without a loop of retries; sign-out stops the backup and removes the token.
# Each pass here starts the way the program starts one on its own: at start-up, once the account's
# Keepsake is known. Run under with-xvfb, with-secrets and with-nginx; the programs in the environment.
# With SCREENSHOT_DIR set, the full-store notice is kept there.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/stack.sh"
. "$here/screen.sh"

[ -n "${LN_STORE_URL:-}" ] || fail "run under with-nginx"
token=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
start_cloud_web "$token"
relay_port=9   # no session is joined
write_settings ""
takes="$work/home/Music/Lumenook/My Takes"
/usr/bin/python3 "$here/make-cloud-takes.py" "$takes" "Night Drive" 1 12 || fail "could not make the takes"
/usr/bin/python3 "$here/make-cloud-takes.py" "$takes" "Demo" 13 8 || fail "could not make the takes"
store_token() { printf %s "$token" | secret-tool store --label="Lumenook account" xdg:schema app.lumenook.Artist name accountToken; }
store_token

account_area=(16 410 400 110)
account_shows() { wait_for_region_text "${account_area[@]}" "$1"; }
answers() { grep -c "^$1\$" "$work/web.out"; }
sum_of_takes() { find "$takes" -name '*.wav' -o -name '*.json' | sort | xargs -d '\n' md5sum; }

# Starts the program and waits for the pass it starts once signed in to end (its last file list
# answer comes before the account refresh that follows every pass).
app_pid=
start_program() {
  "$CLOSE_WINDOW" --prepare || fail "no X display"
  HOME="$work/home" "$APP" >>"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  find_window
}
stop_program() {
  kill "$app_pid" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$app_pid" 2>/dev/null
}
# Runs the program until its pass ended: N answers to /api/me, one at start and one after the pass.
pass_with_program() {
  local before
  before=$(answers "GET /api/me 200")
  start_program
  wait_for_line "$work/web.out" "GET /api/cloud/files" 400 "no pass started"
  for _ in $(seq 1200); do
    [ "$(answers "GET /api/me 200")" -ge $((before + 2)) ] && return 0
    sleep 0.05
  done
  fail "the pass never ended"
}

# Every take's description is in the store byte for byte, and its FLAC holds the WAV's samples.
check_store_holds() {
  local wav stem
  for wav in "$@"; do
    stem=$(basename "$wav" .wav)
    cmp -s "${wav%.wav}.json" "$LN_STORE_DIR/$stem.json" || fail "$stem.json differs in the store"
    sox "$wav" -t s32 "$work/local.raw" && sox "$LN_STORE_DIR/$stem.flac" -t s32 "$work/stored.raw" ||
      fail "can't read $stem"
    cmp -s "$work/local.raw" "$work/stored.raw" || fail "$stem.flac holds other samples than its WAV"
  done
}

# --- The first pass: every take, byte for byte
mapfile -t wavs < <(find "$takes" -name '*.wav' | sort)
[ ${#wavs[@]} -eq 20 ] || fail "made ${#wavs[@]} takes"
pass_with_program
[ "$(answers "POST /api/cloud/done 200")" -eq 40 ] || fail "$(answers "POST /api/cloud/done 200") files uploaded, not 40"
check_store_holds "${wavs[@]}"
account_shows "20 takes backed up"

# --- After a restart nothing uploads twice
stop_program
pass_with_program
[ "$(answers "POST /api/cloud/upload 200")" -eq 40 ] || fail "a restart uploaded again"
account_shows "20 takes backed up"
stop_program

# --- Changes from elsewhere, seen through a failing service
curl -s -X POST -d '{"name":"take-3-bar1.flac"}' "http://127.0.0.1:$web_port/test/cloud/delete" >/dev/null
curl -s -X POST -d '{"name":"take-3-bar1.json"}' "http://127.0.0.1:$web_port/test/cloud/delete" >/dev/null
curl -s -X POST -d '{"stem":"take-14-bar1","song":"song-final","songName":"Final Cut"}' \
  "http://127.0.0.1:$web_port/test/cloud/move" >/dev/null
/usr/bin/python3 "$here/make-cloud-takes.py" "$takes" "Demo" 21 1
curl -s -X POST -d '{"path":"/api/cloud/files","status":500,"body":"{}","times":1}' "http://127.0.0.1:$web_port/test/answer" >/dev/null
pass_with_program
account_shows "Couldn't reach Keepsake"
[ -e "$LN_STORE_DIR/take-21-bar1.flac" ] && fail "a pass without the file list uploaded"
stop_program
pass_with_program
[ -e "$LN_STORE_DIR/take-3-bar1.flac" ] && fail "a take deleted from the cloud was uploaded again"
[ -e "$takes/Night Drive/take-3-bar1.wav" ] || fail "the take deleted from the cloud went from this computer"
[ -e "$takes/Final Cut/take-14-bar1.wav" ] || fail "the take moved elsewhere did not move here"
[ -e "$takes/Demo/take-14-bar1.wav" ] && fail "the moved take stayed in its old song"
cmp -s "$takes/Final Cut/take-14-bar1.json" "$LN_STORE_DIR/take-14-bar1.json" || fail "the moved take's description differs"
check_store_holds "$takes/Demo/take-21-bar1.wav"
stop_program

# --- An upload that never gets an answer: the pass gives up, the next one uploads
/usr/bin/python3 "$here/make-cloud-takes.py" "$takes" "Demo" 22 1
curl -s -X POST -d '{"path":"/api/cloud/upload","status":200,"body":"","silent":true,"times":1}' \
  "http://127.0.0.1:$web_port/test/answer" >/dev/null
pass_with_program
account_shows "Couldn't reach Keepsake"
[ -e "$LN_STORE_DIR/take-22-bar1.flac" ] && fail "the timed-out upload left a file"
stop_program
pass_with_program
check_store_holds "$takes/Demo/take-22-bar1.wav"
stop_program

# --- A full store: the screen says so, the local takes stay as they are
/usr/bin/python3 "$here/make-cloud-takes.py" "$takes" "Demo" 23 1
before=$(sum_of_takes)
curl -s -X POST -d '{"path":"/api/cloud/upload","status":507,"body":"{\"error\":\"full\"}","times":1}' \
  "http://127.0.0.1:$web_port/test/answer" >/dev/null
pass_with_program
account_shows "Full, so new takes aren't backed up"
[ -n "${SCREENSHOT_DIR:-}" ] && snap "$SCREENSHOT_DIR/app-cloud-store-full.png"
[ "$(sum_of_takes)" = "$before" ] || fail "a full store changed the local takes"
[ -e "$LN_STORE_DIR/take-23-bar1.flac" ] && fail "a refused upload left a file"

# --- Sign-out stops the backup and removes the token
# Takes of 30 s each, so that the pass is still uploading when the artist signs out.
stop_program
sox -n -r 48000 -b 24 -c 1 "$work/long.wav" synth 30 whitenoise vol 0.3 || fail "could not make a long take"
mkdir -p "$takes/Long"
for n in $(seq 31 70); do
  cp "$work/long.wav" "$takes/Long/take-$n-bar1.wav"
  printf '{"take": %d, "song": "", "songName": "Long", "session": "s", "source": "", "startSample": 0, "startPpq": 0.0, "startBar": 1, "sampleRate": 48000.0, "bpm": 120.0, "lengthSamples": 1440000, "wav": "take-%d-bar1.wav", "ongoing": false}' \
    "$n" "$n" >"$takes/Long/take-$n-bar1.json"
done
uploaded=$(answers "POST /api/cloud/done 200")
start_program
for _ in $(seq 1200); do
  [ "$(answers "POST /api/cloud/done 200")" -ge $((uploaded + 2)) ] && break
  sleep 0.05
done
click_word_in "${account_area[@]}" "OUT"
account_shows "Sign in to get invites"
wait_for_web "POST /api/signout 200"
[ -z "$(secret-tool lookup name accountToken)" ] || fail "the token stayed in the Secret Service"
sleep 3
cloud_requests=$(grep -c "/api/cloud/" "$work/web.out")
sleep 3
[ "$(grep -c "/api/cloud/" "$work/web.out")" -eq "$cloud_requests" ] || fail "the backup went on after sign-out"
[ "$(answers "POST /api/cloud/done 200")" -lt $((uploaded + 80)) ] || fail "every long take was uploaded: the pass did not stop"
stop_program

# --- A token revoked on the service: signed out at once, no loop of retries
store_token
curl -s -X POST "http://127.0.0.1:$web_port/test/revoke" >/dev/null
# A sign-in handed out no token here, so the service's own token is revoked by refusing it.
curl -s -X POST -d '{"path":"/api/me","status":401,"body":"{\"error\":\"revoked\"}","times":1000}' \
  "http://127.0.0.1:$web_port/test/answer" >/dev/null
cloud_requests=$(grep -c "/api/cloud/" "$work/web.out")
start_program
account_shows "Sign in to get invites"
[ -z "$(secret-tool lookup name accountToken)" ] || fail "the revoked token stayed in the Secret Service"
sleep 5
[ "$(answers "GET /api/me 401")" -eq 1 ] || fail "$(answers "GET /api/me 401") answers of 401: the program kept asking"
[ "$(grep -c "/api/cloud/" "$work/web.out")" -eq "$cloud_requests" ] || fail "the revoked account still asked the cloud"
echo "PASS"
