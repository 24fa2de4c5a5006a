#!/usr/bin/env bash
# Runs the pack benchmark at 1,000,000 and 3,000,000 registrations, on every core and on two
# (taskset -c 0,1): bench_pack's pack beside a copy and sync of the same table, ROUNDS rounds
# each, with the load average before and after. The registers are made once in WORK by
# `scriptorelia-tool generate` (seed 1, one year) and kept; each round marks 1 in 1,000 records
# deleted, so the tables shrink a little with every run. BEFORE names another build's
# bench_pack, run in turn with ours on the same table.
# Usage: bench/pack/run.sh BUILD_DIR WORK [ROUNDS] [BEFORE]
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR WORK [ROUNDS] [BEFORE]}
work=${2:?usage: run.sh BUILD_DIR WORK [ROUNDS] [BEFORE]}
rounds=${3:-5}
before=${4:-}
bench="$build/bench/pack/bench_pack"
tool="$build/tools/scriptorelia-tool/scriptorelia-tool"
for rows in 1000000 3000000; do
    data="$work/pack$rows"
    if [ ! -f "$data/REGIS.DBF" ]; then
        mkdir -p "$data"
        "$tool" generate "$data" --rows "$rows" --seed 1 --years 1 >/dev/null
    fi
    for cores in all two; do
        pin=()
        [ "$cores" = two ] && pin=(taskset -c 0,1)
        builds=("$bench")
        [ -n "$before" ] && builds+=("$before")
        for b in "${builds[@]}"; do
            echo "== $rows registrations, $cores cores, $b; load average $(cut -d' ' -f1-3 /proc/loadavg)"
            "${pin[@]}" "$b" "$data/REGIS.DBF" "$rounds"
            echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
        done
    done
done
