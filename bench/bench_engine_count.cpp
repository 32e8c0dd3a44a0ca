// Runs N presentations of the engine over the benchmark's 100 patterns and
// nothing else, for counting instructions:
//   valgrind --tool=callgrind bench_engine_count N [plain|sse2|avx]
// (without a path: vypocetSite/uceniVzoru on the path chosen for the machine)
// (total at N minus total at 0) / N is the cost of one presentation;
// bench/engine_instructions.sh does exactly that.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_sada.h"
#include "network/NeuronovaSit.h"
#include "network/sit_cesty.h"

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    const SadaVzoru sada = nactiSadu();
    NeuronovaSit sit;
    inicializujSit(sit, sekundaBenchmarku);
    // Choose the path before counting starts, so N = 0 pays for it too.
    const char* cesta = sit_cesty::zvolena().nazev;
    if (argc > 2) {
        const std::string nazev = argv[2];
        const sit_cesty::Cesta* zvolena = nullptr;
        for (const sit_cesty::Cesta* c : sit_cesty::dostupne())
            if (nazev == c->nazev) zvolena = c;
        if (!zvolena) {
            std::fprintf(stderr, "bench_engine_count: no path '%s' on this machine\n", argv[2]);
            return 2;
        }
        cesta = zvolena->nazev;
        for (long k = 0; k < n; ++k) prezentace(sit, sada, static_cast<int>(k % SadaVzoru::k_pocet), *zvolena);
    } else {
        for (long k = 0; k < n; ++k) prezentace(sit, sada, static_cast<int>(k % SadaVzoru::k_pocet));
    }
    std::printf("%ld presentations (%s path), last pattern error %.9g\n", n, cesta, sit.chybaVzoru);
    return 0;
}
