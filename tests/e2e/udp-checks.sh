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
