// The engine's behaviour: the record at program start, the initialisation,
// the activation, and the learning rule on small hand-made cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "network/NeuronovaSit.h"
#include "network/sit_cesty.h"
#include "porovnani.h"
#include "sit_simde.h"

namespace {

// Clocks passed to inicializujSit in place of the system clock. A fixed second makes the drawn
// weights repeat from run to run, and dalsiSekunda is one second later so that a test can ask for
// a different draw.
std::time_t pevnaSekunda() { return 1700000000; }
std::time_t dalsiSekunda() { return 1700000001; }

// Every float of the network part of the record, in field order.
std::vector<float> vsechnyHodnoty(const NeuronovaSit& s, const char* pole) {
    // Finds the field by name in poleSite() and copies its bytes out as floats, so it suits only
    // fields made of floats; the caller has to leave out the others.
    for (const PoleSite& p : poleSite()) {
        if (std::strcmp(p.nazev, pole) != 0) continue;
        std::vector<float> hodnoty(p.velikost / sizeof(float));
        std::memcpy(hodnoty.data(), reinterpret_cast<const unsigned char*>(&s) + p.posun, p.velikost);
        return hodnoty;
    }
    ADD_FAILURE() << "no field " << pole;
    // ADD_FAILURE does not end the test. The empty vector makes a caller's loop run zero times, so
    // a misspelt name shows up only through the failure recorded here.
    return {};
}

TEST(TabulkaCilu, RowDigitHasItsOneInColumnNineMinusDigit) {
    for (int d = 0; d < 10; ++d)
        for (int o = 0; o < 10; ++o)
            EXPECT_EQ(tabulkaCilu[d][o], o == 9 - d ? 1 : 0) << "digit " << d << " column " << o;
}

TEST(NeuronovaSit, DefaultRecordIsTheProgramStartState) {
    const NeuronovaSit s;
    for (const PoleSite& p : poleSite()) {
        const std::string nazev = p.nazev;
        // These are checked one by one below, because their bytes do not read as plain floats: the
        // -1 in indexVzoru has all bits set, which as a float is a NaN and would never equal 0.
        if (nazev == "indexVzoru" || nazev == "pocetEpoch" || nazev == "pozadChyba" || nazev == "casStartu" ||
            nazev == "casUceni")
            continue;
        for (float x : vsechnyHodnoty(s, p.nazev)) ASSERT_EQ(x, 0.0f) << nazev;
    }
    EXPECT_EQ(s.koefUceni, 0.0f);
    EXPECT_EQ(s.pozadChyba, 0.0);
    EXPECT_EQ(s.indexVzoru, -1);
    EXPECT_EQ(s.pocetEpoch, 0);
    EXPECT_EQ(s.casStartu.Val, 0.0);
    EXPECT_EQ(s.casUceni.Val, 0.0);
}

// A record whose every field holds something an initialisation must clear.
NeuronovaSit zaplnenaSit() {
    NeuronovaSit s;
    auto* b = reinterpret_cast<unsigned char*>(&s);
    for (const PoleSite& p : poleSite()) {
        // The element size alone would also admit other four-byte types, so the offset limits the
        // fill to the part of the record before pozadChyba. The later fields get their own values
        // below.
        if (p.prvek != sizeof(float) || p.posun >= offsetof(NeuronovaSit, pozadChyba)) continue;
        for (std::size_t i = 0; i < p.velikost / sizeof(float); ++i) {
            // 7.25 is neither zero nor one of the eleven weights an initialisation can draw, so a
            // field it forgets to write is noticed.
            const float x = 7.25f;
            std::memcpy(b + p.posun + i * sizeof(float), &x, sizeof x);
        }
    }
    s.pozadChyba = 0.25;
    s.indexVzoru = 42;
    s.pocetEpoch = 17;
    s.casStartu = TDateTime(46000.5);
    s.casUceni = TDateTime(0.125);
    return s;
}

TEST(InicializujSit, SetsTheInvariants) {
    NeuronovaSit s = zaplnenaSit();
    inicializujSit(s, pevnaSekunda);

    const std::vector<float> povolene = {-0.5f, -0.4f, -0.3f, -0.2f, -0.1f, 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    std::map<float, int> cetnost;
    for (const char* pole : {"wSkryt", "wVyst"}) {
        for (float w : vsechnyHodnoty(s, pole)) {
            bool znama = false;
            // Compared by bits, so a weight that is merely close to a tenth, or a negative zero,
            // is rejected.
            for (float p : povolene) znama = znama || std::memcmp(&w, &p, sizeof w) == 0;
            ASSERT_TRUE(znama) << pole << " holds " << w;
            ++cetnost[w];
        }
    }
    // 1372 draws over eleven values: each turns up about 125 times.
    ASSERT_EQ(cetnost.size(), 11u);
    // 88 inputs by 14 hidden neurons plus 14 by 10 outputs make the 1372 draws. The bound of 60 is
    // about half of the expected 125, loose enough for chance but not for a badly skewed draw.
    for (const auto& [w, n] : cetnost) EXPECT_GT(n, 60) << "weight " << w;

    for (const char* pole : {"vstup", "skrytVystup", "vystup", "pozadVystup", "dwSkryt", "dwVyst", "skrytPrahy",
                             "vystPrahy", "dSkrytPrahy", "dVystPrahy", "chybaVyst"}) {
        for (float x : vsechnyHodnoty(s, pole)) {
            const float nula = 0.0f;
            // An ordinary comparison would accept -0.0 as equal to 0; the bytes must be those of
            // +0.
            ASSERT_EQ(std::memcmp(&x, &nula, sizeof x), 0) << pole << " holds " << x;
        }
    }
    EXPECT_EQ(s.koefUceni, 0.1f);
    EXPECT_EQ(s.chybaE, 0.0f);
    EXPECT_EQ(s.chybaVzoru, 0.0f);
    EXPECT_EQ(s.indexVzoru, -1);
    EXPECT_EQ(s.pocetEpoch, 0);
    // Not the initialisation's business.
    EXPECT_EQ(s.pozadChyba, 0.25);
    EXPECT_EQ(s.casStartu.Val, 46000.5);
    EXPECT_EQ(s.casUceni.Val, 0.125);
}

TEST(InicializujSit, TheSameSecondGivesTheSameNetworkWhateverCameBefore) {
    NeuronovaSit prvni;
    inicializujSit(prvni, pevnaSekunda);
    // Other users of the C generator in between must not matter.
    std::srand(12345);
    for (int i = 0; i < 10; ++i) (void)std::rand();
    NeuronovaSit druha = zaplnenaSit();
    // The initialisation leaves these three fields alone, so they are made equal by hand;
    // otherwise prvniRozdil would report them. Everything else in druha starts out different and
    // has to be overwritten.
    druha.pozadChyba = prvni.pozadChyba;
    druha.casStartu = prvni.casStartu;
    druha.casUceni = prvni.casUceni;
    druha.indexVzoru = 5;
    inicializujSit(druha, pevnaSekunda);
    EXPECT_EQ(prvniRozdil(prvni, druha), "");
    // A second handed over directly draws what the clock's second draws.
    NeuronovaSit treti = zaplnenaSit();
    treti.pozadChyba = prvni.pozadChyba;
    treti.casStartu = prvni.casStartu;
    treti.casUceni = prvni.casUceni;
    inicializujSitSekundou(treti, pevnaSekunda());
    EXPECT_EQ(prvniRozdil(prvni, treti), "");
}

TEST(InicializujSit, AnotherSecondGivesOtherWeights) {
    NeuronovaSit a, b;
    inicializujSit(a, pevnaSekunda);
    inicializujSit(b, dalsiSekunda);
    EXPECT_NE(std::memcmp(a.wSkryt, b.wSkryt, sizeof a.wSkryt), 0);
    EXPECT_NE(std::memcmp(a.wVyst, b.wVyst, sizeof a.wVyst), 0);
}

TEST(InicializujSit, WithoutAClockUsesTheSystemClock) {
    NeuronovaSit s;
    const std::time_t pred = std::time(nullptr);
    inicializujSit(s);
    const std::time_t po = std::time(nullptr);
    bool shoda = false;
    // The initialisation may have read the clock at any second from pred to po, both included, so
    // each is tried until one reproduces the weights.
    for (std::time_t t = pred; t <= po && !shoda; ++t) {
        // Static, so that the lambda can use it without a capture; a lambda with a capture would
        // not convert to a plain function pointer.
        static std::time_t sekunda;
        sekunda = t;
        NeuronovaSit r;
        inicializujSit(r, [] { return sekunda; });
        shoda = std::memcmp(r.wSkryt, s.wSkryt, sizeof s.wSkryt) == 0;
    }
    EXPECT_TRUE(shoda);
}

TEST(VypocetSite, AllWhiteInputAfterInitialisationGivesZeros) {
    NeuronovaSit s;
    inicializujSit(s, pevnaSekunda);
    // With inputs and thresholds all 0, each sum is 0 whatever weights were drawn, so the result
    // does not depend on the second.
    vypocetSite(s);
    for (float x : s.skrytVystup) EXPECT_EQ(x, 0.0f);
    for (float x : s.vystup) EXPECT_EQ(x, 0.0f);
}

// One case of the activation: the sum is vstup * vaha + prah, and ocekavano is that sum divided by
// 16 and clipped to 0..1.
struct Aktivace {
    const char* nazev;
    float vstup;  // input 0
    float vaha;   // its weight
    float prah;   // threshold
    float ocekavano;
};

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// For example 2 * 5 + 6 = 16 gives exactly 1, 24 is clipped to 1 and -3 to 0. A sum that is NaN
// must give 0, whether it comes from the weight, from 0 times infinity or from infinity minus
// infinity.
const Aktivace aktivace[] = {
    {"sum 16", 1.0f, 16.0f, 0.0f, 1.0f},
    {"sum 16 from input and threshold", 2.0f, 5.0f, 6.0f, 1.0f},
    {"sum 24", 1.0f, 24.0f, 0.0f, 1.0f},
    {"sum -3", 1.0f, -3.0f, 0.0f, 0.0f},
    {"sum 4", 1.0f, 4.0f, 0.0f, 0.25f},
    {"sum 4 from threshold alone", 0.0f, 1.0f, 4.0f, 0.25f},
    {"input 2 counts twice", 2.0f, 4.0f, 0.0f, 0.5f},
    {"sum just below 16", 1.0f, 15.999999f, 0.0f, static_cast<float>(15.999999f * 0.0625)},
    {"NaN weight", 1.0f, nan, 0.0f, 0.0f},
    {"zero input times infinite weight", 0.0f, inf, 0.0f, 0.0f},
    {"infinite weight", 1.0f, inf, 0.0f, 1.0f},
    {"negative infinite weight", 1.0f, -inf, 0.0f, 0.0f},
    {"infinities cancel", 1.0f, inf, -inf, 0.0f},
};

// Each case in every hidden neuron and every output, on every code path, so
// each vector lane meets it.
TEST(VypocetSite, ClippedLinearActivation) {
    for (const sit_cesty::Cesta* cesta : testovaneCesty()) {
        for (const Aktivace& a : aktivace) {
            for (int h = 0; h < k_neur_skryt; ++h) {
                // A fresh record each time leaves all other weights and thresholds at 0, so every
                // neuron but h must output 0.
                NeuronovaSit s;
                s.vstup[3] = a.vstup;
                s.wSkryt[3][h] = a.vaha;
                s.skrytPrahy[h] = a.prah;
                cesta->vypocet(s);
                for (int i = 0; i < k_neur_skryt; ++i)
                    ASSERT_EQ(s.skrytVystup[i], i == h ? a.ocekavano : 0.0f)
                        << cesta->nazev << ", " << a.nazev << " in hidden " << h << ", neuron " << i;
            }
            for (int o = 0; o < k_neur_vystup; ++o) {
                // Hidden neuron 5 outputs exactly 1 and feeds the case.
                NeuronovaSit s;
                s.vstup[0] = 1.0f;
                // 1 * 16 / 16 = 1, so the output neuron's sum is just its weight from hidden
                // neuron 5 plus its threshold.
                s.wSkryt[0][5] = 16.0f;
                s.skrytVystup[0] = 1.0f;  // stale value the pass must overwrite
                s.wVyst[5][o] = a.vstup * a.vaha;
                // A zero input cannot come from neuron 5, and the product 0 * infinity would
                // already be NaN in the weight. The case goes through hidden neuron 0 instead,
                // whose fresh output is 0. If its stale 1 survived, "sum 4 from threshold alone"
                // would sum to 5 and give 0.3125, not 0.25.
                if (a.vstup == 0.0f) s.wVyst[5][o] = 0.0f, s.wVyst[0][o] = a.vaha;
                s.vystPrahy[o] = a.prah;
                cesta->vypocet(s);
                for (int i = 0; i < k_neur_vystup; ++i)
                    ASSERT_EQ(s.vystup[i], i == o ? a.ocekavano : 0.0f)
                        << cesta->nazev << ", " << a.nazev << " in output " << o << ", neuron " << i;
            }
        }
    }
}

TEST(VypocetSite, ChangesOnlyTheOutputs) {
    NeuronovaSit s;
    inicializujSit(s, pevnaSekunda);
    for (int j = 0; j < k_neur_vstup; j += 3) s.vstup[j] = 1.0f;
    // Non-zero values in fields the pass should not touch, so that clearing them would show.
    for (float& x : s.dwSkryt[7]) x = 0.5f;
    s.chybaE = 3.0f;
    NeuronovaSit pred = s;
    vypocetSite(s);
    // Only the two output arrays are taken over from the result; any other difference between the
    // records is then a change the pass must not make.
    std::memcpy(pred.skrytVystup, s.skrytVystup, sizeof s.skrytVystup);
    std::memcpy(pred.vystup, s.vystup, sizeof s.vystup);
    EXPECT_EQ(prvniRozdil(pred, s), "");
}

// One output off its target, as in the worked example: target 1, output
// 0.25, a hidden output of 0.5 and a previous change of 0.02.
TEST(UceniVzoru, WorkedExample) {
    NeuronovaSit s;
    s.koefUceni = 0.1f;
    for (int o = 0; o < k_neur_vystup; ++o) s.pozadVystup[o] = static_cast<float>(tabulkaCilu[3][o]);
    // Outputs are set by hand and vypocetSite is not called, since it would overwrite them. Only
    // output 6, the column of digit 3, is off its target.
    for (int o = 0; o < k_neur_vystup; ++o) s.vystup[o] = s.pozadVystup[o];
    s.vystup[6] = 0.25f;
    s.skrytVystup[2] = 0.5f;
    s.dwVyst[2][6] = 0.02f;
    s.chybaE = 1.0f;

    uceniVzoru(s);

    EXPECT_EQ(s.chybaVyst[6], 0.75f);
    // Half the squared error: 0.75 * 0.75 / 2 = 0.28125. It is added to the 1.0 already in chybaE,
    // which runs on across patterns.
    EXPECT_EQ(s.chybaVzoru, 0.28125f);
    EXPECT_EQ(s.chybaE, 1.28125f);
    // Rate * error * hidden output plus a tenth of the previous change: 0.1 * 0.75 * 0.5 + 0.1 *
    // 0.02 = 0.0375 + 0.002. The weight started at 0, so it equals the change.
    EXPECT_FLOAT_EQ(s.dwVyst[2][6], 0.0395f);
    EXPECT_FLOAT_EQ(s.wVyst[2][6], 0.0395f);
    // The same output's weight from a hidden neuron with output 0 gets no correction.
    EXPECT_EQ(s.dwVyst[3][6], 0.0f);
    // A threshold learns like a weight whose input is 1: 0.1 * 0.75, with no previous change to
    // add.
    EXPECT_FLOAT_EQ(s.dVystPrahy[6], 0.075f);
}

TEST(UceniVzoru, PatternMatchingItsTargetsLeavesOnlyMomentum) {
    NeuronovaSit s;
    inicializujSit(s, pevnaSekunda);
    for (int j = 0; j < k_neur_vstup; ++j) s.vstup[j] = static_cast<float>(j % 3);
    for (int o = 0; o < k_neur_vystup; ++o) s.pozadVystup[o] = s.vystup[o] = static_cast<float>(tabulkaCilu[7][o]);
    for (int h = 0; h < k_neur_skryt; ++h) s.skrytVystup[h] = 0.5f;
    // The changes vary with both indices, so a mix-up of rows and columns would not go unnoticed.
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int h = 0; h < k_neur_skryt; ++h) s.dwSkryt[j][h] = 0.001f * static_cast<float>(j - h);
    for (int h = 0; h < k_neur_skryt; ++h)
        for (int o = 0; o < k_neur_vystup; ++o) s.dwVyst[h][o] = -0.002f * static_cast<float>(o + 1);
    s.chybaE = 2.5f;
    const NeuronovaSit pred = s;

    uceniVzoru(s);

    EXPECT_EQ(s.chybaVzoru, 0.0f);
    EXPECT_EQ(s.chybaE, 2.5f);
    for (float e : s.chybaVyst) EXPECT_EQ(e, 0.0f);
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int h = 0; h < k_neur_skryt; ++h) {
            // The product is formed in double and rounded once to float; working with 0.1f could
            // differ in the last bit. The weight then adds the change as already rounded.
            ASSERT_EQ(s.dwSkryt[j][h], static_cast<float>(0.1 * pred.dwSkryt[j][h])) << j << "," << h;
            ASSERT_EQ(s.wSkryt[j][h], pred.wSkryt[j][h] + s.dwSkryt[j][h]) << j << "," << h;
        }
    for (int h = 0; h < k_neur_skryt; ++h)
        for (int o = 0; o < k_neur_vystup; ++o)
            ASSERT_EQ(s.dwVyst[h][o], static_cast<float>(0.1 * pred.dwVyst[h][o])) << h << "," << o;
}

TEST(UceniVzoru, ZeroLearningRateDecaysMomentumByTenthsUntilWeightsRest) {
    NeuronovaSit s;
    inicializujSit(s, pevnaSekunda);
    s.koefUceni = 0.0f;
    for (int j = 0; j < k_neur_vstup; ++j) s.vstup[j] = static_cast<float>(j % 2);
    for (int o = 0; o < k_neur_vystup; ++o) s.pozadVystup[o] = static_cast<float>(tabulkaCilu[1][o]);
    for (auto& radek : s.dwSkryt)
        for (float& x : radek) x = 0.5f;
    for (auto& radek : s.dwVyst)
        for (float& x : radek) x = -0.25f;
    s.dSkrytPrahy[4] = 1.0f;
    s.dVystPrahy[9] = 1.0f;

    for (int krok = 0; krok < 3; ++krok) {
        // Taken before each step, since the expected change is a tenth of the one the previous
        // step left.
        const NeuronovaSit pred = s;
        vypocetSite(s);
        uceniVzoru(s);
        EXPECT_EQ(s.dwSkryt[10][3], static_cast<float>(0.1 * pred.dwSkryt[10][3])) << "step " << krok;
        EXPECT_EQ(s.wSkryt[10][3], pred.wSkryt[10][3] + s.dwSkryt[10][3]) << "step " << krok;
        EXPECT_EQ(s.dwVyst[2][8], static_cast<float>(0.1 * pred.dwVyst[2][8])) << "step " << krok;
        EXPECT_EQ(s.dSkrytPrahy[4], static_cast<float>(0.1 * pred.dSkrytPrahy[4])) << "step " << krok;
        EXPECT_EQ(s.dVystPrahy[9], static_cast<float>(0.1 * pred.dVystPrahy[9])) << "step " << krok;
    }
    EXPECT_FLOAT_EQ(s.dwSkryt[10][3], 0.0005f);

    // The drift is 0.5 + 0.05 + ... and ends once the changes underflow.
    for (int krok = 0; krok < 60; ++krok) {
        vypocetSite(s);
        uceniVzoru(s);
    }
    const NeuronovaSit klid = s;
    vypocetSite(s);
    uceniVzoru(s);
    EXPECT_EQ(std::memcmp(klid.wSkryt, s.wSkryt, sizeof s.wSkryt), 0);
    EXPECT_EQ(std::memcmp(klid.wVyst, s.wVyst, sizeof s.wVyst), 0);
    // Resting weights alone would not prove this: a change too small to alter a weight's last bit
    // leaves it still as well.
    for (auto& radek : s.dwSkryt)
        for (float x : radek) ASSERT_EQ(x, 0.0f);
}

TEST(UceniVzoru, PatternErrorStaysAtMostFive) {
    NeuronovaSit s;
    for (int o = 0; o < k_neur_vystup; ++o) {
        // Every output is wrong by 1, the most that outputs and targets within 0..1 allow, so the
        // error is 10 * 1 / 2 = 5.
        s.vystup[o] = 1.0f;
        s.pozadVystup[o] = 0.0f;
    }
    uceniVzoru(s);
    EXPECT_EQ(s.chybaVzoru, 5.0f);
    EXPECT_EQ(s.chybaE, 5.0f);
}

}  // namespace
