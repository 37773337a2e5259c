#!/usr/bin/env bash
# A take through hostile peers. First a hostile web service: a booth answer nested a million deep,
# a WAV whose header claims half an hour at 384 kHz, and a stored beat of amplifying RSPF messages,
# each a code typed on the join page. Then a live take through a relay that sends the artist, a bar
# apart: truncated and corrupted messages of every tag, the same at 10 k messages a second, a flood
# of presence, 8 MB binaries, amplifying RSPF and RSPO messages, text that is not UTF-8 and a 64 MiB
# frame. Through it all the program keeps running and reporting the beat's condition, the beat cuts
# out at most once per attack, and the take at the producer equals the take on disk, on the beat.
# Prints "peak_rss_kb N" and "jack_shm_kb N" (the JACK segment's resident part) for the measuring
# script. Run under with-xvfb and with-jack; the programs in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"

code=HSTK2345
inputs="$work/hostile"
python3 "$here/hostile-inputs.py" "$inputs" || fail "could not make the hostile inputs"
mkdir -p "$work/web/beats"
cp "$inputs/nest.json" "$inputs/lying.wav" "$inputs/amplifying.lnm1" "$work/web/beats/" || fail "no beats folder"

start_relay
start_web '[{"code": "NEST2345", "beat": "none", "answer": "nest.json"},
            {"code": "WAVE2345", "beat": "lying.wav", "kind": "audio", "bpm": 120},
            {"code": "NMXK2345", "beat": "amplifying.lnm1", "kind": "stored", "bpm": 120}]'

attacks=(
  "attack $inputs/tags.rec 1 5000"
  "attack $inputs/tags.rec 2 10000"
  "attack $inputs/presence.rec 20000 10000 text"
  "attack $inputs/big.rec 1 2"
  "attack $inputs/rspf.rec 1 20"
  "attack $inputs/rspo.rec 1 50"
  "attack $inputs/bad-utf8.rec 1 1 text"
  "attack $inputs/frame-start.bin 1 1 padded-to 67108864"
)
first_bar=3 attack_bar=4
script=()
for attack in "${attacks[@]}"; do
  script+=("at-bar $attack_bar $attack")
  attack_bar=$((attack_bar + 1))
done
last_bar=$((attack_bar + 2))
write_take_script $first_bar $last_bar "${script[@]}"
start_producer $code --format rsp2 --bpm 120 --on-welcome play --on-welcome "send RSFT" \
  --takes "$work/producer-takes" --script "$work/producer.script"
write_settings ""
sed -i 's|</PROPERTIES>|  <VALUE name="takesUncompressed" val="1"/>\n</PROPERTIES>|' "$work/home/.config/Lumenook/Lumenook Artist.settings"
store_loop_latency
start_app
. "$here/screen.sh"
find_window

alive() { kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $1"; }

# Types CODE on the join page, as the artist would.
join_code() {
  xdotool mousemove --window "$window" 150 283 click 1 key ctrl+a type "$1"
  xdotool key Return
}

# The hostile web service, one code after the other; each look-up must end before the next begins
# (one web thread), so the last one, a live code, follows them all.
for hostile in NEST2345 WAVE2345 NMXK2345; do
  answered=$(grep -c '^GET /api/booth 200' "$work/web.out")
  join_code "$hostile"
  for _ in $(seq 600); do
    [ "$(grep -c '^GET /api/booth 200' "$work/web.out")" -gt "$answered" ] && break
    sleep 0.05
  done
  [ "$(grep -c '^GET /api/booth 200' "$work/web.out")" -gt "$answered" ] || fail "no look-up of $hostile"
  alive "after the look-up of $hostile"
done
join_code "$code"
loop_output_back

wait_for_assembled_take 120
alive "at the end of the take"
grep -q 'artist joined' "$work/relay.log" || fail "the artist never joined the live session"

# The peak, read before the program ends: the whole resident high-water mark and, apart, the JACK
# server's shared segment that the program maps (the server's memory, not the program's).
peak_kb=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$app_pid/status")
jack_kb=$(awk '/^[0-9a-f]+-[0-9a-f]+ / { jack = ($6 ~ /^\/dev\/shm\/jack/) } jack && /^Rss:/ { sum += $2 } END { print sum + 0 }' \
          "/proc/$app_pid/smaps")
echo "peak_rss_kb $peak_kb"
echo "jack_shm_kb $jack_kb"

# Each file on disk is equal to the producer's copy at its place; those long enough to hold a few
# clicks (two bars) must have every click on the producer's beat.
check_take_is_whole
checked=0
for wav in "${take_files[@]}"; do
  description=${wav%.wav}.json
  first=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["startSample"])' "$description")
  length=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["lengthSamples"])' "$description")
  [ "$length" -ge 192000 ] || continue
  checked=$((checked + 1))
  sox "$wav" -t f32 -e floating-point "$work/check.raw" remix 1 || fail "could not read $wav"
  verdict=$("$ANALYSE" "$work/check.raw" 48000 120 --grid "$first") \
    || fail "$(basename "$wav"): clicks off the beat: $(echo "$verdict" | grep -v '^click' | head -n 3)"
  echo "$(basename "$wav"): $(echo "$verdict" | grep -v '^click' | head -n1)"
done
[ $checked -gt 0 ] || fail "no file on disk holds two bars of the take"

# The program kept its tick going: its beat reports came at least every few seconds (a lost
# connection and the rejoin two seconds later included), and the beat cut out at most once an attack.
python3 - "$work/producer.jsonl" "${#attacks[@]}" <<'PY' || fail "the program stalled or the beat cut out too often"
import json, sys
reports = [json.loads(line) for line in open(sys.argv[1]) if '"RSCN"' in line]
attacks = int(sys.argv[2])
times = [r['t_ms'] for r in reports]
gaps = [b - a for a, b in zip(times, times[1:])]
worst = max(gaps) if gaps else None
cut_outs = max((r.get('cut_outs', 0) for r in reports), default=0)
print(f"{len(reports)} beat reports, the longest gap {worst} ms, {cut_outs} cut-outs for {attacks} attacks")
if len(reports) < 10 or worst is None or worst > 8000 or cut_outs > attacks:
    sys.exit(1)
PY
echo "PASS"
