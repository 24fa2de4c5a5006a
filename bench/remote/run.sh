#!/usr/bin/env bash
# Remote backup benchmark: 20 MB and 200 MB over loopback, then 200 MB over a loopback with 25 ms
# of delay each way (50 ms round trip) in a network namespace of its own, which the script makes
# and removes (needs root; skipped otherwise). Usage: run.sh BENCH_REMOTE TOOL WORK_DIR
set -euo pipefail
bench=$1 tool=$2 work=$3
mkdir -p "$work"
"$bench" --tool "$tool" --work "$work/lo20" --size-mb 20
"$bench" --tool "$tool" --work "$work/lo200" --size-mb 200
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null || ! command -v tc >/dev/null; then
    echo "delayed link: skipped (needs root, ip and tc)"
    exit 0
fi
ns=scbench$$
trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
ip netns add "$ns"
ip netns exec "$ns" ip link set lo up
if ! ip netns exec "$ns" tc qdisc add dev lo root netem delay 25ms; then
    echo "delayed link: skipped (the kernel has no netem queueing discipline)"
    exit 0
fi
echo "delayed link (50 ms round trip):"
ip netns exec "$ns" "$bench" --tool "$tool" --work "$work/delay200" --size-mb 200
