#!/usr/bin/env bash
# Instructions per presentation of the engine: (total at N presentations -
# total at 0) / N, so start-up does not count.
#   bench/engine_instructions.sh [build dir] [N] [plain|sse2|avx|avx512]
# Without a path it counts the one the machine's build chooses. Counted under
# callgrind; valgrind cannot decode AVX-512, so that path is counted by
# single-stepping the same loop under ptrace (bench_engine_count --kroky,
# about 20,000 steps a second: N defaults to 100 there, one pass over the
# patterns; keep N a multiple of 100, the zero-input skip depends on them).
set -euo pipefail
build=${1:-build}
n=${2:-}
path=${3:-}
exe="$build/bench/bench_engine_count"
[ -x "$exe" ] || { echo "engine_instructions: $exe is not built" >&2; exit 1; }
# The path the machine runs natively (under valgrind the engine sees no AVX-512).
chosen=${path:-$("$exe" 0 | sed -n 's/.*(\(.*\) path).*/\1/p')}
if [ "$chosen" = avx512 ]; then
  exec "$exe" --kroky "${n:-100}" avx512
fi
n=${n:-10000}
command -v valgrind >/dev/null || { echo "engine_instructions: valgrind is not installed" >&2; exit 1; }
run() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$exe" "$1" $path 2>&1; }
collected() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p'; }
base=$(run 0 | collected)
out=$(run "$n")
total=$(collected <<<"$out")
grep -m1 presentations <<<"$out"
echo "callgrind: $total instructions for $n presentations, $base for 0"
echo "instructions per presentation: $(( (total - base) / n ))"
