// nettrain-cli verify against the AVR firmware on mcu-avr in real time over
// a pseudo-terminal: the exchange time per picture of the bundled set (a
// frame's first byte to the tenth answer byte), for each profile, as verify
// reports it. Goal: at most 1.15 x the time 98 characters of 10 bits take at
// 9600 baud (102.1 ms), i.e. 117.4 ms.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <cstdio>
#include <string>

#include "tests/support/Process.h"

namespace {

constexpr double k_linka = 98 * 10 * 1000.0 / 9600;  // 102.1 ms
constexpr double k_cil = 1.15 * k_linka;

// "12,5" or "12.5" as the locale writes it.
double cislo(const std::string& s) {
    std::string t = s;
    for (char& c : t)
        if (c == ',') c = '.';
    return std::atof(t.c_str());
}

void BM_Verify(benchmark::State& state) {
    const char* elf = state.range(0) == 0 ? WB_AVR_ELF_AVR : WB_AVR_ELF_INT8;
    const char* nazev = state.range(0) == 0 ? "avr" : "int8";
    wbtest::Process sim;
    if (!sim.start({WB_MCU_AVR, "--quiet", elf})) {
        state.SkipWithError("mcu-avr did not start");
        return;
    }
    wbtest::RunResult r;
    for (auto _ : state)
        r = wbtest::run({WB_NETTRAIN_CLI, "verify", "--port", sim.firstLine(), "--profile", nazev,
                         WB_SOURCE_DIR "/data/Koeficienty.txt", WB_SOURCE_DIR "/data/Vzory.txt"});
    sim.stop(SIGTERM);
    const std::string& text = r.out;
    const std::size_t shoda = text.find("Shoda: "), vymena = text.find("Výměna: průměr ");
    const std::size_t nejdele = text.find(" ms, nejdéle ", vymena);
    if (r.status != 0 || shoda == std::string::npos || vymena == std::string::npos || nejdele == std::string::npos) {
        state.SkipWithError(("verify: " + text + r.err).c_str());
        return;
    }
    const double prumer = cislo(text.substr(vymena + std::string("Výměna: průměr ").size()));
    const double max = cislo(text.substr(nejdele + std::string(" ms, nejdéle ").size()));
    state.counters["mean_ms"] = prumer;
    state.counters["max_ms"] = max;
    std::printf(
        "%s: %s; exchange mean %.1f ms, longest %.1f ms; goal <= %.1f ms (longest/goal %.2f;"
        " the line alone %.1f ms)\n",
        nazev, text.substr(shoda, text.find('\n', shoda) - shoda).c_str(), prumer, max, k_cil, max / k_cil, k_linka);
}
BENCHMARK(BM_Verify)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
