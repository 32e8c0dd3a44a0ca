// The code paths of the forward pass and the learning step, one per vector
// width. vypocetSite/uceniVzoru pick one at run time; the tests hold every
// path available on the machine to the same bits.
#pragma once

#include "network/NeuronovaSit.h"

namespace sit_cesty {

struct Cesta {
    const char* nazev;
    void (*vypocet)(NeuronovaSit&);
    void (*uceni)(NeuronovaSit&);
};

// Baseline x86-64 (SSE2), runs everywhere.
extern const Cesta zaklad;
// 256-bit AVX; call only where avxDostupne() says so.
extern const Cesta avx;

bool avxDostupne();

// The path vypocetSite and uceniVzoru use on this machine.
const Cesta& zvolena();

}  // namespace sit_cesty
