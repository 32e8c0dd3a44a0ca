// The network engine: initialisation, forward pass and learning step.
//
// The arithmetic is fixed to the bit: double within a formula, one rounding
// to float on store, every sum in index order, as the plain path computes
// it (network/sit_prosta.cpp). The fast code keeps that
// by running the independent sums of different neurons side by side in
// vector lanes (hidden neurons in chunks of 4+4+4+2, outputs 4+4+2), and the
// independent weight changes over whole rows; each lane does exactly the
// scalar sequence of operations. The kernels are in network/sit_jadro.inc,
// compiled once per path: baseline x86-64 and AVX, and for AVX-512 in
// network/sit_jadro512.inc, chosen at run time; other architectures run the
// plain path (network/sit_prosta.cpp). Built with
// -ffp-contract=off: a fused multiply-add would round once where the plain
// path rounds twice.
//
// Two exact shortcuts are used: the product of two floats is exact in double,
// and float(double(a) + double(b)) equals the float sum a + b (double has
// more than twice float's precision, so the double rounding is innocuous).
// The learning step does not skip zero inputs: 0 * inf is NaN and an
// underflowed -0 momentum keeps its sign only through the full formula. The
// AVX-512 forward pass skips them while every hidden weight is finite, where
// adding 0 * w = +-0 to a sum that starts at +0 changes nothing.

#include "network/NeuronovaSit.h"
#include "network/sit_cesty.h"
#include "network/volba_cesty.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#if defined(__x86_64__)

#include <immintrin.h>

#define SIT_INLINE inline __attribute__((always_inline))

// Each path defines the chunk types D4/D2 (4 and 2 doubles), F4/F2 (4 and 2
// floats in an __m128), F8 (8 floats) and their loads, stores and
// conversions, then includes the kernels written against them.

namespace cesta_sse2 {

struct D4 {
    __m128d lo, hi;
};
typedef __m128d D2;
typedef __m128 F4;
typedef __m128 F2;

SIT_INLINE D4 operator+(D4 a, D4 b) { return {a.lo + b.lo, a.hi + b.hi}; }
SIT_INLINE D4 operator*(D4 a, D4 b) { return {a.lo * b.lo, a.hi * b.hi}; }
SIT_INLINE D4 operator*(D4 a, double b) { return {a.lo * b, a.hi * b}; }

SIT_INLINE D4 nula4() { return {_mm_setzero_pd(), _mm_setzero_pd()}; }
SIT_INLINE D2 nula2() { return _mm_setzero_pd(); }
SIT_INLINE F4 nactiF4(const float* p) { return _mm_loadu_ps(p); }
SIT_INLINE F2 nactiF2(const float* p) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)); }
SIT_INLINE void ulozF4(float* p, F4 x) { _mm_storeu_ps(p, x); }
SIT_INLINE void ulozF2(float* p, F2 x) { _mm_storel_pi(reinterpret_cast<__m64*>(p), x); }
SIT_INLINE D4 naDouble4(F4 x) { return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))}; }
SIT_INLINE D2 naDouble2(F2 x) { return _mm_cvtps_pd(x); }
SIT_INLINE F4 naFloat(D4 x) { return _mm_movelh_ps(_mm_cvtpd_ps(x.lo), _mm_cvtpd_ps(x.hi)); }
SIT_INLINE F2 naFloat(D2 x) { return _mm_cvtpd_ps(x); }
// max(s, 0) gives its second operand for a NaN s, so NaN and s <= 0 give +0.
SIT_INLINE D2 orez(D2 s) { return _mm_min_pd(_mm_max_pd(s, _mm_setzero_pd()), _mm_set1_pd(1.0)); }
SIT_INLINE D4 orez(D4 s) { return {orez(s.lo), orez(s.hi)}; }
SIT_INLINE D4 nactiD4(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
SIT_INLINE void ulozD4(double* p, D4 x) { _mm_storeu_pd(p, x.lo), _mm_storeu_pd(p + 2, x.hi); }
SIT_INLINE void ulozD2(double* p, D2 x) { _mm_storeu_pd(p, x); }
SIT_INLINE D4 rozprostri4(const float* p) {
    const D2 x = _mm_cvtps_pd(_mm_load1_ps(p));
    return {x, x};
}
SIT_INLINE D2 dolni(D4 x) { return x.lo; }
// Lanes 0 and 1 of a, 2 and 3 of b.
SIT_INLINE D4 smichej(D4 a, D4 b) { return {a.lo, b.hi}; }
struct F8 {
    __m128 lo, hi;
};
SIT_INLINE F8 operator+(F8 a, F8 b) { return {a.lo + b.lo, a.hi + b.hi}; }
SIT_INLINE F8 spoj(F4 lo, F4 hi) { return {lo, hi}; }
SIT_INLINE F8 nactiF8(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
SIT_INLINE void ulozF8(float* p, F8 x) { _mm_storeu_ps(p, x.lo), _mm_storeu_ps(p + 4, x.hi); }

// True when none of the n floats at w (n a multiple of 8) is infinite or NaN:
// x * 0 is +-0 for a finite x and NaN otherwise, and an OR of such bits is
// NaN exactly when one of them is.
SIT_INLINE bool vseKonecne(const float* w, int n) {
    const __m128 nula = _mm_setzero_ps();
    __m128 a = nula, b = nula;
    for (int i = 0; i < n; i += 8) {
        a = _mm_or_ps(a, _mm_mul_ps(_mm_loadu_ps(w + i), nula));
        b = _mm_or_ps(b, _mm_mul_ps(_mm_loadu_ps(w + i + 4), nula));
    }
    return _mm_movemask_ps(_mm_cmpunord_ps(a, b)) == 0;
}

#include "network/sit_jadro.inc"

}  // namespace cesta_sse2

// The AVX path's functions are compiled for AVX (clang has its own spelling).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

namespace cesta_avx {

typedef __m256d D4;
typedef __m128d D2;
typedef __m128 F4;
typedef __m128 F2;

SIT_INLINE D4 nula4() { return _mm256_setzero_pd(); }
SIT_INLINE D2 nula2() { return _mm_setzero_pd(); }
SIT_INLINE F4 nactiF4(const float* p) { return _mm_loadu_ps(p); }
SIT_INLINE F2 nactiF2(const float* p) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)); }
SIT_INLINE void ulozF4(float* p, F4 x) { _mm_storeu_ps(p, x); }
SIT_INLINE void ulozF2(float* p, F2 x) { _mm_storel_pi(reinterpret_cast<__m64*>(p), x); }
SIT_INLINE D4 naDouble4(F4 x) { return _mm256_cvtps_pd(x); }
SIT_INLINE D2 naDouble2(F2 x) { return _mm_cvtps_pd(x); }
SIT_INLINE F4 naFloat(D4 x) { return _mm256_cvtpd_ps(x); }
SIT_INLINE F2 naFloat(D2 x) { return _mm_cvtpd_ps(x); }
SIT_INLINE D2 orez(D2 s) { return _mm_min_pd(_mm_max_pd(s, _mm_setzero_pd()), _mm_set1_pd(1.0)); }
SIT_INLINE D4 orez(D4 s) { return _mm256_min_pd(_mm256_max_pd(s, _mm256_setzero_pd()), _mm256_set1_pd(1.0)); }
SIT_INLINE D4 nactiD4(const double* p) { return _mm256_loadu_pd(p); }
SIT_INLINE void ulozD4(double* p, D4 x) { _mm256_storeu_pd(p, x); }
SIT_INLINE void ulozD2(double* p, D2 x) { _mm_storeu_pd(p, x); }
SIT_INLINE D4 rozprostri4(const float* p) { return _mm256_cvtps_pd(_mm_broadcast_ss(p)); }
SIT_INLINE D2 dolni(D4 x) { return _mm256_castpd256_pd128(x); }
SIT_INLINE D4 smichej(D4 a, D4 b) { return _mm256_blend_pd(a, b, 0xc); }
typedef __m256 F8;
SIT_INLINE F8 spoj(F4 lo, F4 hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }
SIT_INLINE F8 nactiF8(const float* p) { return _mm256_loadu_ps(p); }
SIT_INLINE void ulozF8(float* p, F8 x) { _mm256_storeu_ps(p, x); }

SIT_INLINE bool vseKonecne(const float* w, int n) {
    const __m256 nula = _mm256_setzero_ps();
    __m256 a = nula, b = nula;
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        a = _mm256_or_ps(a, _mm256_mul_ps(_mm256_loadu_ps(w + i), nula));
        b = _mm256_or_ps(b, _mm256_mul_ps(_mm256_loadu_ps(w + i + 8), nula));
    }
    for (; i < n; i += 8) a = _mm256_or_ps(a, _mm256_mul_ps(_mm256_loadu_ps(w + i), nula));
    return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_UNORD_Q)) == 0;
}

#include "network/sit_jadro.inc"

}  // namespace cesta_avx

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The AVX-512 path (F, DQ, VL; every such CPU has FMA, named so that a build
// allowed to contract could use it, and the equivalence test would see it).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512vl,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,fma")
// GCC 12 warns of the "undefined" vector its own AVX-512 intrinsics start from.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace cesta_avx512 {

#include "network/sit_jadro512.inc"

}  // namespace cesta_avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

namespace sit_cesty {

const Cesta zaklad = {"sse2", cesta_sse2::vypocet, cesta_sse2::uceni};
const Cesta avx = {"avx", cesta_avx::vypocet, cesta_avx::uceni};
const Cesta avx512 = {"avx512", cesta_avx512::vypocet, cesta_avx512::uceni};

bool avxDostupne() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

bool avx512Dostupne() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("fma");
}

}  // namespace sit_cesty

#endif  // __x86_64__

namespace sit_cesty {

// The paths by architecture:
//   x86-64: "plain", "sse2" (every x86-64), "avx" and "avx512" (where the CPU
//           has them); the engine runs the widest it can.
//   others: "plain" only, and the engine runs it.
// The vector paths are written with x86 intrinsics.
std::vector<const Cesta*> dostupne() {
    std::vector<const Cesta*> cesty = {&prosta};
#if defined(__x86_64__)
    cesty.push_back(&zaklad);
    if (avxDostupne()) cesty.push_back(&avx);
    if (avx512Dostupne()) cesty.push_back(&avx512);
#endif
    return cesty;
}

const Cesta& cestaJmenem(const char* jmeno) {
    const std::vector<const Cesta*> cesty = dostupne();
    return cestaSeJmenem(cesty, jmeno);
}

const Cesta& zvolena() {
    static const Cesta& cesta = cestaZProstredi(dostupne());
    return cesta;
}

}  // namespace sit_cesty

void vypocetSite(NeuronovaSit& sit) { sit_cesty::zvolena().vypocet(sit); }

void uceniVzoru(NeuronovaSit& sit) { sit_cesty::zvolena().uceni(sit); }

void inicializujSit(NeuronovaSit& sit, HodinySekund hodiny) {
    inicializujSitSekundou(sit, hodiny ? hodiny() : std::time(nullptr));
}

void inicializujSitSekundou(NeuronovaSit& sit, std::time_t sekundy) {
    sit.koefUceni = 0.1f;
    // Local to the call: the draws depend only on the second, whatever
    // else in the program uses a generator, and calls on different threads
    // do not disturb each other.
    std::mt19937_64 generator(static_cast<std::uint64_t>(sekundy));
    sit.indexVzoru = -1;
    sit.pocetEpoch = 0;
    sit.chybaE = 0.0f;
    sit.chybaVzoru = 0.0f;
    for (float& x : sit.vstup) x = 0.0f;
    for (int h = 0; h < k_neur_skryt; ++h) {
        for (int j = 0; j < k_neur_vstup; ++j) {
            const int r = static_cast<int>(generator() % 11);
            sit.wSkryt[j][h] = static_cast<float>((r - 5) * 0.1);
            sit.dwSkryt[j][h] = 0.0f;
        }
        sit.skrytVystup[h] = 0.0f;
        sit.skrytPrahy[h] = 0.0f;
        sit.dSkrytPrahy[h] = 0.0f;
    }
    for (int o = 0; o < k_neur_vystup; ++o) {
        for (int h = 0; h < k_neur_skryt; ++h) {
            const int r = static_cast<int>(generator() % 11);
            sit.wVyst[h][o] = static_cast<float>((r - 5) * 0.1);
            sit.dwVyst[h][o] = 0.0f;
        }
        sit.pozadVystup[o] = 0.0f;
        sit.vystup[o] = 0.0f;
        sit.vystPrahy[o] = 0.0f;
        sit.dVystPrahy[o] = 0.0f;
        sit.chybaVyst[o] = 0.0f;
    }
}
