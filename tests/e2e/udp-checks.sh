# Shared by the end-to-end scripts of the UDP path, after stack.sh: what the program's statistics
# and output say. Expects `here` to be this folder.

# The producer log's clock: the time of its latest line (a beat report comes every second).
log_now() { tail -n 1 "$work/producer.jsonl" | jq '.t_ms'; }

# Waits for the first statistics after AFTER_MS, and fails unless they meet the conditions.
expect_stats() {
  local after=$1 what=$2; shift 2
  for _ in $(seq 600); do
    stats=$(python3 "$here/udp-stats.py" "$work/producer.jsonl" "$after" "$@")
    case $? in
      0) echo "statistics at $(echo "$stats" | jq .t_ms) ms: $what"; return 0 ;;
      3) fail "$what: $stats" ;;
    esac
    sleep 0.1
  done
  fail "no statistics after $after ms ($what)"
}

# Records SECONDS of output; the clicks must keep the tempo throughout.
expect_steady() {
  record_output "$1" "$work/out.raw"
  local analysis
  analysis=$("$ANALYSE" "$work/out.raw" 48000 120 $(click_allowance)) || fail "$2: $(echo "$analysis" | tail -n 1)"
  echo "$2: $(echo "$analysis" | tail -n 1)"
}

no_cut_out_yet() {
  grep '"RSCN"' "$work/producer.jsonl" | grep -q '"cut_outs": [1-9]' && fail "the program reported a cut-out $1"
  return 0
}

# The program's udp_local names its UDP socket's port: the relay hands the producer the artist's
# addresses, its udp_local first, then where the relay saw its hellos come from; both name one port.
expect_udp_local() {
  local to=
  for _ in $(seq 300); do
    to=$(grep '"tag": "udp_direct"' "$work/producer.jsonl" | jq -c 'select((.to | length) == 2) | .to' 2>/dev/null | tail -n 1)
    [ -n "$to" ] && break
    sleep 0.1
  done
  [ -n "$to" ] || fail "the relay never had the program's udp_local: $(grep '"udp_direct"' "$work/producer.jsonl" | tail -n 1)"
  local local_port seen_port
  local_port=$(echo "$to" | jq '.[0][1]')
  seen_port=$(echo "$to" | jq '.[1][1]')
  [ "$local_port" -gt 0 ] && [ "$local_port" = "$seen_port" ] ||
    fail "udp_local names port $local_port, the program's hellos came from $seen_port: $to"
  echo "udp_local names the port the hellos come from: $to"
}
