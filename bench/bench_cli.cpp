// nettrain-cli's work without the program around it:
// - one start of `train` (the trainer's driver over the decoded set) in
//   presentations a second, beside the engine's presentations alone;
// - `--starts J --jobs J` with J the number of cores against its control,
//   the engine alone on J threads with the same presentations each (what all
//   cores lose there, the training driver cannot win back), as a ratio of
//   wall times; and against one start;
// - `eval` (reading a 100,000-line set, decoding it, scoring every picture)
//   in pictures a second, beside the forward passes alone.
// Prints the figures and the goals at the end. The repetitions run randomly
// interleaved unless --benchmark_enable_random_interleaving says otherwise,
// so a start and its control meet the same load of a shared machine.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_sada.h"
#include "files/CteniVah.h"
#include "files/mnozina.h"
#include "tests/support/TempDir.h"
#include "training/hodnoceni.h"
#include "training/trenovani.h"

namespace {

using Hodiny = std::chrono::steady_clock;

constexpr int k_epoch = 3000;  // of the bundled 100 lines: 300,000 presentations a start

const Mnozina& bundled() {
    static const Mnozina m = nactiMnozinuSouboru(WB_DATA_DIR "/Vzory.txt");
    return m;
}

int jader() {
    cpu_set_t s;
    return sched_getaffinity(0, sizeof s, &s) == 0 ? CPU_COUNT(&s) : 1;
}

NastaveniTreninku nastaveni() {
    NastaveniTreninku n;
    n.cil = 0.0;  // never reached: every start runs all its epochs
    n.maxEpoch = k_epoch;
    return n;
}

void BM_JedenStart(benchmark::State& state) {
    NeuronovaSit sit;
    long long prezentaci = 0;
    std::int64_t seed = 1700000000;
    for (auto _ : state) {
        const VysledekStartu v = trenujStart(bundled().vstupy, seed++, nastaveni(), sit);
        prezentaci += static_cast<long long>(v.epoch) * 100;
    }
    benchmark::DoNotOptimize(sit.chybaE);
    state.SetItemsProcessed(prezentaci);
}

// The peer: the same number of presentations of the engine alone.
void BM_JenJadro(benchmark::State& state) {
    static const SadaVzoru sada = nactiSadu();
    NeuronovaSit sit;
    inicializujSit(sit, sekundaBenchmarku);
    for (auto _ : state) {
        for (int e = 0; e < k_epoch; ++e) {
            for (int i = 0; i < SadaVzoru::k_pocet; ++i) prezentace(sit, sada, i);
            sit.chybaE = 0.0f;
        }
    }
    benchmark::DoNotOptimize(sit.chybaE);
    state.SetItemsProcessed(state.iterations() * k_epoch * SadaVzoru::k_pocet);
}

// range(0) starts on as many threads, each as long as BM_JedenStart's.
void BM_StartyNaVlaknech(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    for (auto _ : state) {
        VicestartovyTrenink t(bundled().vstupy, 1700000000, k, nastaveni());
        const auto zacatek = Hodiny::now();
        t.spust(k, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(Hodiny::now() - zacatek).count());
    }
    state.SetItemsProcessed(state.iterations() * k * k_epoch * 100);
}

// The same on the engine alone: range(0) threads each running BM_JenJadro's
// loop on a network of its own. What all cores lose here, the training
// driver cannot win back.
void BM_JadroNaVlaknech(benchmark::State& state) {
    static const SadaVzoru sada = nactiSadu();
    const int k = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto zacatek = Hodiny::now();
        std::vector<std::thread> vlakna;
        std::vector<float> vysledky(static_cast<std::size_t>(k));
        for (int t = 0; t < k; ++t)
            vlakna.emplace_back([&vysledky, t] {
                NeuronovaSit sit;
                inicializujSit(sit, sekundaBenchmarku);
                for (int e = 0; e < k_epoch; ++e) {
                    for (int i = 0; i < SadaVzoru::k_pocet; ++i) prezentace(sit, sada, i);
                    sit.chybaE = 0.0f;
                }
                vysledky[static_cast<std::size_t>(t)] = sit.chybaE;
            });
        for (std::thread& v : vlakna) v.join();
        state.SetIterationTime(std::chrono::duration<double>(Hodiny::now() - zacatek).count());
        benchmark::DoNotOptimize(vysledky.data());
    }
}

// The machine's own share: range(0) threads each running the same fixed
// integer loop (no memory, no vector unit) against one. On a shared or
// virtual machine all cores together are slower than one alone; this shows
// by how much, whatever the training does.
void BM_SmyckaNaVlaknech(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto zacatek = Hodiny::now();
        std::vector<std::thread> vlakna;
        std::vector<unsigned long> vysledky(static_cast<std::size_t>(k));
        for (int t = 0; t < k; ++t)
            vlakna.emplace_back([&vysledky, t] {
                unsigned long y = 1;
                for (unsigned long i = 0; i < 300000000UL; ++i) y = y * 3 + 1;
                vysledky[static_cast<std::size_t>(t)] = y;
            });
        for (std::thread& v : vlakna) v.join();
        state.SetIterationTime(std::chrono::duration<double>(Hodiny::now() - zacatek).count());
        benchmark::DoNotOptimize(vysledky.data());
    }
}

// A set of 100,000 lines: the bundled pictures with some pixels flipped.
const std::string& velkaSada() {
    static wbtest::TempDir slozka("wb-bench-cli");
    static const std::string soubor = [] {
        std::mt19937 g(1);
        std::string text;
        for (int i = 0; i < 100000; ++i) {
            std::string r = bundled().radky.Strings(i % 100);
            for (int k = 0; k < 4; ++k) {
                char& c = r[g() % 88];
                c = c == '1' ? '0' : '1';
            }
            text += r + "\r\n";
        }
        const std::string s = slozka / "velka.txt";
        std::ofstream(s, std::ios::binary) << text;
        return s;
    }();
    return soubor;
}

const NeuronovaSit& vahy() {
    static const NeuronovaSit s = [] {
        NeuronovaSit sit;
        pouzijVahy(nactiVahy(WB_DATA_DIR "/Koeficienty.txt"), sit);
        return sit;
    }();
    return s;
}

void BM_Eval(benchmark::State& state) {
    const std::string& soubor = velkaSada();
    int obrazku = 0;
    for (auto _ : state) {
        const Mnozina m = nactiMnozinuSouboru(soubor);
        const HodnoceniMnoziny h = ohodnot(vahy(), m);
        obrazku = h.obrazku;
        benchmark::DoNotOptimize(h.spravne);
    }
    state.SetItemsProcessed(state.iterations() * obrazku);
}

// The peer: the forward passes alone over the same pictures, decoded.
void BM_JenDopredu(benchmark::State& state) {
    const Mnozina m = nactiMnozinuSouboru(velkaSada());
    NeuronovaSit sit = vahy();
    for (auto _ : state) {
        for (const auto& v : m.vstupy.vstupy) {
            std::copy(v.begin(), v.end(), sit.vstup);
            vypocetSite(sit);
        }
        benchmark::DoNotOptimize(sit.vystup[0]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(m.vstupy.vstupy.size()));
}

BENCHMARK(BM_JedenStart)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JenJadro)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartyNaVlaknech)->Arg(1)->Iterations(3)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartyNaVlaknech)
    ->Apply([](benchmark::internal::Benchmark* b) { b->Arg(jader()); })
    ->Iterations(3)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JadroNaVlaknech)->Arg(1)->Iterations(3)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JadroNaVlaknech)
    ->Apply([](benchmark::internal::Benchmark* b) { b->Arg(jader()); })
    ->Iterations(3)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmyckaNaVlaknech)->Arg(1)->Iterations(3)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmyckaNaVlaknech)
    ->Apply([](benchmark::internal::Benchmark* b) { b->Arg(jader()); })
    ->Iterations(3)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eval)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JenDopredu)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);

class Zapisovac : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const std::string jmeno = r.run_name.function_name;
            const auto citac = r.counters.find("items_per_second");
            const double zaSekundu = citac == r.counters.end() ? 0.0 : static_cast<double>(citac->second);
            if (jmeno == "BM_JedenStart") start_.push_back(zaSekundu);
            if (jmeno == "BM_JenJadro") jadro_.push_back(zaSekundu);
            if (jmeno == "BM_Eval") eval_.push_back(zaSekundu);
            if (jmeno == "BM_JenDopredu") dopredu_.push_back(zaSekundu);
            if (jmeno == "BM_StartyNaVlaknech")
                (r.run_name.args == "1" ? jeden_ : vsechna_).push_back(r.GetAdjustedRealTime());
            if (jmeno == "BM_JadroNaVlaknech")
                (r.run_name.args == "1" ? jadro1_ : jadroVse_).push_back(r.GetAdjustedRealTime());
            if (jmeno == "BM_SmyckaNaVlaknech")
                (r.run_name.args == "1" ? smycka1_ : smyckaVse_).push_back(r.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (start_.empty() || jeden_.empty() || vsechna_.empty() || eval_.empty()) return;
        const double s = median(start_), j = median(jadro_), e = median(eval_), d = median(dopredu_);
        const double pomer = median(vsechna_) / median(jeden_);
        std::printf(
            "\none start of train (medians of 5): %.3f million presentations/s"
            " (goal 1.2 million: %s); the engine alone %.3f million/s, start/engine %.3f\n",
            s / 1e6, s >= 1.2e6 ? "met" : "MISSED", j / 1e6, s / j);
        if (!jadroVse_.empty()) {
            const double kontrola = median(vsechna_) / median(jadroVse_);
            std::printf(
                "--starts %d --jobs %d: %.3f x the time of the engine alone on %d threads (goal at most 1.1: %s);"
                " fastest against fastest repetition %.3f x\n",
                jader(), jader(), kontrola, jader(), kontrola <= 1.1 ? "met" : "MISSED",
                *std::min_element(vsechna_.begin(), vsechna_.end()) /
                    *std::min_element(jadroVse_.begin(), jadroVse_.end()));
        }
        std::printf("  --starts %d --jobs %d against one start: %.3f x its time\n", jader(), jader(), pomer);
        if (!jadro1_.empty() && !jadroVse_.empty())
            std::printf("  the engine alone on %d threads, a network each: %.3f x its time on one\n", jader(),
                        median(jadroVse_) / median(jadro1_));
        if (!smycka1_.empty() && !smyckaVse_.empty())
            std::printf("  the machine itself: a plain integer loop on %d threads takes %.3f x its time on one\n",
                        jader(), median(smyckaVse_) / median(smycka1_));
        std::printf(
            "eval of 100,000 pictures (read, decode, score): %.0f pictures/s (goal 200,000: %s);"
            " forward passes alone %.0f/s\n",
            e, e >= 200000 ? "met" : "MISSED", d);
    }

private:
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::vector<double> start_, jadro_, eval_, dopredu_, jeden_, vsechna_, jadro1_, jadroVse_, smycka1_, smyckaVse_;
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
