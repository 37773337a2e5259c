#!/usr/bin/env bash
# Runs calls with GStreamer's warnings on and checks that the room's token (the room's pin) shows
# nowhere in what the call printed. Runs beside tests/support/with-janus.
set -euo pipefail
tests=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
GST_DEBUG="*:3" "$tests" --gtest_filter='JanusRoom.TracksArriveApartAndBothWays:JanusRoom.AWrongRoomTokenOrServerIsRefused' >"$out" 2>&1 \
  || { cat "$out"; exit 1; }
[ -n "$LUMENOOK_JANUS_TOKEN" ] || { echo "no token to look for"; exit 1; }
if grep -qF "$LUMENOOK_JANUS_TOKEN" "$out"; then
  echo "the room's token was printed:"; grep -nF "$LUMENOOK_JANUS_TOKEN" "$out"; exit 1
fi
echo "the token is in none of the $(wc -l <"$out") lines printed"
