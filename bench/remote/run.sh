#!/usr/bin/env bash
# Remote backup benchmark: 20 MB and 200 MB over loopback, then 200 MB (RUNS times, default 3)
# between two network namespaces joined by a link that delays each way by 25 ms (50 ms round
# trip). The script makes the namespaces, measures the round trip with ping, runs, and removes
# everything again, also when a step fails (needs root). Usage: run.sh BENCH_REMOTE TOOL WORK_DIR [RUNS]
#
# The delayed link, without the kernel's netem: a third namespace holds two bridges, each with a
# veth to one side and one tap; a VDE hub owns tap A and wirefilter carries the frames between
# the hub and tap B, holding each frame 25 ms in both directions.
#
#   server ns: eth0 192.0.2.1 -- vS [brS] tapA == vde_switch == wirefilter == tapB [brC] vC -- eth0 192.0.2.2 :client ns
#
# The addresses are of the documentation range and live only in these namespaces, which have no
# route anywhere else.
set -euo pipefail
bench=$1 tool=$2 work=$3 runs=${4:-3}
mkdir -p "$work"
"$bench" --tool "$tool" --work "$work/lo20" --size-mb 20
"$bench" --tool "$tool" --work "$work/lo200" --size-mb 200

if [ "$(id -u)" -ne 0 ]; then
    echo "delayed link: skipped (making network namespaces needs root)"
    exit 0
fi
missing=()
for command in ip vde_switch wirefilter ping; do
    command -v "$command" >/dev/null || missing+=("$command")
done
if [ ${#missing[@]} -gt 0 ] || [ ! -c /dev/net/tun ]; then
    echo "delayed link: skipped (missing: ${missing[*]:-/dev/net/tun}; scripts/install-deps installs vde2 and iputils-ping)"
    exit 0
fi

server_ip=192.0.2.1 client_ip=192.0.2.2
ns_server=scbench$$-srv ns_client=scbench$$-cli ns_link=scbench$$-link
vde=$(mktemp -d /tmp/scbench-vde.XXXXXX)
cleanup() {
    set +e
    [ -s "$vde/wirefilter.pgid" ] && kill -- -"$(cat "$vde/wirefilter.pgid")" 2>/dev/null
    [ -s "$vde/switch.pid" ] && kill "$(cat "$vde/switch.pid")" 2>/dev/null
    for ns in "$ns_server" "$ns_client" "$ns_link"; do
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$vde" "$work/delay200"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

for ns in "$ns_server" "$ns_client" "$ns_link"; do
    ip netns add "$ns"
    ip -n "$ns" link set lo up
done
in_link=(ip -n "$ns_link")
"${in_link[@]}" link add brS type bridge
"${in_link[@]}" link add brC type bridge
"${in_link[@]}" tuntap add dev tapA mode tap
"${in_link[@]}" tuntap add dev tapB mode tap
"${in_link[@]}" link add vS type veth peer name eth0 netns "$ns_server"
"${in_link[@]}" link add vC type veth peer name eth0 netns "$ns_client"
"${in_link[@]}" link set vS master brS
"${in_link[@]}" link set tapA master brS
"${in_link[@]}" link set vC master brC
"${in_link[@]}" link set tapB master brC
for device in brS brC tapA tapB vS vC; do
    "${in_link[@]}" link set "$device" up
done
ip -n "$ns_server" addr add "$server_ip/24" dev eth0
ip -n "$ns_client" addr add "$client_ip/24" dev eth0
ip -n "$ns_server" link set eth0 up
ip -n "$ns_client" link set eth0 up
# Fixed neighbour entries: no address resolution crosses the delayed link during the runs.
mac() { ip -n "$1" -o link show eth0 | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p'; }
ip -n "$ns_server" neigh replace "$client_ip" lladdr "$(mac "$ns_client")" dev eth0 nud permanent
ip -n "$ns_client" neigh replace "$server_ip" lladdr "$(mac "$ns_server")" dev eth0 nud permanent

ip netns exec "$ns_link" vde_switch --daemon --hub --tap tapA --sock "$vde/switch" --pidfile "$vde/switch.pid" \
    </dev/null >"$vde/switch.log" 2>&1
for _ in $(seq 100); do
    [ -S "$vde/switch/ctl" ] && break
    sleep 0.05
done
# wirefilter ends when its standard input closes: `sleep infinity` keeps it open. The shell
# leads a session of its own, so its process group is wirefilter, sleep and itself.
ip netns exec "$ns_link" setsid -f sh -c \
    "echo \$\$ >'$vde/wirefilter.pgid'; sleep infinity | exec wirefilter -v '$vde/switch:tap://tapB' -d 25" \
    </dev/null >"$vde/wirefilter.log" 2>&1
reached=0
for _ in $(seq 50); do
    if ip netns exec "$ns_client" ping -c 1 -W 1 -q "$server_ip" >/dev/null 2>&1; then
        reached=1
        break
    fi
done
if [ "$reached" -ne 1 ]; then
    echo "delayed link: the client namespace does not reach $server_ip" >&2
    cat "$vde/switch.log" "$vde/wirefilter.log" >&2
    exit 1
fi
echo "delayed link (25 ms each way), round trip by ping:"
ip netns exec "$ns_client" ping -c 10 -i 0.2 -q "$server_ip" | tail -n 2 || true
for run in $(seq "$runs"); do
    echo "delayed link, run $run of $runs:"
    ip netns exec "$ns_server" "$bench" --tool "$tool" --tool-netns "$ns_client" --listen "$server_ip" \
        --work "$work/delay200" --size-mb 200
done
echo "delayed link, round trip by ping after the runs:"
ip netns exec "$ns_client" ping -c 10 -i 0.2 -q "$server_ip" | tail -n 1 || true
