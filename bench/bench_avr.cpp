// The AVR firmware of each profile on the simulated 16 MHz ATmega328P (in
// process, as fast as the host runs it), built from data/Koeficienty.txt:
//  - cycles per answer (PB5 high: the 88th pixel to the answer) over the
//    bundled set, random pictures of every density and the all-black one;
//    goals: avr at most 240,000, int8 at most 6,000 (mean 4,500), int16 at
//    most 20,000; for int8 beside the bound counted from the work the
//    answer needs at the least;
//  - flash (text + data) and RAM (data + bss) from avr-size; goals: avr at
//    most 10 KB and 300 B, int8 at most 3 KB and 200 B, int16 at most 5 KB
//    and 200 B;
//  - answers that differ from the trainer's, on the chip (avr profile, whose
//    double is a float) and on the host's float-only core for many more
//    pictures; int8's and int16's against the float network too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "avr_zatez.h"
#include "firmware/rozpoznavac.h"
#include "sim/avr_cip.h"
#include "target/profily.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

struct Profil_ {
    const char* nazev;
    const char* elf;
    double cilCyklu, cilPrumeru, cilFlash, cilRam;  // cilPrumeru 0: none
};
const Profil_ k_profily[] = {
    {"avr", WB_AVR_ELF_AVR, 240000, 0, 10 * 1024, 300},
    {"int8", WB_AVR_ELF_INT8, 6000, 4500, 3 * 1024, 200},
    {"int16", WB_AVR_ELF_INT16, 20000, 0, 5 * 1024, 200},
};

// The least an int8 answer can cost on the ATmega328P, counted from its
// work: each summed pixel (the fewer of black and white) 14 times lpm (3) +
// sub + sbci; each nonzero hidden output its 10 products, lpm (3) + mul (2)
// + three adds; each of the 14 activations its record read with lpm (6
// bytes, 18) and 3 mul (6) + 5 adds and compares; each of the 10 answers a
// sign test and a store (3).
double hraniceInt8(const SitInt8& q, const std::string& obrazek) {
    bool pixely[88];
    int cernych = 0;
    for (int k = 0; k < 88; ++k) cernych += pixely[k] = obrazek[static_cast<std::size_t>(k)] == '1';
    const VysledekCely r = vypocetZDefinice(q, pixely);
    int nenulovych = 0;
    for (std::uint8_t y : r.skryt) nenulovych += y != 0;
    return 70.0 * std::min(cernych, 88 - cernych) + 80.0 * nenulovych + 14 * 29 + 10 * 3;
}

using avr_zatez::obrazky;

std::string odpovedTreneru(const NeuronovaSit& vahy, const std::string& obrazek) {
    NeuronovaSit sit = vahy;
    for (int p = 0; p < 88; ++p) sit.vstup[p] = obrazek[p] == '1' ? 1.0f : 0.0f;
    vypocetSite(sit);
    std::string s;
    for (float v : sit.vystup) s += v >= 0.5f ? '1' : '0';
    return s;
}

void BM_CyklyNaOdpoved(benchmark::State& state) {
    const Profil_& p = k_profily[state.range(0)];
    const std::vector<std::string> o = obrazky(2000, 5);
    std::vector<std::string> odpovedi;
    std::vector<std::uint64_t> cykly;
    for (auto _ : state) {
        odpovedi.clear();
        cykly.clear();
        std::string chyba;
        unsigned zasobnik = 0, ram = 0;
        if (!avr_zatez::naCipu(p.elf, o, odpovedi, cykly, zasobnik, ram, chyba)) {
            state.SkipWithError(chyba.c_str());
            return;
        }
    }
    double soucet = 0, sada = 0;
    for (std::size_t i = 0; i < cykly.size(); ++i) {
        soucet += double(cykly[i]);
        if (i < 100) sada += double(cykly[i]);
    }
    const double nejvic = double(*std::max_element(cykly.begin(), cykly.end()));
    state.counters["mean_cycles"] = soucet / double(cykly.size());
    state.counters["max_cycles"] = nejvic;
    const double prumer = soucet / double(cykly.size());
    std::printf(
        "%s: cycles per answer over %zu pictures: mean %.0f (bundled set %.0f), max %.0f, all black %llu;"
        " goal <= %.0f (max/goal %.2f)",
        p.nazev, cykly.size(), prumer, sada / 100, nejvic, static_cast<unsigned long long>(cykly.back()), p.cilCyklu,
        nejvic / p.cilCyklu);
    if (p.cilPrumeru > 0) std::printf(", mean <= %.0f (mean/goal %.2f)", p.cilPrumeru, prumer / p.cilPrumeru);
    std::printf("\n");

    // The chip against the trainer and against the host's network of its
    // profile.
    const VahyExportu exportu = nactiVahy(WB_SOURCE_DIR "/data/Koeficienty.txt");
    NeuronovaSit vahy;
    pouzijVahy(exportu, vahy);
    Profil profil;
    profilZNazvu(p.nazev, profil);
    const VypocetProfilu hostitel(profil, exportu);
    int odTreneru = 0, odHostitele = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        odTreneru += odpovedi[i] != odpovedTreneru(vahy, o[i]);
        bool pixely[88];
        for (int k = 0; k < 88; ++k) pixely[k] = o[i][k] == '1';
        odHostitele += odpovedi[i] != hostitel.odpoved(pixely);
    }
    std::printf("%s: answers of the chip that differ from the trainer's: %d of %zu\n", p.nazev, odTreneru, o.size());
    std::printf("%s: answers of the chip that differ from the host's %s network: %d of %zu\n", p.nazev, p.nazev,
                odHostitele, o.size());
    if (profil == Profil::Int8) {
        const SitInt8 q = kvantujInt8(exportu);
        double hSoucet = 0, hNejvic = 0;
        for (const std::string& s : o) {
            const double h = hraniceInt8(q, s);
            hSoucet += h;
            hNejvic = std::max(hNejvic, h);
        }
        // The worst a picture can ask: 44 summed pixels, every hidden output nonzero.
        const double nejhorsi = 70.0 * 44 + 80.0 * 14 + 14 * 29 + 10 * 3;
        state.counters["bound_max_cycles"] = hNejvic;
        std::printf(
            "int8: counted bound (the least work an answer needs): max %.0f, mean %.0f over these pictures, %.0f at"
            " worst; measured max %.0f (goal <= %.0f, %.2f of the bound), mean %.0f (goal <= %.0f, %.2f of the"
            " bound)\n",
            hNejvic, hSoucet / double(o.size()), nejhorsi, nejvic, p.cilCyklu, nejvic / hNejvic, prumer, p.cilPrumeru,
            prumer * double(o.size()) / hSoucet);
    }
}
BENCHMARK(BM_CyklyNaOdpoved)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Velikost(benchmark::State& state) {
    const Profil_& p = k_profily[state.range(0)];
    wbtest::RunResult r;
    for (auto _ : state) r = wbtest::run({"avr-size", p.elf});
    const std::string& text = r.out;
    unsigned long t = 0, d = 0, b = 0;
    const std::size_t radek = text.find('\n');
    if (r.status != 0 || radek == std::string::npos ||
        std::sscanf(text.c_str() + radek + 1, "%lu %lu %lu", &t, &d, &b) != 3) {
        state.SkipWithError(("avr-size: " + text + r.err).c_str());
        return;
    }
    // The stack as deep as the firmware took it over the pictures and a query.
    std::vector<std::string> odpovedi;
    std::vector<std::uint64_t> cykly;
    unsigned zasobnik = 0, ram = 0;
    std::string chyba;
    if (!avr_zatez::naCipu(p.elf, obrazky(2000, 5), odpovedi, cykly, zasobnik, ram, chyba)) {
        state.SkipWithError(chyba.c_str());
        return;
    }
    state.counters["flash_bytes"] = double(t + d);
    state.counters["ram_bytes"] = double(d + b);
    state.counters["stack_bytes"] = double(zasobnik);
    std::printf(
        "%s: flash %lu B (goal <= %.0f, %.2f), RAM %lu B (data + bss) + %u B stack measured at its peak"
        " = %lu B of 2048\n",
        p.nazev, t + d, p.cilFlash, double(t + d) / p.cilFlash, d + b, zasobnik, d + b + zasobnik);
    std::printf("%s: RAM without the stack %lu B (goal <= %.0f, %.2f)\n", p.nazev, d + b, p.cilRam,
                double(d + b) / p.cilRam);
}
BENCHMARK(BM_Velikost)->Arg(0)->Arg(1)->Arg(2)->Iterations(1);

// The float-only core on the host computes as avr-gcc's float does (the
// chip matches it, see firmware_avr_tests): many more pictures than the chip
// could run here.
void BM_FloatOnlyOdTreneru(benchmark::State& state) {
    const VahyExportu exportu = nactiVahy(WB_SOURCE_DIR "/data/Koeficienty.txt");
    NeuronovaSit vahy;
    pouzijVahy(exportu, vahy);
    const SitInt8 q = kvantujInt8(exportu);
    const SitInt16 q16 = kvantujInt16(exportu);
    const std::vector<std::string> o = obrazky(100000, 77);
    int rozdilu = 0, int8Rozdilu = 0, int16Rozdilu = 0;
    for (auto _ : state) {
        rozdilu = int8Rozdilu = int16Rozdilu = 0;
        for (const std::string& s : o) {
            Rozpoznavac r;
            rozpoznavac_zacni(&r);
            char odpoved[10] = {};
            for (char c : s) rozpoznavac_znak(&r, static_cast<unsigned char>(c), odpoved);
            const std::string t = odpovedTreneru(vahy, s);
            rozdilu += std::string(odpoved, 10) != t;
            bool pixely[88];
            for (int k = 0; k < 88; ++k) pixely[k] = s[k] == '1';
            int8Rozdilu += std::string(vypocetInt8(q, pixely).odpoved, 10) != t;
            int16Rozdilu += std::string(vypocetInt16(q16, pixely).odpoved, 10) != t;
        }
    }
    state.counters["float_only_differ"] = rozdilu;
    std::printf("avr arithmetic (float sums): %d of %zu answers differ from the trainer's (%.4f %%)\n", rozdilu,
                o.size(), 100.0 * rozdilu / double(o.size()));
    std::printf("int8: %d of %zu answers differ from the float network's (%.3f %%)\n", int8Rozdilu, o.size(),
                100.0 * int8Rozdilu / double(o.size()));
    std::printf("int16: %d of %zu answers differ from the float network's (%.3f %%)\n", int16Rozdilu, o.size(),
                100.0 * int16Rozdilu / double(o.size()));
}
BENCHMARK(BM_FloatOnlyOdTreneru)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
