// One presentation (forward pass + learning step) of our engine against
// FANN's incremental training of the same 88-14-10 network, over the same
// 100 patterns, in one run; prints the median and the minimum of each and the
// ratio ours/FANN at the end. BM_NaseSit is the engine as it runs here (the
// path the machine chooses); BM_Cesta/<path> each path this machine has.
//
// Google Benchmark's flags apply; without them the runs are 9 repetitions of
// at least 0.1 s each, randomly interleaved, so a noisy shared machine slows
// both sides alike and an outlier does not decide.

#include <benchmark/benchmark.h>
#include <floatfann.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine_sada.h"
#include "network/NeuronovaSit.h"
#include "network/sit_cesty.h"

namespace {

const SadaVzoru& sada() {
    static const SadaVzoru s = nactiSadu();
    return s;
}

void BM_NaseSit(benchmark::State& state) {
    const SadaVzoru& vzory = sada();
    NeuronovaSit sit;
    inicializujSit(sit, sekundaBenchmarku);
    int i = 0;
    for (auto _ : state) {
        prezentace(sit, vzory, i);
        if (++i == SadaVzoru::k_pocet) {
            i = 0;
            sit.chybaE = 0.0f;
        }
    }
    benchmark::DoNotOptimize(sit.chybaE);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(sit_cesty::zvolena().nazev);
}

// The same on one path.
void BM_Cesta(benchmark::State& state, const sit_cesty::Cesta* cesta) {
    const SadaVzoru& vzory = sada();
    NeuronovaSit sit;
    inicializujSit(sit, sekundaBenchmarku);
    int i = 0;
    for (auto _ : state) {
        prezentace(sit, vzory, i, *cesta);
        if (++i == SadaVzoru::k_pocet) {
            i = 0;
            sit.chybaE = 0.0f;
        }
    }
    benchmark::DoNotOptimize(sit.chybaE);
    state.SetItemsProcessed(state.iterations());
}

// FANN with our initial weights and zero thresholds, so both learn the same
// network from the same start.
fann* fannSit() {
    fann* ann = fann_create_standard(3, k_neur_vstup, k_neur_skryt, k_neur_vystup);
    fann_set_activation_function_hidden(ann, FANN_LINEAR_PIECE);
    fann_set_activation_function_output(ann, FANN_LINEAR_PIECE);
    fann_set_activation_steepness_hidden(ann, 0.0625f);
    fann_set_activation_steepness_output(ann, 0.0625f);
    fann_set_training_algorithm(ann, FANN_TRAIN_INCREMENTAL);
    fann_set_learning_rate(ann, 0.1f);
    fann_set_learning_momentum(ann, 0.1f);

    NeuronovaSit sit;
    inicializujSit(sit, sekundaBenchmarku);
    // Neurons are numbered layer by layer, each layer followed by its bias.
    const unsigned prvniSkryty = k_neur_vstup + 1;
    const unsigned prvniVystup = prvniSkryty + k_neur_skryt + 1;
    std::vector<fann_connection> spoje(fann_get_total_connections(ann));
    fann_get_connection_array(ann, spoje.data());
    for (fann_connection& c : spoje) {
        c.weight = 0.0f;
        if (c.to_neuron < prvniVystup && c.from_neuron < static_cast<unsigned>(k_neur_vstup))
            c.weight = sit.wSkryt[c.from_neuron][c.to_neuron - prvniSkryty];
        else if (c.to_neuron >= prvniVystup && c.from_neuron >= prvniSkryty &&
                 c.from_neuron < prvniSkryty + k_neur_skryt)
            c.weight = sit.wVyst[c.from_neuron - prvniSkryty][c.to_neuron - prvniVystup];
    }
    fann_set_weight_array(ann, spoje.data(), static_cast<unsigned>(spoje.size()));
    return ann;
}

void BM_Fann(benchmark::State& state) {
    static SadaVzoru vzory = sada();  // fann_train takes non-const arrays
    fann* ann = fannSit();
    int i = 0;
    for (auto _ : state) {
        fann_train(ann, vzory.vstup[i], vzory.cil[i]);
        if (++i == SadaVzoru::k_pocet) i = 0;
    }
    benchmark::DoNotOptimize(fann_get_MSE(ann));
    state.SetItemsProcessed(state.iterations());
    fann_destroy(ann);
}

BENCHMARK(BM_NaseSit);
BENCHMARK(BM_Fann);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Keeps the time per presentation of every repetition of each benchmark for
// the summary; shows the aggregates alone when there are any.
class Zapisovac : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> ukazat;
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                Casy& c = ns_[r.run_name.function_name];
                const double n = static_cast<double>(r.iterations);
                c.real.push_back(1e9 * r.real_accumulated_time / n);
                c.cpu.push_back(1e9 * r.cpu_accumulated_time / n);
            }
            if (r.run_type == Run::RT_Aggregate) ukazat.push_back(r);
        }
        ConsoleReporter::ReportRuns(ukazat.empty() ? runs : ukazat);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto fann = ns_.find("BM_Fann");
        if (fann == ns_.end()) return;
        const Casy& f = fann->second;
        std::printf("per presentation, CPU time (median / minimum of %zu repetitions):\n", f.cpu.size());
        std::printf("  FANN %.1f / %.1f ns\n", median(f.cpu), *std::min_element(f.cpu.begin(), f.cpu.end()));
        for (const auto& [jmeno, c] : ns_) {
            if (jmeno == "BM_Fann") continue;
            const std::string nazev =
                jmeno == "BM_NaseSit" ? std::string("ours (") + sit_cesty::zvolena().nazev + " path)" : jmeno;
            const double mc = median(c.cpu), nc = *std::min_element(c.cpu.begin(), c.cpu.end());
            std::printf(
                "  %-22s %.1f / %.1f ns; ratio to FANN %.3f (medians, CPU), %.3f (medians, real), %.3f (minima)\n",
                nazev.c_str(), mc, nc, mc / median(f.cpu), median(c.real) / median(f.real),
                nc / *std::min_element(f.cpu.begin(), f.cpu.end()));
        }
        const auto nase = ns_.find("BM_NaseSit");
        if (nase != ns_.end()) {
            const double pomer = median(nase->second.cpu) / median(f.cpu);
            std::printf("goal ours/FANN <= 0.20 (medians, CPU): %s\n", pomer <= 0.20 ? "met" : "MISSED");
        }
        // Each vector path against its own goal: avx is what a machine
        // without AVX-512 runs.
        for (const auto& [cesta, cil] : {std::pair<const char*, double>{"avx", 0.22}, {"avx512", 0.16}}) {
            const auto c = ns_.find(std::string("BM_Cesta/") + cesta);
            if (c == ns_.end()) continue;
            const double pomer = median(c->second.cpu) / median(f.cpu);
            std::printf("goal %s path/FANN <= %.2f (medians, CPU): %.3f, %s\n", cesta, cil, pomer,
                        pomer <= cil ? "met" : "MISSED");
        }
    }

private:
    struct Casy {
        std::vector<double> real, cpu;
    };
    std::map<std::string, Casy> ns_;
};

// Adds "--NAME=VALUE" unless the command line sets NAME.
void vychozi(std::vector<std::string>& pridane, int argc, char** argv, const std::string& jmeno,
             const std::string& hodnota) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--" + jmeno || a.rfind("--" + jmeno + "=", 0) == 0) return;
    }
    pridane.push_back("--" + jmeno + "=" + hodnota);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> pridane;
    vychozi(pridane, argc, argv, "benchmark_enable_random_interleaving", "true");
    vychozi(pridane, argc, argv, "benchmark_repetitions", "9");
    vychozi(pridane, argc, argv, "benchmark_min_time", "0.1");
    std::vector<char*> argumenty(argv, argv + argc);
    for (std::string& a : pridane) argumenty.push_back(a.data());
    argc = static_cast<int>(argumenty.size());
    argumenty.push_back(nullptr);
    argv = argumenty.data();
    for (const sit_cesty::Cesta* c : sit_cesty::dostupne())
        benchmark::RegisterBenchmark((std::string("BM_Cesta/") + c->nazev).c_str(), BM_Cesta, c);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Zapisovac zapisovac;
    benchmark::RunSpecifiedBenchmarks(&zapisovac);
    benchmark::Shutdown();
    return 0;
}
