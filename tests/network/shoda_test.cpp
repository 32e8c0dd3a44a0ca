// Every path of the engine against the plain one: from the same initial
// state, each must store the same bits as the plain loops after every
// presentation, over varied inputs and learning rates, and end each run on
// the known record, so the plain loops give on every architecture what they
// give on x86-64.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "network/NeuronovaSit.h"
#include "network/sit_cesty.h"
#include "porovnani.h"
#include "sit_simde.h"

namespace sit_cesty {
// The path by its name, not by its address.
void PrintTo(const Cesta* c, std::ostream* os) { *os << c->nazev; }
}  // namespace sit_cesty

namespace {

std::time_t pevnaSekunda() { return 1234567890; }

// How the inputs of a run are made.
enum class Vstupy {
    vzory,    // the training set as it is
    smisene,  // training lines, some pixels 2.0, some fractions, some blank
    ridke,    // one lit pixel now and then: momentum decays through underflow
};

struct Scenar {
    const char* nazev;
    Vstupy vstupy;
    std::vector<float> koeficienty;  // learning rate per presentation, cycled
    float meritkoVah;                // initial weights scaled by this
    bool cekejNekonecna;             // the run must reach inf/NaN values
    std::uint64_t otisk;             // of the record at the end (otisk below)
};

// The known records: what the plain loops store on x86-64, where the vector
// paths store the same.
const Scenar scenare[] = {
    {"learning rate 0.1", Vstupy::vzory, {0.1f}, 1.0f, false, 0x28cf05b5a5a4fe6a},
    {"learning rate 0", Vstupy::smisene, {0.0f}, 1.0f, false, 0x08deaab78539f786},
    {"learning rate 3.0", Vstupy::smisene, {3.0f}, 1.0f, false, 0x0e0a609fd22c62bd},
    {"mixed inputs at 0.1", Vstupy::smisene, {0.1f}, 1.0f, false, 0x3009e49d7f23c5f4},
    {"sparse inputs", Vstupy::ridke, {0.1f}, 1.0f, false, 0xf34bc9b94ddc69d5},
    {"changing learning rate", Vstupy::smisene, {0.1f, 0.0f, 3.0f, 0.5f, 0.1f, 1.0f}, 1.0f, false, 0x9a1054bb0041c02d},
    {"overflowing weights at 3.0", Vstupy::smisene, {3.0f}, 3.0e37f, true, 0x35c48a4ee35e2a1d},
};

constexpr int k_prezentaci = 10000;

bool jeZapornaNula(float x) { return x == 0.0f && std::signbit(x); }

// FNV-1a over every stored field of the record, each NaN taken as one value:
// the sign and payload of a NaN differ between architectures, every other
// bit is fixed.
std::uint64_t otisk(const NeuronovaSit& s) {
    const auto* b = reinterpret_cast<const unsigned char*>(&s);
    std::uint64_t h = 0xcbf29ce484222325u;
    const auto pridej = [&h](const unsigned char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3u;
    };
    for (const PoleSite& p : poleSite()) {
        const bool floaty = p.prvek == sizeof(float) && p.posun < offsetof(NeuronovaSit, pozadChyba);
        for (std::size_t i = 0; i < p.velikost / p.prvek; ++i) {
            const unsigned char* prvek = b + p.posun + i * p.prvek;
            float x = 0.0f;
            if (floaty) std::memcpy(&x, prvek, sizeof x);
            if (std::isnan(x)) {
                const float nan = std::numeric_limits<float>::quiet_NaN();
                pridej(reinterpret_cast<const unsigned char*>(&nan), sizeof nan);
            } else {
                pridej(prvek, p.prvek);
            }
        }
    }
    return h;
}

std::string sestnactkove(std::uint64_t x) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(x));
    return text;
}

bool neniKonecne(const NeuronovaSit& s) {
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

    void spust(const Scenar& sc) {
        const sit_cesty::Cesta& cesta = *GetParam();
        const sit_cesty::Cesta& prosta = sit_cesty::prosta;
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
        // A fraction in [-1, 2.5) from the generator's bits alone, so the
        // inputs do not depend on the standard library's distributions.
        const auto zlomek = [&nahoda] { return -1.0f + 3.5f * static_cast<float>(nahoda() >> 8) / 16777216.0f; };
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
                        if (nahoda() % 4 == 0) x = zlomek();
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

            // The plain path itself is checked by the known record alone.
            cesta.vypocet(rychla);
            if (&cesta != &prosta) {
                prosta.vypocet(vzorova);
                ASSERT_EQ(prvniRozdil(rychla, vzorova), "") << "forward pass of presentation " << n;
            }
            cesta.uceni(rychla);
            if (&cesta != &prosta) {
                prosta.uceni(vzorova);
                ASSERT_EQ(prvniRozdil(rychla, vzorova), "") << "learning step of presentation " << n;
            }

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
        EXPECT_EQ(sestnactkove(otisk(rychla)), sestnactkove(sc.otisk)) << "the record at the end is not the known one";
    }
};

std::vector<std::vector<float>> Shoda::vzory_;

TEST_P(Shoda, SameBitsAsThePlainPathAndTheKnownRecords) {
    for (const Scenar& sc : scenare) {
        spust(sc);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Cesty, Shoda, ::testing::ValuesIn(testovaneCesty()),
                         [](const auto& info) { return std::string(info.param->nazev); });

TEST(Shoda, ThePublicFunctionsUseTheBestPathOfTheMachine) {
#if defined(__x86_64__)
    // x86-64 keeps its vector paths.
    std::vector<const sit_cesty::Cesta*> cekam = {&sit_cesty::prosta, &sit_cesty::zaklad};
    if (sit_cesty::avxDostupne()) cekam.push_back(&sit_cesty::avx);
    if (sit_cesty::avx512Dostupne()) cekam.push_back(&sit_cesty::avx512);
    EXPECT_EQ(sit_cesty::dostupne(), cekam);
    EXPECT_EQ(&sit_cesty::zvolena(), &sit_cesty::cestaJmenem(std::getenv("WB_CESTA")));
    // A path is chosen by name only where the machine runs it.
    const struct {
        const char* jmeno;
        const sit_cesty::Cesta* cesta;
    } jmena[] = {
        {nullptr, cekam.back()},
        {"plain", &sit_cesty::prosta},
        {"sse2", &sit_cesty::zaklad},
        {"avx", sit_cesty::avxDostupne() ? &sit_cesty::avx : cekam.back()},
        {"avx512", sit_cesty::avx512Dostupne() ? &sit_cesty::avx512 : cekam.back()},
        {"AVX", cekam.back()},
        {"", cekam.back()},
    };
    for (const auto& j : jmena) EXPECT_EQ(&sit_cesty::cestaJmenem(j.jmeno), j.cesta) << (j.jmeno ? j.jmeno : "(none)");
#else
    EXPECT_EQ(sit_cesty::dostupne(), std::vector<const sit_cesty::Cesta*>{&sit_cesty::prosta});
    EXPECT_EQ(&sit_cesty::zvolena(), &sit_cesty::prosta);
    EXPECT_EQ(&sit_cesty::cestaJmenem("avx"), &sit_cesty::prosta);
#endif
    NeuronovaSit a, b;
    inicializujSit(a, pevnaSekunda);
    for (int j = 0; j < k_neur_vstup; j += 2) a.vstup[j] = 1.0f;
    a.pozadVystup[4] = 1.0f;
    b = a;
    vypocetSite(a);
    uceniVzoru(a);
    sit_cesty::prosta.vypocet(b);
    sit_cesty::prosta.uceni(b);
    EXPECT_EQ(prvniRozdil(a, b), "");
}

}  // namespace
