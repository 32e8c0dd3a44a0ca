#include "network/recept.h"

#include "network/recept_jadro.h"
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

using recept_jadro::Parametry;
using recept_jadro::Pole;

class Adam {
public:
    explicit Adam(double utlum) : utlum_(utlum) {
        std::memset(&m_, 0, sizeof m_);
        std::memset(&v_, 0, sizeof v_);
    }
    // One update at rate rychlost with the gradient sum G over `pocet`
    // pictures; G is cleared.
    void krok(const recept_jadro::Cesta& cesta, Parametry& p, Pole& G, int pocet, double rychlost) {
        ++t_;
        const float korekce1 = static_cast<float>(1.0 - std::pow(0.9, t_));
        const float korekce2 = static_cast<float>(1.0 - std::pow(0.999, t_));
        recept_jadro::KrokAdam k;
        k.lr = static_cast<float>(rychlost) / korekce1;
        k.decay = static_cast<float>(rychlost * utlum_);
        k.invKor2 = 1.0f / korekce2;
        k.naObrazek = 1.0f / static_cast<float>(pocet);
        cesta.adam(p, G, m_, v_, k);
    }

private:
    double utlum_;
    long long t_ = 0;
    Pole m_, v_;
};

void pocatek(Parametry& p, Nahoda& nahoda) {
    std::memset(&p, 0, sizeof p);
    auto rovnomerne = [&](float r) { return static_cast<float>((2.0 * nahoda.realne() - 1.0) * r); };
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) p.A(j, k) = rovnomerne(0.07f);
    // Halfway up the linear range, so every hidden neuron starts out learning.
    for (int k = 0; k < k_neur_skryt; ++k) p.c(k) = 0.5f;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int m = 0; m < k_neur_vystup; ++m) p.B(k, m) = rovnomerne(0.2f);
    p.sloupce();
}

void doSite(const Parametry& p, NeuronovaSit& sit) {
    sit = NeuronovaSit();
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) sit.wSkryt[j][k] = p.A(j, k) * 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k) sit.skrytPrahy[k] = p.c(k) * 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int m = 0; m < k_neur_vystup; ++m) sit.wVyst[k][m] = p.B(k, m) * 16.0f;
    for (int m = 0; m < k_neur_vystup; ++m) sit.vystPrahy[m] = p.d(m) * 16.0f;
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
    const recept_jadro::Cesta& cesta = n.cesta ? recept_jadro::cestaJmenem(n.cesta) : recept_jadro::zvolena();
    std::unique_ptr<Parametry> p(new Parametry), nejlepsi(new Parametry);
    std::unique_ptr<Pole> G(new Pole);
    pocatek(*p, nahoda);
    std::memset(G.get(), 0, sizeof(Pole));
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
            const float e = q < pocet ? cesta.uc(*p, r, cil, false, *G)
                                      : cesta.uc(*p, augmentovanyR(r, n.augmentace, nahoda), cil, false, *G);
            if (q < pocet) E += e;
            if (++vDavce == davka) {
                adam->krok(cesta, *p, *G, vDavce, rychlost());
                p->sloupce();
                vDavce = 0;
            }
        }
        if (vDavce) {
            adam->krok(cesta, *p, *G, vDavce, rychlost());
            p->sloupce();
        }
        v.epoch = epocha;
        const float Eepochy = static_cast<float>(E);

        bool lepsi;
        double skore = -1.0, ztrataValidace = 0.0;
        if (sValidaci) {
            doSite(*p, *zkouska);
            skore = podilSpravnych(*zkouska, validace);
            for (std::size_t i = 0; i < validace.obrazy.size(); ++i) {
                ztrataValidace += cesta.ztrata(*p, validace.obrazy[i], 9 - validace.cislice[i]);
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
        for (int k = 0; k < k_neur_skryt; ++k) v->wSkryt[j][k] = p.A(j, k) * 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k) v->skrytPrahy[k] = p.c(k) * 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int o = 0; o < k_neur_vystup; ++o) v->wVyst[k][o] = p.B(k, o) * 16.0f;
    for (int o = 0; o < k_neur_vystup; ++o) v->vystPrahy[o] = p.d(o) * 16.0f;
    *v = naMrizku(*v, m);
    Parametry q = p;
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) q.A(j, k) = v->wSkryt[j][k] / 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k) q.c(k) = v->skrytPrahy[k] / 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int o = 0; o < k_neur_vystup; ++o) q.B(k, o) = v->wVyst[k][o] / 16.0f;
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
    for (int o = 0; o < k_neur_vystup; ++o) q.d(o) = p.d(o);
    for (int k = 0; k < k_neur_skryt; ++k) {
        float nejvetsi = 0.0f;
        for (int j = 0; j < k_neur_vstup; ++j) nejvetsi = std::max(nejvetsi, std::fabs(p.A(j, k)));
        double nasobek = naMeritko * 16.0 * nejvetsi / maxQ;
        if (nasobek <= 255.0 * jedna) nasobek = std::max(1.0, std::ceil(nasobek));
        const double krok = nasobek / naMeritko / 16.0, naKrok = 1.0 / krok;
        for (int j = 0; j < k_neur_vstup; ++j)
            q.A(j, k) = static_cast<float>(std::clamp(std::nearbyint(p.A(j, k) * naKrok), -maxQ, maxQ) * krok);
        const double posun = std::nearbyint(naMeritko * 16.0 * p.c(k) + jedna / 2);
        q.c(k) = static_cast<float>((posun - jedna / 2) / naMeritko / 16.0);
    }
    for (int o = 0; o < k_neur_vystup; ++o) {
        float nejvetsi = 0.0f;
        for (int k = 0; k < k_neur_skryt; ++k) nejvetsi = std::max(nejvetsi, std::fabs(p.B(k, o)));
        const double krok = nejvetsi > 0.0f ? nejvetsi / maxQ : 1.0, naKrok = 1.0 / krok;
        for (int k = 0; k < k_neur_skryt; ++k)
            q.B(k, o) = static_cast<float>(std::clamp(std::nearbyint(p.B(k, o) * naKrok), -maxQ, maxQ) * krok);
    }
    q.sloupce();
}

Parametry zeSite(const NeuronovaSit& sit) {
    Parametry p;
    std::memset(&p, 0, sizeof p);
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) p.A(j, k) = sit.wSkryt[j][k] / 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k) p.c(k) = sit.skrytPrahy[k] / 16.0f;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int m = 0; m < k_neur_vystup; ++m) p.B(k, m) = sit.wVyst[k][m] / 16.0f;
    for (int m = 0; m < k_neur_vystup; ++m) p.d(m) = sit.vystPrahy[m] / 16.0f;
    return p;
}

}  // namespace

VysledekReceptu doucNaMrizce(const Priklady& trenink, std::int64_t seed, const NastaveniReceptu& n, MrizkaProfilu m,
                             NeuronovaSit& sit, const std::atomic<bool>* preruseni) {
    VysledekReceptu v;
    Nahoda nahoda(static_cast<std::uint64_t>(seed));
    const recept_jadro::Cesta& cesta = n.cesta ? recept_jadro::cestaJmenem(n.cesta) : recept_jadro::zvolena();
    std::unique_ptr<Parametry> p(new Parametry(zeSite(sit))), q(new Parametry);
    std::unique_ptr<Pole> G(new Pole);
    std::memset(G.get(), 0, sizeof(Pole));
    std::unique_ptr<Adam> adam(new Adam(n.utlum));

    const int pocet = static_cast<int>(trenink.obrazy.size());
    const int kopii = n.augmentace ? std::max(n.kopii, 0) : 0;
    const int davka = std::max(n.davka, 1);
    const std::vector<Radky>& radky = trenink.obrazy;
    std::vector<int> poradi(static_cast<std::size_t>(pocet) * static_cast<std::size_t>(1 + kopii));
    const long long kroku = static_cast<long long>(n.maxEpoch) * krokuZaEpochu(poradi.size(), davka);
    long long krok = 0;
    auto rychlost = [&] { return n.kosinus ? kosinovaRychlost(n.rychlost, krok++, kroku) : n.rychlost; };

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
            const float e = r < pocet ? cesta.uc(*q, obraz, cil, true, *G)
                                      : cesta.uc(*q, augmentovanyR(obraz, n.augmentace, nahoda), cil, true, *G);
            if (r < pocet) E += e;
            if (++vDavce == davka) {
                adam->krok(cesta, *p, *G, vDavce, rychlost());
                naMrizceRychle(*p, m, *q);
                vDavce = 0;
            }
        }
        if (vDavce) {
            adam->krok(cesta, *p, *G, vDavce, rychlost());
            naMrizceRychle(*p, m, *q);
        }
        v.epoch = v.nejlepsiEpocha = epocha;
        v.E = static_cast<float>(E);
    }
    doSite(naMrizce(*p, m), sit);
    return v;
}
