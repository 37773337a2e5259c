# Shared by the end-to-end scripts: starts the local stack (relay, web service, producer) and the
# program on the private X display and JACK server the test runs under, and cleans up after them.
# Expects: APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER in the environment (paths of the built programs).

work=$(mktemp -d)
pids=()
. "$(dirname "${BASH_SOURCE[0]}")/../support/stop-processes.sh"
cleanup() {
  stop_processes "${pids[@]}"
  [ -n "${KEEP_E2E:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.log; do echo "--- $f"; tail -n 30 "$f"; done >&2; exit 1; }

# Runs a program in the background and waits for its "listening on HOST:PORT" line; sets the
# variable named VAR to PORT. (Not in a subshell, so that the cleanup knows the process.)
start_listening() {
  local name=$1 var=$2; shift 2
  "$@" >"$work/$name.out" 2>"$work/$name.log" &
  pids+=($!)
  for _ in $(seq 100); do
    local port
    port=$(sed -n 's/^listening on [0-9.]*:\([0-9]*\)$/\1/p' "$work/$name.out" | head -n1)
    [ -n "$port" ] && { printf -v "$var" '%s' "$port"; return 0; }
    sleep 0.05
  done
  fail "$name did not start"
}

# More relay options may follow (its UDP side, say); with --udp, `relay_udp_port` is its UDP port.
start_relay() {
  start_listening relay relay_port "$RELAY" --port 0 "$@"
  relay_udp_port=
  [[ " $* " == *" --udp "* ]] || return 0
  for _ in $(seq 100); do
    relay_udp_port=$(sed -n 's/^udp on [0-9.]*:\([0-9]*\)$/\1/p' "$work/relay.out" | head -n1)
    [ -n "$relay_udp_port" ] && return 0
    sleep 0.05
  done
  fail "the relay's UDP side did not start"
}

# The web service as the account and cloud of a Keepsake plan that accepts TOKEN, its store the nginx
# that with-nginx started.
start_cloud_web() {
  local token=$1
  mkdir -p "$work/web/beats"
  cat >"$work/web/web.json" <<JSON
{"token_sha256": "$(printf %s "$token" | sha256sum | cut -d' ' -f1)", "booths": [], "invites": [],
 "account": {"email": "ada@example.com", "plan": "Keepsake 50", "quota_bytes": 50000000000, "used_bytes": 0},
 "store": {"url": "$LN_STORE_URL", "folder": "$LN_STORE_DIR", "secret": "$LN_STORE_SECRET"}}
JSON
  start_listening web web_port "$WEB" --port 0 --data "$work/web"
}

# web.json with the given booths (a JSON array); no account token is accepted.
start_web() {
  mkdir -p "$work/web/beats"
  printf '{"token_sha256": "", "booths": %s, "invites": []}\n' "${1:-[]}" >"$work/web/web.json"
  start_listening web web_port "$WEB" --port 0 --data "$work/web"
}

# After open_producer_input, tell_producer hands the producer commands on its stdin.
start_producer() {
  local code=$1; shift
  "$PRODUCER" --relay "ws://127.0.0.1:$relay_port" --code "$code" --log "$work/producer.jsonl" "$@" \
    <"${producer_input:-/dev/stdin}" >"$work/producer.out" 2>"$work/producer.log" &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q "^joined $code" "$work/producer.out" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the producer did not join the relay"
}

open_producer_input() {
  producer_input="$work/producer.in"
  mkfifo "$producer_input" && exec 7<>"$producer_input" || fail "no pipe for the producer's commands"
}
tell_producer() { echo "$*" >&7; }
# The devices the program opens, "output / input": JACK's dummy server has only "system"; under
# with-pipewire they are its null sink and source, chosen in the stored device state it names.
loop_device=${JACK_TEST_DEVICE:-system / system}
stored_devices() {
  [ -z "${JACK_TEST_DEVICE_STATE:-}" ] ||
    printf '  <VALUE name="audioDevices" val="%s"/>\n' "$(echo "$JACK_TEST_DEVICE_STATE" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g')"
}

# The program's settings, as a first run that already knows the session and the local stack.
write_settings() {
  local code=$1
  mkdir -p "$work/home/.config/Lumenook"
  cat >"$work/home/.config/Lumenook/Lumenook Artist.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
$(stored_devices)
  <VALUE name="relayAddress" val="ws://127.0.0.1:$relay_port"/>
  <VALUE name="webBase" val="http://127.0.0.1:$web_port"/>
  <VALUE name="sessionCode" val="$code"/>
  <VALUE name="metronome" val="0"/>
  <VALUE name="artistName" val="Test Artist"/>
</PROPERTIES>
XML
}

# The JACK server's period, which is the round trip of the output looped back into the input; run
# with with-jack --delay, the loop goes through its delay line, which adds its delay.
loop_period=${JACK_TEST_PERIOD:-256}
loop_round_trip=$((loop_period + ${JACK_LOOP_DELAY:-0}))

# That round trip, stored as this device's timing check.
store_loop_latency() {
  sed -i "s|</PROPERTIES>|  <VALUE name=\"latencyDevice\" val=\"$loop_device / 48000 / $loop_period\"/>\n  <VALUE name=\"latencySamples\" val=\"$loop_period\"/>\n</PROPERTIES>|" \
    "$work/home/.config/Lumenook/Lumenook Artist.settings"
}

start_app() {
  "$CLOSE_WINDOW" --prepare || fail "no X display"
  HOME="$work/home" "$APP" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  # A minute, by the clock: a loaded machine can take many seconds to start the program.
  local until=$((SECONDS + 60))
  while [ $SECONDS -lt $until ]; do
    # The output and the input, which the tests loop back into each other.
    [ "$(jack_lsp 2>/dev/null | grep -c '^Lumenook Artist:\(out_1\|in_1\)$')" -eq 2 ] && return 0
    kill -0 $app_pid 2>/dev/null || fail "the program ended"
    sleep 0.05
  done
  fail "the program opened no JACK ports"
}

# Starts recording SECONDS of the program's left output into $work/heard.raw (its report in
# $work/recorder.out) and returns once the recorder is connected; `wait $recorder` ends it.
start_output_recording() {
  "$RECORDER" "Lumenook Artist:out_1" "$1" "$work/heard.raw" >"$work/recorder.out" &
  recorder=$!
  pids+=($recorder)
  for _ in $(seq 200); do
    jack_lsp -c "Lumenook Artist:out_1" 2>/dev/null | grep -q timeline-recorder && break
    sleep 0.05
  done
  sleep 0.3
}

# Runs COMMAND..., which records through start_output_recording, up to 4 times, until the JACK
# server reports no xrun during the recording; `recording_xruns` holds the last one's count.
until_recorded_without_xruns() {
  for _ in 1 2 3 4; do
    "$@"
    recording_xruns=$(sed -n 's/^xruns //p' "$work/recorder.out")
    [ "$recording_xruns" = 0 ] && return 0
    echo "the JACK server reported $recording_xruns xruns while recording; listening again"
  done
}

# Records SECONDS of the program's left output as raw floats into FILE, on the server's frame clock.
# A recording during which the server reported an xrun can't be timed to the sample, so it is made
# again; with --once (for an event that happens only once) it is kept. When every attempt had xruns
# the last is kept too; `recording_xruns` says how many it had, and click_allowance allows for them.
record_output() {
  for _ in 1 2 3 4 5 6; do
    local said
    said=$("$RECORDER" "Lumenook Artist:out_1" "$1" "$2") || fail "recording failed"
    recording_started_ms=$(echo "$said" | sed -n 's/^first sample at unix_ms //p')
    recording_xruns=$(echo "$said" | sed -n 's/^xruns //p')
    [ "$recording_xruns" = 0 ] || [ "${3:-}" = --once ] && return 0
    echo "the JACK server reported $recording_xruns xruns while recording; recording again"
  done
  echo "every recording had xruns: the last one is kept, and its clicks may slip by missed cycles"
}

# click-analysis's allowance for the latest recording: a few missed server cycles when it had xruns.
click_allowance() { [ "$recording_xruns" = 0 ] || echo "--slips $((4 * loop_period))"; }

# Counts the xruns the JACK server reports from now until the take is checked: a take recorded
# while the server missed cycles has its clicks shifted by them, which check_take then allows.
start_counting_xruns() {
  "$RECORDER" "Lumenook Artist:out_1" 600 /dev/null >"$work/xruns.out" &
  xrun_counter=$!
  pids+=($xrun_counter)
}

# Ends the count start_counting_xruns began; `take_xruns` holds it (none without a count).
stop_counting_xruns() {
  [ -n "${xrun_counter:-}" ] && [ -z "${take_xruns:-}" ] || return 0
  kill -TERM "$xrun_counter" 2>/dev/null
  wait "$xrun_counter" 2>/dev/null
  take_xruns=$(sed -n 's/^xruns //p' "$work/xruns.out")
  [ "${take_xruns:-0}" = 0 ] ||
    echo "the JACK server reported $take_xruns xruns during the take: its clicks may be off by missed cycles"
}

# click-analysis's allowance for a take: a few missed server cycles when the take had xruns.
take_allowance() { [ "${take_xruns:-0}" = 0 ] || echo "--slips $((4 * loop_period))"; }

# The producer's script for a take it starts with RSRC at bar FIRST and stops at bar LAST; further
# script lines may follow as arguments.
write_take_script() {
  { printf 'at-bar %d send RSRC 1\nat-bar %d send RSRC 0\n' "$1" "$2"; shift 2; [ $# -eq 0 ] || printf '%s\n' "$@"; } \
    >"$work/producer.script"
}

# Connects an output port to an input port: with jack_connect, or with what PORT_LINKER names
# (with-pipewire: pw-link).
link_ports() { "${PORT_LINKER:-jack_connect}" "$1" "$2"; }

loop_output_back() {
  if [ -n "${JACK_LOOP_DELAY:-}" ]; then
    link_ports "Lumenook Artist:out_1" loop-delay:in && link_ports loop-delay:out "Lumenook Artist:in_1"
  else
    link_ports "Lumenook Artist:out_1" "Lumenook Artist:in_1"
  fi || fail "could not loop the output back"
}

# Waits up to SECONDS for the producer to assemble take 1; sets `assembled` to its WAV.
wait_for_assembled_take() {
  for _ in $(seq $(( ${1:-30} * 20 ))); do
    grep -q '^take 1 written ' "$work/producer.out" && break
    sleep 0.05
  done
  assembled=$(sed -n 's/^take 1 written //p' "$work/producer.out")
  [ -n "$assembled" ] || fail "the producer never assembled the take"
}

# Waits up to TRIES twentieths of a second for FILE to hold a line matching PATTERN; says WHAT failed.
wait_for_line() {
  local file=$1 pattern=$2 tries=$3 what=$4
  for _ in $(seq "$tries"); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "$what"
}

# Waits until the producer's log holds a line matching PATTERN.
wait_for_log() { wait_for_line "$work/producer.jsonl" "$1" "${2:-200}" "the producer never logged $1"; }

# Waits until the web service has answered a request: PATTERN is "METHOD PATH STATUS".
wait_for_web() { wait_for_line "$work/web.out" "$1" "${2:-200}" "the web service never answered $1"; }

# A live session for a take: the producer streams a click track in FORMAT at 120 bpm, starts the
# take at bar FIRST and stops it at bar LAST, and assembles it; further script lines may follow.
# The program's settings know the session and the loop's round trip.
start_take_session() {
  local code=$1 format=$2
  shift 2
  start_relay
  start_web
  write_take_script "$@"
  start_producer "$code" --format "$format" --bpm 120 --on-welcome play --takes "$work/producer-takes" \
    --script "$work/producer.script"
  write_settings "$code"
  store_loop_latency
}

# A cloud session: the web service holds a click-track beat of SECONDS at 120 bpm for CODE, with
# further booth fields if given (as JSON members); the program's settings know the session.
start_cloud_session() {
  local code=$1 seconds=$2 extra=${3:+, $3}
  mkdir -p "$work/web/beats"
  python3 "$(dirname "${BASH_SOURCE[0]}")/make-click-wav.py" "$work/web/beats/clicks.wav" 120 "$seconds" \
    || fail "could not make the beat"
  start_relay
  start_web '[{"code": "'"$code"'", "beat": "clicks.wav", "kind": "audio", "bpm": 120, "numerator": 4,
               "denominator": 4, "producer": "Ana", "project": "", "song": "", "name": "clicks"'"$extra"'}]'
  write_settings "$code"
}

# The take on disk may be several files: a jump in the beat (the producer played on while the artist
# was away) starts a new one, each placed by its description's startSample. Fails unless the
# producer's assembled take 1 and those files agree sample for sample; sets `take_files` to the WAVs.
check_take_is_whole() {
  local here descriptions description raw pairs=()
  here=$(dirname "${BASH_SOURCE[0]}")
  mapfile -t descriptions < <(find "$work/home/Music" -name 'take-1-*.json' | sort)
  [ ${#descriptions[@]} -gt 0 ] || fail "no take on disk"
  sox "$assembled" -t f32 -e floating-point "$work/producer.raw" remix 1 || fail "can't read the producer's take"
  take_files=()
  for description in "${descriptions[@]}"; do
    raw="$work/$(basename "$description" .json).raw"
    sox "${description%.json}.wav" -t f32 -e floating-point "$raw" remix 1 || fail "can't read $description"
    pairs+=("$raw" "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["startSample"])' "$description")")
    take_files+=("${description%.json}.wav")
  done
  python3 "$here/compare-takes.py" "$work/producer.raw" "$(python3 "$here/wav-time-reference.py" "$assembled")" \
    "${pairs[@]}" || fail "the producer's take differs from the take on disk"
}

# Checks that a take WAV whose first sample sits at FIRST on the producer's timeline has its clicks on the beat.
check_take() {
  local wav=$1 first=$2 what=$3
  sox "$wav" -t f32 -e floating-point "$work/check.raw" remix 1 || fail "could not read $what"
  local verdict
  verdict=$("$ANALYSE" "$work/check.raw" 48000 120 --grid "$first" $(take_allowance))
  local status=$?
  echo "$what: $(echo "$verdict" | grep -v '^click' | head -n1)"
  echo "$verdict" | grep '^metric'
  [ $status -eq 0 ] || fail "$what: clicks off the beat: $(echo "$verdict" | grep -v '^click' | head -n 3)"
}

# Both the producer's assembled take 1 and the take on disk have every click on the producer's beat.
check_takes_on_the_beat() {
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  stop_counting_xruns
  check_take "$assembled" "$(python3 "$here/wav-time-reference.py" "$assembled")" "the producer's take"
  local description
  for _ in $(seq 100); do
    description=$(find "$work/home/Music" -name 'take-1-*.json' 2>/dev/null | head -n1)
    [ -n "$description" ] && break
    sleep 0.05
  done
  [ -n "$description" ] || fail "no take description on disk"
  local first
  first=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["startSample"])' "$description")
  check_take "${description%.json}.wav" "$first" "the take on disk"
}
