#!/usr/bin/env python3
"""The big set of the benchmarks: 700,000 lines (63 MB with CR LF), the
bundled pictures with four pixels flipped each, the same for every run.
  velka_sada.py VZORY OUT [lf|crlf]"""
import random
import sys

vzory, out = sys.argv[1], sys.argv[2]
end = '\n' if len(sys.argv) > 3 and sys.argv[3] == 'lf' else '\r\n'
random.seed(1)
lines = [l.strip('\r') for l in open(vzory).read().split('\n') if l.strip()]
rows = []
for i in range(700000):
    r = list(lines[i % 100])
    for _ in range(4):
        p = random.randrange(88)
        r[p] = '0' if r[p] == '1' else '1'
    rows.append(''.join(r))
open(out, 'w', newline='').write(end.join(rows) + end)
