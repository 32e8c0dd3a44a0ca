// One presentation (forward pass + learning step) of our engine against
// FANN's incremental training of the same 88-14-10 network, over the same
// 100 patterns, in one run; prints the ratio ours/FANN at the end.

#include <benchmark/benchmark.h>
#include <floatfann.h>

#include <cstdio>
#include <map>
#include <string>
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

// Repetitions in random interleaving, and the ratio of the medians: a noisy
// shared machine then slows both sides alike, and an outlier does not decide.
BENCHMARK(BM_NaseSit)->Repetitions(9)->MinTime(0.1)->DisplayAggregatesOnly(true);
BENCHMARK(BM_Fann)->Repetitions(9)->MinTime(0.1)->DisplayAggregatesOnly(true);

// Keeps the median time per presentation of each benchmark for the ratio.
class Zapisovac : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred)
                ns_[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto nase = ns_.find("BM_NaseSit"), fann = ns_.find("BM_Fann");
        if (nase == ns_.end() || fann == ns_.end()) return;
        std::printf("per presentation (median): ours %.1f ns (%s path), FANN %.1f ns (CPU time)\n", nase->second.cpu,
                    sit_cesty::zvolena().nazev, fann->second.cpu);
        std::printf("ratio ours/FANN: %.3f (CPU time), %.3f (real time)\n", nase->second.cpu / fann->second.cpu,
                    nase->second.real / fann->second.real);
    }

private:
    struct Casy {
        double real, cpu;
    };
    std::map<std::string, Casy> ns_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> argumenty(argv, argv + argc);
    std::string prolozeni = "--benchmark_enable_random_interleaving=true";
    bool zadano = false;
    for (int i = 1; i < argc; ++i)
        zadano = zadano || std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!zadano) argumenty.push_back(prolozeni.data());
    argc = static_cast<int>(argumenty.size());
    argumenty.push_back(nullptr);
    argv = argumenty.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Zapisovac zapisovac;
    benchmark::RunSpecifiedBenchmarks(&zapisovac);
    benchmark::Shutdown();
    return 0;
}
