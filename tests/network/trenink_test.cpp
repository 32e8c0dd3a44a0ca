// The training driver: epoch ends, stops, the learning-rate rules, failing
// lines, restarts, and the trainer's recognition report.
#include "network/trenink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string bila(88, '0');

std::string cerna(int k) {
    std::string s = bila;
    s[static_cast<std::size_t>(k)] = '1';
    return s;
}

TStrings mnozinaZ(const std::vector<std::string>& radky) {
    TStrings t;
    for (const auto& r : radky) t.Add(r);
    return t;
}

struct Konec {
    float E;
    std::int32_t pocetEpoch;
    TDateTime casUceni;
    std::string zprava;
};

// Records what the driver tells the main window.
class Zaznam : public PozorovatelTreninku {
public:
    explicit Zaznam(const TStrings& vysledky) : vysledky_(vysledky) {}
    void casovac(bool zapnout) override {
        casovacZapnut = zapnout;
        ++prepnutiCasovace;
    }
    void povolTlacitka(bool povolit) override {
        tlacitkaPovolena = povolit;
        if (povolit) ++povoleni;
    }
    void epochaPokracuje(float chybaE, std::int32_t pocetEpoch) override { epochy.push_back({chybaE, pocetEpoch}); }
    void uceniDokonceno(float chybaE, std::int32_t pocetEpoch, TDateTime casUceni) override {
        konce.push_back({chybaE, pocetEpoch, casUceni, vysledky_.Text()});
    }

    bool casovacZapnut = false;
    int prepnutiCasovace = 0;
    bool tlacitkaPovolena = true;
    int povoleni = 0;
    std::vector<std::pair<float, std::int32_t>> epochy;
    std::vector<Konec> konce;

private:
    const TStrings& vysledky_;
};

// A fake calendar: Now() returns whatever the test sets.
double hodinyTestu = 0.0;
TDateTime nynejsiTestu() { return TDateTime(hodinyTestu); }
std::time_t pevnyCas() { return 1700000000; }

class TreninkTest : public ::testing::Test {
protected:
    void SetUp() override {
        hodinyTestu = 45000.0;
        SetNowFunction(nynejsiTestu);
    }
    void TearDown() override { SetNowFunction(nullptr); }

    // Ticks until the driver leaves Running, at most `nejvic` ticks.
    void dokudBezi(Trenink& t, int nejvic = 100000) {
        for (int i = 0; i < nejvic && t.stav() == StavTreninku::Bezi; ++i) t.tik();
    }

    // A default record learns nothing until an epoch end sets koefUceni: all
    // weights and koefUceni are 0, every output is 0, so every pattern has
    // the error 0.5 and the sum of an epoch of n lines is exactly n / 2.
    NeuronovaSit sit;
    TStrings vysledky;
    Zaznam pozorovatel{vysledky};
};

// A network that maps line 0 (pixel 0 black) to digit 0 and line 1 (pixel 1
// black) to digit 1 with outputs clipped to exactly 0 and 1, so its pattern
// errors are 0 unless `vahaJednicky` keeps output 8 short of 1.
NeuronovaSit presnaSit(float vahaJednicky) {
    NeuronovaSit s;
    s.koefUceni = 0.1f;
    s.wSkryt[0][0] = 16.0f;
    s.wSkryt[1][1] = 16.0f;
    s.wVyst[0][9] = 16.0f;
    s.wVyst[1][8] = vahaJednicky;
    return s;
}

TEST_F(TreninkTest, StopsWhenEqualToTheRequiredErrorButNotJustBelowIt) {
    // 100 lines: the first tick presents them all (E = 50 exactly), the
    // second meets the epoch end at its first iteration.
    const TStrings mnozina = mnozinaZ(std::vector<std::string>(100, bila));
    struct Pripad {
        double pozadChyba;
        bool zastavi;
    };
    for (const Pripad p : {Pripad{50.0, true}, Pripad{std::nextafter(50.0, 0.0), false}}) {
        SCOPED_TRACE(p.pozadChyba);
        sit = NeuronovaSit();
        sit.pozadChyba = p.pozadChyba;
        Zaznam z(vysledky);
        Trenink t(sit, mnozina, vysledky, z, PravidloUceni::CelaCast);
        t.ucit();
        t.tik();
        ASSERT_TRUE(z.konce.empty() && z.epochy.empty());
        t.tik();
        if (p.zastavi) {
            ASSERT_EQ(z.konce.size(), 1u);
            EXPECT_EQ(z.konce[0].E, 50.0f);
            EXPECT_EQ(z.konce[0].pocetEpoch, 0);
            EXPECT_TRUE(z.epochy.empty());
            EXPECT_EQ(t.stav(), StavTreninku::Zastaveno);
            EXPECT_FALSE(z.casovacZapnut);
            EXPECT_TRUE(z.tlacitkaPovolena);
            // Past the last line, so a restart meets the epoch end at once.
            EXPECT_EQ(sit.indexVzoru, 100);
            EXPECT_EQ(sit.chybaE, 50.0f);
        } else {
            EXPECT_TRUE(z.konce.empty());
            ASSERT_EQ(z.epochy.size(), 1u);
            EXPECT_EQ(z.epochy[0], std::make_pair(50.0f, 1));
            EXPECT_EQ(sit.koefUceni, 0.5f);
            EXPECT_EQ(sit.indexVzoru, 99);
            EXPECT_EQ(t.stav(), StavTreninku::Bezi);
            EXPECT_TRUE(z.casovacZapnut);
        }
    }
}

TEST_F(TreninkTest, RequiredErrorZeroStopsOnlyWhenEveryPatternIsExact) {
    const TStrings mnozina = mnozinaZ({cerna(0), cerna(1)});
    struct Pripad {
        float vahaJednicky;
        bool presna;
    };
    for (const Pripad p : {Pripad{16.0f, true}, Pripad{15.9f, false}}) {
        SCOPED_TRACE(p.vahaJednicky);
        sit = presnaSit(p.vahaJednicky);
        Zaznam z(vysledky);
        Trenink t(sit, mnozina, vysledky, z, PravidloUceni::Umerne);
        sit.pozadChyba = 0.0;  // the scroll bar at its first position
        t.ucit();
        t.tik();
        if (p.presna) {
            ASSERT_EQ(z.konce.size(), 1u);
            EXPECT_EQ(z.konce[0].E, 0.0f);
            EXPECT_TRUE(z.epochy.empty());
        } else {
            // Output 8 reaches only 15.9/16: a tiny error, never accepted as 0.
            EXPECT_TRUE(z.konce.empty());
            ASSERT_FALSE(z.epochy.empty());
            EXPECT_GT(z.epochy[0].first, 0.0f);
            EXPECT_LT(z.epochy[0].first, 0.001f);
        }
    }
}

TEST_F(TreninkTest, FiveEpochRunCountsFourEpochsAndStopsAtTheFifth) {
    TStrings mnozina;
    mnozina.LoadFromFile(std::string(WB_DATA_DIR) + "/Vzory.txt");
    while (mnozina.Count() > 20) mnozina.Delete(20);

    // A first run from fixed weights records the error of every epoch...
    inicializujSit(sit, pevnyCas);
    sit.pozadChyba = -1.0;
    {
        Zaznam z(vysledky);
        Trenink t(sit, mnozina, vysledky, z, PravidloUceni::CelaCast);
        t.ucit();
        while (z.epochy.size() < 5) t.tik();
        pozorovatel.epochy.assign(z.epochy.begin(), z.epochy.begin() + 5);
    }
    const float e5 = pozorovatel.epochy[4].first;
    for (int i = 0; i < 4; ++i) ASSERT_GT(pozorovatel.epochy[static_cast<std::size_t>(i)].first, e5);

    // ...and the same run, asked for the fifth epoch's error, stops there.
    NeuronovaSit druha;
    inicializujSit(druha, pevnyCas);
    druha.pozadChyba = e5;
    Zaznam z(vysledky);
    Trenink t(druha, mnozina, vysledky, z, PravidloUceni::CelaCast);
    t.ucit();
    dokudBezi(t);
    ASSERT_EQ(z.konce.size(), 1u);
    EXPECT_EQ(z.konce[0].E, e5);
    EXPECT_EQ(z.konce[0].pocetEpoch, 4);
    EXPECT_EQ(druha.pocetEpoch, 4);
    ASSERT_EQ(z.epochy.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(z.epochy[static_cast<std::size_t>(i)].first, pozorovatel.epochy[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(z.epochy[static_cast<std::size_t>(i)].second, i + 1);
    }
}

TEST(PravidloUceniTest, WholePartAndProportionalRules) {
    struct Pripad {
        PravidloUceni pravidlo;
        float E;
        double ocekavano;
    };
    const Pripad pripady[] = {
        {PravidloUceni::CelaCast, 12.7f, 0.12}, {PravidloUceni::CelaCast, 3.97f, 0.03},
        {PravidloUceni::CelaCast, 0.8f, 0.0},   {PravidloUceni::CelaCast, 1.0f, 0.01},
        {PravidloUceni::CelaCast, 0.0f, 0.0},   {PravidloUceni::Umerne, 12.7f, 12.7f * 0.01},
        {PravidloUceni::Umerne, 0.5f, 0.005},   {PravidloUceni::Umerne, 0.8f, 0.8f * 0.01},
    };
    for (const Pripad& p : pripady) {
        SCOPED_TRACE(p.E);
        // Formed in double, rounded once to float.
        EXPECT_EQ(novyKoefUceni(p.pravidlo, p.E), static_cast<float>(p.ocekavano));
    }
    EXPECT_FLOAT_EQ(novyKoefUceni(PravidloUceni::Umerne, 0.8f), 0.008f);
    EXPECT_FLOAT_EQ(novyKoefUceni(PravidloUceni::Umerne, 12.7f), 0.127f);
}

// An epoch ending with E = 0.8 above a required error of 0.5: the whole-part
// rule stops learning (only the momentum, here zero, moves the weights); the
// proportional rule learns on at 0.008.
TEST_F(TreninkTest, EpochWithErrorBelowOneUnderBothRules) {
    TStrings mnozina;
    for (int i = 0; i < 150; ++i) mnozina.Add(cerna(i % 88));
    for (PravidloUceni pravidlo : {PravidloUceni::CelaCast, PravidloUceni::Umerne}) {
        inicializujSit(sit, pevnyCas);
        const NeuronovaSit pred = sit;
        sit.pozadChyba = 0.5;
        sit.chybaE = 0.8f;
        sit.indexVzoru = mnozina.Count() - 1;
        Zaznam z(vysledky);
        Trenink t(sit, mnozina, vysledky, z, pravidlo);
        t.ucit();
        t.tik();
        ASSERT_EQ(z.epochy.size(), 1u);
        EXPECT_EQ(z.epochy[0], std::make_pair(0.8f, 1));
        EXPECT_EQ(sit.indexVzoru, 99);
        const bool beze = std::memcmp(sit.wSkryt, pred.wSkryt, sizeof sit.wSkryt) == 0 &&
                          std::memcmp(sit.wVyst, pred.wVyst, sizeof sit.wVyst) == 0;
        if (pravidlo == PravidloUceni::CelaCast) {
            EXPECT_EQ(sit.koefUceni, 0.0f);
            EXPECT_TRUE(beze);
        } else {
            EXPECT_FLOAT_EQ(sit.koefUceni, 0.008f);
            EXPECT_FALSE(beze);
        }
    }
}

TEST_F(TreninkTest, TimerAndButtonsFollowStartTickAndStop) {
    const TStrings mnozina = mnozinaZ({bila, bila, bila});
    sit.pozadChyba = 0.0;
    Trenink t(sit, mnozina, vysledky, pozorovatel);
    t.ucit();
    EXPECT_EQ(t.stav(), StavTreninku::Bezi);
    EXPECT_TRUE(pozorovatel.casovacZapnut);
    EXPECT_FALSE(pozorovatel.tlacitkaPovolena);
    const int pred = pozorovatel.prepnutiCasovace;
    t.tik();
    // Off first, on again last, so ticks never overlap.
    EXPECT_EQ(pozorovatel.prepnutiCasovace, pred + 2);
    EXPECT_TRUE(pozorovatel.casovacZapnut);
    EXPECT_FALSE(pozorovatel.tlacitkaPovolena);
    t.ucit();
    EXPECT_EQ(t.stav(), StavTreninku::Zastaveno);
    EXPECT_FALSE(pozorovatel.casovacZapnut);
    EXPECT_TRUE(pozorovatel.tlacitkaPovolena);
    // A tick that arrives after the stop changes nothing.
    const std::int32_t index = sit.indexVzoru;
    t.tik();
    EXPECT_EQ(sit.indexVzoru, index);
    EXPECT_FALSE(pozorovatel.casovacZapnut);
    // Stopping with "Učení" shows nothing.
    EXPECT_TRUE(pozorovatel.konce.empty());
}

TEST_F(TreninkTest, BadLinePausesTrainingAndResumesAfterIt) {
    std::string vadna = cerna(3);
    vadna[9] = 'x';
    const TStrings mnozina = mnozinaZ({cerna(20), vadna, cerna(40)});
    inicializujSit(sit, pevnyCas);

    // What the first line alone does to the network.
    NeuronovaSit ocekavana = sit;
    ocekavana.indexVzoru = 0;
    for (int k = 0; k < 88; ++k) ocekavana.vstup[k] = k == 20 ? 1.0f : 0.0f;
    for (int o = 0; o < 10; ++o) ocekavana.pozadVystup[o] = static_cast<float>(tabulkaCilu[0][o]);
    vypocetSite(ocekavana);
    uceniVzoru(ocekavana);

    Trenink t(sit, mnozina, vysledky, pozorovatel);
    t.ucit();
    EXPECT_THROW(t.tik(), EConvertError);
    EXPECT_EQ(t.stav(), StavTreninku::PozastavenoChybou);
    EXPECT_FALSE(pozorovatel.casovacZapnut);
    EXPECT_FALSE(pozorovatel.tlacitkaPovolena);
    EXPECT_EQ(sit.indexVzoru, 1);
    EXPECT_EQ(std::memcmp(sit.wSkryt, ocekavana.wSkryt, sizeof sit.wSkryt), 0);
    EXPECT_EQ(std::memcmp(sit.wVyst, ocekavana.wVyst, sizeof sit.wVyst), 0);
    EXPECT_EQ(sit.chybaE, ocekavana.chybaE);
    // Positions 0..8 of the bad line were stored, the rest is the first line's.
    for (int k = 0; k < 88; ++k) {
        const float cekam = k < 9 ? (k == 3 ? 1.0f : 0.0f) : (k == 20 ? 1.0f : 0.0f);
        EXPECT_EQ(sit.vstup[k], cekam) << k;
    }

    // "Učení" resumes with the line after the bad one: line 2, the epoch end,
    // line 0, then the bad line again.
    t.ucit();
    EXPECT_EQ(t.stav(), StavTreninku::Bezi);
    EXPECT_FALSE(pozorovatel.tlacitkaPovolena);
    EXPECT_THROW(t.tik(), EConvertError);
    ASSERT_EQ(pozorovatel.epochy.size(), 1u);
    EXPECT_EQ(pozorovatel.epochy[0].second, 1);
    EXPECT_EQ(sit.indexVzoru, 1);
    EXPECT_EQ(pozorovatel.povoleni, 0);

    // From the pause, "Učení" runs again; only a stop enables the buttons.
    t.ucit();
    EXPECT_EQ(t.stav(), StavTreninku::Bezi);
    t.ucit();
    EXPECT_EQ(t.stav(), StavTreninku::Zastaveno);
    EXPECT_TRUE(pozorovatel.tlacitkaPovolena);
}

TEST_F(TreninkTest, AChangeOfTheSetTakesEffectAtTheNextPresentation) {
    // The lines are kept decoded between presentations: a change of the
    // list must still reach the next one, line by line.
    TStrings mnozina = mnozinaZ({cerna(20), cerna(30)});
    Trenink t(sit, mnozina, vysledky, pozorovatel);
    const auto cerne = [this] {
        std::vector<int> k;
        for (int j = 0; j < 88; ++j)
            if (sit.vstup[j] != 0.0f) k.push_back(j);
        return k;
    };
    t.ucit();
    t.tik(2);
    EXPECT_EQ(cerne(), std::vector<int>{30});

    // Line 0 replaced: the epoch end, then the new line 0.
    mnozina.SetText(cerna(50) + "\r\n" + cerna(30) + "\r\n");
    t.tik(1);
    EXPECT_EQ(cerne(), std::vector<int>{50});

    // Line 1 broken at position 40: it fails when reached, with positions
    // 0..39 of it stored over line 0's.
    std::string vadna = cerna(7);
    vadna[40] = '?';
    mnozina.SetText(cerna(50) + "\r\n" + vadna + "\r\n");
    EXPECT_THROW(t.tik(1), EConvertError);
    EXPECT_EQ(cerne(), (std::vector<int>{7, 50}));

    // Mended, and a line added: the resumed training reads both.
    mnozina.SetText(cerna(50) + "\r\n" + cerna(8) + "\r\n");
    mnozina.Add(cerna(80));
    t.ucit();
    t.tik(1);
    EXPECT_EQ(cerne(), std::vector<int>{80});
    t.tik(2);
    EXPECT_EQ(cerne(), std::vector<int>{8});
    EXPECT_EQ(pozorovatel.epochy.size(), 2u);
}

TEST_F(TreninkTest, RestartAfterAStopByTheRequiredError) {
    const TStrings mnozina = mnozinaZ({bila, bila});  // E = 1.0, nothing learns
    sit.pozadChyba = 1.0;
    Trenink t(sit, mnozina, vysledky, pozorovatel, PravidloUceni::CelaCast);
    sit.chybaE = 0.0f;
    hodinyTestu = 45000.0;
    t.ucit();
    hodinyTestu = 45000.0 + 65.0 / 86400;
    t.tik();
    ASSERT_EQ(pozorovatel.konce.size(), 1u);
    EXPECT_EQ(pozorovatel.konce[0].casUceni.Val, hodinyTestu - 45000.0);

    // Same required error: the next tick stops at its first iteration, with
    // the same report and the time still counted from the first start.
    hodinyTestu = 45000.0 + 600.0 / 86400;
    const NeuronovaSit pred = sit;
    t.ucit();
    t.tik();
    ASSERT_EQ(pozorovatel.konce.size(), 2u);
    EXPECT_EQ(pozorovatel.konce[1].E, 1.0f);
    EXPECT_EQ(pozorovatel.konce[1].pocetEpoch, 0);
    EXPECT_EQ(pozorovatel.konce[1].zprava, pozorovatel.konce[0].zprava);
    EXPECT_EQ(pozorovatel.konce[1].casUceni.Val, hodinyTestu - 45000.0);
    EXPECT_EQ(std::memcmp(sit.wSkryt, pred.wSkryt, sizeof sit.wSkryt), 0);
    EXPECT_TRUE(pozorovatel.epochy.empty());

    // Lowered: the same epoch end now lets training go on from line 0.
    sit.pozadChyba = 0.5;
    t.ucit();
    t.tik();
    ASSERT_FALSE(pozorovatel.epochy.empty());
    EXPECT_EQ(pozorovatel.epochy[0], std::make_pair(1.0f, 1));
    EXPECT_EQ(pozorovatel.konce.size(), 2u);
    EXPECT_EQ(t.stav(), StavTreninku::Bezi);
}

TEST_F(TreninkTest, RestartAfterAnExactStopTakesANewStartTime) {
    const TStrings mnozina = mnozinaZ({cerna(0), cerna(1)});
    sit = presnaSit(16.0f);
    Trenink t(sit, mnozina, vysledky, pozorovatel);
    hodinyTestu = 45000.0;
    t.ucit();
    t.tik();
    ASSERT_EQ(pozorovatel.konce.size(), 1u);
    hodinyTestu = 45001.0;
    t.ucit();
    hodinyTestu = 45001.0 + 3.0 / 86400;
    t.tik();
    ASSERT_EQ(pozorovatel.konce.size(), 2u);
    EXPECT_EQ(pozorovatel.konce[1].casUceni.Val, hodinyTestu - 45001.0);
}

TEST_F(TreninkTest, EmptySetStopsAtOnceAfterInitialisation) {
    const TStrings mnozina;
    inicializujSit(sit, pevnyCas);
    vysledky.Add("stará zpráva");
    Trenink t(sit, mnozina, vysledky, pozorovatel);
    t.ucit();
    t.tik();
    ASSERT_EQ(pozorovatel.konce.size(), 1u);
    EXPECT_EQ(pozorovatel.konce[0].E, 0.0f);
    EXPECT_EQ(pozorovatel.konce[0].pocetEpoch, 0);
    EXPECT_EQ(vysledky.Text(), "Výstup sítě: 0000000000\r\n\r\nNenalezena žádná podobnost\r\n");
    EXPECT_EQ(t.stav(), StavTreninku::Zastaveno);
}

TEST_F(TreninkTest, SetThatBecameEmptyWithErrorAboveTheRequiredFails) {
    const TStrings mnozina;
    sit.chybaE = 1.5f;
    sit.indexVzoru = 4;
    Trenink t(sit, mnozina, vysledky, pozorovatel);
    t.ucit();
    EXPECT_THROW(t.tik(), EConvertError);
    ASSERT_EQ(pozorovatel.epochy.size(), 1u);
    EXPECT_EQ(pozorovatel.epochy[0], std::make_pair(1.5f, 1));
    EXPECT_EQ(sit.indexVzoru, 0);
    EXPECT_EQ(sit.koefUceni, 0.01f);
    EXPECT_EQ(t.stav(), StavTreninku::PozastavenoChybou);
}

TEST_F(TreninkTest, OneLineSetEndsAnEpochAtEveryLaterIteration) {
    const TStrings mnozina = mnozinaZ({bila});
    Trenink t(sit, mnozina, vysledky, pozorovatel);
    t.ucit();
    t.tik();
    // Iteration 1 presents line 0; each of the other 99 ends an epoch and
    // presents line 0 again.
    ASSERT_EQ(pozorovatel.epochy.size(), 99u);
    for (std::size_t i = 0; i < 99; ++i) EXPECT_EQ(pozorovatel.epochy[i].second, static_cast<int>(i) + 1);
    EXPECT_EQ(pozorovatel.epochy[0].first, 0.5f);
    EXPECT_EQ(sit.indexVzoru, 0);
    EXPECT_EQ(sit.pocetEpoch, 99);
}

TEST_F(TreninkTest, DigitTwoInALineIsTheInputTwo) {
    std::string s = bila;
    s[5] = '2';
    const TStrings mnozina = mnozinaZ({s});
    Trenink t(sit, mnozina, vysledky, pozorovatel);
    t.ucit();
    t.tik();
    EXPECT_EQ(sit.vstup[5], 2.0f);
    EXPECT_EQ(sit.vstup[4], 0.0f);
}

TEST(VypisVysledkuTest, ThresholdsOutputsAndWritesTheMessage) {
    struct Pripad {
        std::vector<int> aktivni;
        const char* text;
    };
    const Pripad pripady[] = {
        {{6}, "Výstup sítě: 0000001000\r\n\r\nZnak byl rozpoznán jako 3\r\n"},
        {{}, "Výstup sítě: 0000000000\r\n\r\nNenalezena žádná podobnost\r\n"},
        {{2, 7}, "Výstup sítě: 0010000100\r\n\r\nČíslo nebylo jednoznačně rozpoznáno\r\nMůže to být: \r\n7, 2"},
    };
    for (const Pripad& p : pripady) {
        NeuronovaSit sit;
        for (int o = 0; o < 10; ++o) sit.vystup[o] = 0.4999999f;
        for (int o : p.aktivni) sit.vystup[o] = 0.5f;
        TStrings memo;
        memo.Add("předchozí text");
        vypisVysledku(sit, memo);
        EXPECT_EQ(memo.Text(), p.text);
        for (int o = 0; o < 10; ++o) {
            const bool a = std::find(p.aktivni.begin(), p.aktivni.end(), o) != p.aktivni.end();
            EXPECT_EQ(sit.vystup[o], a ? 1.0f : 0.0f);
        }
    }
}

}  // namespace
