#!/usr/bin/env bash
# The beat over UDP against the local stack, the relay with its UDP side. The producer starts the
# beat over the relay's WebSocket, then over UDP: the program follows the UDP start and plays the
# clicks steadily. The direct path is adopted; when the producer lets it fall silent the program
# drops it and the beat comes on through the relay's UDP, without a cut-out. When the producer stops
# UDP, the beat falls back to the relay's WebSocket, again without a cut-out. The statistics the
# program sends reach the producer's log all along, with udpAlive true and the counters moving. The
# program's udp_local names the port its hellos come from.
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/udp-checks.sh"

code=UDPB2345
start_relay --udp
start_web
open_producer_input
start_producer $code --format opus --bpm 120 --udp off --on-welcome play
write_settings $code
start_app
wait_for_log '"RSHI"'

# Over the relay first; then the producer starts a stream over UDP.
expect_stats 0 "the beat over the relay" beatPath=tcp udpAlive=true
expect_udp_local
tell_producer udp on
wait_for_line "$work/producer.out" '^beat over udp' 200 "the producer never sent the beat over UDP"
expect_steady 8 "over UDP"
expect_stats "$(log_now)" "over UDP, the direct path adopted" beatPath=udp udpAlive=true direct=true udpReceived\>100 \
  udpGaps=0 level=0
received=$(echo "$stats" | jq .udpReceived)
no_cut_out_yet "over UDP"

# The direct path falls silent: the beat comes on through the relay's UDP.
silent_from=$(log_now)
tell_producer direct off
expect_steady 6 "with the direct path falling silent"
expect_stats $((silent_from + 3500)) "the direct path dropped" beatPath=udp udpAlive=true direct=false \
  udpReceived\>"$received" udpGaps=0
no_cut_out_yet "when the direct path was dropped"

# UDP stops: the beat falls back to the relay's WebSocket.
( sleep 2; tell_producer udp off ) &
expect_steady 8 "falling back to the relay"
wait_for_line "$work/producer.out" '^beat over the relay' 100 "the producer never went back to the relay"
expect_stats "$(log_now)" "back over the relay" beatPath=tcp udpAlive=true udpGaps=0 level=0
no_cut_out_yet "when the beat fell back to the relay"
echo "PASS"
