// The shipped engine against the plain reference: from the same initial
// state, every path must store the same bits as the reference after every
// presentation, over varied inputs and learning rates.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "network/NeuronovaSit.h"
#include "network/sit_cesty.h"
#include "tests/network/porovnani.h"
#include "tests/network/reference.h"

namespace {

std::time_t pevnaSekunda() { return 1234567890; }

// How the inputs of a run are made.
enum class Vstupy {
    vzory,        // the training set as it is
    smisene,      // training lines, some pixels 2.0, some fractions, some blank
    ridke,        // one lit pixel now and then: momentum decays through underflow
};

struct Scenar {
    const char* nazev;
    Vstupy vstupy;
    std::vector<float> koeficienty;  // learning rate per presentation, cycled
    float meritkoVah;                // initial weights scaled by this
    bool cekejNekonecna;             // the run must reach inf/NaN values
};

const Scenar scenare[] = {
    {"learning rate 0.1", Vstupy::vzory, {0.1f}, 1.0f, false},
    {"learning rate 0", Vstupy::smisene, {0.0f}, 1.0f, false},
    {"learning rate 3.0", Vstupy::smisene, {3.0f}, 1.0f, false},
    {"mixed inputs at 0.1", Vstupy::smisene, {0.1f}, 1.0f, false},
    {"sparse inputs", Vstupy::ridke, {0.1f}, 1.0f, false},
    {"changing learning rate", Vstupy::smisene, {0.1f, 0.0f, 3.0f, 0.5f, 0.1f, 1.0f}, 1.0f, false},
    {"overflowing weights at 3.0", Vstupy::smisene, {3.0f}, 3.0e37f, true},
};

constexpr int k_prezentaci = 10000;

bool jeZapornaNula(float x) { return x == 0.0f && std::signbit(x); }

bool neniKonecne(const NeuronovaSit& s)
{
    for (const auto& r : s.wSkryt)
        for (float x : r)
            if (!std::isfinite(x)) return true;
    for (const auto& r : s.wVyst)
        for (float x : r)
            if (!std::isfinite(x)) return true;
    return false;
}

class Shoda : public ::testing::TestWithParam<const sit_cesty::Cesta*> {
protected:
    static void SetUpTestSuite() { vzory_ = nactiVzory(); }
    static std::vector<std::vector<float>> vzory_;

    void spust(const Scenar& sc)
    {
        const sit_cesty::Cesta& cesta = *GetParam();
        SCOPED_TRACE(std::string(cesta.nazev) + ", " + sc.nazev);
        ASSERT_EQ(vzory_.size(), 100u);

        NeuronovaSit rychla;
        inicializujSit(rychla, pevnaSekunda);
        for (auto& r : rychla.wSkryt)
            for (float& x : r) x *= sc.meritkoVah;
        for (auto& r : rychla.wVyst)
            for (float& x : r) x *= sc.meritkoVah;
        NeuronovaSit vzorova = rychla;

        std::mt19937 nahoda(7);
        std::uniform_real_distribution<float> zlomek(-1.0f, 2.5f);
        bool videnaNekonecna = false;
        int zaporneNuly = 0;

        for (int n = 0; n < k_prezentaci; ++n) {
            const int i = n % 100;
            float vstup[k_neur_vstup];
            for (int j = 0; j < k_neur_vstup; ++j) vstup[j] = vzory_[i][j];
            if (sc.vstupy == Vstupy::smisene) {
                switch (nahoda() % 4) {
                case 0: break;
                case 1:
                    for (float& x : vstup)
                        if (x != 0.0f && nahoda() % 3 == 0) x = 2.0f;
                    break;
                case 2:
                    for (float& x : vstup)
                        if (nahoda() % 4 == 0) x = zlomek(nahoda);
                    break;
                case 3:
                    if (nahoda() % 5 == 0)
                        for (float& x : vstup) x = 0.0f;
                    break;
                }
            } else if (sc.vstupy == Vstupy::ridke) {
                for (float& x : vstup) x = 0.0f;
                if (n % 50 == 0) vstup[(n / 50) % k_neur_vstup] = 1.0f;
                vstup[87 - (n / 50) % k_neur_vstup] = 2.0f;
            }
            float cil[k_neur_vystup];
            for (int o = 0; o < k_neur_vystup; ++o) cil[o] = static_cast<float>(tabulkaCilu[i % 10][o]);
            const float koef = sc.koeficienty[n % sc.koeficienty.size()];

            for (NeuronovaSit* s : {&rychla, &vzorova}) {
                std::memcpy(s->vstup, vstup, sizeof vstup);
                std::memcpy(s->pozadVystup, cil, sizeof cil);
                s->koefUceni = koef;
                if (i == 0) s->chybaE = 0.0f;  // the driver's epoch end
            }

            cesta.vypocet(rychla);
            reference::vypocetSite(vzorova);
            std::string rozdil = prvniRozdil(rychla, vzorova);
            ASSERT_EQ(rozdil, "") << "forward pass of presentation " << n;

            cesta.uceni(rychla);
            reference::uceniVzoru(vzorova);
            rozdil = prvniRozdil(rychla, vzorova);
            ASSERT_EQ(rozdil, "") << "learning step of presentation " << n;

            for (float x : rychla.vystup) ASSERT_TRUE(x >= 0.0f && x <= 1.0f) << n;
            for (float x : rychla.skrytVystup) ASSERT_TRUE(x >= 0.0f && x <= 1.0f) << n;
            ASSERT_LE(rychla.chybaVzoru, 5.0f) << n;
            videnaNekonecna = videnaNekonecna || neniKonecne(rychla);
            for (const auto& r : rychla.dwSkryt)
                for (float x : r) zaporneNuly += jeZapornaNula(x);
        }
        if (sc.cekejNekonecna) {
            EXPECT_TRUE(videnaNekonecna) << "the run never left the finite range";
        }
        if (sc.vstupy == Vstupy::ridke) {
            EXPECT_GT(zaporneNuly, 0) << "no momentum underflowed to -0";
        }
    }
};

std::vector<std::vector<float>> Shoda::vzory_;

TEST_P(Shoda, SameBitsAsTheReference)
{
    for (const Scenar& sc : scenare) {
        spust(sc);
        if (HasFatalFailure()) return;
    }
}

std::vector<const sit_cesty::Cesta*> cesty()
{
    std::vector<const sit_cesty::Cesta*> c = {&sit_cesty::zaklad};
    if (sit_cesty::avxDostupne()) c.push_back(&sit_cesty::avx);
    return c;
}

INSTANTIATE_TEST_SUITE_P(Cesty, Shoda, ::testing::ValuesIn(cesty()),
                         [](const auto& info) { return std::string(info.param->nazev); });

TEST(Shoda, ThePublicFunctionsUseTheBestPathOfTheMachine)
{
    EXPECT_EQ(&sit_cesty::zvolena(), sit_cesty::avxDostupne() ? &sit_cesty::avx : &sit_cesty::zaklad);
    NeuronovaSit a, b;
    inicializujSit(a, pevnaSekunda);
    for (int j = 0; j < k_neur_vstup; j += 2) a.vstup[j] = 1.0f;
    a.pozadVystup[4] = 1.0f;
    b = a;
    vypocetSite(a);
    uceniVzoru(a);
    reference::vypocetSite(b);
    reference::uceniVzoru(b);
    EXPECT_EQ(prvniRozdil(a, b), "");
}

}  // namespace
