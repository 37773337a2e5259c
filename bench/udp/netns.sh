# A network of its own for a measurement: per lane, the program's namespace (LANE-a) and the local
# stack's (LANE-s), joined by a veth pair. The stack's end of the pair is bridged to a tap device
# served by a vde_switch hub; vde2's wirefilter joins that hub to a second tap device, which holds the
# stack's address, so every packet between the two sides passes the wirefilter's delay and jitter,
# both ways. nftables drops packets at random or in timed bursts as they come off the veth pair: in
# the program's namespace those from the stack, in the stack's those from the program. (A drop on
# the sender's own way out would tell the sender: UDP's send would fail, TCP's would be retried at
# once, which no lossy network does.) Loss and delay come from the kernel and vde2, never from the
# programs measured.
#
#   app ns: a0 10.231.N.1 ── veth ── b0 ┐ br0 ┌ tapA ── vde_switch ── wirefilter ── tapB 10.231.N.2 :stack ns
#
# Source it, then: net_missing (why it can't run here; nothing when it can), net_up LANE N,
# net_delay LANE MS+JITTER, net_loss LANE N PERMILLE, net_bursts LANE N MS PERCENT, net_down LANE,
# net_down_all. Namespaces are named after the measuring shell's pid, so one left by a killed run
# is found and removed by the next (net_sweep).

net_prefix=lnfig
net_dir=
net_lanes=()

net_app_ip() { echo "10.231.$1.1"; }
net_stack_ip() { echo "10.231.$1.2"; }

net_missing() {
  [ "$(id -u)" -eq 0 ] || { echo "it needs root, for network namespaces"; return; }
  local tool
  for tool in ip nft vde_switch wirefilter socat; do
    command -v "$tool" >/dev/null || { echo "it needs $tool (scripts/install-deps installs it)"; return; }
  done
  [ -c /dev/net/tun ] || { echo "it needs /dev/net/tun, for tap devices"; return; }
  local probe="$net_prefix-probe-$$"
  ip netns add "$probe" 2>/dev/null || { echo "this system refuses a network namespace"; return; }
  ip netns del "$probe"
}

# Removes the namespaces, with what runs in them, of earlier runs whose shell is gone.
net_sweep() {
  local ns pid
  for ns in $(ip netns list | awk '{ print $1 }' | grep "^$net_prefix-[0-9]*-"); do
    pid=${ns#"$net_prefix"-}; pid=${pid%%-*}
    kill -0 "$pid" 2>/dev/null || net_remove_namespace "$ns"
  done
}

net_remove_namespace() {
  local pids
  pids=$(ip netns pids "$1" 2>/dev/null)
  [ -z "$pids" ] || { kill $pids 2>/dev/null; sleep 0.2; kill -9 $(ip netns pids "$1" 2>/dev/null) 2>/dev/null; }
  ip netns del "$1" 2>/dev/null
}

net_lane() { echo "$net_prefix-$$-$1"; }

# Runs a program in the lane's background, its console a fifo that never ends (wirefilter and
# vde_switch leave when their stdin does); remembers its pid for net_down.
net_daemon() {
  local lane=$1 name=$2; shift 2
  local dir="$net_dir/$lane"
  [ -p "$dir/$name.in" ] || mkfifo "$dir/$name.in"
  "$@" <>"$dir/$name.in" >"$dir/$name.log" 2>&1 &
  echo $! >"$dir/$name.pid"
}

net_wait_for_socket() {
  for _ in $(seq 100); do [ -S "$1" ] && return 0; sleep 0.05; done
  echo "net: $1 never appeared" >&2; return 1
}

net_up() {
  [ -n "$net_dir" ] || net_dir=$(mktemp -d "${TMPDIR:-/tmp}/lnfig.XXXXXX")
  local lane=$1 n=$2 app="$1-a" stack="$1-s" dir="$net_dir/$1"
  mkdir -p "$dir"
  net_lanes+=("$lane")
  ip netns add "$app" && ip netns add "$stack" || return 1
  ip link add a0 netns "$app" type veth peer name b0 netns "$stack" || return 1
  ip -n "$app" addr add "$(net_app_ip "$n")/24" dev a0
  ip -n "$stack" tuntap add dev tapA mode tap
  ip -n "$stack" tuntap add dev tapB mode tap
  ip -n "$stack" link add br0 type bridge forward_delay 0
  ip -n "$stack" link set b0 master br0
  ip -n "$stack" link set tapA master br0
  ip -n "$stack" addr add "$(net_stack_ip "$n")/24" dev tapB
  local link
  for link in lo a0; do ip -n "$app" link set "$link" up; done
  for link in lo b0 tapA tapB br0; do ip -n "$stack" link set "$link" up; done
  net_daemon "$lane" switch ip netns exec "$stack" vde_switch --hub --tap tapA --sock "$dir/switch"
  net_wait_for_socket "$dir/switch/ctl" || return 1
  net_daemon "$lane" wire ip netns exec "$stack" wirefilter -v "$dir/switch:tap://tapB" -M "$dir/wire"
  net_wait_for_socket "$dir/wire" || return 1
  net_table "$app" a0 && net_table "$stack" b0 || return 1
  net_reachable "$lane" "$n"
}

# Waits for the first answer across the wire: until then ARP and the hub are still settling.
net_reachable() {
  local stack_ip said
  stack_ip=$(net_stack_ip "$2")
  for _ in $(seq 100); do
    said=$(ip netns exec "$1-a" timeout 2 bash -c "exec 3<>/dev/tcp/$stack_ip/9" 2>&1)
    [[ "$said" == *refused* ]] && return 0
    sleep 0.1
  done
  echo "net: $stack_ip never answered across the wire: $said" >&2; return 1
}

net_command() { printf '%s\n' "$2" | socat - "UNIX-CONNECT:$net_dir/$1/wire" >>"$net_dir/$1/wire.answers" 2>&1; }

# Delay each way, e.g. 20+10: 20 ms give or take 10, drawn for every packet; packets keep their order.
net_delay() { net_command "$1" "delay $2"; }

# A netdev table on the ingress of DEVICE in namespace NS, for what arrives from the other side; its
# timed set `burst` holds the sender while a burst lasts.
net_table() {
  ip netns exec "$1" nft -f - <<NFT
table netdev wire {
  set burst { type ipv4_addr; flags timeout; }
  chain arriving { type filter hook ingress device $2 priority 0; policy accept; ip saddr @burst drop; }
}
NFT
}

# Drops PERMILLE of the packets each way, at random.
net_loss() {
  local lane=$1 n=$2 permille=$3
  ip netns exec "$lane-a" nft add rule netdev wire arriving ip saddr "$(net_stack_ip "$n")" numgen random mod 1000 "<" "$permille" drop &&
  ip netns exec "$lane-s" nft add rule netdev wire arriving ip saddr "$(net_app_ip "$n")" numgen random mod 1000 "<" "$permille" drop
}

# Bursts of MS of total loss, both ways, starting at random moments (a Poisson process) so that
# they cover PERCENT of the time; each is an element of the timed set, which the kernel expires.
net_bursts() {
  local lane=$1 n=$2 ms=$3 percent=$4
  local mean_gap_s app_ip stack_ip
  mean_gap_s=$(awk -v ms="$ms" -v p="$percent" 'BEGIN { print ms / 1000 * 100 / p }')
  app_ip=$(net_app_ip "$n") stack_ip=$(net_stack_ip "$n")
  (
    # Sleeping in the background, so that a TERM ends the loop at once.
    trap 'kill $sleeper 2>/dev/null; exit 0' TERM
    while :; do
      sleep "$(awk -v m="$mean_gap_s" -v s="$RANDOM$RANDOM" 'BEGIN { srand(s); printf "%.3f", -m * log(1 - rand()) }')" &
      sleeper=$!
      wait $sleeper
      # Ends with its lane, also when the measurement that started it was killed.
      [ -e "/run/netns/$lane-a" ] || exit 0
      ip netns exec "$lane-a" nft add element netdev wire burst "{ $stack_ip timeout ${ms}ms }"
      ip netns exec "$lane-s" nft add element netdev wire burst "{ $app_ip timeout ${ms}ms }"
      date +%s%3N >>"$net_dir/$lane/bursts"
    done
  ) &
  echo $! >"$net_dir/$lane/bursts.pid"
}

net_down() {
  local lane=$1 pidfile pid
  for pidfile in "$net_dir/$lane"/*.pid; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  net_remove_namespace "$lane-a"
  net_remove_namespace "$lane-s"
  rm -rf "${net_dir:?}/$lane"
}

net_down_all() {
  local lane
  for lane in "${net_lanes[@]}"; do net_down "$lane"; done
  net_lanes=()
  [ -z "$net_dir" ] || rmdir "$net_dir" 2>/dev/null
}
