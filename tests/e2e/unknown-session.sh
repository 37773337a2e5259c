#!/usr/bin/env bash
# A code that no producer has opened: the relay refuses it, which ends the live session; the program
# does not keep rejoining.
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
. "$(dirname "$0")/stack.sh"

start_relay
start_web
write_settings GHST2345
start_app

wait_for_line "$work/relay.log" '^refused: No live session' 100 "the relay never refused the join"
sleep 5   # two and a half rejoin periods
refusals=$(grep -c '^refused:' "$work/relay.log")
[ "$refusals" -eq 1 ] || fail "the program joined $refusals times after a fatal refusal"
kill -0 $app_pid 2>/dev/null || fail "the program ended"
echo "PASS"
