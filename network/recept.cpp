#include "network/recept.h"

#include "network/rozvrh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

// ---- augmentation ------------------------------------------------------------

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

int posunRadku(int naklon, int i) { return static_cast<int>(std::lround(naklon * (5 - i) / 5.0)); }

Radky sklonR(const Radky& r, int naklon) {
    Radky v{};
    for (int i = 0; i < k_radkuObrazu; ++i) v[i] = vodorovne(r[i], posunRadku(naklon, i));
    return v;
}

// Skips to the next flipped pixel by a geometric draw: a few draws a picture
// instead of one a pixel.
Radky zasumR(Radky r, double podil, Nahoda& nahoda) {
    if (!(podil > 0.0)) return r;
    const double l = podil < 1.0 ? std::log1p(-podil) : -INFINITY;
    for (long j = -1;;) {
        const double krok = std::floor(std::log1p(-nahoda.realne()) / l);
        if (!(krok < k_neur_vstup)) break;
        j += 1 + static_cast<long>(krok);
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

// The black pixels' input indices in increasing order; returns how many.
int cerneZRadku(const Radky& r, int* cerne) {
    int n = 0;
    for (int i = 0; i < k_radkuObrazu; ++i)
        for (unsigned x = r[i]; x; x &= x - 1) cerne[n++] = i * k_sloupcuObrazu + __builtin_ctz(x);
    return n;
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

std::int64_t seedStartu(std::int64_t seed, int start) {
    const std::uint64_t s = Nahoda(static_cast<std::uint64_t>(seed)).dalsi();
    return static_cast<std::int64_t>(Nahoda(s + static_cast<std::uint64_t>(start)).dalsi() >> 11);
}

Obraz nahodnaTransformace(const Obraz& o, unsigned mnozina, Nahoda& nahoda) {
    return naObraz(transformaceR(naRadky(o), mnozina, nahoda));
}

Obraz zasumeny(const Obraz& o, double podil, Nahoda& nahoda) { return naObraz(zasumR(naRadky(o), podil, nahoda)); }

Obraz augmentovany(const Obraz& o, unsigned mnozina, Nahoda& nahoda) {
    return naObraz(augmentovanyR(naRadky(o), mnozina, nahoda));
}

Rozdeleni rozdelNaRady(int radku) {
    Rozdeleni r;
    const int rad = radku / 10;
    for (int i = 0; i < radku; ++i)
        (rad >= 5 && i / 10 < rad && (i / 10) % 5 == 4 ? r.validace : r.trenink).push_back(i);
    return r;
}

// ---- training ---------------------------------------------------------------

namespace {

// The network in units of the activation's slope: what the engine's neuron
// computes as clamp(s / 16) is clamp(a) here, with every weight and
// threshold divided by 16 (exact both ways). Lanes padded to 16 so the
// loops vectorise; the padding stays zero.
constexpr int k_h = 16, k_o = 16;

struct Parametry {
    alignas(64) float A[k_neur_vstup][k_h];
    alignas(64) float c[k_h];
    alignas(64) float B[k_h][k_o];
    alignas(64) float d[k_o];
};
constexpr int k_parametru = static_cast<int>(sizeof(Parametry) / sizeof(float));

float* plocha(Parametry& p) { return &p.A[0][0]; }

// A hidden neuron outside its linear range still passes this much of the
// gradient, so a neuron that ran into the clamp can come back.
constexpr float k_unik = 0.02f;
// The logistic loss's sharpness around the 0.5 threshold of each output.
constexpr float k_ostrost = 8.0f;

struct Pruchod {
    alignas(64) float a[k_h], h[k_h], g[k_h], z[k_o];
};

inline void dopredu(const Parametry& p, const int* cerne, int n, Pruchod& f) {
    for (int k = 0; k < k_h; ++k) f.a[k] = p.c[k];
    for (int i = 0; i < n; ++i) {
        const float* w = p.A[cerne[i]];
        for (int k = 0; k < k_h; ++k) f.a[k] += w[k];
    }
    for (int k = 0; k < k_h; ++k) {
        const float a = f.a[k];
        f.h[k] = std::min(std::max(a, 0.0f), 1.0f);
        f.g[k] = (a > 0.0f && a < 1.0f) ? 1.0f : k_unik;
    }
    for (int m = 0; m < k_o; ++m) f.z[m] = p.d[m];
    for (int k = 0; k < k_neur_skryt; ++k) {
        const float h = f.h[k];
        for (int m = 0; m < k_o; ++m) f.z[m] += h * p.B[k][m];
    }
}

// Gradient of the loss by each output's sum into gz; returns the loss when
// asked for it (training needs only the gradient).
template <bool sHodnotou>
inline float ztrata(const Pruchod& f, int vystupCile, float* gz) {
    float L = 0.0f;
    for (int m = 0; m < k_o; ++m) gz[m] = 0.0f;
    for (int m = 0; m < k_neur_vystup; ++m) {
        const float y = m == vystupCile ? 1.0f : -1.0f;
        const float u = k_ostrost * y * (f.z[m] - 0.5f);
        // softplus(-u) and its slope, without overflow for large |u|.
        const float e = std::exp(-std::fabs(u));
        if (sHodnotou) L += std::max(-u, 0.0f) + std::log1p(e);
        const float sigma = u >= 0.0f ? e / (1.0f + e) : 1.0f / (1.0f + e);  // sigmoid(-u)
        gz[m] = -k_ostrost * y * sigma;
    }
    return L;
}

inline float chybaVzoru(const Pruchod& f, int vystupCile) {
    float E = 0.0f;
    for (int m = 0; m < k_neur_vystup; ++m) {
        const float o = std::min(std::max(f.z[m], 0.0f), 1.0f);
        const float r = (m == vystupCile ? 1.0f : 0.0f) - o;
        E += r * r;
    }
    return 0.5f * E;
}

inline void dozadu(const Parametry& p, const int* cerne, int n, const Pruchod& f, const float* gz, Parametry& G) {
    for (int m = 0; m < k_o; ++m) G.d[m] += gz[m];
    alignas(64) float ga[k_h];
    for (int k = 0; k < k_h; ++k) {
        float s = 0.0f;
        for (int m = 0; m < k_o; ++m) s += p.B[k][m] * gz[m];
        ga[k] = s * f.g[k];
    }
    for (int k = 0; k < k_neur_skryt; ++k) {
        const float h = f.h[k];
        for (int m = 0; m < k_o; ++m) G.B[k][m] += h * gz[m];
    }
    for (int k = 0; k < k_h; ++k) G.c[k] += ga[k];
    for (int i = 0; i < n; ++i) {
        float* g = G.A[cerne[i]];
        for (int k = 0; k < k_h; ++k) g[k] += ga[k];
    }
}

class Adam {
public:
    explicit Adam(double utlum) : utlum_(utlum) {
        std::memset(&m_, 0, sizeof m_);
        std::memset(&v_, 0, sizeof v_);
    }
    // One update at rate rychlost with the gradient sum G over `pocet`
    // pictures; G is cleared.
    void krok(Parametry& p, Parametry& G, int pocet, double rychlost) {
        ++t_;
        const float b1 = 0.9f, b2 = 0.999f;
        const float korekce1 = static_cast<float>(1.0 - std::pow(0.9, t_));
        const float korekce2 = static_cast<float>(1.0 - std::pow(0.999, t_));
        const float lr = static_cast<float>(rychlost) / korekce1;
        const float decay = static_cast<float>(rychlost * utlum_);
        const float invKor2 = 1.0f / korekce2;
        const float naObrazek = 1.0f / static_cast<float>(pocet);
        float* x = plocha(p);
        float* g = plocha(G);
        float* m = plocha(m_);
        float* v = plocha(v_);
        for (int i = 0; i < k_parametru; ++i) {
            const float gi = g[i] * naObrazek;
            m[i] = b1 * m[i] + (1.0f - b1) * gi;
            v[i] = b2 * v[i] + (1.0f - b2) * gi * gi;
            x[i] -= lr * m[i] / (std::sqrt(v[i] * invKor2) + 1e-8f) + decay * x[i];
            g[i] = 0.0f;
        }
    }

private:
    double utlum_;
    long long t_ = 0;
    Parametry m_, v_;
};

void pocatek(Parametry& p, Nahoda& nahoda) {
    std::memset(&p, 0, sizeof p);
    auto rovnomerne = [&](float r) { return static_cast<float>((2.0 * nahoda.realne() - 1.0) * r); };
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) p.A[j][k] = rovnomerne(0.07f);
    // Halfway up the linear range, so every hidden neuron starts out learning.
    for (int k = 0; k < k_neur_skryt; ++k) p.c[k] = 0.5f;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int m = 0; m < k_neur_vystup; ++m) p.B[k][m] = rovnomerne(0.2f);
}

void doSite(const Parametry& p, NeuronovaSit& sit) {
    sit = NeuronovaSit();
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) sit.wSkryt[j][k] = p.A[j][k] * 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k) sit.skrytPrahy[k] = p.c[k] * 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int m = 0; m < k_neur_vystup; ++m) sit.wVyst[k][m] = p.B[k][m] * 16.0f;
    for (int m = 0; m < k_neur_vystup; ++m) sit.vystPrahy[m] = p.d[m] * 16.0f;
}

// The share of p recognised by the weights in sit (its input is overwritten).
double podilSpravnych(NeuronovaSit& sit, const Priklady& p) {
    if (p.obrazy.empty()) return 0.0;
    int dobre = 0;
    for (std::size_t i = 0; i < p.obrazy.size(); ++i) {
        const Obraz o = naObraz(p.obrazy[i]);
        for (int j = 0; j < k_neur_vstup; ++j) sit.vstup[j] = o[j];
        vypocetSite(sit);
        bool dobry = true;
        for (int m = 0; m < k_neur_vystup; ++m) dobry = dobry && (sit.vystup[m] >= 0.5f) == (m == 9 - p.cislice[i]);
        dobre += dobry;
    }
    return static_cast<double>(dobre) / static_cast<double>(p.obrazy.size());
}

}  // namespace

double presnostPrisne(const NeuronovaSit& vahy, const Priklady& p) {
    std::unique_ptr<NeuronovaSit> sit(new NeuronovaSit(vahy));
    return podilSpravnych(*sit, p);
}

VysledekReceptu trenujRecept(const Priklady& trenink, const Priklady& validace, std::int64_t seed,
                             const NastaveniReceptu& n, NeuronovaSit& sit, const std::atomic<bool>* preruseni,
                             PrubehReceptu* prubeh) {
    VysledekReceptu v;
    Nahoda nahoda(static_cast<std::uint64_t>(seed));
    std::unique_ptr<Parametry> p(new Parametry), G(new Parametry), nejlepsi(new Parametry);
    pocatek(*p, nahoda);
    std::memset(G.get(), 0, sizeof(Parametry));
    *nejlepsi = *p;
    std::unique_ptr<Adam> adam(new Adam(n.utlum));

    const int pocet = static_cast<int>(trenink.obrazy.size());
    const int kopii = n.augmentace ? std::max(n.kopii, 0) : 0;
    const int davka = std::max(n.davka, 1);
    // The pictures are the caller's one copy for every start: a start keeps
    // no decoded copy of its own, each presentation finds its black pixels.
    const std::vector<Radky>& radky = trenink.obrazy;
    // Presentation q of an epoch: picture q % pocet, unaltered when q < pocet.
    std::vector<int> poradi(static_cast<std::size_t>(pocet) * static_cast<std::size_t>(1 + kopii));
    std::unique_ptr<NeuronovaSit> zkouska(new NeuronovaSit);
    const long long kroku = static_cast<long long>(n.maxEpoch) * krokuZaEpochu(poradi.size(), davka);
    long long krok = 0;
    auto rychlost = [&] { return n.kosinus ? kosinovaRychlost(n.rychlost, krok++, kroku) : n.rychlost; };

    const bool sValidaci = !validace.obrazy.empty();
    double nejlepsiSkore = -1.0, nejlepsiZtrata = 0.0;
    float nejlepsiE = 0.0f;
    int bezZlepseni = 0;
    auto prerusit = [&] { return preruseni && preruseni->load(std::memory_order_relaxed); };

    // The initial weights are the ones kept when no epoch is trained.
    doSite(*p, *zkouska);
    if (sValidaci) v.validace = nejlepsiSkore = podilSpravnych(*zkouska, validace);

    Pruchod f;
    alignas(64) float gz[k_o];
    int cerne[k_neur_vstup];
    for (int epocha = 1; epocha <= n.maxEpoch && pocet > 0; ++epocha) {
        if (prerusit()) {
            v.preruseno = true;
            break;
        }
        for (std::size_t q = 0; q < poradi.size(); ++q) poradi[q] = static_cast<int>(q);
        for (std::size_t q = poradi.size(); q > 1; --q)
            std::swap(poradi[q - 1], poradi[nahoda.pod(static_cast<std::uint32_t>(q))]);

        double E = 0.0;
        int vDavce = 0;
        for (const int q : poradi) {
            const int i = q % pocet;
            const int cil = 9 - trenink.cislice[static_cast<std::size_t>(i)];
            const Radky& r = radky[static_cast<std::size_t>(i)];
            const int pocetIdx = cerneZRadku(q < pocet ? r : augmentovanyR(r, n.augmentace, nahoda), cerne);
            dopredu(*p, cerne, pocetIdx, f);
            if (q < pocet) E += chybaVzoru(f, cil);
            ztrata<false>(f, cil, gz);
            dozadu(*p, cerne, pocetIdx, f, gz, *G);
            if (++vDavce == davka) {
                adam->krok(*p, *G, vDavce, rychlost());
                vDavce = 0;
            }
        }
        if (vDavce) adam->krok(*p, *G, vDavce, rychlost());
        v.epoch = epocha;
        const float Eepochy = static_cast<float>(E);

        bool lepsi;
        double skore = -1.0, ztrataValidace = 0.0;
        if (sValidaci) {
            doSite(*p, *zkouska);
            skore = podilSpravnych(*zkouska, validace);
            for (std::size_t i = 0; i < validace.obrazy.size(); ++i) {
                dopredu(*p, cerne, cerneZRadku(validace.obrazy[i], cerne), f);
                ztrataValidace += ztrata<true>(f, 9 - validace.cislice[i], gz);
            }
            lepsi = skore > nejlepsiSkore ||
                    (skore == nejlepsiSkore && (v.nejlepsiEpocha == 0 || ztrataValidace < nejlepsiZtrata));
        } else {
            lepsi = v.nejlepsiEpocha == 0 || Eepochy < nejlepsiE;
        }
        if (n.posledni) lepsi = true;
        if (lepsi) {
            *nejlepsi = *p;
            v.nejlepsiEpocha = epocha;
            v.E = nejlepsiE = Eepochy;
            v.validace = nejlepsiSkore = skore;
            nejlepsiZtrata = ztrataValidace;
            bezZlepseni = 0;
        } else {
            ++bezZlepseni;
        }
        if (n.krivky) {
            v.krivkaE.push_back(Eepochy);
            v.krivkaValidace.push_back(static_cast<float>(skore));
        }
        if (prubeh) {
            prubeh->epoch.store(epocha, std::memory_order_relaxed);
            prubeh->E.store(Eepochy, std::memory_order_relaxed);
            prubeh->validace.store(static_cast<float>(skore), std::memory_order_relaxed);
            if (skore > prubeh->nejlepsiValidace.load(std::memory_order_relaxed))
                prubeh->nejlepsiValidace.store(static_cast<float>(skore), std::memory_order_relaxed);
            prubeh->prezentaci.fetch_add(static_cast<long long>(poradi.size()), std::memory_order_relaxed);
        }
        if (n.cil >= 0.0 && Eepochy <= n.cil) {
            v.dosazeno = true;
            break;
        }
        if (sValidaci && !n.posledni && bezZlepseni >= n.trpelivost) {
            v.trpelivost = true;
            break;
        }
    }
    if (!v.preruseno && prerusit() && v.epoch < n.maxEpoch && !v.dosazeno && !v.trpelivost) v.preruseno = true;
    doSite(*nejlepsi, sit);
    return v;
}

// ---- training on the grid of an integer profile ------------------------------

namespace {

Parametry naMrizce(const Parametry& p, MrizkaProfilu m) {
    std::unique_ptr<VahyMrizky> v(new VahyMrizky);
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) v->wSkryt[j][k] = p.A[j][k] * 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k) v->skrytPrahy[k] = p.c[k] * 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int o = 0; o < k_neur_vystup; ++o) v->wVyst[k][o] = p.B[k][o] * 16.0f;
    for (int o = 0; o < k_neur_vystup; ++o) v->vystPrahy[o] = p.d[o] * 16.0f;
    *v = naMrizku(*v, m);
    Parametry q = p;
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) q.A[j][k] = v->wSkryt[j][k] / 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k) q.c[k] = v->skrytPrahy[k] / 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int o = 0; o < k_neur_vystup; ++o) q.B[k][o] = v->wVyst[k][o] / 16.0f;
    return q;
}

// The same grid in double arithmetic for the updates of a run (the exact
// one, with its care for how the floats read back, ends the run): the step of
// each hidden neuron from the integer multiplier that holds its largest
// weight, its threshold where the offset is an integer; each output's step its
// largest weight over the largest integer.
void naMrizceRychle(const Parametry& p, MrizkaProfilu m, Parametry& q) {
    const int bity = static_cast<int>(m);
    const double jedna = std::ldexp(1.0, bity), maxQ = std::ldexp(1.0, bity - 1) - 1;
    const double naMeritko = 255.0 * jedna / 16.0;
    std::memcpy(q.d, p.d, sizeof q.d);
    for (int k = 0; k < k_neur_skryt; ++k) {
        float nejvetsi = 0.0f;
        for (int j = 0; j < k_neur_vstup; ++j) nejvetsi = std::max(nejvetsi, std::fabs(p.A[j][k]));
        double nasobek = naMeritko * 16.0 * nejvetsi / maxQ;
        if (nasobek <= 255.0 * jedna) nasobek = std::max(1.0, std::ceil(nasobek));
        const double krok = nasobek / naMeritko / 16.0, naKrok = 1.0 / krok;
        for (int j = 0; j < k_neur_vstup; ++j)
            q.A[j][k] = static_cast<float>(std::clamp(std::nearbyint(p.A[j][k] * naKrok), -maxQ, maxQ) * krok);
        const double posun = std::nearbyint(naMeritko * 16.0 * p.c[k] + jedna / 2);
        q.c[k] = static_cast<float>((posun - jedna / 2) / naMeritko / 16.0);
    }
    for (int o = 0; o < k_neur_vystup; ++o) {
        float nejvetsi = 0.0f;
        for (int k = 0; k < k_neur_skryt; ++k) nejvetsi = std::max(nejvetsi, std::fabs(p.B[k][o]));
        const double krok = nejvetsi > 0.0f ? nejvetsi / maxQ : 1.0, naKrok = 1.0 / krok;
        for (int k = 0; k < k_neur_skryt; ++k)
            q.B[k][o] = static_cast<float>(std::clamp(std::nearbyint(p.B[k][o] * naKrok), -maxQ, maxQ) * krok);
    }
}

// The forward pass with the profile's hidden outputs; the slopes stay the
// engine's (the gradient passes the rounding straight through).
inline void dopreduNaMrizce(const Parametry& p, const int* cerne, int n, Pruchod& f) {
    dopredu(p, cerne, n, f);
    for (int k = 0; k < k_neur_skryt; ++k) f.h[k] = skrytNaMrizce(f.h[k]);
    for (int m = 0; m < k_o; ++m) f.z[m] = p.d[m];
    for (int k = 0; k < k_neur_skryt; ++k) {
        const float h = f.h[k];
        for (int m = 0; m < k_o; ++m) f.z[m] += h * p.B[k][m];
    }
}

Parametry zeSite(const NeuronovaSit& sit) {
    Parametry p;
    std::memset(&p, 0, sizeof p);
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) p.A[j][k] = sit.wSkryt[j][k] / 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k) p.c[k] = sit.skrytPrahy[k] / 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int m = 0; m < k_neur_vystup; ++m) p.B[k][m] = sit.wVyst[k][m] / 16.0f;
    for (int m = 0; m < k_neur_vystup; ++m) p.d[m] = sit.vystPrahy[m] / 16.0f;
    return p;
}

}  // namespace

VysledekReceptu doucNaMrizce(const Priklady& trenink, std::int64_t seed, const NastaveniReceptu& n, MrizkaProfilu m,
                             NeuronovaSit& sit, const std::atomic<bool>* preruseni) {
    VysledekReceptu v;
    Nahoda nahoda(static_cast<std::uint64_t>(seed));
    std::unique_ptr<Parametry> p(new Parametry(zeSite(sit))), q(new Parametry), G(new Parametry);
    std::memset(G.get(), 0, sizeof(Parametry));
    std::unique_ptr<Adam> adam(new Adam(n.utlum));

    const int pocet = static_cast<int>(trenink.obrazy.size());
    const int kopii = n.augmentace ? std::max(n.kopii, 0) : 0;
    const int davka = std::max(n.davka, 1);
    const std::vector<Radky>& radky = trenink.obrazy;
    std::vector<int> poradi(static_cast<std::size_t>(pocet) * static_cast<std::size_t>(1 + kopii));
    const long long kroku = static_cast<long long>(n.maxEpoch) * krokuZaEpochu(poradi.size(), davka);
    long long krok = 0;
    auto rychlost = [&] { return n.kosinus ? kosinovaRychlost(n.rychlost, krok++, kroku) : n.rychlost; };

    Pruchod f;
    alignas(64) float gz[k_o];
    int cerne[k_neur_vstup];
    std::memset(q.get(), 0, sizeof(Parametry));
    naMrizceRychle(*p, m, *q);
    for (int epocha = 1; epocha <= n.maxEpoch && pocet > 0; ++epocha) {
        if (preruseni && preruseni->load(std::memory_order_relaxed)) {
            v.preruseno = true;
            break;
        }
        for (std::size_t i = 0; i < poradi.size(); ++i) poradi[i] = static_cast<int>(i);
        for (std::size_t i = poradi.size(); i > 1; --i)
            std::swap(poradi[i - 1], poradi[nahoda.pod(static_cast<std::uint32_t>(i))]);
        double E = 0.0;
        int vDavce = 0;
        for (const int r : poradi) {
            const int i = r % pocet;
            const int cil = 9 - trenink.cislice[static_cast<std::size_t>(i)];
            const Radky& obraz = radky[static_cast<std::size_t>(i)];
            const int pocetIdx = cerneZRadku(r < pocet ? obraz : augmentovanyR(obraz, n.augmentace, nahoda), cerne);
            dopreduNaMrizce(*q, cerne, pocetIdx, f);
            if (r < pocet) E += chybaVzoru(f, cil);
            ztrata<false>(f, cil, gz);
            dozadu(*q, cerne, pocetIdx, f, gz, *G);
            if (++vDavce == davka) {
                adam->krok(*p, *G, vDavce, rychlost());
                naMrizceRychle(*p, m, *q);
                vDavce = 0;
            }
        }
        if (vDavce) {
            adam->krok(*p, *G, vDavce, rychlost());
            naMrizceRychle(*p, m, *q);
        }
        v.epoch = v.nejlepsiEpocha = epocha;
        v.E = static_cast<float>(E);
    }
    doSite(naMrizce(*p, m), sit);
    return v;
}
