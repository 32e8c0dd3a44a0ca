#!/usr/bin/env bash
# eval and info of nettrain-cli on a 63 MB set (700,000 lines: the bundled
# pictures with four pixels flipped each) and on the bundled 100 lines:
# wall time and peak memory of each, medians of interleaved runs, against
# the goals (63 MB: at most 0.45 s and twice the file's size).
#   bench/eval_info_velka.sh [build dir] [runs] [other nettrain-cli to compare]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-5}
cli=$build/cli/nettrain-cli
other=${3:-}
[ -x "$cli" ] || { echo "eval_info_velka: $cli is not built" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$top/data/Vzory.txt" "$dir/velka.txt" <<'PY'
import random, sys
random.seed(1)
lines = [l.strip('\r') for l in open(sys.argv[1]).read().split('\n') if l.strip()]
out = []
for i in range(700000):
    r = list(lines[i % 100])
    for _ in range(4):
        p = random.randrange(88)
        r[p] = '0' if r[p] == '1' else '1'
    out.append(''.join(r))
open(sys.argv[2], 'w', newline='').write('\r\n'.join(out) + '\r\n')
PY
size=$(stat -c %s "$dir/velka.txt")
programs=("$cli")
[ -n "$other" ] && programs+=("$other")
for ((r = 0; r < runs; ++r)); do
  for p in "${programs[@]}"; do
    for set in velka.txt "$top/data/Vzory.txt"; do
      for c in eval info; do
        args=("$c"); [ "$c" = eval ] && args+=("$top/data/Koeficienty.txt")
        [ "$set" = velka.txt ] && f="$dir/velka.txt" || f=$set
        /usr/bin/time -f "$p $c $(basename "$set") %e %M" -a -o "$dir/times" "$p" "${args[@]}" "$f" >/dev/null
      done
    done
  done
done
python3 - "$dir/times" "$size" <<'PY'
import collections, statistics, sys
d = collections.defaultdict(list)
for l in open(sys.argv[1]):
    p, c, s, e, m = l.split()
    d[(p, s, c)].append((float(e), int(m) * 1024))
size = int(sys.argv[2])
for (p, s, c), v in sorted(d.items()):
    t = statistics.median(x[0] for x in v)
    mem = statistics.median(x[1] for x in v)
    line = f"{p} {c} {s}: {t:.3f} s (fastest {min(x[0] for x in v):.3f}), {mem / 1e6:.0f} MB peak"
    if s == 'velka.txt':
        line += f" = {mem / size:.2f} x the file; goals 0.45 s: {'met' if t <= 0.45 else 'MISSED'}, 2 x: {'met' if mem <= 2 * size else 'MISSED'}"
    print(line)
PY
