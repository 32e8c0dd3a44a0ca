// The progress line of a training, as a terminal shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "cli/json.h"
#include "cli/vypis.h"
#include "platform/rtl/rtl.h"
#include "training/dva_stupne.h"

namespace {

// What printf makes of the value, with the locale's decimal mark.
std::string printfem(double x, int mist) {
    // Room for the longest finite float, 39 digits before the mark, with its sign and the few
    // places asked for here.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", mist, x);
    std::string s = buf;
    // Infinity, NaN and numbers with no places contain no dot and pass through unchanged.
    for (char& c : s)
        if (c == '.') c = FormatSettings.DecimalSeparator;
    return s;
}

TEST(Desetinne, AFloatGivesWhatPrintfGives) {
    // The destructor puts the dot back however the test ends, also when the ASSERT in the loop
    // below returns early, so other tests don't inherit the comma.
    struct Carka {
        Carka() { FormatSettings.DecimalSeparator = ','; }
        ~Carka() { FormatSettings.DecimalSeparator = '.'; }
    } carka;
    struct Pripad {
        float x;
        int mist;
        const char* cekany;
    };
    // Ties to even (1/32 is exact: 312.5 and 937.5 ten-thousandths), the
    // sign of zero and of what rounds to zero, carries into the whole part.
    const Pripad pripady[] = {
        {0.03125f, 4, "0,0312"},    {0.09375f, 4, "0,0938"},    {-0.0f, 4, "-0,0000"},   {-0.00001f, 4, "-0,0000"},
        {0.99999f, 4, "1,0000"},    {1.0f, 4, "1,0000"},        {0.5f, 0, "0"},          {1.5f, 0, "2"},
        {12.345678f, 4, "12,3457"}, {123456.7f, 1, "123456,7"}, {0.1f, 8, "0,10000000"},
    };
    // Each case is checked twice: against the written text, and against printf, which confirms
    // that the written text is itself right.
    for (const Pripad& p : pripady) {
        EXPECT_EQ(desetinne(p.x, p.mist), p.cekany) << p.x << " to " << p.mist;
        EXPECT_EQ(desetinne(p.x, p.mist), printfem(p.x, p.mist)) << p.x << " to " << p.mist;
    }
    // Outside the exact range, and what is not a number, printf decides.
    for (const float x :
         {3e9f, -1e20f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(desetinne(x, 4), printfem(x, 4)) << x;
    // Nine places, one more than the random loop below ever asks for.
    EXPECT_EQ(desetinne(0.123456789f, 9), printfem(0.123456789f, 9));

    // Every kind of float in the range eval prints and beyond, from its bits.
    std::mt19937 g(20);
    // The generator has a fixed seed, so a failing value comes up again on the next run.
    for (int i = 0; i < 200000; ++i) {
        // The mask clears bits 28 and 29, worth 32 and 64 in the exponent field. The field is then
        // at most 128 + 31 = 159, an exponent of 32, so values stay below 2^33 and infinity and
        // NaN, which need all exponent bits set, cannot occur.
        const std::uint32_t bity = g() & 0xcfffffffu;  // exponents up to about 2^33, both signs
        float x;
        // Copying the bytes is the defined way to view an integer's bits as a float; a pointer
        // cast would break the aliasing rules.
        std::memcpy(&x, &bity, sizeof x);
        const int mist = static_cast<int>(g() % 9);
        // ASSERT stops at the first mismatch instead of printing up to 200000 of them.
        ASSERT_EQ(desetinne(x, mist), printfem(x, mist)) << x << " to " << mist;
    }
}

// One form for 1, one for 2 to 4, and the third for the rest, zero included. The 12 shows that the
// whole count decides, not its last digit.
TEST(Tvar, TheCzechFormFollowsTheCount) {
    const struct {
        long long n;
        const char* cekany;
    } pripady[] = {{0, "startů"}, {1, "start"},   {2, "starty"},  {4, "starty"},
                   {5, "startů"}, {11, "startů"}, {12, "startů"}, {100, "startů"}};
    for (const auto& p : pripady) EXPECT_STREQ(tvar(p.n, "start", "starty", "startů"), p.cekany) << p.n;
}

// nazev becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct PripadPrubehu {
    const char* nazev;
    StavTreninkuNaTerminalu stav;
    std::string cekany;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const PripadPrubehu& p, std::ostream* os) { *os << p.nazev; }

// Epochs are given as finished ones and the line shows the one under way, so 1233 reads as 1 234.
// A validace of -1 stands for no validation, and the text then falls back on E.
StavTreninkuNaTerminalu stav(int startu, int bezi, int hotovo, int epochOd, int epochDo, float E, float validace,
                             double rychlost, bool prerusuje = false) {
    StavTreninkuNaTerminalu s;
    s.startu = startu;
    s.bezi = bezi;
    s.hotovo = hotovo;
    s.epochOd = epochOd;
    s.epochDo = epochDo;
    s.E = E;
    s.validace = validace;
    s.prezentaciZaSekundu = rychlost;
    s.prerusuje = prerusuje;
    return s;
}

// Rates are shown in millions and validation in percent: 1.423e6 gives 1,42 and 0.9333 gives 93,3
// %. Before the first epoch ends, E is left out.
const PripadPrubehu k_pripady[] = {
    {"OneStartBeforeItsFirstEpochEnds", stav(1, 1, 0, 0, 0, 0.0f, -1.0f, 0.0), "epocha 1 · 0,00 mil. prezentací/s"},
    {"TheWindowsRuleHasNoValidation", stav(1, 1, 0, 1233, 1233, 12.345678f, -1.0f, 1.5e6),
     "epocha 1 234 · E = 12,3457 · 1,50 mil. prezentací/s"},
    {"EveryRunningStartOfTheRecipe", stav(8, 7, 1, 41, 57, 9.5f, 0.9333f, 1.423e6),
     "8 startů: běží 7, hotovo 1 · epochy 42–58 · nejlepší validace 93,3 % · 1,42 mil. prezentací/s"},
    {"StartsInStepShowOneEpoch", stav(3, 2, 1, 9, 9, 4.25f, -1.0f, 2e5),
     "3 starty: běží 2, hotovo 1 · epocha 10 · nejnižší E 4,2500 · 0,20 mil. prezentací/s"},
    {"NothingRunsNothingShows", stav(4, 0, 4, 0, 0, 0.0f, -1.0f, 1e6), ""},
    {"CtrlCSaysWhatHappensNext", stav(4, 1, 0, 5, 5, 1.0f, 0.5f, 1e6, true),
     "Přerušuji: běžící starty dokončí svou epochu…"},
};

class Prubeh : public ::testing::TestWithParam<PripadPrubehu> {
protected:
    // The mark is global state. The text is made in the test body, after this call, and so gets
    // the comma.
    void SetUp() override { FormatSettings.DecimalSeparator = ','; }
    void TearDown() override { FormatSettings.DecimalSeparator = '.'; }
};

TEST_P(Prubeh, ShowsWhatTheTrainingDoes) { EXPECT_EQ(textPrubehuTreninku(GetParam().stav), GetParam().cekany); }

INSTANTIATE_TEST_SUITE_P(Trenink, Prubeh, ::testing::ValuesIn(k_pripady),
                         [](const auto& i) { return std::string(i.param.nazev); });

}  // namespace

namespace {

// The JSON writer puts the separators where the members and elements go,
// however they nest.
struct PripadJsonu {
    const char* nazev;
    // Receives a fresh writer and must close each object and array it opens, as the whole text is
    // compared.
    std::function<void(JsonZapis&)> zapis;
    const char* cekany;
};
void PrintTo(const PripadJsonu& p, std::ostream* os) { *os << p.nazev; }

class Json : public ::testing::TestWithParam<PripadJsonu> {};

TEST_P(Json, WritesMembersAndElementsInOrder) {
    JsonZapis j;
    GetParam().zapis(j);
    EXPECT_EQ(j.vysledek(), GetParam().cekany);
}

INSTANTIATE_TEST_SUITE_P(
    Zapis, Json,
    ::testing::Values(
        PripadJsonu{"EmptyObjectAndArray", [](JsonZapis& j) { j.objekt().klic("a").pole().konec().konec(); },
                    R"({"a": []})"},
        PripadJsonu{"MembersAfterANestedObject",
                    [](JsonZapis& j) {
                        // The first konec closes only the inner object, so "s" is again a member
                        // of the outer one and needs a comma before it. The quote in its value is
                        // escaped while ř is written as it is.
                        j.objekt().clen("n", 1).klic("o").objekt().clen("x", 2.5).konec().clen("s", "ř\"").konec();
                    },
                    R"({"n": 1, "o": {"x": 2.5}, "s": "ř\""})"},
        PripadJsonu{"ArraysOfArraysAndObjects",
                    [](JsonZapis& j) {
                        // An empty list still counts as an element and gets its separators. The
                        // first konec ends the object, the last one the outer array.
                        j.pole().cisla({1, 2}).cisla({}).objekt().klic("b").pravda(false).konec().nic().konec();
                    },
                    R"([[1, 2], [], {"b": false}, null])"},
        PripadJsonu{"FloatAndDoubleKeepTheirShortestForm",
                    [](JsonZapis& j) { j.pole().cislo(0.1f).cislo(0.1).konec(); }, "[0.1, 0.1]"}),
    [](const ::testing::TestParamInfo<PripadJsonu>& i) { return std::string(i.param.nazev); });

// Inserted values are not searched again: the {a} that comes from b stays, though a has a value.
// An unknown name and an unclosed brace are left alone too.
TEST(Doplnene, ReplacesEveryNameAndLeavesOtherBraces) {
    EXPECT_STREQ(doplnene("{a} a {b}, {a}; {c} {", {{"a", "16"}, {"b", "{a}"}}), "16 a {a}, 16; {c} {");
}

// A changed default changes the help: the values come from the settings.
TEST(VychoziReceptu, AreTheSettingsDefaults) {
    const NastaveniReceptu n;
    // Names ending in Dvou are checked against these two-stage settings or as text, the others
    // against the plain defaults.
    const NastaveniReceptu d = nastaveniDvouStupnu();
    const std::vector<std::pair<std::string, std::string>> h = vychoziReceptu();
    auto hodnota = [&](const std::string& nazev) {
        for (const auto& [k, v] : h)
            if (k == nazev) return v;
        // A missing name yields a text that matches no expected value, so the failure message
        // shows what is wrong.
        return std::string("(chybí)");
    };
    EXPECT_EQ(hodnota("davka"), std::to_string(n.davka));
    EXPECT_EQ(hodnota("trpelivost"), std::to_string(n.trpelivost));
    EXPECT_EQ(hodnota("maxEpoch"), std::to_string(n.maxEpoch));
    EXPECT_EQ(hodnota("epochDvou"), std::to_string(d.maxEpoch));
    // A decimal comma whatever the locale; the copies in words.
    EXPECT_EQ(hodnota("rychlost"), "0,001");
    EXPECT_EQ(hodnota("rychlostDvou"), "0,001");
    EXPECT_EQ(hodnota("kopii"), "čtyři");
    // The word above is fixed text, so this line ties it to the number: a new default for kopii
    // fails here until the word is changed too.
    EXPECT_EQ(n.kopii, 4);
}

}  // namespace
