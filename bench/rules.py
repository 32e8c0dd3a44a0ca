#!/usr/bin/env python3
"""bench_rules: the training rules of nettrain-cli side by side over several
seeds, on the held-out series of bench/generalise.py's splits.

    bench/rules.py [DATA] [--cli PATH] [--rules best,early] [--sizes 10,30,90]
                   [--splits 5] [--seeds 5] [--cores 0-5] [--profile-int8] [--json] [--keep]

For every size n, split j (generalise.py's: the first n of the series
shuffled by random.Random(1000 * n + j) train, the rest test) and seed
number t (0 .. seeds-1), each rule trains with --seed 100000 * (t + 1) +
1000 * n + 10 * j --jobs 1 (each start's seed mixed from the seed by
splitmix64: no two runs share a start) and is scored strictly by eval on
the test series. Runs go in parallel, one per
core of --cores (taskset). --profile-int8 adds, for the first rule, a run
with --profile int8 scored as the int8 profile computes it against the same
rule's float network: how many answers differ and how many points it loses.

Printed per size: each rule's mean strict accuracy over the seeds (each
seed's figure the mean over the splits), the spread of those seed means
(standard deviation), and the mean wall time of one train run.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generalise as g  # noqa: E402


def jadra(text):
    vysl = []
    for kus in text.split(","):
        if "-" in kus:
            a, b = kus.split("-")
            vysl += list(range(int(a), int(b) + 1))
        else:
            vysl.append(int(kus))
    return vysl


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("data", nargs="?", default=g.vychozi_data())
    ap.add_argument("--cli", default=os.path.join(g.KOREN, "build", "cli", "nettrain-cli"))
    ap.add_argument("--rules", default="best,early")
    ap.add_argument("--sizes", default="10,30,90")
    ap.add_argument("--splits", type=int, default=5)
    ap.add_argument("--seeds", type=int, default=5)
    ap.add_argument("--cores", default="0-5")
    ap.add_argument("--profile-int8", action="store_true")
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder and print its path")
    a = ap.parse_args(argv)
    pravidla = a.rules.split(",")
    velikosti = [int(s) for s in a.sizes.split(",")]
    volna = jadra(a.cores)
    zamek = threading.Lock()

    obrazky = g.nacti_sadu(a.data)
    celkem = len(obrazky) // g.RADA
    tmp = tempfile.mkdtemp(prefix="rules-")
    ulohy = []
    for n in velikosti:
        for j in range(1, a.splits + 1):
            trenink, test = g.rozdel_rady(celkem, n, 1000 * n + j)
            d = os.path.join(tmp, f"{n}-{j}")
            os.mkdir(d)
            g.zapis_sadu(os.path.join(d, "train.txt"), g.obrazky_rad(obrazky, trenink))
            g.zapis_sadu(os.path.join(d, "test.txt"), g.obrazky_rad(obrazky, test))
            for t in range(a.seeds):
                seed = 100000 * (t + 1) + 1000 * n + 10 * j
                for r in pravidla:
                    ulohy.append((n, j, t, seed, r, []))
                if a.profile_int8:
                    ulohy.append((n, j, t, seed, pravidla[0] + "+int8", ["--profile", "int8"]))

    def udelej(u):
        n, j, t, seed, r, navic = u
        with zamek:
            jadro = volna.pop()
        try:
            d = os.path.join(tmp, f"{n}-{j}")
            k = os.path.join(d, f"K-{r}-{t}.txt")
            sekund = g.cli_trenuj(a.cli, seed, k, os.path.join(d, "train.txt"),
                                  ["--rule", r.split("+")[0], "--jobs", "1"] + navic,
                                  predpona=["taskset", "-c", str(jadro)])
            test = os.path.join(d, "test.txt")
            vysl = {"size": n, "split": j, "seed_index": t, "seed": seed, "rule": r, "seconds": sekund,
                    "strict": g.cli_hodnot(a.cli, k, [test])[0]["strict"]}
            if navic:
                s = json.loads(g.spust([a.cli, "eval", "--json", "--profile", "int8", k, test], "eval"))["sets"][0]
                vysl["int8_accuracy"] = s["profile"]["accuracy"]
                vysl["int8_differ"] = s["profile"]["differ"] / s["pictures"]
            return vysl
        finally:
            with zamek:
                volna.append(jadro)

    try:
        with concurrent.futures.ThreadPoolExecutor(len(volna)) as ex:
            vysledky = list(ex.map(udelej, ulohy))
    finally:
        if a.keep:
            print(f"rules: the sets and networks stay in {tmp}", file=sys.stderr)
        else:
            shutil.rmtree(tmp, ignore_errors=True)

    souhrn = {}
    for n in velikosti:
        souhrn[n] = {}
        for r in pravidla + ([pravidla[0] + "+int8"] if a.profile_int8 else []):
            zaz = [v for v in vysledky if v["size"] == n and v["rule"] == r]
            po_seedech = [statistics.fmean(v["strict"] for v in zaz if v["seed_index"] == t) for t in range(a.seeds)]
            s = {"mean": statistics.fmean(po_seedech),
                 "spread": statistics.stdev(po_seedech) if len(po_seedech) > 1 else 0.0,
                 "seconds": statistics.fmean(v["seconds"] for v in zaz)}
            if r.endswith("+int8"):
                zaklad = {(v["split"], v["seed_index"]): v["strict"] for v in vysledky
                          if v["size"] == n and v["rule"] == pravidla[0]}
                s["int8_differ_max"] = max(v["int8_differ"] for v in zaz)
                s["int8_differ_mean"] = statistics.fmean(v["int8_differ"] for v in zaz)
                s["int8_loss_mean"] = statistics.fmean(zaklad[(v["split"], v["seed_index"])] - v["int8_accuracy"]
                                                       for v in zaz)
                s["int8_accuracy"] = statistics.fmean(v["int8_accuracy"] for v in zaz)
            souhrn[n][r] = s
    if a.json:
        print(json.dumps({"runs": vysledky, "summary": souhrn}, indent=1))
        return
    print(f"{a.splits} splits x {a.seeds} seeds per size; strict held-out accuracy, mean over seeds (spread)")
    for n, radek in souhrn.items():
        for r, s in radek.items():
            extra = ""
            if "int8_differ_max" in s:
                extra = (f"  int8 profile: {s['int8_accuracy']:.4f}, differs from float on "
                         f"{100 * s['int8_differ_mean']:.2f} % (at worst {100 * s['int8_differ_max']:.2f} %), "
                         f"loses {100 * s['int8_loss_mean']:.2f} points against {pravidla[0]}")
            print(f"  {n:>3} series  {r:<12} {s['mean']:.4f} ({s['spread']:.4f})  {s['seconds']:.2f} s{extra}")


if __name__ == "__main__":
    main(sys.argv[1:])
