#include "network/recept.h"

#include "network/augmentace.h"
#include "network/recept_jadro.h"
#include "network/rozvrh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

std::int64_t seedStartu(std::int64_t seed, int start) {
    const std::uint64_t s = Nahoda(static_cast<std::uint64_t>(seed)).dalsi();
    return static_cast<std::int64_t>(Nahoda(s + static_cast<std::uint64_t>(start)).dalsi() >> 11);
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

// A parameter times this is the engine's weight: the recipe counts in units
// of the activation's slope, 1/16.
constexpr float k_naVahu = static_cast<float>(k_deleniAktivace);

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
        const float korekce1 = static_cast<float>(1.0 - std::pow(recept_jadro::k_adamBeta1, t_));
        const float korekce2 = static_cast<float>(1.0 - std::pow(recept_jadro::k_adamBeta2, t_));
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

// The ranges of the uniform initial weights, hidden and output.
constexpr float k_rozsahSkryte = 0.07f, k_rozsahVystupni = 0.2f;
// Halfway up the linear range, so every hidden neuron starts out learning.
constexpr float k_pocatecniPrah = 0.5f;

void pocatek(Parametry& p, Nahoda& nahoda) {
    std::memset(&p, 0, sizeof p);
    auto rovnomerne = [&](float r) { return static_cast<float>((2.0 * nahoda.realne() - 1.0) * r); };
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) p.A(j, k) = rovnomerne(k_rozsahSkryte);
    for (int k = 0; k < k_neur_skryt; ++k) p.c(k) = k_pocatecniPrah;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int m = 0; m < k_neur_vystup; ++m) p.B(k, m) = rovnomerne(k_rozsahVystupni);
    p.sloupce();
}

void doSite(const Parametry& p, NeuronovaSit& sit) {
    sit = NeuronovaSit();
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) sit.wSkryt[j][k] = p.A(j, k) * k_naVahu;
    for (int k = 0; k < k_neur_skryt; ++k) sit.skrytPrahy[k] = p.c(k) * k_naVahu;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int m = 0; m < k_neur_vystup; ++m) sit.wVyst[k][m] = p.B(k, m) * k_naVahu;
    for (int m = 0; m < k_neur_vystup; ++m) sit.vystPrahy[m] = p.d(m) * k_naVahu;
}

// The share of p recognised by the weights in sit (its input is overwritten).
double podilSpravnych(NeuronovaSit& sit, const Priklady& p) {
    if (p.obrazy.empty()) return 0.0;
    int dobre = 0;
    for (std::size_t i = 0; i < p.obrazy.size(); ++i) {
        const Obraz o = obrazZRadek(p.obrazy[i]);
        for (int j = 0; j < k_neur_vstup; ++j) sit.vstup[j] = o[j];
        vypocetSite(sit);
        bool dobry = true;
        for (int m = 0; m < k_neur_vystup; ++m)
            dobry = dobry && (sit.vystup[m] >= 0.5f) == (m == vystupCislice(p.cislice[i]));
        dobre += dobry;
    }
    return static_cast<double>(dobre) / static_cast<double>(p.obrazy.size());
}

// What every epoch of a run draws from and updates: the random numbers,
// the order of presentations, the gradient sum, the optimiser, the rate.
class Beh {
public:
    Beh(const Priklady& trenink, std::int64_t seed, const NastaveniReceptu& n)
        : trenink_(trenink),
          n_(n),
          cesta_(n.cesta ? recept_jadro::cestaJmenem(n.cesta) : recept_jadro::zvolena()),
          nahoda_(static_cast<std::uint64_t>(seed)),
          pocet_(static_cast<int>(trenink.obrazy.size())),
          davka_(std::max(n.davka, 1)),
          // Presentation q of an epoch: picture q % pocet, unaltered when q < pocet.
          poradi_(static_cast<std::size_t>(pocet_) *
                  static_cast<std::size_t>(1 + (n.augmentace ? std::max(n.kopii, 0) : 0))),
          kroku_(static_cast<long long>(n.maxEpoch) * krokuZaEpochu(poradi_.size(), davka_)),
          G_(new Pole),
          adam_(new Adam(n.utlum)) {
        std::memset(G_.get(), 0, sizeof(Pole));
    }

    const recept_jadro::Cesta& cesta() const { return cesta_; }
    Nahoda& nahoda() { return nahoda_; }
    bool maObrazy() const { return pocet_ > 0; }
    std::size_t prezentaci() const { return poradi_.size(); }

    // One epoch: every presentation in a fresh order, the forward pass
    // through uci (the profile's grid when naMrizce), each mini-batch's
    // update applied to p and followed by poKroku(). Returns E, the error
    // sum over the unaltered pictures. The pictures are the caller's one
    // copy for every start: each presentation finds its black pixels.
    template <class PoKroku>
    float epocha(const Parametry& uci, bool naMrizce, Parametry& p, PoKroku poKroku) {
        for (std::size_t q = 0; q < poradi_.size(); ++q) poradi_[q] = static_cast<int>(q);
        for (std::size_t q = poradi_.size(); q > 1; --q)
            std::swap(poradi_[q - 1], poradi_[nahoda_.pod(static_cast<std::uint32_t>(q))]);

        double E = 0.0;
        int vDavce = 0;
        for (const int q : poradi_) {
            const int i = q % pocet_;
            const int cil = vystupCislice(trenink_.cislice[static_cast<std::size_t>(i)]);
            const RadkyObrazu& r = trenink_.obrazy[static_cast<std::size_t>(i)];
            const float e = q < pocet_
                                ? cesta_.uc(uci, r, cil, naMrizce, *G_)
                                : cesta_.uc(uci, augmentovaneRadky(r, n_.augmentace, nahoda_), cil, naMrizce, *G_);
            if (q < pocet_) E += e;
            if (++vDavce == davka_) {
                adam_->krok(cesta_, p, *G_, vDavce, rychlost());
                poKroku();
                vDavce = 0;
            }
        }
        if (vDavce) {
            adam_->krok(cesta_, p, *G_, vDavce, rychlost());
            poKroku();
        }
        return static_cast<float>(E);
    }

private:
    double rychlost() { return n_.kosinus ? kosinovaRychlost(n_.rychlost, krok_++, kroku_) : n_.rychlost; }

    const Priklady& trenink_;
    const NastaveniReceptu& n_;
    const recept_jadro::Cesta& cesta_;
    Nahoda nahoda_;
    int pocet_, davka_;
    std::vector<int> poradi_;
    long long kroku_, krok_ = 0;
    std::unique_ptr<Pole> G_;
    std::unique_ptr<Adam> adam_;
};

// An epoch's validation: the share recognised (-1: no validation set) and
// the loss summed over the set, the tie-break.
struct Skore {
    double podil = -1.0, ztrata = 0.0;
};

Skore ohodnot(const recept_jadro::Cesta& cesta, const Parametry& p, const Priklady& validace, NeuronovaSit& zkouska) {
    Skore s;
    doSite(p, zkouska);
    s.podil = podilSpravnych(zkouska, validace);
    for (std::size_t i = 0; i < validace.obrazy.size(); ++i)
        s.ztrata += cesta.ztrata(p, validace.obrazy[i], vystupCislice(validace.cislice[i]));
    return s;
}

// The kept weights and what a later epoch has to beat.
struct Nejlepsi {
    std::unique_ptr<Parametry> p{new Parametry};
    int epocha = 0;  // 0: the initial weights
    float E = 0.0f;
    Skore skore;
    int bezZlepseni = 0;

    // Whether an epoch with error Eepochy and score s replaces the kept weights:
    // the better validation score, on a tie the smaller loss; without
    // validation the smaller E; always when the last epoch is kept.
    bool porazi(float Eepochy, const Skore& s, bool sValidaci, bool posledni) const {
        if (posledni) return true;
        if (sValidaci)
            return s.podil > skore.podil || (s.podil == skore.podil && (epocha == 0 || s.ztrata < skore.ztrata));
        return epocha == 0 || Eepochy < E;
    }
    void ponech(const Parametry& q, int e, float Eepochy, const Skore& s) {
        *p = q;
        epocha = e;
        E = Eepochy;
        skore = s;
        bezZlepseni = 0;
    }
};

// Whether the run ends after an epoch with error E: the target reached, or
// the patience run out (noted in v).
bool konci(const NastaveniReceptu& n, float E, bool sValidaci, int bezZlepseni, VysledekReceptu& v) {
    if (n.cil >= 0.0 && E <= n.cil) return v.dosazeno = true;
    if (sValidaci && !n.posledni && bezZlepseni >= n.trpelivost) return v.trpelivost = true;
    return false;
}

void hlasPrubeh(PrubehReceptu& prubeh, int epocha, float E, double skore, std::size_t prezentaci) {
    prubeh.epoch.store(epocha, std::memory_order_relaxed);
    prubeh.E.store(E, std::memory_order_relaxed);
    prubeh.validace.store(static_cast<float>(skore), std::memory_order_relaxed);
    if (skore > prubeh.nejlepsiValidace.load(std::memory_order_relaxed))
        prubeh.nejlepsiValidace.store(static_cast<float>(skore), std::memory_order_relaxed);
    prubeh.prezentaci.fetch_add(static_cast<long long>(prezentaci), std::memory_order_relaxed);
}

}  // namespace

double presnostPrisne(const NeuronovaSit& vahy, const Priklady& p) {
    // The forward pass writes into the record, so it runs on a copy and the caller's stays as it
    // was.
    std::unique_ptr<NeuronovaSit> sit(new NeuronovaSit(vahy));
    return podilSpravnych(*sit, p);
}

VysledekReceptu trenujRecept(const Priklady& trenink, const Priklady& validace, std::int64_t seed,
                             const NastaveniReceptu& n, NeuronovaSit& sit, const std::atomic<bool>* preruseni,
                             PrubehReceptu* prubeh) {
    VysledekReceptu v;
    Beh beh(trenink, seed, n);
    std::unique_ptr<Parametry> p(new Parametry);
    pocatek(*p, beh.nahoda());
    std::unique_ptr<NeuronovaSit> zkouska(new NeuronovaSit);
    const bool sValidaci = !validace.obrazy.empty();
    auto prerusit = [&] { return preruseni && preruseni->load(std::memory_order_relaxed); };

    // The initial weights are the ones kept when no epoch is trained.
    Nejlepsi nejlepsi;
    *nejlepsi.p = *p;
    if (sValidaci) nejlepsi.skore.podil = ohodnot(beh.cesta(), *p, validace, *zkouska).podil;

    for (int epocha = 1; epocha <= n.maxEpoch && beh.maObrazy(); ++epocha) {
        if (prerusit()) {
            v.preruseno = true;
            break;
        }
        const float E = beh.epocha(*p, false, *p, [&] { p->sloupce(); });
        v.epoch = epocha;
        const Skore s = sValidaci ? ohodnot(beh.cesta(), *p, validace, *zkouska) : Skore{};

        if (nejlepsi.porazi(E, s, sValidaci, n.posledni)) nejlepsi.ponech(*p, epocha, E, s);
        else ++nejlepsi.bezZlepseni;
        if (n.krivky) {
            v.krivkaE.push_back(E);
            v.krivkaValidace.push_back(static_cast<float>(s.podil));
        }
        if (prubeh) hlasPrubeh(*prubeh, epocha, E, s.podil, beh.prezentaci());

        if (konci(n, E, sValidaci, nejlepsi.bezZlepseni, v)) break;
    }
    if (!v.preruseno && prerusit() && v.epoch < n.maxEpoch && !v.dosazeno && !v.trpelivost) v.preruseno = true;
    v.nejlepsiEpocha = nejlepsi.epocha;
    v.E = nejlepsi.E;
    v.validace = nejlepsi.skore.podil;
    doSite(*nejlepsi.p, sit);
    return v;
}

// ---- training on the grid of an integer profile ------------------------------

namespace {

Parametry naMrizce(const Parametry& p, MrizkaProfilu m) {
    std::unique_ptr<VahyMrizky> v(new VahyMrizky);
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) v->wSkryt[j][k] = p.A(j, k) * k_naVahu;
    for (int k = 0; k < k_neur_skryt; ++k) v->skrytPrahy[k] = p.c(k) * k_naVahu;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int o = 0; o < k_neur_vystup; ++o) v->wVyst[k][o] = p.B(k, o) * k_naVahu;
    for (int o = 0; o < k_neur_vystup; ++o) v->vystPrahy[o] = p.d(o) * k_naVahu;
    *v = naMrizku(*v, m);
    Parametry q = p;
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int k = 0; k < k_neur_skryt; ++k) q.A(j, k) = v->wSkryt[j][k] / k_naVahu;
    for (int k = 0; k < k_neur_skryt; ++k) q.c(k) = v->skrytPrahy[k] / k_naVahu;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int o = 0; o < k_neur_vystup; ++o) q.B(k, o) = v->wVyst[k][o] / k_naVahu;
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
    const double naMeritko = 255.0 * jedna / k_deleniAktivace;
    for (int o = 0; o < k_neur_vystup; ++o) q.d(o) = p.d(o);
    for (int k = 0; k < k_neur_skryt; ++k) {
        float nejvetsi = 0.0f;
        for (int j = 0; j < k_neur_vstup; ++j) nejvetsi = std::max(nejvetsi, std::fabs(p.A(j, k)));
        double nasobek = naMeritko * k_deleniAktivace * nejvetsi / maxQ;
        if (nasobek <= 255.0 * jedna) nasobek = std::max(1.0, std::ceil(nasobek));
        const double krok = nasobek / naMeritko / k_deleniAktivace, naKrok = 1.0 / krok;
        for (int j = 0; j < k_neur_vstup; ++j)
            q.A(j, k) = static_cast<float>(std::clamp(std::nearbyint(p.A(j, k) * naKrok), -maxQ, maxQ) * krok);
        const double posun = std::nearbyint(naMeritko * k_deleniAktivace * p.c(k) + jedna / 2);
        q.c(k) = static_cast<float>((posun - jedna / 2) / naMeritko / k_deleniAktivace);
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
        for (int k = 0; k < k_neur_skryt; ++k) p.A(j, k) = sit.wSkryt[j][k] / k_naVahu;
    for (int k = 0; k < k_neur_skryt; ++k) p.c(k) = sit.skrytPrahy[k] / k_naVahu;
    for (int k = 0; k < k_neur_skryt; ++k)
        for (int m = 0; m < k_neur_vystup; ++m) p.B(k, m) = sit.wVyst[k][m] / k_naVahu;
    for (int m = 0; m < k_neur_vystup; ++m) p.d(m) = sit.vystPrahy[m] / k_naVahu;
    return p;
}

}  // namespace

VysledekReceptu doucNaMrizce(const Priklady& trenink, std::int64_t seed, const NastaveniReceptu& n, MrizkaProfilu m,
                             NeuronovaSit& sit, const std::atomic<bool>* preruseni) {
    VysledekReceptu v;
    Beh beh(trenink, seed, n);
    std::unique_ptr<Parametry> p(new Parametry(zeSite(sit))), q(new Parametry);
    std::memset(q.get(), 0, sizeof(Parametry));
    naMrizceRychle(*p, m, *q);
    for (int epocha = 1; epocha <= n.maxEpoch && beh.maObrazy(); ++epocha) {
        if (preruseni && preruseni->load(std::memory_order_relaxed)) {
            v.preruseno = true;
            break;
        }
        v.E = beh.epocha(*q, true, *p, [&] { naMrizceRychle(*p, m, *q); });
        v.epoch = v.nejlepsiEpocha = epocha;
    }
    doSite(naMrizce(*p, m), sit);
    return v;
}
