/*
 * Trains a network the way the window does, as the yardstick for the command line's training.
 * radkyVzoru supplies the lines, dekoduj turns them into the decoded set for one side, and
 * jakoOkno feeds the same lines as text to Trenink for the other. The two resulting networks then
 * meet in ocekavejStejne, which compares them field by field.
 */
#include "tests/training/ridic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace clitest {

std::vector<std::string> radkyVzoru() {
    std::ifstream f(WB_DATA_DIR "/Vzory.txt", std::ios::binary);
    std::vector<std::string> r;
    for (std::string s; std::getline(f, s);) {
        // The file is read in binary, so a CRLF ending would leave its carriage return on the
        // line.
        if (!s.empty() && s.back() == '\r') s.pop_back();
        r.push_back(s);
    }
    return r;
}

DekodovanaMnozina dekoduj(const std::vector<std::string>& radky) {
    DekodovanaMnozina d;
    for (const std::string& r : radky) {
        // The element is appended first so that dekodujRadek writes straight into its storage.
        d.vstupy.emplace_back();
        dekodujRadek(r, d.vstupy.back().data());
    }
    return d;
}

void ocekavejStejne(const NeuronovaSit& a, const NeuronovaSit& b) {
// Compares bytes, not values: 0.0 and -0.0 differ, and a NaN equals an identical NaN.
#define STEJNE_POLE(f) EXPECT_EQ(std::memcmp(a.f, b.f, sizeof a.f), 0) << #f
    STEJNE_POLE(vstup);
    STEJNE_POLE(skrytVystup);
    STEJNE_POLE(vystup);
    STEJNE_POLE(pozadVystup);
    STEJNE_POLE(wSkryt);
    STEJNE_POLE(wVyst);
    STEJNE_POLE(dwSkryt);
    STEJNE_POLE(dwVyst);
    STEJNE_POLE(skrytPrahy);
    STEJNE_POLE(vystPrahy);
    STEJNE_POLE(dSkrytPrahy);
    STEJNE_POLE(dVystPrahy);
    STEJNE_POLE(chybaVyst);
#undef STEJNE_POLE
    EXPECT_EQ(std::memcmp(&a.koefUceni, &b.koefUceni, sizeof a.koefUceni), 0);
    EXPECT_EQ(std::memcmp(&a.chybaE, &b.chybaE, sizeof a.chybaE), 0);
    EXPECT_EQ(std::memcmp(&a.chybaVzoru, &b.chybaVzoru, sizeof a.chybaVzoru), 0);
    EXPECT_EQ(a.pozadChyba, b.pozadChyba);
    EXPECT_EQ(a.indexVzoru, b.indexVzoru);
    EXPECT_EQ(a.pocetEpoch, b.pocetEpoch);
}

namespace {
// The clock lambda in jakoOkno captures nothing and reads its second from here; one copy per
// thread keeps parallel calls from overwriting each other's seed.
thread_local std::time_t t_sekunda;
}

Okno jakoOkno(const std::vector<std::string>& radky, std::int64_t seed, PravidloUceni pravidlo, double cil,
              int maxEpoch, const VahyExportu* pocatek) {
    struct Pozorovatel : PozorovatelTreninku {
        std::vector<float>* E;
        void casovac(bool) override {}
        void povolTlacitka(bool) override {}
        void epochaPokracuje(float e, std::int32_t) override { E->push_back(e); }
        void uceniDokonceno(float, std::int32_t, TDateTime) override {}
    };
    Okno o;
    t_sekunda = static_cast<std::time_t>(seed);
    inicializujSit(o.sit, [] { return t_sekunda; });
    // Must follow inicializujSit, so that the export's weights replace the seeded ones.
    if (pocatek) pouzijVahy(*pocatek, o.sit);
    o.sit.pozadChyba = cil;
    if (maxEpoch == 0) return o;
    TStrings mnozina, vysledky;
    for (const std::string& r : radky) mnozina.Add(r);
    Pozorovatel p;
    p.E = &o.E;
    Trenink t(o.sit, mnozina, vysledky, p, pravidlo);
    t.ucit();
    const int posledni = static_cast<int>(radky.size()) - 1;
    while (t.stav() == StavTreninku::Bezi) {
        // The last line of epoch N is presented while pocetEpoch is still N - 1: for maxEpoch 40
        // the loop ends here at 39.
        if (o.sit.pocetEpoch == maxEpoch - 1 && o.sit.indexVzoru == posledni) {
            // The stop the window would make at this epoch end, if any.
            if (o.sit.chybaE <= cil) t.tik();
            break;
        }
        t.tik(1);
    }
    o.dosazeno = t.stav() == StavTreninku::Zastaveno;
    // pocetEpoch does not yet count the epoch just finished, hence the one added.
    o.epoch = o.sit.pocetEpoch + 1;
    // epochaPokracuje reports only the epochs that training went on from, so the final error is
    // appended by hand.
    o.E.push_back(o.sit.chybaE);
    return o;
}

}  // namespace clitest
