// The recipe's code paths: the plain loops, and on x86-64 the same
// arithmetic in vector lanes (network/recept_jadro.inc), compiled once for
// baseline x86-64 and once for AVX, chosen at run time.

#include "network/recept_jadro.h"
#include "network/sit_cesty.h"
#include "network/volba_cesty.h"

#include <cstdlib>
#include <cstring>

namespace recept_jadro {

namespace {

// The black pixels' input indices in increasing order; returns how many.
int cerneZRadku(const RadkyObrazu& r, int* cerne) {
    int n = 0;
    for (int i = 0; i < k_radkuObrazu; ++i)
        for (unsigned x = r[i]; x; x &= x - 1) cerne[n++] = i * k_sloupcuObrazu + __builtin_ctz(x);
    return n;
}

struct Pruchod {
    float a[k_neur_skryt], h[k_neur_skryt], g[k_neur_skryt];
    alignas(64) float z[16], gz[16];
};

void dopredu(const Parametry& p, const int* cerne, int n, bool naMrizce, Pruchod& f) {
    for (int k = 0; k < k_neur_skryt; ++k) f.a[k] = p.c(k);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < k_neur_skryt; ++k) f.a[k] += p.A(cerne[i], k);
    for (int k = 0; k < k_neur_skryt; ++k) {
        const float a = f.a[k];
        f.h[k] = std::min(std::max(a, 0.0f), 1.0f);
        f.g[k] = (a > 0.0f && a < 1.0f) ? 1.0f : k_unik;
        if (naMrizce) f.h[k] = skrytNaMrizce(f.h[k]);
    }
    for (int m = 0; m < k_neur_vystup; ++m) f.z[m] = p.d(m);
    for (int k = 0; k < k_neur_skryt; ++k) {
        const float h = f.h[k];
        for (int m = 0; m < k_neur_vystup; ++m) f.z[m] += h * p.B(k, m);
    }
}

void dozadu(const Parametry& p, const int* cerne, int n, const Pruchod& f, Pole& G) {
    for (int m = 0; m < k_neur_vystup; ++m) G.x[indexD(m)] += f.gz[m];
    float ga[k_neur_skryt];
    for (int k = 0; k < k_neur_skryt; ++k) {
        float s = 0.0f;
        for (int m = 0; m < k_neur_vystup; ++m) s += p.B(k, m) * f.gz[m];
        ga[k] = s * f.g[k];
    }
    for (int k = 0; k < k_neur_skryt; ++k) {
        const float h = f.h[k];
        for (int m = 0; m < k_neur_vystup; ++m) G.x[indexB(k, m)] += h * f.gz[m];
    }
    for (int k = 0; k < k_neur_skryt; ++k) G.x[indexC(k)] += ga[k];
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < k_neur_skryt; ++k) G.x[indexA(cerne[i], k)] += ga[k];
}

float ucProsta(const Parametry& p, const RadkyObrazu& r, int cil, bool naMrizce, Pole& G) {
    int cerne[k_neur_vstup];
    const int n = cerneZRadku(r, cerne);
    Pruchod f;
    dopredu(p, cerne, n, naMrizce, f);
    const float E = chybaVzoru(f.z, cil);
    ztrata<false>(f.z, cil, f.gz);
    dozadu(p, cerne, n, f, G);
    return E;
}

float ztrataProsta(const Parametry& p, const RadkyObrazu& r, int cil) {
    int cerne[k_neur_vstup];
    const int n = cerneZRadku(r, cerne);
    Pruchod f;
    dopredu(p, cerne, n, false, f);
    return ztrata<true>(f.z, cil, f.gz);
}

void adamProsta(Pole& p, Pole& G, Pole& m, Pole& v, const KrokAdam& k) { adam(p.x, G.x, m.x, v.x, k); }

}  // namespace

const Cesta prosta = {"plain", ucProsta, ztrataProsta, adamProsta};

}  // namespace recept_jadro

#if defined(__x86_64__)

namespace recept_jadro {
namespace {

// For each byte of a picture's row: its set bits' columns, in increasing
// order, then zeros; and how many. For each row its first input, in 4 lanes.
struct SloupceBajtu {
    alignas(64) std::int32_t sloupce[256][8] = {};
    std::int32_t pocet[256] = {};
    alignas(16) std::int32_t zacatekRadku[k_radkuObrazu][4] = {};
    SloupceBajtu() {
        for (int i = 0; i < k_radkuObrazu; ++i)
            for (int s = 0; s < 4; ++s) zacatekRadku[i][s] = i * k_sloupcuObrazu;
        for (int x = 0; x < 256; ++x) {
            int n = 0;
            for (int s = 0; s < 8; ++s) sloupce[x][s] = 0;
            for (int s = 0; s < 8; ++s)
                if (x >> s & 1) sloupce[x][n++] = s;
            pocet[x] = n;
        }
    }
};
// Built at start-up, so the compiler cannot fold its rows into constants that
// it would then broadcast.
const SloupceBajtu k_sloupceBajtu;

}  // namespace
}  // namespace recept_jadro

#define RECEPT_INLINE inline __attribute__((always_inline))

namespace recept_sse2 {
using namespace recept_jadro;
typedef float VS __attribute__((vector_size(16)));
#include "network/recept_jadro.inc"
}  // namespace recept_sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

namespace recept_avx {
using namespace recept_jadro;
typedef float VS __attribute__((vector_size(32)));
#include "network/recept_jadro.inc"
}  // namespace recept_avx

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace recept_jadro {

const Cesta zaklad = {"sse2", recept_sse2::uc, recept_sse2::ztrataVzoru, recept_sse2::adamVektory};
const Cesta avx = {"avx", recept_avx::uc, recept_avx::ztrataVzoru, recept_avx::adamVektory};

}  // namespace recept_jadro

#endif  // __x86_64__

namespace recept_jadro {

std::vector<const Cesta*> dostupne() {
    std::vector<const Cesta*> cesty = {&prosta};
#if defined(__x86_64__)
    cesty.push_back(&zaklad);
    if (sit_cesty::avxDostupne()) cesty.push_back(&avx);
#endif
    return cesty;
}

const Cesta& cestaJmenem(const char* jmeno) {
    static const std::vector<const Cesta*> cesty = dostupne();
    return cestaSeJmenem(cesty, jmeno);
}

const Cesta& zvolena() {
    static const Cesta& cesta = cestaZProstredi(dostupne());
    return cesta;
}

}  // namespace recept_jadro

std::vector<std::string> cestyReceptu() {
    std::vector<std::string> jmena;
    for (const recept_jadro::Cesta* c : recept_jadro::dostupne()) jmena.push_back(c->nazev);
    return jmena;
}
