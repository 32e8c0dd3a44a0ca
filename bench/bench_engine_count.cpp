// Runs N presentations of the engine over the benchmark's 100 patterns and
// nothing else, for counting instructions:
//   valgrind --tool=callgrind bench_engine_count N [plain|sse2|avx|avx512]
// (without a path: vypocetSite/uceniVzoru on the path chosen for the machine)
// (total at N minus total at 0) / N is the cost of one presentation;
// bench/engine_instructions.sh does exactly that.
//
// Valgrind cannot decode AVX-512 (and hides it, so the engine runs avx
// there). For any path, --kroky counts the same loop by single-stepping it
// under ptrace: the processor runs each instruction and stops after it.
//   bench_engine_count --kroky N [path]
// prints the steps of the loop at N and at 0 and their difference over N.

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_sada.h"
#include "network/NeuronovaSit.h"
#include "network/sit_cesty.h"

namespace {

// The counted loop, the same in both modes.
__attribute__((noinline)) void behy(long n, NeuronovaSit& sit, const SadaVzoru& sada, const sit_cesty::Cesta* cesta) {
    if (cesta) {
        for (long k = 0; k < n; ++k) prezentace(sit, sada, static_cast<int>(k % SadaVzoru::k_pocet), *cesta);
    } else {
        for (long k = 0; k < n; ++k) prezentace(sit, sada, static_cast<int>(k % SadaVzoru::k_pocet));
    }
}

// Instructions the child executes from its first stop to its second, around
// behy(n); -1 on failure.
long kroky(long n, const SadaVzoru& sada, const sit_cesty::Cesta* cesta) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        NeuronovaSit sit;
        inicializujSit(sit, sekundaBenchmarku);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        // One presentation first, so the calls are bound before counting.
        behy(1, sit, sada, cesta);
        inicializujSit(sit, sekundaBenchmarku);
        raise(SIGSTOP);
        behy(n, sit, sada, cesta);
        raise(SIGSTOP);
        _exit(0);
    }
    int stav = 0;
    if (waitpid(pid, &stav, 0) != pid || !WIFSTOPPED(stav)) return -1;
    long pocet = 0;
    for (;;) {
        if (ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr) != 0) return -1;
        if (waitpid(pid, &stav, 0) != pid || !WIFSTOPPED(stav)) return -1;
        if (WSTOPSIG(stav) == SIGSTOP) break;
        ++pocet;
    }
    kill(pid, SIGKILL);
    waitpid(pid, &stav, 0);
    return pocet;
}

}  // namespace

int main(int argc, char** argv) {
    const bool krokovat = argc > 1 && std::string(argv[1]) == "--kroky";
    if (krokovat) --argc, ++argv;
    const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : (krokovat ? 200 : 1000000);
    const SadaVzoru sada = nactiSadu();
    NeuronovaSit sit;
    inicializujSit(sit, sekundaBenchmarku);
    // Choose the path before counting starts, so N = 0 pays for it too.
    const char* nazev = sit_cesty::zvolena().nazev;
    const sit_cesty::Cesta* cesta = nullptr;
    if (argc > 2) {
        for (const sit_cesty::Cesta* c : sit_cesty::dostupne())
            if (std::string(argv[2]) == c->nazev) cesta = c;
        if (!cesta) {
            std::fprintf(stderr, "bench_engine_count: no path '%s' on this machine\n", argv[2]);
            return 2;
        }
        nazev = cesta->nazev;
    }
    if (krokovat) {
        const long zaklad = kroky(0, sada, cesta), celkem = kroky(n, sada, cesta);
        if (n <= 0 || zaklad < 0 || celkem < 0) {
            std::fprintf(stderr, "bench_engine_count: stepping failed (N must be positive, ptrace allowed)\n");
            return 1;
        }
        std::printf("%ld presentations (%s path) single-stepped: %ld instructions, %ld for 0\n", n, nazev, celkem,
                    zaklad);
        std::printf("instructions per presentation: %ld\n", (celkem - zaklad) / n);
        return 0;
    }
    behy(n, sit, sada, cesta);
    std::printf("%ld presentations (%s path), last pattern error %.9g\n", n, nazev, sit.chybaVzoru);
    return 0;
}
