#!/usr/bin/env python3
"""bench_generalise: how well nettrain-cli's default training recipe
recognises handwriting it has not seen, beside scikit-learn and FANN.

    bench/generalise.py [DATA] [--cli PATH] [--fann PATH] [--splits N]
                        [--sizes 10,30,90] [--train-opts "..."] [--quick] [--json]
    ./run.sh bench-generalise [the same options]

DATA is a set file of whole series (line i is the digit i mod 10, ten lines a
series): by default data/handwritten-100-series.txt of the repository, else
../shared/data/handwritten-100-series.txt beside it.

Splits. For every size n (10, 30, 90 training series) and split j (1..N) the
training series are the first n of the 100 series shuffled by
random.Random(1000 * n + j); the test set is every other series (whole series
out). Both are written as set files in a temporary folder, series in their
original order, so line i stays the digit i mod 10. The split's seed
1000 * n + j is also the --seed of nettrain-cli, FANN's seed and
scikit-learn's random_state.

On each split:
  recipe    nettrain-cli train --seed S -o K.txt --quiet TRAIN (the default
            recipe, no --rule), then nettrain-cli eval --json K.txt TEST...;
  no-aug    the same with --augment none (left out, shown as "-", when
            train --help offers no --augment);
  sklearn   MLPClassifier(hidden_layer_sizes=(14,), max_iter=2000,
            random_state=S) on the 88 pixels, the highest output wins; run in
            a python that imports sklearn (this one, else /usr/bin/python3,
            or --sklearn-python), left out when none does;
  for_int8  the recipe with --profile int8 (when train offers it), scored
            by eval --profile int8: how many test answers differ from its
            own float network, and its int8 accuracy against the recipe's;
  FANN      build/bench/fann_peer (built with WB_BENCH): 88-14-10, sigmoid
            hidden and output, batch RPROP for a fixed --fann-epochs (1000)
            epochs, one-hot targets, the highest output wins.
The strict accuracy is eval's: a picture counts when exactly its digit's
output is at least 0.5 (sets[k].accuracy). The highest-output accuracy of
our network is eval's "argmax_accuracy" where eval gives it; otherwise it is
computed from eval's list of misses (every picture not strictly right, with
its ten outputs): a miss whose digit has the single highest output counts,
a tie for the highest does not.

Held-out transforms (pictures are 11 rows of 8 pixels). The training
augmentation shifts by one pixel along one axis, grows or shrinks horizontal
runs by one pixel on one side and slants by at most one pixel; the test
pictures are transformed with other settings, each applied to the whole test
set (a transform with several variants makes one copy of the set per variant,
so line i is still the digit i mod 10). Pixels moved out are lost, vacated
ones are white.
  shift-diagonal   every picture moved by (dx, dy) = (+1,+1), (+1,-1),
                   (-1,+1) and (-1,-1), four copies;
  thicker-cross    dilation by the 4-neighbour cross: a pixel is black when
                   it or a pixel above, below, left or right of it is black;
  thinner-vertical each vertical run of at least 2 black pixels loses its
                   lowest pixel;
  slant-2          row r (0 top .. 10 bottom) moved right by
                   round(2 * (5 - r) / 5) pixels (2,2,1,1,0,0,0,-1,-1,-2,-2:
                   up to two pixels at the ends), and the opposite slant, two
                   copies.
Recipe and no-aug networks are scored on each, mean over the splits.

Speed. nettrain-cli train (default recipe, default starts, the same
--train-opts) on all the series of DATA, timed by the wall clock: once on all
cores, once under taskset -c 0,1 with --jobs 2.

--quick: one split of 10 series and FANN for 200 epochs, the smoke check
that the whole path works. --train-opts adds options to every train run
(e.g. "--max-epochs 2000" while train is still the windows' rule). Every
figure printed is computed by this run.
"""

import argparse
import importlib.util
import json
import os
import random
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIRKA, VYSKA = 8, 11
PIXELU = SIRKA * VYSKA
RADA = 10

KOREN = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# --- set files -------------------------------------------------------------

def nacti_sadu(cesta):
    try:
        with open(cesta, "rb") as soubor:
            radky = soubor.read().decode("ascii", "replace").split("\n")
    except OSError as e:
        sys.exit(f"generalise: {cesta}: {e.strerror}")
    if radky and radky[-1] == "":
        radky.pop()
    obrazky = []
    for n, radek in enumerate(radky, 1):
        radek = radek.rstrip("\r")
        if len(radek) != PIXELU or set(radek) - {"0", "1"}:
            sys.exit(f"generalise: {cesta}:{n}: not {PIXELU} pixels of 0/1")
        obrazky.append(radek)
    if not obrazky or len(obrazky) % RADA:
        sys.exit(f"generalise: {cesta}: {len(obrazky)} lines, not whole series of {RADA}")
    return obrazky


def zapis_sadu(cesta, obrazky):
    assert len(obrazky) % RADA == 0
    with open(cesta, "wb") as soubor:
        soubor.write("".join(p + "\r\n" for p in obrazky).encode("ascii"))


def rozdel_rady(celkem, n_trenink, seed):
    poradi = list(range(celkem))
    random.Random(seed).shuffle(poradi)
    return sorted(poradi[:n_trenink]), sorted(poradi[n_trenink:])


def obrazky_rad(obrazky, rady):
    return [obrazky[s * RADA + k] for s in rady for k in range(RADA)]


# --- held-out transforms ---------------------------------------------------

def na_mrizku(p):
    return [[p[r * SIRKA + c] == "1" for c in range(SIRKA)] for r in range(VYSKA)]


def z_mrizky(g):
    return "".join("1" if g[r][c] else "0" for r in range(VYSKA) for c in range(SIRKA))


def cerny(g, r, c):
    return 0 <= r < VYSKA and 0 <= c < SIRKA and g[r][c]


def posun(p, dx, dy):
    g = na_mrizku(p)
    return z_mrizky([[cerny(g, r - dy, c - dx) for c in range(SIRKA)] for r in range(VYSKA)])


def zesil_krizem(p):
    g = na_mrizku(p)
    okoli = ((0, 0), (-1, 0), (1, 0), (0, -1), (0, 1))
    return z_mrizky([[any(cerny(g, r + a, c + b) for a, b in okoli) for c in range(SIRKA)] for r in range(VYSKA)])


def zuz_svisle(p):
    g = na_mrizku(p)
    vysl = [zaznam[:] for zaznam in g]
    for c in range(SIRKA):
        r = 0
        while r < VYSKA:
            if not g[r][c]:
                r += 1
                continue
            zacatek = r
            while r < VYSKA and g[r][c]:
                r += 1
            if r - zacatek >= 2:
                vysl[r - 1][c] = False
    return z_mrizky(vysl)


def zaokrouhli(x):
    return int(x + 0.5) if x >= 0 else -int(-x + 0.5)


SKLON_STRED = (VYSKA - 1) // 2
SKLON_RADKU = [zaokrouhli(2 * (SKLON_STRED - r) / SKLON_STRED) for r in range(VYSKA)]


def sklon(p, smer):
    g = na_mrizku(p)
    return z_mrizky([[cerny(g, r, c - smer * SKLON_RADKU[r]) for c in range(SIRKA)] for r in range(VYSKA)])


# name -> the variants, each a function of one picture
PROMENY = [
    ("shift-diagonal", [lambda p, dx=dx, dy=dy: posun(p, dx, dy) for dx, dy in ((1, 1), (1, -1), (-1, 1), (-1, -1))]),
    ("thicker-cross", [zesil_krizem]),
    ("thinner-vertical", [zuz_svisle]),
    ("slant-2", [lambda p: sklon(p, 1), lambda p: sklon(p, -1)]),
]


def promeneny(obrazky, varianty):
    return [v(p) for v in varianty for p in obrazky]


# --- the programs ----------------------------------------------------------

def spust(prikaz, co, spravne_kody=(0,)):
    r = subprocess.run(prikaz, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode not in spravne_kody:
        sys.exit(f"generalise: {co} failed ({r.returncode}): {shlex.join(prikaz)}\n{r.stderr.strip()}")
    return r.stdout


def cli_umi_augment(cli):
    return "--augment" in spust([cli, "train", "--help"], "train --help")


def cli_trenuj(cli, seed, vysl, trenink, navic, predpona=()):
    # 1: the target was not reached, the export is written all the same.
    prikaz = list(predpona) + [cli, "train", "--seed", str(seed), "-o", vysl, "--quiet"] + navic + [trenink]
    t0 = time.perf_counter()
    spust(prikaz, "train", spravne_kody=(0, 1))
    return time.perf_counter() - t0


def nejvyssi_spravne(cislice, vystupy):
    nejvyssi = max(vystupy)
    return vystupy[cislice] == nejvyssi and vystupy.count(nejvyssi) == 1


def cli_hodnot(cli, vahy, sady):
    dok = json.loads(spust([cli, "eval", "--json", vahy] + sady, "eval"))
    skore = []
    for s in dok["sets"]:
        striktni = s["accuracy"]
        if "argmax_accuracy" in s:
            nejvyssi_skore, zdroj = s["argmax_accuracy"], "eval"
        else:
            # "outputs" is keyed by digit ("0" .. "9").
            navic = sum(1 for m in s["misses"]
                        if nejvyssi_spravne(m["digit"], [m["outputs"][str(c)] for c in range(10)]))
            nejvyssi_skore, zdroj = (s["correct"] + navic) / s["pictures"], "misses"
        skore.append({"strict": striktni, "argmax": nejvyssi_skore, "argmax_from": zdroj})
    return skore


def cli_int8(cli, vahy, test):
    """The int8 firmware profile against the float network on the test set."""
    s = json.loads(spust([cli, "eval", "--json", "--profile", "int8", vahy, test], "eval --profile int8"))["sets"][0]
    p = s["profile"]
    return {"differ": p["differ"] / s["pictures"], "accuracy_change": p["accuracy"] - p["float_accuracy"],
            "accuracy": p["accuracy"]}


def cli_umi_profile(cli):
    return "--profile" in spust([cli, "train", "--help"], "train --help")


def fann_souper(fann, epochy, seed, trenink, test):
    return json.loads(spust([fann, "--epochs", str(epochy), "--seed", str(seed), trenink, test], "fann_peer"))


def najdi_python_sklearn(zadany):
    kandidati = [zadany] if zadany else [sys.executable, "/usr/bin/python3"]
    for py in kandidati:
        if not py or not os.path.exists(py):
            continue
        if py == sys.executable and importlib.util.find_spec("sklearn") is not None:
            return py
        if subprocess.run([py, "-c", "import sklearn"], capture_output=True).returncode == 0:
            return py
    return None


def sklearn_souper(py, seed, trenink, test):
    return json.loads(spust([py, os.path.abspath(__file__), "--sklearn-peer", str(seed), trenink, test],
                          "scikit-learn"))


def sklearn_souper_main(seed, trenink, test):
    """Runs in the python that has sklearn: one JSON line on stdout."""
    import warnings
    from sklearn.exceptions import ConvergenceWarning
    from sklearn.neural_network import MLPClassifier

    def xy(cesta):
        obrazky = nacti_sadu(cesta)
        return [[int(znak) for znak in p] for p in obrazky], [i % RADA for i in range(len(obrazky))]

    x, y = xy(trenink)
    xt, yt = xy(test)
    clf = MLPClassifier(hidden_layer_sizes=(14,), max_iter=2000, random_state=seed)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ConvergenceWarning)
        clf.fit(x, y)
    import sklearn
    print(json.dumps({"peer": "sklearn", "sklearn": sklearn.__version__, "seed": seed, "iterations": clf.n_iter_,
                      "accuracy": clf.score(xt, yt)}))


# --- the benchmark ---------------------------------------------------------

def vychozi_data():
    for p in (os.path.join(KOREN, "data", "handwritten-100-series.txt"),
              os.path.join(os.path.dirname(KOREN), "shared", "data", "handwritten-100-series.txt")):
        if os.path.exists(p):
            return p
    return os.path.join(KOREN, "data", "handwritten-100-series.txt")


def volby(argv):
    ap = argparse.ArgumentParser(description="Held-out accuracy of nettrain-cli's default recipe beside "
                                 "scikit-learn and FANN (see the header of this file).")
    ap.add_argument("data", nargs="?", default=vychozi_data(), help="set file of whole series (default: %(default)s)")
    ap.add_argument("--cli", metavar="PATH", default=os.path.join(KOREN, "build", "cli", "nettrain-cli"),
                    help="nettrain-cli (default: %(default)s)")
    ap.add_argument("--fann", metavar="PATH", default=os.path.join(KOREN, "build", "bench", "fann_peer"),
                    help="the FANN peer, built with WB_BENCH (default: %(default)s)")
    ap.add_argument("--fann-epochs", metavar="N", type=int, default=1000, help="FANN's RPROP epochs (%(default)s)")
    ap.add_argument("--sklearn-python", metavar="PATH", help="a python that imports sklearn")
    ap.add_argument("--splits", metavar="N", type=int, default=5, help="splits per size (%(default)s)")
    ap.add_argument("--sizes", metavar="LIST", default="10,30,90", help="training series per split (%(default)s)")
    ap.add_argument("--train-opts", metavar="OPTIONS", default="",
                    help='extra options of every train run, e.g. "--max-epochs 2000"')
    ap.add_argument("--no-timing", action="store_true", help="leave out the speed runs")
    ap.add_argument("--quick", action="store_true", help="one split of 10 series, FANN 200 epochs")
    ap.add_argument("--json", action="store_true", help="print the results as JSON instead of tables")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder and print its path")
    a = ap.parse_args(argv)
    if a.quick:
        a.splits, a.sizes, a.fann_epochs = 1, "10", min(a.fann_epochs, 200)
    try:
        a.sizes = [int(s) for s in a.sizes.split(",") if s]
    except ValueError:
        ap.error("--sizes takes numbers separated by commas")
    if a.splits < 1 or not a.sizes:
        ap.error("--splits and --sizes need at least one")
    a.train_opts = shlex.split(a.train_opts)
    return a


def prubeh(zprava):
    print(zprava, file=sys.stderr, flush=True)


def mereni(a, tmp):
    obrazky = nacti_sadu(a.data)
    celkem = len(obrazky) // RADA
    for n in a.sizes:
        if not 0 < n < celkem:
            sys.exit(f"generalise: {n} training series leave no test series of {celkem}")
    umi_augment = cli_umi_augment(a.cli)
    umi_profile = cli_umi_profile(a.cli)
    fann = a.fann if os.access(a.fann, os.X_OK) else None
    py_sklearn = najdi_python_sklearn(a.sklearn_python)
    jmena = ["original"] + [t[0] for t in PROMENY]
    vysledky = {"data": a.data, "series": celkem, "cli": a.cli, "train_opts": a.train_opts,
                "augment_option": umi_augment, "fann": fann, "fann_epochs": a.fann_epochs,
                "sklearn_python": py_sklearn, "transforms": jmena, "splits": []}

    for n in a.sizes:
        for j in range(1, a.splits + 1):
            seed = 1000 * n + j
            rady_trenink, rady_test = rozdel_rady(celkem, n, seed)
            d = os.path.join(tmp, f"{n}-{j}")
            os.mkdir(d)
            soubor_trenink, soubor_test = os.path.join(d, "train.txt"), os.path.join(d, "test.txt")
            test_obrazky = obrazky_rad(obrazky, rady_test)
            zapis_sadu(soubor_trenink, obrazky_rad(obrazky, rady_trenink))
            zapis_sadu(soubor_test, test_obrazky)
            sady = [soubor_test]
            for name, varianty in PROMENY:
                soubor = os.path.join(d, f"test-{name}.txt")
                zapis_sadu(soubor, promeneny(test_obrazky, varianty))
                sady.append(soubor)
            zaznam = {"size": n, "split": j, "seed": seed, "train_series": rady_trenink,
                      "test_pictures": len(test_obrazky)}
            prubeh(f"generalise: {n} series, split {j} (seed {seed})")

            behy = [("recipe", [])] + ([("no_aug", ["--augment", "none"])] if umi_augment else [])
            behy += [("for_int8", ["--profile", "int8"])] if umi_profile else []
            for klic, navic_volby in behy:
                k = os.path.join(d, f"K-{klic}.txt")
                sekundy = cli_trenuj(a.cli, seed, k, soubor_trenink, navic_volby + a.train_opts)
                skore = cli_hodnot(a.cli, k, sady)
                zaznam[klic] = {"train_seconds": sekundy, **skore[0],
                                "transforms": {jmeno: sc for jmeno, sc in zip(jmena, skore)}}
                if klic in ("recipe", "for_int8"):
                    zaznam[klic]["int8"] = cli_int8(a.cli, k, soubor_test)
            if py_sklearn:
                zaznam["sklearn"] = sklearn_souper(py_sklearn, seed, soubor_trenink, soubor_test)
            if fann:
                zaznam["fann"] = fann_souper(fann, a.fann_epochs, seed, soubor_trenink, soubor_test)
            vysledky["splits"].append(zaznam)

    if not a.no_timing:
        vse = os.path.join(tmp, "all.txt")
        zapis_sadu(vse, obrazky)
        k = os.path.join(tmp, "K-all.txt")
        prubeh(f"generalise: timing train on all {celkem} series")
        t = {"all_cores": cli_trenuj(a.cli, 1, k, vse, a.train_opts), "cores": len(os.sched_getaffinity(0))}
        if shutil.which("taskset"):
            t["two_cores"] = cli_trenuj(a.cli, 1, k, vse, ["--jobs", "2"] + a.train_opts,
                                        predpona=["taskset", "-c", "0,1"])
        vysledky["timing"] = t
    return vysledky


# --- the report ------------------------------------------------------------

def statistika(hodnoty_):
    return {"mean": statistics.fmean(hodnoty_), "min": min(hodnoty_), "max": max(hodnoty_)} if hodnoty_ else None


def format_(s):
    return f"{s['mean']:.3f} {s['min']:.3f} {s['max']:.3f}" if s else "  -     -     -  "


def shrnuti(vysledky, velikosti):
    vysl = {}
    for n in velikosti:
        zaznamy = [r for r in vysledky["splits"] if r["size"] == n]

        def stat(hodnota):
            return statistika([hodnota(r) for r in zaznamy if hodnota(r) is not None])

        def pole(klic, jmeno):
            return stat(lambda r: r[klic][jmeno] if klic in r else None)

        def promena(klic, jmeno):
            return stat(lambda r: r[klic]["transforms"][jmeno]["strict"] if klic in r else None)

        vysl[n] = {
            "splits": len(zaznamy), "test_pictures": zaznamy[0]["test_pictures"],
            "recipe_strict": pole("recipe", "strict"), "no_aug_strict": pole("no_aug", "strict"),
            "recipe_argmax": pole("recipe", "argmax"), "no_aug_argmax": pole("no_aug", "argmax"),
            "sklearn_argmax": pole("sklearn", "accuracy"), "fann_argmax": pole("fann", "accuracy"),
            "fann_strict": pole("fann", "strict_accuracy"),
            "recipe_seconds": pole("recipe", "train_seconds"), "no_aug_seconds": pole("no_aug", "train_seconds"),
            "transforms": {jmeno: {klic: promena(klic, jmeno) for klic in ("recipe", "no_aug")}
                           for jmeno in vysledky["transforms"]},
        }
    return vysl


def vypis(vysledky, souhrn):
    print(f"Held-out accuracy on {vysledky['data']}: whole series out, {len(vysledky['splits'])} splits")
    volby_treninku = f"  train options: {shlex.join(vysledky['train_opts'])}" if vysledky["train_opts"] else ""
    print(f"nettrain-cli: {vysledky['cli']}{volby_treninku}")
    zdroje_argmax = {r["recipe"]["argmax_from"] for r in vysledky["splits"]}
    poznamky = []
    if not vysledky["augment_option"]:
        poznamky.append("this nettrain-cli's train has no --augment: the no-aug columns are left out")
    if not vysledky["sklearn_python"]:
        poznamky.append("no python here imports sklearn: its column is left out")
    else:
        verze = next((r["sklearn"]["sklearn"] for r in vysledky["splits"] if "sklearn" in r), "?")
        poznamky.append(f"scikit-learn {verze} MLPClassifier((14,), max_iter=2000) in {vysledky['sklearn_python']}")
    if not vysledky["fann"]:
        poznamky.append("fann_peer is not built (WB_BENCH): its column is left out")
    else:
        poznamky.append(f"FANN 2.2 88-14-10 sigmoid, RPROP, {vysledky['fann_epochs']} epochs")
    if zdroje_argmax == {"misses"}:
        poznamky.append("our argmax: computed from eval's misses (eval gives no argmax_accuracy)")
    for m in poznamky:
        print("  " + m)

    print()
    print("Strict accuracy (exactly the right output >= 0.5) for nettrain-cli; highest output wins for the peers.")
    print("mean, min, max over the splits")
    hlavicka = ["recipe strict", "recipe --augment none", "sklearn argmax", "FANN argmax"]
    print(f"{'series':>6} {'splits':>6} {'test':>5}  " + "  ".join(f"{h:<21}" for h in hlavicka).rstrip())
    for n, s in souhrn.items():
        sloupce = [s["recipe_strict"], s["no_aug_strict"], s["sklearn_argmax"], s["fann_argmax"]]
        bunky = "  ".join(f"{format_(c):<21}" for c in sloupce)
        print(f"{n:>6} {s['splits']:>6} {s['test_pictures']:>5}  {bunky}".rstrip())
    print()
    print("nettrain-cli train per split, wall time (mean, min, max in s):")
    for n, s in souhrn.items():
        bez = f"; --augment none {format_(s['no_aug_seconds'])}" if s["no_aug_seconds"] else ""
        print(f"  {n:>3} series: recipe {format_(s['recipe_seconds'])}{bez}")
    print()
    print("Highest output wins, every program (mean, min, max); FANN's strict score beside")
    hlavicka = ["recipe argmax", "--augment none", "sklearn", "FANN", "FANN strict"]
    print(f"{'series':>6}  " + "  ".join(f"{h:<21}" for h in hlavicka).rstrip())
    for n, s in souhrn.items():
        sloupce = [s["recipe_argmax"], s["no_aug_argmax"], s["sklearn_argmax"], s["fann_argmax"], s["fann_strict"]]
        print(f"{n:>6}  " + "  ".join(f"{format_(c):<21}" for c in sloupce).rstrip())
    print()
    print("Recipe strict >= scikit-learn argmax (mean over the splits):")
    for n, s in souhrn.items():
        if s["recipe_strict"] and s["sklearn_argmax"]:
            r, k = s["recipe_strict"]["mean"], s["sklearn_argmax"]["mean"]
            print(f"  {n:>3} series: {r:.3f} vs {k:.3f}  {'yes' if r >= k else 'no'}")

    pro_int8 = [r for r in vysledky["splits"] if "for_int8" in r]
    if pro_int8:
        print()
        print("train --profile int8 (the last epochs on the int8 grid), scored as the int8 profile computes it, "
              "against float:")
        for n in souhrn:
            zaz = [r for r in pro_int8 if r["size"] == n]
            if not zaz:
                continue
            obrazku = sum(r["test_pictures"] for r in zaz)
            ruzne = sum(r["for_int8"]["int8"]["differ"] * r["test_pictures"] for r in zaz) / obrazku
            nejhorsi = max(r["for_int8"]["int8"]["differ"] for r in zaz)
            ztrata = statistics.fmean(r["recipe"]["strict"] - r["for_int8"]["int8"]["accuracy"] for r in zaz)
            print(f"  {n:>3} series: answers differ from its float network on {100 * ruzne:.2f} % of the test "
                  f"pictures (worst split {100 * nejhorsi:.2f} %; goal at most 0.3 %: "
                  f"{'met' if ruzne <= 0.003 else 'MISSED'}); int8 strict {statistics.fmean(r['for_int8']['int8']['accuracy'] for r in zaz):.3f}, "
                  f"{100 * ztrata:+.2f} points lost against the float recipe (goal at most 0.3: "
                  f"{'met' if ztrata <= 0.003 else 'MISSED'})")

    int8 = [r["recipe"]["int8"] for r in vysledky["splits"] if "int8" in r["recipe"]]
    if int8:
        horsi = max(i["differ"] for i in int8)
        zmena = max(abs(i["accuracy_change"]) for i in int8)
        print()
        print(f"int8 profile against float, the recipe's {len(int8)} networks on their test sets: "
              f"at worst {100 * horsi:.2f} % of answers differ (goal at most 1 %: {'met' if horsi <= 0.01 + 1e-9 else 'MISSED'}), "
              f"accuracy moves by at most {100 * zmena:.2f} points (goal at most 1: "
              f"{'met' if zmena <= 0.01 + 1e-9 else 'MISSED'})")

    print()
    print("Transformed test pictures: strict accuracy, mean over the splits (recipe / --augment none / gain)")
    print(f"{'transform':<17} " + "  ".join(f"{str(n) + ' series':<23}" for n in souhrn).rstrip())
    for jmeno in vysledky["transforms"]:
        bunky = []
        for s in souhrn.values():
            r, o = s["transforms"][jmeno]["recipe"], s["transforms"][jmeno]["no_aug"]
            if r and o:
                bunky.append(f"{r['mean']:.3f} / {o['mean']:.3f} / {r['mean'] - o['mean']:+.3f}")
            elif r:
                bunky.append(f"{r['mean']:.3f} /   -   /   -   ")
            else:
                bunky.append("-")
        print(f"{jmeno:<17} " + "  ".join(f"{c:<23}" for c in bunky).rstrip())

    t = vysledky.get("timing")
    if t:
        print()
        print(f"Speed: nettrain-cli train (default recipe, default starts) on all {vysledky['series']} series, "
              "wall clock")
        print(f"  all {t['cores']} cores: {t['all_cores']:.2f} s")
        if "two_cores" in t:
            print(f"  2 cores (taskset -c 0,1, --jobs 2): {t['two_cores']:.2f} s")
        else:
            print("  2 cores: no taskset here")


def main(argv):
    if argv[:1] == ["--sklearn-peer"]:
        if len(argv) != 4:
            sys.exit("usage: generalise.py --sklearn-peer SEED TRAIN TEST")
        sklearn_souper_main(int(argv[1]), argv[2], argv[3])
        return
    a = volby(argv)
    if not os.access(a.cli, os.X_OK):
        sys.exit(f"generalise: {a.cli}: no nettrain-cli there (build it, or give --cli)")
    tmp = tempfile.mkdtemp(prefix="generalise-")
    try:
        vysledky = mereni(a, tmp)
    finally:
        if a.keep:
            prubeh(f"generalise: the sets and networks stay in {tmp}")
        else:
            shutil.rmtree(tmp, ignore_errors=True)
    souhrn = shrnuti(vysledky, a.sizes)
    if a.json:
        print(json.dumps({"results": vysledky, "summary": {str(n): s for n, s in souhrn.items()}}, indent=1))
    else:
        vypis(vysledky, souhrn)


if __name__ == "__main__":
    main(sys.argv[1:])
