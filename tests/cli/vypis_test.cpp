// The progress line of a training, as a terminal shows it.
#include <gtest/gtest.h>

#include "cli/vypis.h"
#include "platform/rtl/rtl.h"

namespace {

struct PripadPrubehu {
    const char* nazev;
    StavTreninkuNaTerminalu stav;
    std::string cekany;
};

void PrintTo(const PripadPrubehu& p, std::ostream* os) { *os << p.nazev; }

StavTreninkuNaTerminalu stav(int startu, int bezici, int hotovo, int epoch, float E, float validace, double rychlost,
                             bool prerusuje = false) {
    StavTreninkuNaTerminalu s;
    s.startu = startu;
    s.bezici = bezici;
    s.hotovo = hotovo;
    s.epoch = epoch;
    s.E = E;
    s.validace = validace;
    s.prezentaciZaSekundu = rychlost;
    s.prerusuje = prerusuje;
    return s;
}

const PripadPrubehu kPripady[] = {
    {"OneStartBeforeItsFirstEpochEnds", stav(1, 0, 0, 0, 0.0f, -1.0f, 0.0), "epocha 1 · 0,00 mil. prezentací/s"},
    {"TheWindowsRuleHasNoValidation", stav(1, 0, 0, 1233, 12.345678f, -1.0f, 1.5e6),
     "epocha 1 234 · E = 12,3457 · 1,50 mil. prezentací/s"},
    {"StartsOfTheRecipe", stav(8, 2, 1, 41, 9.5f, 0.9333f, 1.423e6),
     "start 3/8 (hotovo 1) · epocha 42 · E = 9,5000 · validace 93,3 % · 1,42 mil. prezentací/s"},
    {"NothingRunsNothingShows", stav(4, -1, 4, 0, 0.0f, -1.0f, 1e6), ""},
    {"CtrlCSaysWhatHappensNext", stav(4, 1, 0, 5, 1.0f, 0.5f, 1e6, true),
     "Přerušuji: běžící starty dokončí svou epochu…"},
};

class Prubeh : public ::testing::TestWithParam<PripadPrubehu> {
protected:
    void SetUp() override { FormatSettings.DecimalSeparator = ','; }
    void TearDown() override { FormatSettings.DecimalSeparator = '.'; }
};

TEST_P(Prubeh, ShowsWhatTheTrainingDoes) { EXPECT_EQ(textPrubehuTreninku(GetParam().stav), GetParam().cekany); }

INSTANTIATE_TEST_SUITE_P(Trenink, Prubeh, ::testing::ValuesIn(kPripady),
                         [](const auto& i) { return std::string(i.param.nazev); });

}  // namespace
