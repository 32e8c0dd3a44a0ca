// verify's exchange with the AVR firmware on mcu-avr in real time over a
// pseudo-terminal, through Tcomm_port: the time from a frame's first byte to
// the tenth answer byte, per picture of the bundled set, for each profile.
// Goal: at most 1.15 x the time 98 characters of 10 bits take at 9600 baud
// (102.1 ms), i.e. 117.4 ms.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "firmware/profily.h"
#include "firmware/spojeni.h"
#include "tests/firmware/proces.h"

namespace {

constexpr double kLinka = 98 * 10 * 1000.0 / 9600;  // 102.1 ms
constexpr double kCil = 1.15 * kLinka;

void BM_Vymena(benchmark::State& state)
{
    const char* elf = state.range(0) == 0 ? WB_AVR_ELF_AVR : WB_AVR_ELF_INT8;
    const char* nazev = state.range(0) == 0 ? "avr" : "int8";
    test_mcu::Proces sim;
    if (!sim.spust({WB_MCU_AVR, "--quiet", elf})) {
        state.SkipWithError("mcu-avr did not start");
        return;
    }
    SpojeniCile s;
    const std::string chyba = s.otevri(sim.prvniRadek(), 9600);
    if (!chyba.empty()) {
        state.SkipWithError(chyba.c_str());
        return;
    }
    const std::vector<std::string> vzory = test_mcu::vzoryZeSouboru(WB_SOURCE_DIR "/data/Vzory.txt");
    std::vector<double> casy;
    int souhlasi = 0;
    Profil profil;
    profilZNazvu(nazev, profil);
    const VypocetProfilu hostitel(profil, nactiVahy(WB_SOURCE_DIR "/data/Koeficienty.txt"));
    for (auto _ : state) {
        casy.clear();
        souhlasi = 0;
        for (const std::string& v : vzory) {
            std::string odpoved;
            double ms = 0;
            if (!s.vymena(v.substr(0, 88), odpoved, ms)) {
                state.SkipWithError("no answer");
                return;
            }
            bool pixely[88];
            for (int p = 0; p < 88; ++p) pixely[p] = v[p] == '1';
            souhlasi += odpoved == hostitel.odpoved(pixely);
            casy.push_back(ms);
        }
    }
    sim.ukonci(SIGTERM);
    double soucet = 0;
    for (double c : casy) soucet += c;
    const double nejdele = *std::max_element(casy.begin(), casy.end());
    state.counters["mean_ms"] = soucet / double(casy.size());
    state.counters["max_ms"] = nejdele;
    std::printf("%s: %d/%zu agree; exchange mean %.1f ms, longest %.1f ms; goal <= %.1f ms (longest/goal %.2f;"
                " the line alone %.1f ms)\n",
                nazev, souhlasi, casy.size(), soucet / double(casy.size()), nejdele, kCil, nejdele / kCil, kLinka);
}
BENCHMARK(BM_Vymena)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
