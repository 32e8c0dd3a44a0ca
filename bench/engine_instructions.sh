#!/usr/bin/env bash
# Instructions per presentation of the engine under callgrind:
# (total at N presentations - total at 0) / N, so start-up does not count.
#   bench/engine_instructions.sh [build dir] [N] [plain|sse2|avx]
# Without a path it counts the one the machine's build chooses.
set -euo pipefail
build=${1:-build}
n=${2:-10000}
path=${3:-}
exe="$build/bench/bench_engine_count"
[ -x "$exe" ] || { echo "engine_instructions: $exe is not built" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "engine_instructions: valgrind is not installed" >&2; exit 1; }
run() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$exe" "$1" $path 2>&1; }
collected() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p'; }
base=$(run 0 | collected)
out=$(run "$n")
total=$(collected <<<"$out")
grep -m1 presentations <<<"$out"
echo "callgrind: $total instructions for $n presentations, $base for 0"
echo "instructions per presentation: $(( (total - base) / n ))"
