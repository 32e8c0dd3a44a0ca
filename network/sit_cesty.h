// The code paths of the forward pass and the learning step: the plain one,
// built everywhere, and one per vector width where the architecture has them
// (network/sit.cpp, at zvolena(), says which). vypocetSite/uceniVzoru pick
// one at run time; the tests hold every path available on the machine to
// the plain one, bit for bit.
#pragma once

#include <vector>

#include "network/NeuronovaSit.h"

namespace sit_cesty {

struct Cesta {
    const char* nazev;
    void (*vypocet)(NeuronovaSit&);
    void (*uceni)(NeuronovaSit&);
};

// The plain loops: double within a formula, one rounding on store, every sum
// in index order; every architecture, and the reference of the others.
extern const Cesta prosta;

#if defined(__x86_64__)
// Baseline x86-64 (SSE2), runs on every x86-64.
extern const Cesta zaklad;
// 256-bit AVX; call only where avxDostupne() says so.
extern const Cesta avx;

// AVX-512 (F, DQ, VL); call only where avx512Dostupne() says so.
extern const Cesta avx512;

bool avxDostupne();
bool avx512Dostupne();
#endif

// Every path built in that this machine can run, the plain one first.
std::vector<const Cesta*> dostupne();

// The path of that name if this machine runs it, otherwise (nullptr, a name
// it does not run) the widest one.
const Cesta& cestaJmenem(const char* jmeno);

// The path vypocetSite and uceniVzoru use: cestaJmenem of the environment's
// WB_CESTA, so a benchmark can measure a narrower machine's path here (every
// path gives the same bits).
const Cesta& zvolena();

}  // namespace sit_cesty
