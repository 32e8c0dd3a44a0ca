// End to end: the trainer's code trains and exports, cc builds mcu-sim from
// the export, and the real link window talks to it over a pseudo-terminal.
// Its message must be what the trainer's "Výpočet" shows for the picture.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <cstring>
#include <memory>

#include "common/Panel.h"
#include "files/mnozina.h"
#include "linka.h"
#include "mculink/Unit1.h"
#include "network/trenink.h"
#include "platform/toolkit/testing.h"
#include "tests/support/Firmware.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "training/trenovani.h"

namespace {

class SMcuSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        slozka_ = new wbtest::TempDir("mculink-e2e");
        sit_ = new NeuronovaSit;
        // As nettrain-cli trains and exports.
        NastaveniTreninku n;
        n.cil = 0.0;
        n.maxEpoch = 300;
        trenujStart(nactiMnozinuSouboru(WB_SOURCE_DIR "/data/Vzory.txt").vstupy, 1700000000, n, *sit_);
        const std::string koeficienty = *slozka_ / "Koeficienty.txt";
        zapisExport(*sit_, koeficienty);
        chyba_ =
            new std::string(wbtest::compileFirmware(koeficienty, WB_SOURCE_DIR "/sim/mcu_sim.c", *slozka_ / "mcu-sim"));
    }
    static void TearDownTestSuite() {
        delete slozka_;
        delete sit_;
        delete chyba_;
    }

    void SetUp() override {
        ASSERT_EQ(*chyba_, "");
        spustSim();
        setenv("COM4", zasuvka_.cesta().c_str(), 1);
        okno_ = vytvorOkno();
        ASSERT_TRUE(tktest::ProcessUntil([&] { return vysledky(okno_) == "COM port nalezen a připojen\r\n"; }, 3000));
    }
    void TearDown() override {
        zavriPort();
        tktest::Reset();
        unsetenv("COM4");
        if (sim_) {
            EXPECT_EQ(sim_->stop(SIGTERM), 0);
        }
    }

    // mcu-sim on a new pseudo-terminal, under the window's one device path.
    void spustSim() {
        sim_ = std::make_unique<wbtest::Process>();
        ASSERT_TRUE(sim_->start({*slozka_ / "mcu-sim"}));
        zasuvka_.zapoj(sim_->firstLine());
    }

    // What the trainer's "Výpočet" writes for the picture.
    static std::string vypocet(const std::string& obrazek) {
        NeuronovaSit sit = *sit_;
        for (int p = 0; p < k_neur_vstup; ++p) sit.vstup[p] = obrazek[p] == '1' ? 1.0f : 0.0f;
        vypocetSite(sit);
        TStrings memo;
        vypisVysledku(sit, memo);
        return memo.Text();
    }

    // The user clears the drawing grid and clicks every black cell.
    void nakresli(const std::string& obrazek) {
        tktest::Click(okno_->BSmaz);
        for (int p = 0; p < 88; ++p)
            if (obrazek[p] == '1') tktest::Click(okno_->panelyKresby[p / 8][p % 8]);
    }

    std::string kresba() {
        std::string s;
        for (int v : prectiMrizku(okno_->panelyKresby)) s += v == 1 ? '1' : '0';
        return s;
    }

    // "&Odesli" and the box once the answer is shown: the frame and the
    // trainer's report without its "Výstup sítě: " prefix.
    void vymena(const std::string& obrazek) {
        const std::string trenink = vypocet(obrazek);
        const std::string predpona = "Výstup sítě: ";
        ASSERT_EQ(trenink.substr(0, predpona.size()), predpona);
        const std::string ocekavano =
            "Odesílám data:\r\n" + obrazek + "\r\n\r\nPříjem dat:\r\n" + trenink.substr(predpona.size());
        tktest::Click(okno_->BSend);
        EXPECT_TRUE(tktest::ProcessUntil([&] { return vysledky(okno_) == ocekavano; }, 5000))
            << "expected:\n"
            << ocekavano << "\nshown:\n"
            << vysledky(okno_);
    }

    static wbtest::TempDir* slozka_;
    static NeuronovaSit* sit_;
    static std::string* chyba_;
    Zasuvka zasuvka_;
    std::unique_ptr<wbtest::Process> sim_;
    TForm1* okno_ = nullptr;
};
wbtest::TempDir* SMcuSim::slozka_ = nullptr;
NeuronovaSit* SMcuSim::sit_ = nullptr;
std::string* SMcuSim::chyba_ = nullptr;

TEST_F(SMcuSim, SamplePictureSevenReadsAsTheTrainerSays) {
    while (okno_->UpDown->Position < 7) tktest::ClickUp(okno_->UpDown);
    tktest::Click(okno_->BTestCisl);
    ASSERT_EQ(kresba(), k_vzoryOkna[7]);
    vymena(k_vzoryOkna[7]);

    const TStrings& r = *okno_->MVysledky->Lines;
    ASSERT_GE(r.Count(), 7);
    EXPECT_EQ(r.Strings(0), "Odesílám data:");
    EXPECT_EQ(r.Strings(1), k_vzoryOkna[7]);
    EXPECT_EQ(r.Strings(2), "");
    EXPECT_EQ(r.Strings(3), "Příjem dat:");
    EXPECT_EQ(r.Strings(4).size(), 10u);
    EXPECT_EQ(r.Strings(4).find_first_not_of("01"), std::string::npos);
    EXPECT_EQ(r.Strings(5), "");
}

TEST_F(SMcuSim, EachPictureOfTheFirstSeriesReadsAsTheTrainerSays) {
    const std::vector<std::string> vzory = wbtest::readLines(WB_SOURCE_DIR "/data/Vzory.txt");
    ASSERT_GE(vzory.size(), 10u);
    int rozpoznano = 0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("training picture " + std::to_string(i));
        const std::string obrazek = vzory[i].substr(0, 88);
        nakresli(obrazek);
        ASSERT_EQ(kresba(), obrazek);
        vymena(obrazek);
        rozpoznano += okno_->MVysledky->Lines->Strings(6) == "Znak byl rozpoznán jako " + std::to_string(i);
    }
    // A trained network: the exchange carries real answers, not ten zeros.
    EXPECT_GE(rozpoznano, 5);
}

// The board unplugged and plugged in again, as mcu-sim stopped and started
// on the same device path: the window takes it up again by itself, and the
// next exchange reads as the trainer says.
TEST_F(SMcuSim, AfterTheBoardIsPluggedInAgainTheExchangeGoesOn) {
    zasuvka_.odpoj();
    ASSERT_EQ(sim_->stop(SIGTERM), 0);
    sim_.reset();
    ASSERT_TRUE(
        tktest::ProcessUntil([&] { return vysledky(okno_) == "COM port nalezen a připojen\r\nOdpojeno\r\n"; }, 3000))
        << vysledky(okno_);
    spustSim();
    ASSERT_TRUE(tktest::ProcessUntil(
        [&] { return vysledky(okno_) == "COM port nalezen a připojen\r\nOdpojeno\r\nCOM port nalezen a připojen\r\n"; },
        3000))
        << vysledky(okno_);

    while (okno_->UpDown->Position < 7) tktest::ClickUp(okno_->UpDown);
    tktest::Click(okno_->BTestCisl);
    vymena(k_vzoryOkna[7]);
}

}  // namespace
