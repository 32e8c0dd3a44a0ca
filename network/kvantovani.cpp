#include "network/kvantovani.h"

#include <algorithm>
#include <cmath>

namespace {

struct Mrizka {
    long double jedna;      // 2^bity: the hidden multiplier's fraction
    long double maxQ;       // the largest integer weight
    long double naMeritko;  // multiplier per unit of step: 255 * 2^bity / k_deleniAktivace
};

Mrizka mrizka(MrizkaProfilu m) {
    const int bity = static_cast<int>(m);
    const long double jedna = std::ldexp(1.0L, bity);
    return {jedna, std::ldexp(1.0L, bity - 1) - 1, 255 * jedna / k_deleniAktivace};
}

// The step of a hidden neuron whose largest weight is `nejvetsi`, with its
// multiplier (an integer while it fits 255 * 2^bity).
long double krokSkryte(const Mrizka& g, long double nejvetsi, long double& nasobek) {
    nasobek = g.naMeritko * nejvetsi / g.maxQ;
    if (nasobek <= 255 * g.jedna) nasobek = std::max(1.0L, std::ceil(nasobek));
    return nasobek / g.naMeritko;
}

}  // namespace

VahyMrizky naMrizku(const VahyMrizky& v, MrizkaProfilu profil) {
    const Mrizka g = mrizka(profil);
    VahyMrizky r = v;
    for (int h = 0; h < k_neur_skryt; ++h) {
        // Rounding to the step of the largest weight can leave a smaller
        // largest weight, whose step is finer: round again to that one until
        // the step the weights give is the step they lie on.
        long double nasobek = 0;
        for (int pokus = 0; pokus < 16; ++pokus) {
            long double m = 0;
            for (int j = 0; j < k_neur_vstup; ++j) m = std::max(m, std::fabs((long double)r.wSkryt[j][h]));
            const long double a = krokSkryte(g, m, nasobek);
            for (int j = 0; j < k_neur_vstup; ++j) {
                const long double q = std::clamp(std::round(r.wSkryt[j][h] / a), -g.maxQ, g.maxQ);
                r.wSkryt[j][h] = static_cast<float>(q * a);
            }
            // A float above q * a could make the step one multiplier coarser.
            long double m2 = 0, n2 = 0;
            for (int k = 0; k < 8; ++k) {
                m2 = 0;
                for (int j = 0; j < k_neur_vstup; ++j) m2 = std::max(m2, std::fabs((long double)r.wSkryt[j][h]));
                krokSkryte(g, m2, n2);
                if (n2 <= nasobek) break;
                for (int j = 0; j < k_neur_vstup; ++j)
                    if (std::fabs((long double)r.wSkryt[j][h]) == m2)
                        r.wSkryt[j][h] = std::nextafter(r.wSkryt[j][h], 0.0f);
            }
            if (n2 == nasobek) break;
        }
        const bool cely = nasobek == std::floor(nasobek);
        long double posun = g.naMeritko * (long double)v.skrytPrahy[h] + g.jedna / 2;
        if (cely) posun = std::round(std::clamp(posun, -0x1p50L, 0x1p50L));
        r.skrytPrahy[h] = static_cast<float>((posun - g.jedna / 2) / g.naMeritko);
    }
    for (int o = 0; o < k_neur_vystup; ++o) {
        long double m = 0;
        for (int h = 0; h < k_neur_skryt; ++h) m = std::max(m, std::fabs((long double)v.wVyst[h][o]));
        const long double b = m > 0 ? m / g.maxQ : 1.0L;
        for (int h = 0; h < k_neur_skryt; ++h)
            r.wVyst[h][o] = static_cast<float>(std::clamp(std::round(v.wVyst[h][o] / b), -g.maxQ, g.maxQ) * b);
    }
    return r;
}
