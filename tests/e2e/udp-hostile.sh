#!/usr/bin/env bash
# Bad input over UDP while the beat comes over UDP. First the producer's own stream carries packets
# the program must refuse (a fragment count of 0, an index at the count, 1201 bytes of payload, 28
# bytes, a sequence number 2^31 ahead); then a stranger floods the program's UDP port with 100,000
# packets a second (an unknown source, a wrong key, an identity never handed out, noise). The program
# stays alive, the beat plays on without a cut-out, no gap is given up, and its memory stays bounded:
# the peak resident size under the flood is printed as a metric.
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
. "$here/stack.sh"
. "$here/udp-checks.sh"

code=UDPH2345
start_relay --udp
start_web
open_producer_input
start_producer $code --format opus --bpm 120 --on-welcome play
write_settings $code
start_app
wait_for_log '"RSHI"'
wait_for_line "$work/producer.out" '^beat over udp' 400 "the producer never sent the beat over UDP"
expect_stats "$(log_now)" "over UDP" beatPath=udp udpAlive=true udpGaps=0

app_port=$(ss -uanpH | grep "pid=$app_pid," | awk '{ print $4 }' | sed 's/.*://' | head -n 1)
[ -n "$app_port" ] || fail "the program has no UDP socket"

# Kilobytes of the program's resident memory: now, and its peak so far.
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$app_pid/status"; }
peak_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$app_pid/status"; }

# The producer's own stream: 300 of each kind, 1000 a second, while the output is recorded.
( for kind in count0 index big short jump; do tell_producer udp-attack $kind 300 1000; sleep 0.4; done ) &
expect_steady 6 "with bad packets on the beat's own stream"
expect_stats "$(log_now)" "after the bad packets" beatPath=udp udpAlive=true udpGaps=0 udpDuplicates\>299
no_cut_out_yet "from the bad packets"

# A stranger's flood, while the output is recorded and the memory watched.
rss_before=$(rss_kb)
( while kill -0 "$app_pid" 2>/dev/null; do rss_kb >>"$work/rss.txt"; sleep 0.1; done ) &
python3 "$here/udp-flood.py" 127.0.0.1 "$app_port" 8 100000 >"$work/flood.out" 2>&1 &
flood_pid=$!
expect_steady 6 "under the flood"
wait $flood_pid || fail "the flood: $(cat "$work/flood.out")"
cat "$work/flood.out"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended under the flood"

rss_peak=$(sort -n "$work/rss.txt" | tail -n 1)
echo "metric udp.flood.peak_rss_mb $((rss_peak / 1024)) MB"
echo "resident before the flood $((rss_before / 1024)) MB, at most $((rss_peak / 1024)) MB under it, peak of the run $(( $(peak_kb) / 1024 )) MB"
# The receiver holds at most 512 pending fragments of 1200 bytes; the rest is the program's own.
[ $((rss_peak - rss_before)) -lt $((64 * 1024)) ] || fail "the flood grew the program by $(( (rss_peak - rss_before) / 1024 )) MB"

expect_stats "$(log_now)" "after the flood" beatPath=udp udpAlive=true udpGaps=0
no_cut_out_yet "under the flood"
echo "PASS"
