#!/usr/bin/env bash
# A full disk loses nothing the producer needs: the Music folder is a small tmpfs that fills up in the
# middle of a take; the program keeps running and the producer still gets every piece, on the beat.
# Mounting needs root; elsewhere the test is skipped (exit 77).
# Run under with-xvfb and with-jack; APP RELAY WEB PRODUCER CLOSE_WINDOW RECORDER ANALYSE in the environment.
set -uo pipefail
here=$(dirname "$0")
[ "$(id -u)" -eq 0 ] || { echo "SKIP: mounting a tmpfs needs root"; exit 77; }
. "$here/stack.sh"

code=FXXD2345
start_take_session $code rsp2 3 11
mkdir -p "$work/home/Music"
mount -t tmpfs -o size=640k tmpfs "$work/home/Music" || { echo "SKIP: no tmpfs here"; exit 77; }
trap 'cleanup; umount "$work/home/Music" 2>/dev/null' EXIT
start_app
loop_output_back

wait_for_assembled_take 30
kill -0 "$app_pid" 2>/dev/null || fail "the program died on the full disk"
df -k "$work/home/Music" | tail -n 1

sox "$assembled" -t f32 -e floating-point "$work/producer.raw" remix 1 || fail "can't read the producer's take"
verdict=$("$ANALYSE" "$work/producer.raw" 48000 120 --grid "$(python3 "$here/wav-time-reference.py" "$assembled")")
status=$?
echo "$verdict" | grep -v '^click' | head -n1
clicks=$(echo "$verdict" | grep -c '^click')
[ $status -eq 0 ] && [ "$clicks" -ge 30 ] || fail "the producer's take has $clicks clicks: $(echo "$verdict" | grep -v '^click' | head -n1)"
echo "PASS"
