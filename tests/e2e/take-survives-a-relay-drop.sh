#!/usr/bin/env bash
# Nothing sung is lost when the relay drops the artist in the middle of a take: after the rejoin and
# the welcome the unacknowledged pieces are sent again, and the producer's copy of the take equals the
# take on disk, sample for sample (uncompressed takes).
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"

code=DRPX2345
start_relay
start_web
write_take_script 3 11 "at-bar 6 drop-artist"
start_producer $code --format rsp2 --bpm 120 --on-welcome play --on-welcome "send RSFT" \
  --takes "$work/producer-takes" --script "$work/producer.script"
write_settings $code
sed -i 's|</PROPERTIES>|  <VALUE name="takesUncompressed" val="1"/>\n</PROPERTIES>|' "$work/home/.config/Lumenook/Lumenook Artist.settings"
start_app
loop_output_back

wait_for_assembled_take 40
joins=$(grep -c 'artist joined' "$work/relay.log")
[ "$joins" -ge 2 ] || fail "the artist was never dropped and rejoined ($joins joins)"

check_take_is_whole
echo "PASS"
