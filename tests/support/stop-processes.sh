# Sourced by the test scripts that start servers and programs of their own.

# Stops PID...: asks each to end, gives them 10 s by the clock, then kills the ones still there and
# names them. A process stuck in its own shutdown must not hold a test until its time-out.
stop_processes() {
  [ $# -gt 0 ] || return 0
  local pid left until=$((SECONDS + 10))
  kill "$@" 2>/dev/null
  while [ $SECONDS -lt $until ]; do
    left=
    for pid; do kill -0 "$pid" 2>/dev/null && left=1; done
    [ -z "$left" ] && break
    sleep 0.1
  done
  for pid; do
    kill -0 "$pid" 2>/dev/null || continue
    echo "$(ps -o args= -p "$pid" | cut -c1-80) ($pid) did not end when asked; killed" >&2
    kill -9 "$pid" 2>/dev/null
  done
  wait "$@" 2>/dev/null
  return 0
}
