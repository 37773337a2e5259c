#!/usr/bin/env bash
# A take in a cloud session goes to the web service: the artist plays the stored beat and records;
# the take's FLAC part waits in ".to-send" and is uploaded. The service answers 500 the first time,
# so the upload only succeeds on the retry 30 s later; then ".to-send" is empty.
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"

code=UPXD2345
mkdir -p "$work/web/beats"
python3 "$here/make-click-wav.py" "$work/web/beats/clicks.wav" 120 60 || fail "could not make the beat"
start_relay
start_web '[{"code": "'$code'", "beat": "clicks.wav", "kind": "audio", "bpm": 120, "numerator": 4,
             "denominator": 4, "producer": "Ana", "project": "", "song": "", "name": "clicks", "fail_first": 1}]'
write_settings $code
start_app
jack_connect "Lumenook Artist:out_1" "Lumenook Artist:in_1" || fail "could not loop the output back"

for _ in $(seq 100); do
  grep -q 'GET /beats/clicks.wav 200' "$work/web.out" && break
  sleep 0.1
done
window=$(xdotool search --name '^Lumenook Artist$' | head -n1)
sleep 1
xdotool mousemove --window "$window" 60 182 click 1    # Play
sleep 2
xdotool mousemove --window "$window" 717 78 click 1    # Record take
sleep 6
xdotool mousemove --window "$window" 717 78 click 1    # Stop take

to_send="$work/home/Music/Lumenook/My Takes/.to-send"
for _ in $(seq 100); do
  grep -q 'POST /api/booth/take 500' "$work/web.out" && break
  sleep 0.1
done
grep -q 'POST /api/booth/take 500' "$work/web.out" || fail "the take was never offered to the service"
ls "$to_send" | grep -q '\.flac$' || fail "the refused take is not waiting in .to-send"

for _ in $(seq 450); do
  grep -q 'POST /api/booth/take/done 200' "$work/web.out" && break
  sleep 0.1
done
grep -q 'POST /api/booth/take/done 200' "$work/web.out" || fail "the take was not uploaded on the retry"
uploaded=$(find "$work/web/uploads/$code" -name "*take-1-*.flac" | head -n1)
[ -n "$uploaded" ] || fail "no upload stored"
[ -z "$(ls -A "$to_send" 2>/dev/null)" ] || fail ".to-send still holds $(ls "$to_send")"
echo "uploaded $(basename "$uploaded"): $(soxi -D "$uploaded") s"
echo "PASS"
