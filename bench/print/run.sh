#!/usr/bin/env bash
# Runs the printed register's benchmark: for 1,000, 10,000 and 100,000 registrations made by the
# companion's "generate", the companion's "print" to PDF, timed, with its peak memory (GNU time).
# A peak that stays put while the rows grow tenfold shows that the rows are painted page by page
# and never all held. Usage: bench/print/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool="$build/tools/scriptorelia-tool/scriptorelia-tool"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf "%-8s %8s %10s %10s %10s\n" rows pages print_s peak_MB file_MB
for n in 1000 10000 100000; do
    mkdir -p "$work/data$n"
    "$tool" generate "$work/data$n" --rows "$n" --seed 1 --years 1 >/dev/null
    times=(); peaks=()
    runs=3
    [ "$n" -ge 100000 ] && runs=1
    for run in $(seq "$runs"); do
        start=$(date +%s.%N)
        said=$(/usr/bin/time -f "%M" -o "$work/rss" "$tool" print "$work/data$n" "$work/r$n.pdf" \
            --from 01.01.2000 --to 31.12.2100 2>/dev/null)
        times+=("$(echo "$(date +%s.%N) - $start" | bc)")
        peaks+=("$(cat "$work/rss")")
    done
    pages=$(echo "$said" | awk '{print $(NF-1)}')
    printf "%-8s %8s %10.2f %10.1f %10.1f\n" "$n" "$pages" "$(printf "%s\n" "${times[@]}" | median)" \
        "$(echo "$(printf "%s\n" "${peaks[@]}" | median) / 1024" | bc -l)" \
        "$(echo "$(stat -c %s "$work/r$n.pdf") / 1048576" | bc -l)"
    rm -rf "$work/data$n" "$work/r$n.pdf"
done
