#!/usr/bin/env bash
# eval and info of nettrain-cli on a 63 MB set (700,000 lines: the bundled
# pictures with four pixels flipped each) and on the bundled 100 lines,
# beside the plain C evaluator a user would write (bench/eval_reference.c,
# built here with cc -O2), all in the same interleaved runs: wall time and
# peak memory of each, medians, against the goals (63 MB: eval at most 0.35
# and info at most 0.30 of the reference's time, peak memory at most a
# quarter of the file's size). With another nettrain-cli (a build of an
# older version) its figures are measured beside, and the outputs of both
# are compared byte for byte.
#   bench/eval_info_velka.sh [build dir] [runs] [other nettrain-cli to compare]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-5}
cli=$build/cli/nettrain-cli
other=${3:-}
[ -x "$cli" ] || { echo "eval_info_velka: $cli is not built" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "eval_info_velka: $other is not a program" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cc -O2 -o "$dir/eval_reference" "$top/bench/eval_reference.c"
python3 "$top/bench/velka_sada.py" "$top/data/Vzory.txt" "$dir/velka.txt"
python3 - "$dir" "$runs" "$top/data" "$dir/eval_reference" "$cli" ${other:+"$other"} <<'PY'
import os, statistics, subprocess, sys, time

dir, runs, data, reference = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
programs = sys.argv[5:]
export = os.path.join(data, 'Koeficienty.txt')
sets = {'velka.txt': os.path.join(dir, 'velka.txt'), 'Vzory.txt': os.path.join(data, 'Vzory.txt')}
size = os.path.getsize(sets['velka.txt'])

def command(program, c, s):
    if program == reference:
        return [reference, export, s]
    return [program, c] + ([export] if c == 'eval' else []) + [s]

def measure(cmd):
    """Wall time in seconds and peak resident memory in bytes of one run. The
    peak through /usr/bin/time: a child forked from Python would count
    Python's own pages as its peak."""
    peak = os.path.join(dir, 'peak')
    with open(os.devnull, 'wb') as null:
        start = time.perf_counter()
        r = subprocess.run(['/usr/bin/time', '-f', '%M', '-o', peak] + cmd, stdout=null, stderr=null)
        wall = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit(f'eval_info_velka: {" ".join(cmd)} failed')
    return wall, int(open(peak).read().split()[-1]) * 1024

jobs = [(p, c, s) for p in programs for s in sets for c in ('eval', 'info')]
jobs += [(reference, 'eval', s) for s in sets]
times = {j: [] for j in jobs}
for _ in range(runs):
    for j in jobs:
        times[j].append(measure(command(j[0], j[1], sets[j[2]])))

def median(j):
    return statistics.median(t for t, _ in times[j]), statistics.median(m for _, m in times[j])

def name(p):
    return 'reference (cc -O2)' if p == reference else p

for j in jobs:
    t, m = median(j)
    print(f'{name(j[0])} {j[1]} {j[2]}: {t:.3f} s (fastest {min(x for x, _ in times[j]):.3f}), {m / 1e6:.1f} MB peak')

ref_t, _ = median((reference, 'eval', 'velka.txt'))
print(f'\nGoals on the 63 MB set ({size / 1e6:.0f} MB, medians of {runs} interleaved runs; '
      f'the reference evaluates it in {ref_t:.3f} s):')
for p in programs:
    print(f'{name(p)}:')
    for c, goal in (('eval', 0.35), ('info', 0.30)):
        t, _ = median((p, c, 'velka.txt'))
        print(f'  {c} time: {t:.3f} s = {t / ref_t:.2f} x the reference; goal <= {goal:.2f} x: '
              f'{"met" if t <= goal * ref_t else "MISSED"}')
    for c in ('eval', 'info'):
        _, m = median((p, c, 'velka.txt'))
        _, base = median((p, c, 'Vzory.txt'))
        # The program's own peak on 100 lines is mostly its shared libraries
        # (Qt for the png output): what the set adds is the peak above it.
        print(f'  {c} memory: {m / 1e6:.1f} MB peak = {m / size:.2f} x the file ({"met" if m <= 0.25 * size else "MISSED"}'
              f' as a whole); {(m - base) / 1e6:.1f} MB above its {base / 1e6:.1f} MB on the bundled 100 lines = '
              f'{(m - base) / size:.2f} x the file; goal <= 0.25 x: {"met" if m - base <= 0.25 * size else "MISSED"}')

# The control's count of right answers is nettrain-cli's.
out = subprocess.run(command(reference, 'eval', sets['velka.txt']), capture_output=True, text=True).stdout
right = int(out.split(', ')[1].split()[0])
mine = subprocess.run(command(programs[0], 'eval', sets['velka.txt']), capture_output=True, text=True).stdout
ours = int(mine.split('správně ')[1].split(',')[0])
print(f'\nRight answers on the 63 MB set: reference {right}, nettrain-cli {ours}: {"the same" if right == ours else "DIFFERENT"}')

if len(programs) > 1:
    print(f'Outputs of {programs[0]} beside {programs[1]}:')
    for s in sets:
        for c in ('eval', 'info'):
            for extra in ([], ['--json']):
                r = [subprocess.run(command(p, c, sets[s])[:2] + extra + command(p, c, sets[s])[2:],
                                    capture_output=True) for p in programs[:2]]
                same = all(x.stdout == r[0].stdout and x.stderr == r[0].stderr and x.returncode == r[0].returncode
                           for x in r)
                print(f'  {" ".join([c] + extra)} {s}: {"byte for byte the same" if same else "DIFFERENT"}')
PY
