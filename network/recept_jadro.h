// The recipe's arithmetic: the packed parameters, the loss, the optimiser's
// update, and the code paths of a presentation (network/recept_cesty.cpp).
//
// Every path does, for every parameter, exactly the plain loops' sequence of
// float operations (sums in the same order, the same products), so every path
// gives the same network for a seed; the vector paths only run the
// independent sums of different neurons side by side. Built with
// -ffp-contract=off: a fused multiply-add would round once where the plain
// loops round twice.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "network/NeuronovaSit.h"
#include "network/recept.h"

#define RECEPT_VLOZ inline __attribute__((always_inline))

namespace recept_jadro {

// The network in units of the activation's slope: what the engine's neuron
// computes as clamp(s / 16) is clamp(a) here, with every weight and
// threshold divided by 16 (exact both ways).
//
// Only the 1,396 real parameters, packed so that each vector load is aligned
// to its width: the hidden neurons in chunks of 8, 4 and 2 (0-7, 8-11,
// 12-13), the outputs in chunks of 8 and 2; each chunk's rows follow each
// other (A0 row j at k_A0 + 8 j, ...).
constexpr int k_A0 = 0;                        // A[j][0..7]
constexpr int k_B0 = k_A0 + 8 * k_neur_vstup;  // B[k][0..7]
constexpr int k_c0 = k_B0 + 8 * k_neur_skryt;  // c[0..7]
constexpr int k_d0 = k_c0 + 8;                 // d[0..7]
constexpr int k_A1 = k_d0 + 8;                 // A[j][8..11]
constexpr int k_c1 = k_A1 + 4 * k_neur_vstup;  // c[8..11]
constexpr int k_A2 = k_c1 + 4;                 // A[j][12..13]
constexpr int k_B1 = k_A2 + 2 * k_neur_vstup;  // B[k][8..9]
constexpr int k_c2 = k_B1 + 2 * k_neur_skryt;  // c[12..13]
constexpr int k_d1 = k_c2 + 2;                 // d[8..9]
constexpr int k_parametru = k_d1 + 2;
static_assert(k_neur_skryt == 14 && k_neur_vystup == 10, "the chunks are 8+4+2 hidden neurons and 8+2 outputs");
static_assert(k_parametru == k_neur_vstup * k_neur_skryt + k_neur_skryt + k_neur_skryt * k_neur_vystup + k_neur_vystup,
              "every parameter once");
static_assert(k_B0 % 8 == 0 && k_c0 % 8 == 0 && k_d0 % 8 == 0 && k_A1 % 4 == 0 && k_c1 % 4 == 0 && k_A2 % 2 == 0 &&
                  k_B1 % 2 == 0 && k_c2 % 2 == 0 && k_d1 % 2 == 0,
              "each chunk aligned to its width");

inline int indexA(int j, int k) {
    return k < 8 ? k_A0 + 8 * j + k : k < 12 ? k_A1 + 4 * j + (k - 8) : k_A2 + 2 * j + (k - 12);
}
inline int indexC(int k) { return k < 8 ? k_c0 + k : k < 12 ? k_c1 + (k - 8) : k_c2 + (k - 12); }
inline int indexB(int k, int m) { return m < 8 ? k_B0 + 8 * k + m : k_B1 + 2 * k + (m - 8); }
inline int indexD(int m) { return m < 8 ? k_d0 + m : k_d1 + (m - 8); }

// Gradient sums, the optimiser's moments: one float per parameter.
struct Pole {
    alignas(64) float x[k_parametru];
};

struct Parametry : Pole {
    // B by columns (Bt[m][k] = B[k][m], lanes 14 and 15 zero), for the
    // backward pass's sums over the outputs; sloupce() renews it.
    alignas(64) float Bt[k_neur_vystup][16];

    float& A(int j, int k) { return x[indexA(j, k)]; }
    float& c(int k) { return x[indexC(k)]; }
    float& B(int k, int m) { return x[indexB(k, m)]; }
    float& d(int m) { return x[indexD(m)]; }
    float A(int j, int k) const { return x[indexA(j, k)]; }
    float c(int k) const { return x[indexC(k)]; }
    float B(int k, int m) const { return x[indexB(k, m)]; }
    float d(int m) const { return x[indexD(m)]; }
    // Bt from B, after every change of B.
    void sloupce() {
        for (int m = 0; m < k_neur_vystup; ++m) {
            for (int k = 0; k < k_neur_skryt; ++k) Bt[m][k] = B(k, m);
            Bt[m][14] = Bt[m][15] = 0.0f;
        }
    }
};

// A hidden neuron outside its linear range still passes this much of the
// gradient, so a neuron that ran into the clamp can come back.
constexpr float k_unik = 0.02f;
// The logistic loss's sharpness around the 0.5 threshold of each output.
constexpr float k_ostrost = 8.0f;

// The helpers below are compiled into each path's code, for its machine.

// Gradient of the loss by each output's sum z into gz (16 floats, the last 6
// zero); returns the loss when asked for it (training needs only the
// gradient).
template <bool sHodnotou>
RECEPT_VLOZ float ztrata(const float* z, int vystupCile, float* gz) {
    float L = 0.0f;
    for (int m = 0; m < 16; ++m) gz[m] = 0.0f;
    for (int m = 0; m < k_neur_vystup; ++m) {
        const float y = m == vystupCile ? 1.0f : -1.0f;
        const float u = k_ostrost * y * (z[m] - 0.5f);
        // softplus(-u) and its slope, without overflow for large |u|.
        const float e = std::exp(-std::fabs(u));
        if (sHodnotou) L += std::max(-u, 0.0f) + std::log1p(e);
        const float sigma = u >= 0.0f ? e / (1.0f + e) : 1.0f / (1.0f + e);  // sigmoid(-u)
        gz[m] = -k_ostrost * y * sigma;
    }
    return L;
}

// The window's error of a picture.
RECEPT_VLOZ float chybaVzoru(const float* z, int vystupCile) {
    float E = 0.0f;
    for (int m = 0; m < k_neur_vystup; ++m) {
        const float o = std::min(std::max(z[m], 0.0f), 1.0f);
        const float r = (m == vystupCile ? 1.0f : 0.0f) - o;
        E += r * r;
    }
    return 0.5f * E;
}

// Adam's decay rates of the gradient's mean and of its square, and the term
// that keeps a step finite where the square's mean is zero.
constexpr double k_adamBeta1 = 0.9, k_adamBeta2 = 0.999;
constexpr float k_adamEpsilon = 1e-8f;
// The update's float arithmetic takes the nearest floats, the literals it
// was written with.
static_assert(static_cast<float>(k_adamBeta1) == 0.9f && static_cast<float>(k_adamBeta2) == 0.999f);

// The coefficients of one Adam update.
struct KrokAdam {
    float lr, decay, invKor2, naObrazek;
};

// Adam with decoupled decay over every parameter; g is cleared. Element by
// element, so a vectorised loop computes what the scalar one does.
RECEPT_VLOZ void adam(float* __restrict x, float* __restrict g, float* __restrict m, float* __restrict v,
                      const KrokAdam& k) {
    const float b1 = static_cast<float>(k_adamBeta1), b2 = static_cast<float>(k_adamBeta2);
    for (int i = 0; i < k_parametru; ++i) {
        const float gi = g[i] * k.naObrazek;
        m[i] = b1 * m[i] + (1.0f - b1) * gi;
        v[i] = b2 * v[i] + (1.0f - b2) * gi * gi;
        x[i] -= k.lr * m[i] / (std::sqrt(v[i] * k.invKor2) + k_adamEpsilon) + k.decay * x[i];
        g[i] = 0.0f;
    }
}

struct Cesta {
    const char* nazev;
    // One training presentation of the picture r with the digit whose output
    // is cil: the forward pass (with the hidden outputs on the 1/255 grid of
    // the integer profiles when naMrizce), the loss's gradient, the
    // gradient added to G. Returns the picture's error in the forward pass.
    float (*uc)(const Parametry& p, const RadkyObrazu& r, int cil, bool naMrizce, Pole& G);
    // The loss of the picture r (the validation's tie-break).
    float (*ztrata)(const Parametry& p, const RadkyObrazu& r, int cil);
    void (*adam)(Pole& p, Pole& G, Pole& m, Pole& v, const KrokAdam& k);
};

// The scalar loops: every architecture, and the reference of the others.
extern const Cesta prosta;

// Every path this machine runs, the plain one first; on x86-64 also "sse2"
// and, where the CPU has it, "avx".
std::vector<const Cesta*> dostupne();
// The path of that name where this machine runs it, otherwise (nullptr, or
// a name it does not run) the widest.
const Cesta& cestaJmenem(const char* jmeno);
// cestaJmenem of the environment's WB_CESTA, the variable that picks the
// engine's path: a benchmark can force the plain loops of both.
const Cesta& zvolena();

}  // namespace recept_jadro
