// The profile generator: the headers and their sizes, and the int8 network
// against the float one.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "site.h"
#include "target/profily.h"
#include "tests/support/TempDir.h"

using namespace test_mcu;

namespace {

// A record at its start values holding the weights v.
NeuronovaSit sitZ(const VahyExportu& v) {
    NeuronovaSit sit;
    pouzijVahy(v, sit);
    return sit;
}

const std::string k_vzory = WB_SOURCE_DIR "/data/Vzory.txt";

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
    const VahyExportu v = vahySite(sit);
    struct Pripad {
        Profil profil;
        std::size_t flash, ram, ramAvr;
        const char* umisteni;
    } pripady[] = {
        {Profil::Float, 5584, 0, 5584, "static const float wSkryt[k_neur_vstup][k_neur_skryt] = "},
        {Profil::Avr, 5584, 0, 0, "static const float wSkryt[k_neur_vstup][k_neur_skryt] ROZPOZNAVAC_PROGMEM = "},
        // 1232 + 140 int8 weights, 5 * 14 int16 starts, widths, factors and
        // offsets, 10 limits in three bytes.
        {Profil::Int8, 1542, 0, 0, "static const uint8_t wSkryt8[k_neur_vstup][k_neur_skryt] ROZPOZNAVAC_PROGMEM = "},
        // Twice the weights, 4 * 14 int32 sums, limits and factors, 10 int32 limits.
        {Profil::Int16, 3064, 0, 0,
         "static const uint16_t wSkryt16[2 * k_neur_vstup][k_neur_skryt / 2] ROZPOZNAVAC_PROGMEM = "},
    };
    for (const Pripad& p : pripady) {
        const HlavickaProfilu h = hlavickaProfilu(p.profil, v, "Koeficienty.txt");
        EXPECT_EQ(h.velikost.flash, p.flash) << nazevProfilu(p.profil);
        EXPECT_EQ(h.velikost.ram, p.ram) << nazevProfilu(p.profil);
        EXPECT_EQ(h.velikost.ramAvr, p.ramAvr) << nazevProfilu(p.profil);
        EXPECT_NE(h.text.find(p.umisteni), std::string::npos) << h.text.substr(0, 400);
        EXPECT_NE(h.text.find("made from Koeficienty.txt"), std::string::npos);
        if (p.profil == Profil::Int8 || p.profil == Profil::Int16) {
            EXPECT_EQ(h.text.find("float", h.text.find('\n')), std::string::npos) << "no float in an integer profile";
        }
    }
}

TEST(Hlavicky, RefuseValuesThatAreNotFinite) {
    for (float spatna : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        VahyExportu v{};
        v.wVyst[3][4] = spatna;
        for (Profil p : k_vsechnyProfily) {
            try {
                hlavickaProfilu(p, v);
                ADD_FAILURE() << nazevProfilu(p) << " took " << spatna;
            } catch (const ChybaProfilu& e) {
                EXPECT_NE(std::string(e.what()).find("wVyst: value 35 is not finite"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(Profily, NamesRoundTrip) {
    for (Profil p : k_vsechnyProfily) {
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
    VahyExportu v{};
    for (int h = 0; h < 14; ++h) {
        const float a = std::ldexp(1.0f, -2 - h % 3);  // powers of two from 2^-4: exact scales
        for (int j = 0; j < 88; ++j) v.wSkryt[j][h] = a * static_cast<float>(static_cast<int>(g() % 255) - 127);
        v.wSkryt[h][h] = 127 * a;  // the largest sets the scale
        v.skrytPrahy[h] = static_cast<float>(static_cast<int>(g() % 64) - 32) / 8;
    }
    for (int o = 0; o < 10; ++o) {
        for (int h = 0; h < 14; ++h) v.wVyst[h][o] = static_cast<float>(static_cast<int>(g() % 255) - 127) / 8;
        v.wVyst[o][o] = 127.0f / 8;
        v.vystPrahy[o] = static_cast<float>(static_cast<int>(g() % 16) - 8);
    }
    const SitInt8 q = kvantujInt8(v);
    const NeuronovaSit sit = sitZ(v);
    int mezilehlych = 0, shod = 0, odpovedi = 0;
    for (int n = 0; n < 3000; ++n) {
        bool pixely[88];
        NeuronovaSit s = sit;
        const unsigned hustota = g() % 100;
        for (int p = 0; p < 88; ++p) {
            pixely[p] = g() % 100 < hustota;
            s.vstup[p] = pixely[p];
        }
        vypocetSite(s);
        const VysledekInt8 r = vypocetInt8(q, pixely);
        for (int h = 0; h < 14; ++h) {
            ASSERT_EQ(r.skryt[h], static_cast<int>(std::lround(255.0 * s.skrytVystup[h])))
                << "picture " << n << " hidden " << h << " y " << s.skrytVystup[h];
            mezilehlych += r.skryt[h] > 0 && r.skryt[h] < 255;
        }
        for (int o = 0; o < 10; ++o) {
            // The only loss left is y's rounding to 1/255.
            double t = v.vystPrahy[o];
            for (int h = 0; h < 14; ++h) t += r.skryt[h] / 255.0 * v.wVyst[h][o];
            if (std::fabs(t - 8) < 1e-9) continue;
            EXPECT_EQ(r.odpoved[o], t >= 8 ? '1' : '0') << "picture " << n << " output " << o;
            ++odpovedi;
            shod += r.odpoved[o] == (s.vystup[o] >= 0.5f ? '1' : '0');
        }
    }
    EXPECT_GT(mezilehlych, 3000) << "hidden neurons must not all saturate";
    EXPECT_GT(shod, odpovedi * 99 / 100);
}

// Weights on the grid of every scale from 2^-3 (int8; 2^-11 int16) up to the largest that float
// holds (maxQ * 2^e below FLT_MAX, and FLT_MAX itself): each neuron's
// thresholds lie halfway between two sums, so every hidden output is the
// float one rounded to 1/255 and, above a scale of 16, a step exactly where
// the float network steps.
template <typename Sit>
void drziVahyKazdehoMeritka(Sit (*kvantuj)(const VahyExportu&), int maxQ) {
    std::mt19937 g(29);
    std::vector<double> meritka;
    // From the smallest power of two whose multiplier 255 * 2^(B-4) * scale
    // and halfway thresholds are integers.
    for (int e = 5 - Sit::k_bity; std::ldexp(double(maxQ), e) <= double(FLT_MAX); e += 3)
        meritka.push_back(std::ldexp(1.0, e));
    for (double a : {16.0, 17.0, 2032.0 / 127, 2033.0 / 127, 1e6 / maxQ, double(FLT_MAX) / maxQ}) meritka.push_back(a);
    const auto nahodne = [&](int n) { return static_cast<int>(g() % static_cast<unsigned>(2 * n + 1)) - n; };
    for (double a : meritka) {
        VahyExportu v{};
        for (int h = 0; h < 14; ++h) {
            // Neurons that switch near the middle of the sums the pictures
            // make, with a threshold float can hold.
            const int k = nahodne(static_cast<int>(std::min(150.0 * maxQ / 127, double(FLT_MAX) / a - 1)));
            for (int j = 0; j < 88; ++j) v.wSkryt[j][h] = static_cast<float>(a * nahodne(maxQ));
            v.wSkryt[h][h] = static_cast<float>(a * maxQ);
            v.skrytPrahy[h] = static_cast<float>(-(k + 0.5) * a);
        }
        for (int o = 0; o < 10; ++o) {
            for (int h = 0; h < 14; ++h) v.wVyst[h][o] = static_cast<float>(a * nahodne(maxQ) / 255);
            v.wVyst[o][o] = static_cast<float>(a * maxQ / 255);
            v.vystPrahy[o] = static_cast<float>(-(nahodne(1000 * maxQ / 127) + 0.5) * a / 255);
        }
        const Sit q = kvantuj(v);
        const NeuronovaSit sit = sitZ(v);
        int rozdilnych = 0, zapnutych = 0;
        for (int n = 0; n < 2000; ++n) {
            bool pixely[88];
            NeuronovaSit s = sit;
            const unsigned hustota = g() % 101;
            for (int p = 0; p < 88; ++p) {
                pixely[p] = g() % 100 < hustota;
                s.vstup[p] = pixely[p];
            }
            vypocetSite(s);
            const VysledekCely r = vypocetZDefinice(q, pixely);
            for (int h = 0; h < 14; ++h) {
                ASSERT_EQ(r.skryt[h], static_cast<int>(std::lround(255.0 * s.skrytVystup[h])))
                    << "scale " << a << " picture " << n << " hidden " << h << " y " << s.skrytVystup[h];
                zapnutych += r.skryt[h] > 0;
            }
            for (int o = 0; o < 10; ++o) {
                long double t = v.vystPrahy[o];
                for (int h = 0; h < 14; ++h) t += r.skryt[h] / 255.0L * v.wVyst[h][o];
                if (std::fabs(t - 8) < 1e-6L * a) continue;  // a tie the rounding of weights may move
                EXPECT_EQ(r.odpoved[o], t >= 8 ? '1' : '0') << "scale " << a << " picture " << n << " output " << o;
            }
            rozdilnych += std::string(r.odpoved, 10) != odpovedFloat(sit, pixely);
        }
        EXPECT_GT(zapnutych, 2000) << "scale " << a << ": hidden neurons must not all stay off";
        EXPECT_LE(rozdilnych, 20) << "scale " << a;
    }
}

TEST(SitCelaTest, HoldsWeightsOfEveryScale) {
    drziVahyKazdehoMeritka(kvantujInt8, 127);
    drziVahyKazdehoMeritka(kvantujInt16, 32767);
}

// The tables the firmware computes with (vypocetInt8/16) give what the
// definition gives, for weights off the grid at every scale and thresholds
// anywhere near the sums: a mistake in the tables shows, even where the
// firmware repeats it.
template <typename Sit>
int tabulkySePodobajiDefinici(Sit (*kvantuj)(const VahyExportu&), VysledekCely (*vypocet)(const Sit&, const bool*)) {
    std::mt19937 g(31);
    std::uniform_real_distribution<double> r(-1, 1);
    int mezilehlych = 0;
    for (int e = -40; e <= 120; e += 7) {
        const double a = std::ldexp(1.0, e);
        VahyExportu v{};
        for (int h = 0; h < 14; ++h) {
            for (int j = 0; j < 88; ++j) v.wSkryt[j][h] = static_cast<float>(a * r(g));
            v.skrytPrahy[h] = static_cast<float>(8 - a * 10 * r(g));
        }
        // Neuron 0 on the grid (scale a / 127), y = 1/2 at a sum of k: a sum
        // between the limits even where a step of the sum saturates.
        const int k = static_cast<int>(g() % 41) - 20;
        for (int j = 0; j < 88; ++j) v.wSkryt[j][0] = static_cast<float>(a * (static_cast<int>(g() % 3) - 1) / 127);
        v.wSkryt[0][0] = static_cast<float>(a);
        v.skrytPrahy[0] = static_cast<float>(8 - a * k / 127);
        for (int o = 0; o < 10; ++o) {
            for (int h = 0; h < 14; ++h) v.wVyst[h][o] = static_cast<float>(a * r(g));
            v.vystPrahy[o] = static_cast<float>(a * r(g) * 3);
        }
        const Sit q = kvantuj(v);
        for (int n = 0; n < 2000; ++n) {
            bool pixely[88];
            const unsigned hustota = g() % 101;
            for (bool& p : pixely) p = g() % 100 < hustota;
            const VysledekCely t = vypocet(q, pixely), d = vypocetZDefinice(q, pixely);
            for (int h = 0; h < 14; ++h) {
                EXPECT_EQ(t.skryt[h], d.skryt[h]) << "scale " << a << " picture " << n << " hidden " << h;
                mezilehlych += t.skryt[h] > 0 && t.skryt[h] < 255;
            }
            for (int o = 0; o < 10; ++o) EXPECT_EQ(t.vystup[o], d.vystup[o]) << "scale " << a << " output " << o;
            EXPECT_EQ(std::string(t.odpoved, 10), std::string(d.odpoved, 10)) << "scale " << a << " picture " << n;
            if (::testing::Test::HasFailure()) return mezilehlych;
        }
    }
    return mezilehlych;
}

TEST(SitCelaTest, TablesComputeTheDefinitionAtEveryScale) {
    // Hidden outputs between 0 and 255 try the factors and offsets.
    EXPECT_GT(tabulkySePodobajiDefinici(kvantujInt8, vypocetInt8), 20000);
    EXPECT_GT(tabulkySePodobajiDefinici(kvantujInt16, vypocetInt16), 20000);
}

TEST(SitInt8Test, NeuronsWithoutWeightsOrWithHugeThresholds) {
    VahyExportu v{};           // all weights zero
    v.skrytPrahy[0] = 8.0f;    // y = 0.5 whatever the picture
    v.skrytPrahy[1] = 1e30f;   // always 1
    v.skrytPrahy[2] = -1e30f;  // always 0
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
        EXPECT_EQ(odpovedFloat(sitZ(v), pixely), "1100000000");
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
    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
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
            cil[9 - i % 10] = '1';
            rozdilnych += f != c;
            spravneFloat += f == cil;
            spravneInt8 += c == cil;
        }
        EXPECT_LE(rozdilnych, 1) << "of the bundled set";
        EXPECT_LE(std::abs(spravneFloat - spravneInt8), 1);

        std::mt19937 g(2024);
        const int n = 20000;
        rozdilnych = 0;
        for (int k = 0; k < n; ++k) {
            bool pixely[88];
            for (bool& p : pixely) p = g() & 1;
            rozdilnych += odpovedFloat(*sit, pixely) != std::string(vypocetInt8(q, pixely).odpoved, 10);
        }
        EXPECT_LE(rozdilnych, n / 100) << "random pictures";
        RecordProperty(sit == &vestavena ? "bundled_random_differ" : "short_random_differ", rozdilnych);
    }
}

}  // namespace
