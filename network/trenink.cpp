#include "network/trenink.h"

#include <algorithm>
#include <cmath>

#include "common/Odpovedi.h"
#include "common/Vzor.h"

// For an E of 2.7 the whole-part rule gives 0.02 and the proportional one 0.027.
float novyKoefUceni(PravidloUceni pravidlo, float chybaE) {
    const double e = chybaE;
    // Cut toward zero, not rounded: any E below 1 stops learning.
    const double zaklad = pravidlo == PravidloUceni::CelaCast ? std::trunc(e) : e;
    return static_cast<float>(zaklad * 0.01);
}

void dekodujRadek(std::string_view radek, float* vstup) {
    hodnotyVzoru(radek, [vstup](int k, int hodnota) { vstup[k] = static_cast<float>(hodnota); });
}

// The pointer left null is what selects the source in pocetVzoru and krok. The set, network,
// results and observer are held without ownership and must outlive this object.
Trenink::Trenink(NeuronovaSit& sit, const TStrings& mnozina, TStrings& vysledky, PozorovatelTreninku& pozorovatel,
                 PravidloUceni pravidlo)
    : sit_(sit),
      mnozina_(&mnozina),
      dekodovana_(nullptr),
      vysledky_(vysledky),
      pozorovatel_(pozorovatel),
      pravidlo_(pravidlo) {}

Trenink::Trenink(NeuronovaSit& sit, const DekodovanaMnozina& mnozina, TStrings& vysledky,
                 PozorovatelTreninku& pozorovatel, PravidloUceni pravidlo)
    : sit_(sit),
      mnozina_(nullptr),
      dekodovana_(&mnozina),
      vysledky_(vysledky),
      pozorovatel_(pozorovatel),
      pravidlo_(pravidlo) {}

// Stopping leaves the network untouched, so the next call resumes mid-epoch. A pause after a
// decoding error is not Bezi, so it takes the starting branch as well.
void Trenink::ucit() {
    if (stav_ == StavTreninku::Bezi) {
        stav_ = StavTreninku::Zastaveno;
        pozorovatel_.casovac(false);
        pozorovatel_.povolTlacitka(true);
        return;
    }
    stav_ = StavTreninku::Bezi;
    pozorovatel_.casovac(true);
    pozorovatel_.povolTlacitka(false);
    // E is exactly 0 only right after an initialisation (or an epoch of
    // perfect patterns so far): that is where a training run's time starts.
    if (sit_.chybaE == 0.0f) sit_.casStartu = Now();
}

int Trenink::pocetVzoru() {
    if (!mnozina_) return static_cast<int>(dekodovana_->vstupy.size());
    // platne_ forces the first fill even if the list's version happens to equal the initial verze_
    // of 0.
    if (!platne_ || verze_ != mnozina_->Version()) {
        verze_ = mnozina_->Version();
        platne_ = true;
        pocet_ = mnozina_->Count();
        // Clearing the flags is enough to drop the old lines; stale bytes in hodnoty_ are not read
        // until their line is decoded again.
        dekodovano_.assign(static_cast<std::size_t>(pocet_), false);
        hodnoty_.resize(static_cast<std::size_t>(pocet_) * k_neur_vstup);
    }
    return pocet_;
}

void Trenink::nactiRadek(int i) {
    float* vstup = sit_.vstup;
    // A position outside the set (an empty set, a record's odd index) reads
    // the empty line, which fails.
    if (i < 0 || i >= pocet_) {
        dekodujRadek(mnozina_->LineView(i), vstup);
        return;
    }
    const std::size_t radek = static_cast<std::size_t>(i);
    std::uint8_t* h = &hodnoty_[radek * k_neur_vstup];
    if (dekodovano_[radek]) {
        for (int j = 0; j < k_neur_vstup; ++j) vstup[j] = static_cast<float>(h[j]);
        return;
    }
    // A line that does not decode throws here each time it is reached, with
    // the values before its bad position stored, and is never kept.
    dekodujRadek(mnozina_->LineView(i), vstup);
    // Leaving early is harmless: vstup already holds the whole decoded line for this presentation,
    // and the partly copied row stays unflagged.
    for (int j = 0; j < k_neur_vstup; ++j) {
        if (!(vstup[j] >= 0.0f && vstup[j] <= 255.0f)) return;  // not a byte: decoded afresh each time
        h[j] = static_cast<std::uint8_t>(vstup[j]);
    }
    dekodovano_[radek] = true;
}

bool Trenink::krok() {
    // Advancing before the line is read means that one which throws is not retried on resuming;
    // training goes on with the line after it.
    ++sit_.indexVzoru;
    const int pocet = pocetVzoru();
    // With 20 lines, index 19 is the last presentation and 20 closes the epoch. When training
    // stops here, chybaE and pocetEpoch keep their values for tik to report.
    if (sit_.indexVzoru > pocet - 1) {
        if (sit_.chybaE <= sit_.pozadChyba) {
            vypisVysledku(sit_, vysledky_);
            sit_.casUceni = Now() - sit_.casStartu;
            return false;
        }
        ++sit_.pocetEpoch;
        pozorovatel_.epochaPokracuje(sit_.chybaE, sit_.pocetEpoch);
        // The rate comes from the finished epoch's error, so it must be computed before chybaE is
        // cleared.
        sit_.koefUceni = novyKoefUceni(pravidlo_, sit_.chybaE);
        sit_.chybaE = 0.0f;
        sit_.indexVzoru = 0;
    }
    if (mnozina_) {
        nactiRadek(sit_.indexVzoru);
    } else {
        const auto& radek = dekodovana_->vstupy[static_cast<std::size_t>(sit_.indexVzoru)];
        std::copy(radek.begin(), radek.end(), sit_.vstup);
    }
    const std::int32_t* cil = tabulkaCilu[sit_.indexVzoru % 10];
    for (int o = 0; o < k_neur_vystup; ++o) sit_.pozadVystup[o] = static_cast<float>(cil[o]);
    vypocetSite(sit_);
    uceniVzoru(sit_);
    return true;
}

void Trenink::tik(int iteraci) {
    // A tick left queued after a stop must not present anything.
    if (stav_ != StavTreninku::Bezi) return;
    // The timer stays off during the batch and comes back on only if every step ran; finishing or
    // throwing leaves it off.
    pozorovatel_.casovac(false);
    for (int i = 0; i < iteraci; ++i) {
        bool pokracovat;
        try {
            pokracovat = krok();
        } catch (...) {
            // Set before rethrowing, so that the next ucit call starts training again instead of
            // stopping it.
            stav_ = StavTreninku::PozastavenoChybou;
            throw;
        }
        if (!pokracovat) {
            stav_ = StavTreninku::Zastaveno;
            pozorovatel_.povolTlacitka(true);
            pozorovatel_.uceniDokonceno(sit_.chybaE, sit_.pocetEpoch, sit_.casUceni);
            return;
        }
    }
    pozorovatel_.casovac(true);
}

void vypisVysledku(NeuronovaSit& sit, TStrings& vysledky) {
    vysledky.Clear();
    std::string radek = "Výstup sítě: ";
    std::int32_t odpovedi[k_neur_vystup];
    for (int i = 0; i < k_neur_vystup; ++i) {
        const bool aktivni = sit.vystup[i] >= 0.5f;
        // Overwrites the raw output, so 0.5 becomes 1 and 0.49 becomes 0 for later readers too.
        sit.vystup[i] = aktivni ? 1.0f : 0.0f;
        odpovedi[i] = aktivni ? 1 : 0;
        radek += aktivni ? '1' : '0';
    }
    vysledky.AppendText(radek);
    vyhodnoceniOdpovedi(vysledky, odpovedi);
}
