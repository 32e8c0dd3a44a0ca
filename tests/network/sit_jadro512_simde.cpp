// The AVX-512 kernels built a second time over SIMDe's portable intrinsics,
// so their logic runs bit for bit against the plain path on every machine,
// with or without AVX-512. This file is compiled without any AVX-512 target:
// SIMDe then emulates each intrinsic lane by lane in plain C.

// Every intrinsic in portable C, never the host's own vector units: an
// emulation over another architecture's instructions (NEON's max, say) does
// not keep x86's rules for NaN.
#define SIMDE_NO_NATIVE
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/NeuronovaSit.h"
#include "sit_simde.h"

#define SIT_INLINE inline __attribute__((always_inline))

// The intrinsics this SIMDe release lacks, lane by lane with the hardware's
// results (round to nearest, as the default MXCSR has it).
namespace {

typedef simde__mmask16 __mmask16;

inline simde__m512d _mm512_cvtps_pd(simde__m256 a) {
    float f[8];
    double d[8];
    simde_mm256_storeu_ps(f, a);
    for (int i = 0; i < 8; ++i) d[i] = static_cast<double>(f[i]);
    return simde_mm512_loadu_pd(d);
}

inline simde__m256 _mm512_cvtpd_ps(simde__m512d a) {
    double d[8];
    float f[8];
    simde_mm512_storeu_pd(d, a);
    for (int i = 0; i < 8; ++i) f[i] = static_cast<float>(d[i]);
    return simde_mm256_loadu_ps(f);
}

inline simde__m256 _mm512_extractf32x8_ps(simde__m512 a, int i) {
    float f[16];
    simde_mm512_storeu_ps(f, a);
    return simde_mm256_loadu_ps(f + 8 * (i & 1));
}

inline simde__m128d _mm512_extractf64x2_pd(simde__m512d a, int i) {
    double d[8];
    simde_mm512_storeu_pd(d, a);
    return simde_mm_loadu_pd(d + 2 * (i & 3));
}

// The classes of the imm8 bits: 0x01 QNaN, 0x02 +0, 0x04 -0, 0x08 +inf,
// 0x10 -inf, 0x20 denormal, 0x40 finite negative, 0x80 SNaN.
inline __mmask16 _mm512_fpclass_ps_mask(simde__m512 a, int trida) {
    std::uint32_t b[16];
    simde_mm512_storeu_ps(reinterpret_cast<float*>(b), a);
    __mmask16 m = 0;
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t e = b[i] >> 23 & 0xff, f = b[i] & 0x7fffff;
        const bool zaporne = b[i] >> 31;
        int t = 0;
        if (e == 0xff && f != 0) t = f & 0x400000 ? 0x01 : 0x80;
        else if (e == 0xff) t = zaporne ? 0x10 : 0x08;
        else if (e == 0 && f == 0) t = zaporne ? 0x04 : 0x02;
        else t = (e == 0 ? 0x20 : 0) | (zaporne ? 0x40 : 0);
        if (t & trida) m = static_cast<__mmask16>(m | 1u << i);
    }
    return m;
}

inline simde__m512 _mm512_i32gather_ps(simde__m512i indexy, const void* zaklad, int meritko) {
    std::int32_t i[16];
    float f[16];
    simde_mm512_storeu_si512(i, indexy);
    for (int l = 0; l < 16; ++l)
        std::memcpy(&f[l], static_cast<const unsigned char*>(zaklad) + std::ptrdiff_t(i[l]) * meritko, sizeof(float));
    return simde_mm512_loadu_ps(f);
}

}  // namespace

namespace cesta_avx512_simde {

#include "network/sit_jadro512.inc"

}  // namespace cesta_avx512_simde

const sit_cesty::Cesta k_avx512Prenosna = {"avx512_simde", cesta_avx512_simde::vypocet, cesta_avx512_simde::uceni};

std::vector<const sit_cesty::Cesta*> testovaneCesty() {
    std::vector<const sit_cesty::Cesta*> cesty = sit_cesty::dostupne();
    cesty.push_back(&k_avx512Prenosna);
    return cesty;
}
