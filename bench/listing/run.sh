#!/usr/bin/env bash
# Runs the listing benchmark: for 1,000, 10,000 and 60,000 registrations, our filler and writer
# (in-memory rows), the companion's "list" over a REGIS.DBF of that size, and python3-xlwt
# writing the same rows; then, once each, listings past one sheet (200,000 and 1,000,000 rows, where
# xlwt has no peer figure: it writes one sheet of at most 65,536 rows); then the memory a 30 MB
# template costs. Usage: bench/listing/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench="$build/bench/listing/bench_listing"
tool="$build/tools/scriptorelia-tool/scriptorelia-tool"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf "%-8s %10s %10s %10s %12s %12s %10s %8s\n" rows ours_s tool_s xlwt_s file_MB ours_MB mem_x xlwt/ours
for n in 1000 10000 60000; do
    ours=(); tools=(); peers=()
    "$bench" table "$n" "$work/data$n" >/dev/null
    for run in 1 2 3; do
        line=$("$bench" fill "$n" "$work/ours$n.xls")
        ours+=("$(echo "$line" | awk '{print $4}')")
        size=$(echo "$line" | awk '{print $8}')
        peak=$(echo "$line" | awk '{print $10}')
        base=$(echo "$line" | awk '{print $12}')
        start=$(date +%s.%N)
        "$tool" list "$work/data$n" "$work/tool$n.xls" --from 01.01.2026 --to 31.12.2027 >/dev/null
        tools+=("$(echo "$(date +%s.%N) - $start" | bc)")
        peers+=("$(/usr/bin/python3 "$here/xlwt_peer.py" "$n" "$work/xlwt$n.xls" | awk '{print $4}')")
    done
    o=$(printf "%s\n" "${ours[@]}" | median)
    t=$(printf "%s\n" "${tools[@]}" | median)
    p=$(printf "%s\n" "${peers[@]}" | median)
    printf "%-8s %10.3f %10.3f %10.3f %12.2f %12.2f %10.2f %8.1f\n" "$n" "$o" "$t" "$p" \
        "$(echo "$size / 1048576" | bc -l)" "$(echo "($peak - $base) / 1024" | bc -l)" \
        "$(echo "($peak - $base) * 1024 / $size" | bc -l)" "$(echo "$p / $o" | bc -l)"
done
# Listings continued on further sheets: one round each, the filler alone and the whole "list"
# command (its peak memory by GNU time), against the file written.
printf "\n%-8s %7s %10s %10s %12s %10s %10s\n" rows sheets ours_s tool_s file_MB ours_x tool_x
for n in 200000 1000000; do
    "$bench" table "$n" "$work/data$n" >/dev/null
    line=$("$bench" fill "$n" "$work/ours$n.xls")
    size=$(echo "$line" | awk '{print $8}')
    peak=$(echo "$line" | awk '{print $10}')
    base=$(echo "$line" | awk '{print $12}')
    rm -f "$work/ours$n.xls"
    start=$(date +%s.%N)
    said=$(/usr/bin/time -f "%M" -o "$work/rss" "$tool" list "$work/data$n" "$work/tool$n.xls" \
        --from 01.01.2026 --to 31.12.2040)
    t=$(echo "$(date +%s.%N) - $start" | bc)
    sheets=$(echo "$said" | awk '/sheets/ {print $(NF-1)} !/sheets/ {print 1}')
    printf "%-8s %7s %10.3f %10.3f %12.2f %10.2f %10.2f\n" "$n" "$sheets" \
        "$(echo "$line" | awk '{print $4}')" "$t" "$(echo "$size / 1048576" | bc -l)" \
        "$(echo "($peak - $base) * 1024 / $size" | bc -l)" "$(echo "$(cat "$work/rss") * 1024 / $size" | bc -l)"
    rm -f "$work/tool$n.xls" "$work/data$n/REGIS.DBF"
done
# Memory of a template at 30 MB (templates may have up to 32 MB), filled with 1,000 rows: made of
# records with no data, of a string table of unused texts, and of rows of blank cells; against the
# template's size.
printf "\n%-10s %10s %10s %10s\n" template file_MB open_x save_x
for kind in empty strings blank; do
    "$bench" padded-template 30 "$kind" "$work/$kind.xls"
    line=$("$bench" fill-template "$work/$kind.xls" 1000 "$work/$kind-out.xls")
    printf "%-10s %10.2f %10s %10s\n" "$kind" "$(echo "$(echo "$line" | awk '{print $2}') / 1048576" | bc -l)" \
        "$(echo "$line" | awk '{print $6}')" "$(echo "$line" | awk '{print $10}')"
done
