// The learning-rate rule the main window trains with: the one its program
// hands over (nettrain the whole-part rule, nettrain-p the proportional one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/toolkit/testing.h"
#include "tests/support/TempDirTest.h"
#include "tests/support/TrainerWindows.h"
#include "trainer/Unit1.h"

namespace {

struct Program {
    const char* name;
    PravidloUceni pravidlo;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class PravidloOknaTest : public TempDirTest, public ::testing::WithParamInterface<Program> {
protected:
    void TearDown() override {
        wbtest::zavriOknaTrenera();
        TempDirTest::TearDown();
    }
};

TEST_P(PravidloOknaTest, EpochEndSetsTheLearningRateByTheRuleHandedOver) {
    const PravidloUceni pravidlo = GetParam().pravidlo;
    std::filesystem::copy_file(std::string(WB_DATA_DIR) + "/Vzory.txt", "Vzory.txt");

    wbtest::otevriOknaTrenera(pravidlo);
    EXPECT_EQ(Form1->trenink().pravidlo(), pravidlo);
    FormatSettings.DecimalSeparator = '.';
    tktest::Click(Form1->BUcit);
    // 100 lines: one epoch end per tick of 100 presentations.
    ASSERT_TRUE(tktest::ProcessUntil([] { return Form1->sit.pocetEpoch >= 1; }, 10000));
    tktest::Click(Form1->BUcit);
    // A slow build may run a few more ticks before the stop; Edit1 shows the
    // E of the last epoch end, and the learning rate was set from that E.
    ASSERT_GE(Form1->sit.pocetEpoch, 1);
    const float E = static_cast<float>(std::strtod(Form1->Edit1->Text.Get().c_str(), nullptr));
    ASSERT_GT(E, 1.0f);
    ASSERT_NE(E, static_cast<float>(static_cast<int>(E)));
    EXPECT_EQ(Form1->sit.koefUceni, novyKoefUceni(pravidlo, E));
}

INSTANTIATE_TEST_SUITE_P(Programs, PravidloOknaTest,
                         ::testing::Values(Program{"nettrain", PravidloUceni::CelaCast},
                                           Program{"nettrainP", PravidloUceni::Umerne}),
                         [](const ::testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

}  // namespace
