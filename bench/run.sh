#!/bin/sh
# Runs every side-by-side comparison with a peer library (the benchmarks in
# bench/ whose source prints `bench:` summary lines), repeats all summary lines
# at the end, and saves them with the machine's description in bench/results/.
# Usage: bench/run.sh [build dir]   (from the repository root; make bench does this)
set -e
build_dir=${1:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

ran=0
for source in bench/*_bench.cpp; do
    grep -q -e '"bench: ' -e 'bench_report(' "$source" || continue
    name=$(basename "$source" .cpp)
    if [ ! -x "$build_dir/$name" ]; then
        echo "bench: $name was not built (its peer library missing?)" | tee -a "$log"
        continue
    fi
    echo "== $name"
    start=$(date +%s)
    # A failing comparison is reported and the others still run.
    "$build_dir/$name" 2>&1 | tee -a "$log" || echo "bench: $name failed" | tee -a "$log"
    echo "== $name took $(($(date +%s) - start)) s"
    ran=$((ran + 1))
done

host=$(hostname -s 2>/dev/null || hostname)
stamp=$(date -u +%Y-%m-%d-%H%M)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
mkdir -p bench/results
results="bench/results/$stamp-$host.md"
{
    echo "# Peer comparisons, $stamp UTC"
    echo
    echo "Machine: \`nproc\` = $(nproc), CPU model \"$cpu\", load average $(cut -d' ' -f1-3 /proc/loadavg) at the end,"
    echo "commit $commit, build directory \`$build_dir\`. Speedup is the peer's time over ours; each line"
    echo "is the median of interleaved runs, and the target is the speedup wanted."
    echo
    echo '```'
    grep -e '^bench: ' -e ': same work both sides: ' "$log" || true
    echo '```'
} >"$results"

echo
echo "== summary ($ran comparisons, saved in $results)"
grep '^bench: ' "$log" || true
