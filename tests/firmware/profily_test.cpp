// The profile generator: the headers and their sizes, and the int8 network
// against the float one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "firmware/profily.h"
#include "site.h"
#include "tests/support/TempDir.h"

using namespace test_mcu;

namespace {

// Checks the generated C headers and the int8 arithmetic against the float network. Weights come
// from short training, the bundled coefficients or values made up in a test. They go through
// hlavickaProfilu into header text, or through kvantujInt8 into a SitInt8 that vypocetInt8
// evaluates one picture at a time, while vypocetSite supplies the float result to compare with.
// Random weights and pictures come from fixed seeds, so a failure repeats.
const std::string kVzory = WB_SOURCE_DIR "/data/Vzory.txt";

// Works on a copy of the record, because vypocetSite reads its inputs from and leaves its outputs
// in the record it is given. An output of exactly 0.5 counts as '1', so the int8 side must treat
// its threshold as inclusive too.
std::string odpovedFloat(const NeuronovaSit& vahy, const bool pixely[88]) {
    NeuronovaSit sit = vahy;
    for (int p = 0; p < 88; ++p) sit.vstup[p] = pixely[p] ? 1.0f : 0.0f;
    vypocetSite(sit);
    std::string s;
    for (float v : sit.vystup) s += v >= 0.5f ? '1' : '0';
    return s;
}

TEST(Hlavicky, SizesAndPlacesOfEachProfile) {
    NeuronovaSit sit;
    natrenuj(sit, 1);
    const VahySite v = vahySite(sit);
    // Both float profiles hold 88 * 14 + 14 * 10 weights and 14 + 10 thresholds: 1396 floats of 4
    // bytes, 5584 in all. Without PROGMEM an AVR build copies constants to RAM, hence ramAvr 5584
    // for Float and 0 for the other two.
    struct Pripad {
        Profil profil;
        std::size_t flash, ram, ramAvr;
        const char* umisteni;
    } pripady[] = {
        {Profil::Float, 5584, 0, 5584, "static const float wSkryt[k_neur_vstup][k_neur_skryt] = "},
        {Profil::Avr, 5584, 0, 0, "static const float wSkryt[k_neur_vstup][k_neur_skryt] ROZPOZNAVAC_PROGMEM = "},
        // 1232 + 140 int8 weights, 3 * 14 int16 sums and limits, 2 * 14 int32
        // factors, 10 int32 limits.
        {Profil::Int8, 1608, 0, 0, "static const int8_t wSkryt8[k_neur_skryt][k_neur_vstup] ROZPOZNAVAC_PROGMEM = "},
    };
    for (const Pripad& p : pripady) {
        const HlavickaProfilu h = hlavickaProfilu(p.profil, v, "Koeficienty.txt");
        EXPECT_EQ(h.velikost.flash, p.flash) << nazevProfilu(p.profil);
        EXPECT_EQ(h.velikost.ram, p.ram) << nazevProfilu(p.profil);
        EXPECT_EQ(h.velikost.ramAvr, p.ramAvr) << nazevProfilu(p.profil);
        EXPECT_NE(h.text.find(p.umisteni), std::string::npos) << h.text.substr(0, 400);
        EXPECT_NE(h.text.find("made from Koeficienty.txt"), std::string::npos);
        if (p.profil == Profil::Int8) {
            // The search starts at the first line end, so the opening line of the header may still
            // contain the word.
            EXPECT_EQ(h.text.find("float", h.text.find('\n')), std::string::npos) << "int8 has no float";
        }
    }
}

TEST(Hlavicky, RefuseValuesThatAreNotFinite) {
    for (float spatna : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        VahySite v{};
        v.wVyst[3][4] = spatna;
        for (Profil p : {Profil::Float, Profil::Avr, Profil::Int8}) {
            try {
                hlavickaProfilu(p, v);
                ADD_FAILURE() << nazevProfilu(p) << " took " << spatna;
            } catch (const ChybaProfilu& e) {
                // The message counts from one in row order: wVyst[3][4] is 3 * 10 + 4 = 34 from
                // zero, so value 35.
                EXPECT_NE(std::string(e.what()).find("wVyst: value 35 is not finite"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(Profily, NamesRoundTrip) {
    for (Profil p : {Profil::Float, Profil::Avr, Profil::Int8}) {
        Profil z = Profil::Float;
        EXPECT_TRUE(profilZNazvu(nazevProfilu(p), z));
        EXPECT_EQ(z, p);
    }
    Profil z;
    EXPECT_FALSE(profilZNazvu("INT8", z));
    EXPECT_FALSE(profilZNazvu("", z));
}

// Weights that lie on the int8 grid lose nothing: every hidden output is the
// float one rounded to 1/255, and every answer away from a tie agrees.
TEST(SitInt8Test, WeightsOnTheGridAreExact) {
    std::mt19937 g(17);
    VahySite v{};
    for (int h = 0; h < 14; ++h) {
        // The steps are 1/64, 1/128 and 1/256 in turn, so neighbouring hidden neurons need
        // different scales.
        const float a = std::ldexp(1.0f, -6 - h % 3);  // powers of two: exact scales
        for (int j = 0; j < 88; ++j) v.wSkryt[j][h] = a * static_cast<float>(static_cast<int>(g() % 255) - 127);
        // Without a weight of exactly 127 steps, a row whose largest was 126 steps would get
        // another scale and its weights would fall off the grid.
        v.wSkryt[h][h] = 127 * a;  // the largest sets the scale
        v.skrytPrahy[h] = static_cast<float>(static_cast<int>(g() % 64) - 32) / 8;
    }
    for (int o = 0; o < 10; ++o) {
        for (int h = 0; h < 14; ++h) v.wVyst[h][o] = static_cast<float>(static_cast<int>(g() % 255) - 127) / 8;
        v.wVyst[o][o] = 127.0f / 8;
        v.vystPrahy[o] = static_cast<float>(static_cast<int>(g() % 16) - 8);
    }
    const SitInt8 q = kvantujInt8(v);
    const NeuronovaSit sit = sitZVah(v);
    int mezilehlych = 0, shod = 0, odpovedi = 0;
    for (int n = 0; n < 3000; ++n) {
        bool pixely[88];
        NeuronovaSit s = sit;
        // A density per picture, from 0 to 99 %, spreads the hidden sums more widely than evenly
        // mixed pixels would.
        const unsigned hustota = g() % 100;
        for (int p = 0; p < 88; ++p) {
            pixely[p] = g() % 100 < hustota;
            s.vstup[p] = pixely[p];
        }
        vypocetSite(s);
        const VysledekInt8 r = vypocetInt8(q, pixely);
        for (int h = 0; h < 14; ++h) {
            // Stops at the first mismatch, since the output checks below build on these hidden
            // values.
            ASSERT_EQ(r.skryt[h], static_cast<int>(std::lround(255.0 * s.skrytVystup[h])))
                << "picture " << n << " hidden " << h << " y " << s.skrytVystup[h];
            mezilehlych += r.skryt[h] > 0 && r.skryt[h] < 255;
        }
        for (int o = 0; o < 10; ++o) {
            // The only loss left is y's rounding to 1/255.
            double t = v.vystPrahy[o];
            for (int h = 0; h < 14; ++h) t += r.skryt[h] / 255.0 * v.wVyst[h][o];
            // Only exact ties are skipped. Thresholds are whole and weights are multiples of 1/8,
            // so the sum moves in steps of 1/2040 (8 * 255), far wider than 1e-9.
            if (std::fabs(t - 8) < 1e-9) continue;
            EXPECT_EQ(r.odpoved[o], t >= 8 ? '1' : '0') << "picture " << n << " output " << o;
            ++odpovedi;
            // The float network uses unrounded hidden values. Rounding shifts each by up to
            // 0.5/255, which at the largest weight, 15.875, moves the sum by about 0.03, so
            // answers close to 8 may differ; hence 99 % and not all.
            shod += r.odpoved[o] == (s.vystup[o] >= 0.5f ? '1' : '0');
        }
    }
    EXPECT_GT(mezilehlych, 3000) << "hidden neurons must not all saturate";
    EXPECT_GT(shod, odpovedi * 99 / 100);
}

// A row of zeros has no largest weight to take a scale from, and 1e30 fits no integer type; both
// must still give the float network's answers.
TEST(SitInt8Test, NeuronsWithoutWeightsOrWithHugeThresholds) {
    VahySite v{};              // all weights zero
    v.skrytPrahy[0] = 8.0f;    // y = 0.5 whatever the picture
    v.skrytPrahy[1] = 1e30f;   // always 1
    v.skrytPrahy[2] = -1e30f;  // always 0
    // In int8 the hidden value is 128/255, so the sum is about 8.004 and the answer stays active.
    v.wVyst[0][0] = 2.0f;      // output 0: 0.5 * 2 + 7 = 8, just active
    v.vystPrahy[0] = 7.0f;
    v.vystPrahy[1] = 8.0f;  // exactly at the threshold: active
    v.vystPrahy[2] = 7.999f;
    v.wVyst[1][3] = -1e30f;  // output 3 off from y1 = 1
    v.vystPrahy[3] = 100.0f;
    const SitInt8 q = kvantujInt8(v);
    for (bool cerne : {false, true}) {
        bool pixely[88];
        for (bool& p : pixely) p = cerne;
        const VysledekInt8 r = vypocetInt8(q, pixely);
        EXPECT_EQ(r.skryt[0], 128);  // 127.5 rounds up
        EXPECT_EQ(r.skryt[1], 255);
        EXPECT_EQ(r.skryt[2], 0);
        EXPECT_EQ(std::string(r.odpoved, 10), "1100000000") << cerne;
        EXPECT_EQ(odpovedFloat(sitZVah(v), pixely), "1100000000");
    }
}

// How far the int8 network strays from the float one it was made from: at
// most 1 % of the answers differ, on the bundled set and on random pictures,
// and the accuracy on the set is within one point.
TEST(SitInt8Test, AgreesWithTheFloatNetwork) {
    NeuronovaSit vestavena;
    pouzijVahy(nactiVahy(WB_SOURCE_DIR "/data/Koeficienty.txt"), vestavena);
    NeuronovaSit kratka;
    natrenuj(kratka, 30);
    const std::vector<std::string> vzory = wbtest::readLines(kVzory);
    ASSERT_EQ(vzory.size(), 100u);
    for (const NeuronovaSit* sit : {&vestavena, &kratka}) {
        const SitInt8 q = kvantujInt8(vahySite(*sit));
        int rozdilnych = 0, spravneFloat = 0, spravneInt8 = 0;
        for (std::size_t i = 0; i < vzory.size(); ++i) {
            bool pixely[88];
            for (int p = 0; p < 88; ++p) pixely[p] = vzory[i][p] == '1';
            const std::string f = odpovedFloat(*sit, pixely);
            const std::string c(vypocetInt8(q, pixely).odpoved, 10);
            std::string cil(10, '0');
            // Expected answers repeat every ten pictures with the '1' moving left: picture 0 has
            // it at index 9, picture 13 at index 6.
            cil[9 - i % 10] = '1';
            rozdilnych += f != c;
            spravneFloat += f == cil;
            spravneInt8 += c == cil;
        }
        EXPECT_LE(rozdilnych, 1) << "of the bundled set";
        // With 100 pictures, one picture is one percentage point.
        EXPECT_LE(std::abs(spravneFloat - spravneInt8), 1);

        // Seeded anew for each network, so both are measured on the same 20000 pictures.
        std::mt19937 g(2024);
        const int n = 20000;
        rozdilnych = 0;
        for (int k = 0; k < n; ++k) {
            bool pixely[88];
            for (bool& p : pixely) p = g() & 1;
            rozdilnych += odpovedFloat(*sit, pixely) != std::string(vypocetInt8(q, pixely).odpoved, 10);
        }
        EXPECT_LE(rozdilnych, n / 100) << "random pictures";
        // Each network has its own key, as a second value under the same key would replace the
        // first in the test report.
        RecordProperty(sit == &vestavena ? "bundled_random_differ" : "short_random_differ", rozdilnych);
    }
}

}  // namespace
