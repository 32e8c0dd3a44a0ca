// The command line against the real trainer window, worked with real clicks:
// the same export after the same training from the same second, and the
// same verdict as "Výpočet" for every picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "cli/prikazy.h"
#include "files/CteniVah.h"
#include "platform/toolkit/testing.h"
#include "tests/support/TempDirTest.h"
#include "tests/support/TrainerWindows.h"
#include "tests/training/ridic.h"
#include "trainer/TextyOkna.h"
#include "trainer/Unit1.h"
#include "trainer/Unit2.h"
#include "trainer/Unit3.h"
#include "training/hodnoceni.h"
#include "training/trenovani.h"

namespace {

using namespace clitest;

void zapisVzory(const std::vector<std::string>& radky) {
    std::string text;
    for (const auto& r : radky) text += r + "\r\n";
    std::ofstream("Vzory.txt", std::ios::binary) << text;
}

class OknoTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        chyby_ = std::make_unique<tktest::ExceptionCollector>();
        FormatSettings.DecimalSeparator = ',';
    }
    void TearDown() override {
        chyby_.reset();
        wbtest::zavriOknaTrenera();
        FormatSettings.DecimalSeparator = '.';
        TempDirTest::TearDown();
    }

    void spust() { wbtest::otevriOknaTrenera(); }

    // "Výpis vah", then "Uložit" and "Konec" in the weights window.
    void exportujZOkna() {
        bool ulozeno = false;
        wbtest::modalne(Form1->Button1, Form3, Form3->Button1, [&] {
            tktest::Click(Form3->Button2);
            ulozeno = true;
        });
        ASSERT_TRUE(ulozeno);
    }

    static int cli(const std::vector<std::string>& argumenty) {
        std::ostringstream out, err;
        Konzole k{out, err};
        const int kod = nettrainCli(argumenty, k);
        EXPECT_EQ(err.str(), "");
        return kod;
    }

    std::unique_ptr<tktest::ExceptionCollector> chyby_;
};

TEST_F(OknoTest, TrainFromSecondSWritesWhatTheWindowExportsAfterTrainingFromThere) {
    zapisVzory(radkyVzoru());
    spust();
    // "Inicializace" within one second of the clock: that second is S. About
    // one start in ten stays above the largest required error (5) for 1500
    // epochs; then the next second is tried.
    std::time_t sekunda = 0;
    int pozice = 0;
    for (int pokus = 0; pokus < 20 && !pozice; ++pokus) {
        const std::time_t predtim = sekunda;
        ASSERT_TRUE(tktest::ProcessUntil([&] { return std::time(nullptr) != predtim; }, 3000));
        sekunda = std::time(nullptr);
        tktest::Click(Form1->BInit);
        if (std::time(nullptr) != sekunda) continue;
        const NeuronovaSit zSekundy = jakoOkno(radkyVzoru(), sekunda, PravidloUceni::CelaCast, 0.0, 0).sit;
        ASSERT_EQ(std::memcmp(zSekundy.wSkryt, Form1->sit.wSkryt, sizeof zSekundy.wSkryt), 0);
        ASSERT_EQ(std::memcmp(zSekundy.wVyst, Form1->sit.wVyst, sizeof zSekundy.wVyst), 0);
        // The required error on the scroll bar that this start takes longest
        // to reach within 1500 epochs, found with the window's own driver.
        const Okno prubeh = jakoOkno(radkyVzoru(), sekunda, PravidloUceni::CelaCast, 0.0, 1500);
        std::size_t nejpozdeji = 0;
        for (int p = 501; p >= 2; --p) {
            const double cil = pozadovanaChybaZPozice(p);
            std::size_t e = 0;
            while (e < prubeh.E.size() && prubeh.E[e] > cil) ++e;
            if (e < prubeh.E.size() && e > nejpozdeji) {
                pozice = p;
                nejpozdeji = e;
            }
        }
    }
    ASSERT_GT(pozice, 0) << "no second learnt in 1500 epochs";
    tktest::UserScroll(Form1->SBEpoz, pozice);
    ASSERT_EQ(Form1->sit.pozadChyba, pozadovanaChybaZPozice(pozice));

    tktest::Click(Form1->BUcit);
    ASSERT_TRUE(tktest::ProcessUntil([] { return Form1->BInit->Enabled.Get(); }, 120000));
    exportujZOkna();
    EXPECT_TRUE(chyby_->Messages.empty());

    char cil[64];
    std::snprintf(cil, sizeof cil, "%.17g", pozadovanaChybaZPozice(pozice));
    ASSERT_EQ(cli({"train", "--rule", "whole", "--seed", std::to_string(sekunda), "--target", cil, "-o", "cli.txt",
                   "Vzory.txt"}),
              0);
    const std::string zOkna = readFile("Koeficienty.txt");
    ASSERT_FALSE(zOkna.empty());
    EXPECT_EQ(readFile("cli.txt"), zOkna);
    // The window's epoch count does not count the epoch that reached the target.
    NeuronovaSit sit;
    NastaveniTreninku n;
    n.cil = pozadovanaChybaZPozice(pozice);
    const VysledekStartu v = trenujStart(dekoduj(radkyVzoru()), sekunda, n, sit);
    EXPECT_EQ(Form1->Edit2->Text.Get(), std::to_string(v.epoch - 1));
    EXPECT_EQ(Form1->Edit1->Text.Get(), FloatToStr(v.E));
}

// The message "Výpočet" leaves in Memo1, as eval names it.
int verdiktOkna(const std::string& memo, std::string* kandidati) {
    const std::string rozpoznan = "Znak byl rozpoznán jako ";
    const std::size_t i = memo.find(rozpoznan);
    if (i != std::string::npos) return memo[i + rozpoznan.size()] - '0';
    if (memo.find("Nenalezena žádná podobnost") != std::string::npos) return k_sloupecZadna;
    if (memo.find("Číslo nebylo jednoznačně rozpoznáno") != std::string::npos) {
        const std::string muze = "Může to být: \r\n";
        const std::size_t k = memo.find(muze);
        if (k != std::string::npos) *kandidati = memo.substr(k + muze.size());
        return k_sloupecVice;
    }
    return -1;
}

TEST_F(OknoTest, EvalJudgesEveryPictureAsVypocetDoes) {
    // The bundled set, and pictures no hand drew, which give the ambiguous
    // and the empty answers too: noise, and two digits drawn over each other.
    std::vector<std::string> radky = radkyVzoru();
    const std::size_t dodanych = radky.size();
    std::mt19937 g(17);
    for (int i = 0; i < 40; ++i) {
        std::string s(88, '0');
        for (char& c : s) c = static_cast<int>(g() % 100) < 30 + i ? '1' : '0';
        radky.push_back(s);
    }
    for (int i = 0; i < 60; ++i) {
        std::string s = radky[g() % dodanych];
        const std::string& b = radky[g() % dodanych];
        for (std::size_t k = 0; k < s.size(); ++k)
            if (b[k] == '1') s[k] = '1';
        radky.push_back(s);
    }
    // A "2" is white in the drawing grid, though training reads it as 2.0.
    for (std::size_t i = 0; i < 20; ++i) {
        std::string s = radky[i];
        for (std::size_t k = i % 3; k < s.size(); k += 3)
            if (s[k] == '1') s[k] = '2';
        radky.push_back(s);
    }
    zapisVzory(radky);
    spust();
    pouzijVahy(nactiVahy(WB_DATA_DIR "/Koeficienty.txt"), Form1->sit);
    const HodnoceniMnoziny h = ohodnot(Form1->sit, nactiMnozinuSouboru("Vzory.txt"));
    ASSERT_EQ(h.obrazku, static_cast<int>(radky.size()));
    std::vector<int> odpovedi(radky.size());
    for (std::size_t i = 0; i < radky.size(); ++i) odpovedi[i] = static_cast<int>(i % 10);
    for (const Minuti& m : h.minuti) odpovedi[static_cast<std::size_t>(m.radek - 1)] = m.odpoved;

    int druhu[k_sloupcu] = {};
    for (std::size_t i = 0; i < radky.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        if (i > 0) tktest::ClickUp(Form1->UpDown);
        ASSERT_EQ(Form1->UpDown->Position, static_cast<int>(i));
        tktest::Click(Form1->BTestCisl);
        tktest::Click(Form1->BVypocet);
        const std::string memo = Form1->Memo1->Lines->Text();
        std::string kandidati;
        const int verdikt = verdiktOkna(memo, &kandidati);
        ASSERT_EQ(verdikt, odpovedi[i]) << memo;
        ++druhu[verdikt];
        if (verdikt == k_sloupecVice) {
            for (const Minuti& m : h.minuti)
                if (m.radek == static_cast<int>(i + 1)) {
                    std::string cekani;
                    for (int o = 0; o < k_neur_vystup; ++o)
                        if (m.vystupy[o] >= 0.5f) cekani += (cekani.empty() ? "" : ", ") + std::to_string(9 - o);
                    EXPECT_EQ(kandidati, cekani);
                }
        }
    }
    // Every kind of verdict was met.
    EXPECT_GT(druhu[k_sloupecVice], 0);
    EXPECT_GT(druhu[k_sloupecZadna], 0);
    int cislic = 0;
    for (int c = 0; c < 10; ++c) cislic += druhu[c] > 0;
    EXPECT_EQ(cislic, 10);
    EXPECT_TRUE(chyby_->Messages.empty());
}

}  // namespace
