#!/usr/bin/env bash
# The beat over UDP through a relay that loses 5 % of the packets on the artist's side, both ways,
# and delays them by 20 ms, give or take 10 (seeded, so the same packets are lost on every run). The
# program asks again for every lost packet and gets each back before its give-up: no gap is given up,
# the stream is never restarted, and once the beat buffer has settled the clicks are steady. (How many
# cut-outs the settling costs is a figure for the measuring programs: on a loaded machine a packet got
# back late can still run the first, smallest cushion dry.)
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/udp-checks.sh"

code=UDPK2345
start_relay --udp --impair loss=5,delay=20,jitter=10,seed=3
start_web
# Through the relay alone, and only over UDP: every packet passes the impairment.
start_producer $code --format opus --bpm 120 --on-welcome play --direct off --ws-copy off
write_settings $code
start_app
wait_for_log '"RSHI"'
wait_for_line "$work/producer.out" '^beat over udp' 400 "the producer never sent the beat over UDP"

expect_stats "$(log_now)" "the beat over UDP, losing packets" beatPath=udp udpAlive=true direct=false udpGaps=0
expect_steady 12 "with 5 % of the packets lost, the buffer settled"
expect_stats "$(log_now)" "all lost packets asked for again and got back" beatPath=udp udpAlive=true direct=false \
  udpLost\>10 udpAskedAgain\>10 udpGaps=0 beatRestarts=0
echo "$stats" | jq -c '{udpRttMs, smallestCushionMs, udpReceived, udpLost, udpAskedAgain, udpDuplicates, level, cutOuts}'
echo "PASS"
