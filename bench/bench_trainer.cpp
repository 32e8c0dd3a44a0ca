// Training the bundled set in the real main window on the offscreen
// platform: presentations per second of wall time and the longest tick,
// against the driver's ticks run back to back without a window or timer
// (what the computing alone allows). Prints both and their ratio, the CPU
// time of one presentation without the window, and the goal: 90% of 100
// presentations per 1 ms tick.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "network/sit_cesty.h"
#include "network/trenink.h"
#include "platform/toolkit/testing.h"
#include "tests/support/TempDir.h"
#include "tests/support/TrainerWindows.h"
#include "trainer/Unit1.h"
#include "trainer/Unit2.h"
#include "trainer/Unit3.h"

namespace {

using Hodiny = std::chrono::steady_clock;

double ms(Hodiny::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The scratch folder the windows run in; removed at the end.
std::unique_ptr<wbtest::TempDir> slozka;

// The program's three windows in a scratch folder holding the bundled set.
void spustOkna() {
    static bool hotovo = false;
    if (hotovo) return;
    hotovo = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tktest::Init();
    slozka = std::make_unique<wbtest::TempDir>("wb-bench");
    std::filesystem::current_path(slozka->path());
    std::filesystem::copy_file(std::string(WB_DATA_DIR) + "/Vzory.txt", "Vzory.txt");
    wbtest::otevriOknaTrenera();
    tktest::ProcessFor(50);
}

struct Tiky {
    long pocet = 0;
    double nejdelsi = 0;        // ms of the tick's own work
    double soucet = 0;          // ms of work over all ticks
    double nejdelsiMezera = 0;  // ms between the starts of two ticks
    double klid = 0;            // ms from the end of a tick to the start of the next, summed
    Hodiny::time_point predchozi{}, konec{};
};

// range(0): ms of training per run; range(1): 1 to list every epoch's error
// in Memo2 ("Zobrazit chybovou funkci"), which then grows through the runs.
void BM_TreninkVOkne(benchmark::State& state) {
    spustOkna();
    if (Form1->CBChybFce->Checked.Get() != (state.range(1) != 0)) tktest::Tick(Form1->CBChybFce);
    Tiky t;
    TNotifyEvent puvodni = Form1->Timer1->OnTimer;
    Form1->Timer1->OnTimer = [&t, puvodni](TObject* Sender) {
        const auto zacatek = Hodiny::now();
        if (t.pocet > 0) {
            t.nejdelsiMezera = std::max(t.nejdelsiMezera, ms(zacatek - t.predchozi));
            t.klid += ms(zacatek - t.konec);
        }
        t.predchozi = zacatek;
        puvodni(Sender);
        t.konec = Hodiny::now();
        const double prace = ms(t.konec - zacatek);
        t.nejdelsi = std::max(t.nejdelsi, prace);
        t.soucet += prace;
        ++t.pocet;
    };
    const int trvani = static_cast<int>(state.range(0));
    long prezentaci = 0, tiku = 0, mezer = 0;
    double sekund = 0, klid = 0;
    for (auto _ : state) {
        // With the error list on, Memo2 keeps growing from run to run.
        if (state.range(1) == 0) tktest::Click(Form1->BInit);
        t.pocet = 0;  // gaps are measured within one run
        const auto zacatek = Hodiny::now();
        tktest::Click(Form1->BUcit);
        tktest::ProcessFor(trvani);
        tktest::Click(Form1->BUcit);
        const double s = std::chrono::duration<double>(Hodiny::now() - zacatek).count();
        state.SetIterationTime(s);
        sekund += s;
        prezentaci += t.pocet * k_vzoruZaTik;
        tiku += t.pocet;
        klid += t.klid;
        mezer += t.pocet > 0 ? t.pocet - 1 : 0;
        t.klid = 0;
        if (Form1->trenink().stav() != StavTreninku::Zastaveno) state.SkipWithError("training did not stop");
    }
    Form1->Timer1->OnTimer = puvodni;
    state.counters["prezentaci_za_s"] = benchmark::Counter(static_cast<double>(prezentaci) / sekund);
    state.counters["nejdelsi_tik_ms"] = benchmark::Counter(t.nejdelsi);
    state.counters["prumerny_tik_ms"] = benchmark::Counter(tiku ? t.soucet / static_cast<double>(tiku) : 0);
    state.counters["perioda_ms"] = benchmark::Counter(tiku ? 1000.0 * sekund / static_cast<double>(tiku) : 0);
    state.counters["nejdelsi_mezera_ms"] = benchmark::Counter(t.nejdelsiMezera);
    state.counters["konec_az_dalsi_ms"] = benchmark::Counter(mezer ? klid / static_cast<double>(mezer) : 0);
    state.counters["radku_memo2"] = benchmark::Counter(Form1->Memo2->Lines->Count());
    state.SetItemsProcessed(prezentaci);
}

class BezOkna : public PozorovatelTreninku {
    void casovac(bool) override {}
    void povolTlacitka(bool) override {}
    void epochaPokracuje(float, std::int32_t) override {}
    void uceniDokonceno(float, std::int32_t, TDateTime) override {}
};

// The peer: the same ticks back to back, without window, timer or event loop.
void BM_TikyBezOkna(benchmark::State& state) {
    TStrings mnozina;
    mnozina.LoadFromFile(std::string(WB_DATA_DIR) + "/Vzory.txt");
    TStrings vysledky;
    NeuronovaSit sit;
    inicializujSit(sit);
    BezOkna pozorovatel;
    Trenink trenink(sit, mnozina, vysledky, pozorovatel);
    trenink.ucit();
    for (auto _ : state) {
        trenink.tik();
        if (trenink.stav() != StavTreninku::Bezi) trenink.ucit();
    }
    benchmark::DoNotOptimize(sit.chybaE);
    state.SetItemsProcessed(state.iterations() * k_vzoruZaTik);
}

BENCHMARK(BM_TreninkVOkne)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TikyBezOkna)->Repetitions(5)->MinTime(0.2)->Unit(benchmark::kMicrosecond);

// Keeps the figures of each repetition and prints the summary at the end.
class Zapisovac : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const std::string jmeno = r.run_name.function_name;
            if (jmeno == "BM_TreninkVOkne" && r.run_name.args.size() >= 2 && r.run_name.args.back() == '1') {
                sChybovouFunkci_ = std::max(sChybovouFunkci_, static_cast<double>(r.counters.at("nejdelsi_tik_ms")));
                okno1_.push_back(r.counters.at("prezentaci_za_s"));
                radku_ = std::max(radku_, static_cast<double>(r.counters.at("radku_memo2")));
            } else if (jmeno == "BM_TreninkVOkne") {
                okno_.push_back(r.counters.at("prezentaci_za_s"));
                nejdelsi_ = std::max(nejdelsi_, static_cast<double>(r.counters.at("nejdelsi_tik_ms")));
                prumerny_.push_back(r.counters.at("prumerny_tik_ms"));
                perioda_.push_back(r.counters.at("perioda_ms"));
                mezera_ = std::max(mezera_, static_cast<double>(r.counters.at("nejdelsi_mezera_ms")));
                klid_.push_back(r.counters.at("konec_az_dalsi_ms"));
            } else if (jmeno == "BM_TikyBezOkna") {
                bezOkna_.push_back(r.counters.at("items_per_second"));
                if (r.iterations > 0)
                    cpuNaPrezentaci_.push_back(1e9 * r.cpu_accumulated_time / static_cast<double>(r.iterations) /
                                               k_vzoruZaTik);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (okno_.empty() || bezOkna_.empty()) return;
        const double okno = median(okno_), bez = median(bezOkna_);
        std::printf("\ntraining in the window (median of %zu runs of 1 s): %.0f presentations/s of wall time\n",
                    okno_.size(), okno);
        std::printf("  goal 90000/s: %s (%.1f%% of 100 per 1 ms tick)\n", okno >= 90000 ? "met" : "MISSED",
                    okno / 1000.0);
        std::printf(
            "  longest tick: %.3f ms (goal < 2 ms: %s); mean tick %.3f ms; mean tick period %.3f ms;"
            " longest gap between tick starts %.3f ms\n",
            nejdelsi_, nejdelsi_ < 2.0 ? "met" : "MISSED", median(prumerny_), median(perioda_), mezera_);
        std::printf(
            "  from the end of a tick to the start of the next: %.3f ms on average (the window is free"
            " for the user then)\n",
            median(klid_));
        if (!okno1_.empty())
            std::printf(
                "  with every epoch's error listed in Memo2 (grown to %.0f lines): %.0f presentations/s,"
                " longest tick %.3f ms\n",
                radku_, median(okno1_), sChybovouFunkci_);
        std::printf("ticks back to back without a window: %.0f presentations/s\n", bez);
        if (!cpuNaPrezentaci_.empty()) {
            const double ns = median(cpuNaPrezentaci_);
            std::printf(
                "  CPU per presentation of the window's driver (median of %zu, %s path): %.0f ns (goal <= 550 ns: "
                "%s)\n",
                cpuNaPrezentaci_.size(), sit_cesty::zvolena().nazev, ns, ns <= 550 ? "met" : "MISSED");
        }
        std::printf("ratio window/without window: %.3f\n", okno / bez);
    }

private:
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::vector<double> okno_, bezOkna_, prumerny_, perioda_, klid_, cpuNaPrezentaci_;
    double nejdelsi_ = 0, mezera_ = 0, sChybovouFunkci_ = 0, radku_ = 0;
    std::vector<double> okno1_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Zapisovac zapisovac;
    benchmark::RunSpecifiedBenchmarks(&zapisovac);
    benchmark::Shutdown();
    tktest::Reset();
    if (slozka) {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        slozka.reset();
    }
    return 0;
}
