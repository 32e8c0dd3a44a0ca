// The default training recipe of nettrain-cli:
// - one start's training step in presentations a second on one core
//   (every presentation a forward pass, the loss and the gradient; the
//   augmented copies made on the fly; an update every mini-batch), with
//   and without the per-epoch validation;
// - `train`'s default starts on 100 series on every core and on two, in
//   wall time.
// Prints the figures and the goals at the end.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "files/mnozina.h"
#include "training/trenovani.h"

namespace {

using Hodiny = std::chrono::steady_clock;

const Mnozina& sto() {
    static const Mnozina m = nactiMnozinuSouboru(WB_DATA_DIR "/handwritten-100-series.txt");
    return m;
}

struct Data {
    Priklady trenink, validace;
};

const Data& rozdelena() {
    static const Data d = [] {
        const Rozdeleni r = rozdelNaRady(static_cast<int>(sto().vstupy.vstupy.size()));
        return Data{prikladyMnoziny(sto(), r.trenink), prikladyMnoziny(sto(), r.validace)};
    }();
    return d;
}

int jader() {
    cpu_set_t s;
    return sched_getaffinity(0, sizeof s, &s) == 0 ? CPU_COUNT(&s) : 1;
}

// [with validation][the widest path], presentations a second.
double g_zaSekundu[2][2] = {{0, 0}, {0, 0}};
double g_sekund[2] = {0, 0};
int g_vlaken[2] = {0, 0};

// state.range(0): 1 with the validation set, 0 without; state.range(1): 1
// the recipe's widest code path on this machine, 0 its plain loops (the
// engine's path, which scores the validation, is WB_CESTA's).
void BM_KrokReceptu(benchmark::State& state) {
    const bool sValidaci = state.range(0) != 0;
    const bool siroka = state.range(1) != 0;
    NastaveniReceptu n;
    const std::string cesta = siroka ? cestyReceptu().back() : "plain";
    n.cesta = cesta.c_str();
    state.SetLabel(cesta);
    n.maxEpoch = 20;
    n.trpelivost = 1 << 30;
    const Priklady zadna;
    NeuronovaSit sit;
    std::int64_t seed = 1;
    long long prezentaci = 0;
    double sekund = 0;
    for (auto _ : state) {
        PrubehReceptu p;
        const auto t0 = Hodiny::now();
        trenujRecept(rozdelena().trenink, sValidaci ? rozdelena().validace : zadna, seed++, n, sit, nullptr, &p);
        sekund += std::chrono::duration<double>(Hodiny::now() - t0).count();
        prezentaci += p.prezentaci.load();
    }
    benchmark::DoNotOptimize(sit.wSkryt[0][0]);
    state.counters["prezentaci/s"] = benchmark::Counter(static_cast<double>(prezentaci) / sekund);
    g_zaSekundu[sValidaci][siroka] = static_cast<double>(prezentaci) / sekund;
}
BENCHMARK(BM_KrokReceptu)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The defaults of `train` on the whole 100-series set; state.range(0)
// threads (0: every core).
void BM_VychoziTrain(benchmark::State& state) {
    const int vlaken = state.range(0) ? static_cast<int>(state.range(0)) : jader();
    const NastaveniReceptu n;
    double sekund = 0;
    int behu = 0;
    for (auto _ : state) {
        const auto t0 = Hodiny::now();
        VicestartovyRecept t(rozdelena().trenink, rozdelena().validace, 1700000000, 8, n);
        t.spust(vlaken, nullptr);
        sekund += std::chrono::duration<double>(Hodiny::now() - t0).count();
        ++behu;
        benchmark::DoNotOptimize(t.nejlepsi());
    }
    g_sekund[state.range(0) ? 1 : 0] = sekund / behu;
    g_vlaken[state.range(0) ? 1 : 0] = vlaken;
}
BENCHMARK(BM_VychoziTrain)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string siroka = cestyReceptu().back();
    std::printf(
        "\nRecipe training step, one core, path %s: %.2f M presentations/s without validation, %.2f M with it "
        "(goal at least 1.7 M): %s\n",
        siroka.c_str(), g_zaSekundu[0][1] / 1e6, g_zaSekundu[1][1] / 1e6,
        g_zaSekundu[1][1] >= 1.7e6 ? "met" : "MISSED");
    std::printf("  the plain loops in the same run: %.2f M without validation, %.2f M with it (%.2fx)\n",
                g_zaSekundu[0][0] / 1e6, g_zaSekundu[1][0] / 1e6,
                g_zaSekundu[1][0] > 0 ? g_zaSekundu[1][1] / g_zaSekundu[1][0] : 0.0);
    std::printf(
        "train's defaults (8 starts) on 100 series: %.2f s on %d threads (goal at most 10 s): %s; "
        "%.2f s on %d threads\n",
        g_sekund[0], g_vlaken[0], g_sekund[0] <= 10.0 ? "met" : "MISSED", g_sekund[1], g_vlaken[1]);
    return 0;
}
