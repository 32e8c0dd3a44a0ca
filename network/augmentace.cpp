#include "network/augmentace.h"

#include <cmath>
#include <cstdint>

namespace {

struct JmenoTransformace {
    const char* jmeno;
    unsigned bit;
};
constexpr JmenoTransformace k_jmena[] = {{"shift", k_augPosun},
                                         {"thick", k_augTlusteji},
                                         {"thin", k_augTenceji},
                                         {"slant", k_augSklon},
                                         {"noise", k_augSum}};

// Each transform is a few shifts and masks a row.
using Radky = RadkyObrazu;

Radky naRadky(const Obraz& o) {
    Radky r{};
    for (int i = 0; i < k_radkuObrazu; ++i)
        for (int s = 0; s < k_sloupcuObrazu; ++s)
            if (o[i * k_sloupcuObrazu + s] == 1.0f) r[i] |= static_cast<std::uint8_t>(1u << s);
    return r;
}

Obraz naObraz(const Radky& r) {
    Obraz o{};
    for (int i = 0; i < k_radkuObrazu; ++i)
        for (int s = 0; s < k_sloupcuObrazu; ++s)
            if (r[i] >> s & 1u) o[i * k_sloupcuObrazu + s] = 1.0f;
    return o;
}

std::uint8_t radek(const Radky& r, int i) { return i >= 0 && i < k_radkuObrazu ? r[i] : 0; }

// Row x moved by d columns (d > 0 to the right).
std::uint8_t vodorovne(unsigned x, int d) { return static_cast<std::uint8_t>(d >= 0 ? (x << d) & 0xFFu : x >> -d); }

Radky posunR(const Radky& r, int dx, int dy) {
    Radky v{};
    for (int i = 0; i < k_radkuObrazu; ++i) v[i] = vodorovne(radek(r, i - dy), dx);
    return v;
}

Radky tlustsiR(const Radky& r, bool vodorovneBehy, int strana) {
    Radky v{};
    for (int i = 0; i < k_radkuObrazu; ++i)
        v[i] = static_cast<std::uint8_t>(r[i] | (vodorovneBehy ? vodorovne(r[i], strana) : radek(r, i - strana)));
    return v;
}

Radky tensiR(const Radky& r, bool vodorovneBehy, int strana) {
    Radky v{};
    for (int i = 0; i < k_radkuObrazu; ++i) {
        // Each pixel's neighbour on side strana, and the one behind it.
        const unsigned za = vodorovneBehy ? vodorovne(r[i], -strana) : radek(r, i + strana);
        const unsigned pred = vodorovneBehy ? vodorovne(r[i], strana) : radek(r, i - strana);
        const unsigned konec = r[i] & ~za & pred;
        v[i] = static_cast<std::uint8_t>(r[i] & ~konec);
    }
    return v;
}

// round(naklon * (5 - i) / 5) in integers: t / 5 is never halfway between
// two integers, so this is lround of the quotient.
int posunRadku(int naklon, int i) {
    const int t = naklon * (5 - i);
    return t >= 0 ? (t + 2) / 5 : -((2 - t) / 5);
}

Radky sklonR(const Radky& r, int naklon) {
    Radky v{};
    for (int i = 0; i < k_radkuObrazu; ++i) v[i] = vodorovne(r[i], posunRadku(naklon, i));
    return v;
}

// The noise's geometric skip of a draw n (the top 53 bits of a number):
// floor(log1p(-u) / l) for u = n / 2^53, and at most k_neur_vstup.
int skokVzorcem(std::uint64_t n, double l) {
    const double krok = std::floor(std::log1p(-(static_cast<double>(n) * 0x1.0p-53)) / l);
    return krok < k_neur_vstup ? static_cast<int>(krok) : k_neur_vstup;
}

// The skip is a step function of n: at the noise's share it rises by one at
// each bound od[k], found once by bisection on the formula itself, so a draw
// needs no logarithm. Each bound is checked on the formula for the draws
// around it, where a logarithm accurate to a few units in the last place
// could step back; if it does, platne is false and the draws take the
// formula.
struct SkokySumu {
    static constexpr int k_posun = 44;                 // n >> k_posun: one of 512 parts of the range
    std::uint64_t od[k_neur_vstup + 2];                // od[k]: the least n whose skip is at least k
    std::uint8_t zacatek[(1u << (53 - k_posun)) + 1];  // the skip of each part's first n
    bool platne = true;

    explicit SkokySumu(double l) {
        od[0] = 0;
        for (int k = 1; k <= k_neur_vstup; ++k) {
            std::uint64_t dole = od[k - 1], nahore = (std::uint64_t{1} << 53) - 1;
            if (skokVzorcem(nahore, l) < k) {
                platne = false;
                return;
            }
            while (dole < nahore) {
                const std::uint64_t stred = dole + (nahore - dole) / 2;
                if (skokVzorcem(stred, l) >= k) nahore = stred;
                else dole = stred + 1;
            }
            od[k] = dole;
            const std::uint64_t okoli = 64;
            for (std::uint64_t n = od[k] > okoli ? od[k] - okoli : 0; n <= od[k] + okoli; ++n)
                if ((skokVzorcem(n, l) >= k) != (n >= od[k])) platne = false;
        }
        od[k_neur_vstup + 1] = ~std::uint64_t{0};
        for (std::uint32_t b = 0; b < sizeof zacatek; ++b) {
            int k = 0;
            while (k < k_neur_vstup && (static_cast<std::uint64_t>(b) << k_posun) >= od[k + 1]) ++k;
            zacatek[b] = static_cast<std::uint8_t>(k);
        }
    }
    int skok(std::uint64_t n) const {
        int k = zacatek[n >> k_posun];
        while (n >= od[k + 1]) ++k;
        return k;
    }
};

// Skips to the next flipped pixel by a geometric draw: a few draws a picture
// instead of one a pixel.
Radky zasumR(Radky r, double podil, Nahoda& nahoda) {
    if (!(podil > 0.0)) return r;
    static const SkokySumu k_skoky(std::log1p(-k_podilSumu));
    const SkokySumu* tabulka = podil == k_podilSumu && k_skoky.platne ? &k_skoky : nullptr;
    const double l = tabulka ? 0.0 : podil < 1.0 ? std::log1p(-podil) : -INFINITY;
    for (long j = -1;;) {
        const std::uint64_t n = nahoda.dalsi() >> 11;
        const int krok = tabulka ? tabulka->skok(n) : skokVzorcem(n, l);
        if (krok >= k_neur_vstup) break;
        j += 1 + krok;
        if (j >= k_neur_vstup) break;
        r[static_cast<std::size_t>(j / k_sloupcuObrazu)] ^= static_cast<std::uint8_t>(1u << (j % k_sloupcuObrazu));
    }
    return r;
}

Radky transformaceR(const Radky& r, unsigned mnozina, Nahoda& nahoda) {
    unsigned bity[4];
    std::uint32_t n = 0;
    for (const JmenoTransformace& j : k_jmena)
        if ((mnozina & j.bit) && j.bit != k_augSum) bity[n++] = j.bit;
    if (n == 0) return r;
    const unsigned t = bity[nahoda.pod(n)];
    const std::uint32_t smer = nahoda.pod(4);
    const int strana = (smer & 1) ? 1 : -1;
    switch (t) {
    case k_augPosun: return smer < 2 ? posunR(r, strana, 0) : posunR(r, 0, strana);
    case k_augTlusteji: return tlustsiR(r, true, strana);
    case k_augTenceji: return tensiR(r, true, strana);
    default: return sklonR(r, strana);
    }
}

Radky augmentovanyR(const Radky& r, unsigned mnozina, Nahoda& nahoda) {
    Radky v = transformaceR(r, mnozina, nahoda);
    if (nahoda.pod(2)) v = transformaceR(v, mnozina, nahoda);
    if (mnozina & k_augSum) v = zasumR(v, k_podilSumu, nahoda);
    return v;
}

}  // namespace

RadkyObrazu radkyObrazu(const Obraz& o) { return naRadky(o); }

Obraz obrazZRadek(const RadkyObrazu& r) { return naObraz(r); }

bool augmentaceZTextu(const std::string& text, unsigned& mnozina) {
    if (text == "none") {
        mnozina = 0;
        return true;
    }
    if (text == "all") {
        mnozina = k_augVse;
        return true;
    }
    unsigned m = 0;
    std::size_t od = 0;
    for (;;) {
        const std::size_t carka = text.find(',', od);
        const std::string slovo = text.substr(od, carka == std::string::npos ? std::string::npos : carka - od);
        bool znam = false;
        for (const JmenoTransformace& j : k_jmena)
            if (slovo == j.jmeno) m |= j.bit, znam = true;
        if (!znam) return false;
        if (carka == std::string::npos) break;
        od = carka + 1;
    }
    mnozina = m;
    return true;
}

std::string textAugmentace(unsigned mnozina) {
    if (mnozina == 0) return "none";
    std::string s;
    for (const JmenoTransformace& j : k_jmena)
        if (mnozina & j.bit) s += (s.empty() ? "" : ",") + std::string(j.jmeno);
    return s;
}

Obraz posunuty(const Obraz& o, int dx, int dy) { return naObraz(posunR(naRadky(o), dx, dy)); }

Obraz tlustsi(const Obraz& o, bool vodorovneBehy, int strana) {
    return naObraz(tlustsiR(naRadky(o), vodorovneBehy, strana));
}

Obraz tensi(const Obraz& o, bool vodorovneBehy, int strana) {
    return naObraz(tensiR(naRadky(o), vodorovneBehy, strana));
}

Obraz sklonena(const Obraz& o, int naklon) { return naObraz(sklonR(naRadky(o), naklon)); }

std::uint64_t Nahoda::dalsi() {
    std::uint64_t z = (stav_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Obraz nahodnaTransformace(const Obraz& o, unsigned mnozina, Nahoda& nahoda) {
    return naObraz(transformaceR(naRadky(o), mnozina, nahoda));
}

Obraz zasumeny(const Obraz& o, double podil, Nahoda& nahoda) { return naObraz(zasumR(naRadky(o), podil, nahoda)); }

RadkyObrazu augmentovaneRadky(const RadkyObrazu& r, unsigned mnozina, Nahoda& nahoda) {
    return augmentovanyR(r, mnozina, nahoda);
}

Obraz augmentovany(const Obraz& o, unsigned mnozina, Nahoda& nahoda) {
    return naObraz(augmentovanyR(naRadky(o), mnozina, nahoda));
}
