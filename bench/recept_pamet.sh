#!/usr/bin/env bash
# Peak memory of nettrain-cli train (the default recipe, 8 starts on 8
# threads) on a 62 MB set (700,000 lines: the bundled pictures with four
# pixels flipped each), with LF and with CR LF line ends, against the goal
# of at most twice the file's size. One epoch is enough: every start holds
# all it will hold from its first presentation on. Then eval of ten such
# sets, which it reads one at a time (no goal: said beside one set's).
#   bench/recept_pamet.sh [build dir] [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-3}
cli=$build/cli/nettrain-cli
[ -x "$cli" ] || { echo "recept_pamet: $cli is not built" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for end in lf crlf; do
  python3 "$top/bench/velka_sada.py" "$top/data/Vzory.txt" "$dir/velka_$end.txt" "$end"
done
for ((r = 0; r < runs; ++r)); do
  for end in lf crlf; do
    set_file=$dir/velka_$end.txt
    /usr/bin/time -f "$end $(stat -c %s "$set_file") %e %M" -a -o "$dir/times" \
      "$cli" train --seed 1 --starts 8 --jobs 8 --max-epochs 1 -q -o "$dir/K.txt" "$set_file" >/dev/null
  done
  for sets in 1 10; do
    operands=()
    for ((i = 0; i < sets; ++i)); do operands+=("$dir/velka_crlf.txt"); done
    /usr/bin/time -f "eval$sets $(stat -c %s "$dir/velka_crlf.txt") %e %M" -a -o "$dir/times" \
      "$cli" eval "$top/data/Koeficienty.txt" "${operands[@]}" >/dev/null
  done
done
python3 - "$dir/times" <<'PY'
import collections, statistics, sys
d = collections.defaultdict(list)
for l in open(sys.argv[1]):
    end, size, e, m = l.split()
    d[(end, int(size))].append((float(e), int(m) * 1024))
for (end, size), v in sorted(d.items()):
    mem = statistics.median(x[1] for x in v)
    t = statistics.median(x[0] for x in v)
    if end.startswith('eval'):
        print(f"eval of {end[4:]} set(s) of {size / 1e6:.1f} MB: {mem / 1e6:.0f} MB peak = {mem / size:.2f} x one file"
              f" (runs {len(v)}, {t:.2f} s)")
        continue
    print(f"train, 8 starts, {end} set of {size / 1e6:.1f} MB: {mem / 1e6:.0f} MB peak = {mem / size:.2f} x the file"
          f" (runs {len(v)}, {t:.2f} s); goal 2 x: {'met' if mem <= 2 * size else 'MISSED'}")
PY
