# Shared by the voice call's end-to-end scripts and its measuring program: a live session whose
# producer talks in the Janus room that with-janus started, the program on a call in it, the artist's
# signal played into the program's input, and the levels of the test signals (voice-levels.py) in
# what the program plays and in what the producer receives. Expects stack.sh sourced first, and
# LUMENOOK_JANUS_URL and LUMENOOK_JANUS_TOKEN from with-janus.

voice_levels=$(dirname "${BASH_SOURCE[0]}")/voice-levels.py
heard_at_least=-45   # dB: what counts as the artist heard; the artist's signal goes in at -24 dB
now_ms() { date +%s%3N; }

# The session CODE with the producer in the room, recording what it receives into $work/heard.wav,
# and the program started; further producer options may follow. The producer takes commands
# (tell_producer); `producer_pid` is its process.
start_call_session() {
  local code=$1; shift
  start_relay
  start_web
  open_producer_input
  LUMENOOK_VOICE_TOKEN="$LUMENOOK_JANUS_TOKEN" start_producer "$code" --format rsp2 --bpm 120 \
    --voice "$LUMENOOK_JANUS_URL" --voice-record "$work/heard.wav" --takes "$work/producer-takes" "$@"
  producer_pid=${pids[-1]}
  write_settings "$code"
  start_app
  wait_for_line "$work/producer.out" '^voice recording from unix_ms' 200 "the producer never started its recording"
  heard_from_ms=$(sed -n 's/^voice recording from unix_ms \([0-9]*\) lag_ms \([0-9]*\)$/\1/p' "$work/producer.out")
  heard_lag_ms=$(sed -n 's/^voice recording from unix_ms \([0-9]*\) lag_ms \([0-9]*\)$/\2/p' "$work/producer.out")
}

# Where what left the program's microphone at unix time MS (plus a one-way delay DELAY_MS) lies in
# the producer's recording, in seconds.
heard_second() {
  awk -v at="$1" -v delay="${2:-0}" -v from="$heard_from_ms" -v lag="$heard_lag_ms" \
    'BEGIN { printf "%.3f", (at + delay - from - lag) / 1000 }'
}

# Levels (voice, music, artist, all) of what the producer received between unix times FROM_MS and
# TO_MS, less a one-way delay DELAY_MS; waits until the recording holds that span.
heard_levels() {
  local from to bytes
  from=$(heard_second "$1" "${3:-0}") to=$(heard_second "$2" "${3:-0}")
  for _ in $(seq 200); do
    bytes=$(stat -c %s "$work/heard.wav" 2>/dev/null || echo 0)
    awk -v b="$bytes" -v t="$to" 'BEGIN { exit !((b - 4096) / 96000 > t) }' && break
    sleep 0.05
  done
  "$voice_levels" levels "$work/heard.wav" "$from" "$to" || fail "could not read what the producer received"
}

# One level (voice, music, artist or all) out of a levels listing.
level_of() { awk -v name="$2" '$1 == name { print $2 }' <<<"$1"; }

# Levels of SECONDS of the program's left output, recorded now, without the first and last 0.3 s.
output_levels() {
  record_output "$1" "$work/output.raw" --once
  "$voice_levels" levels "$work/output.raw" 0.3 "$(awk -v s="$1" 'BEGIN { print s - 0.3 }')" ||
    fail "could not read the program's output"
}

# Plays SECONDS of the artist's signal into the program's input, from now; `artist_from_ms` is
# when it started, `artist_player` its process.
play_artist_signal() {
  "$voice_levels" artist "$work/artist.raw" "$1" || fail "could not make the artist's signal"
  jack-stdin -q -e float -f "$work/artist.raw" "Lumenook Artist:in_1" &
  artist_player=$!
  pids+=($artist_player)
  for _ in $(seq 100); do
    jack_lsp -c "Lumenook Artist:in_1" 2>/dev/null | grep -q jstdin && break
    sleep 0.05
  done
  artist_from_ms=$(now_ms)
}

# Waits up to a minute for the producer to receive the artist's signal: the last 2 s it has recorded
# hold it. `heard_artist_ms` is when that was found, `heard_artist` the levels of those 2 s.
wait_until_the_producer_hears_the_artist() {
  local until=$((SECONDS + 60))
  while [ $SECONDS -lt $until ]; do
    heard_artist_ms=$(now_ms)
    heard_artist=$(heard_levels $((heard_artist_ms - 2000)) "$heard_artist_ms")
    louder_by "$(level_of "$heard_artist" artist)" "$heard_at_least" 0 && return 0
    sleep 1
  done
  fail "the producer never received the artist's signal: $(tr '\n' ' ' <<<"$heard_artist")"
}

# True when A is at least DB above B (levels in dB).
louder_by() { awk -v a="$1" -v b="$2" -v db="$3" 'BEGIN { exit !(a - b >= db) }'; }
# True when A and B are within DB of each other.
within() { awk -v a="$1" -v b="$2" -v db="$3" 'BEGIN { d = a - b; exit !(d <= db && -d <= db) }'; }
