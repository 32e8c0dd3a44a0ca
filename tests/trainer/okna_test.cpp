// The trainer's windows on the offscreen platform, worked with real clicks:
// start-up, copying and recognising, training, the editor and the export.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/Vzor.h"
#include "files/TrenovaciMnozina.h"
#include "platform/toolkit/testing.h"
#include "tests/support/TempDirTest.h"
#include "tests/support/TrainerWindows.h"
#include "trainer/Unit1.h"
#include "trainer/Unit2.h"
#include "trainer/Unit3.h"

namespace {

using wbtest::modalne;

// Reads the delivered set into plain strings, one per drawing, which are the expected values in
// all tests that compare grids or lists. The line of digit d in series n is at index 10 * (n - 1)
// + d, so series 2 begins at index 10. The full set has 100 lines; tests that need fewer cut a
// copy of it.
std::vector<std::string> dodanaMnozina() {
    TStrings t;
    t.LoadFromFile(std::string(WB_DATA_DIR) + "/Vzory.txt");
    std::vector<std::string> radky;
    for (int i = 0; i < t.Count(); ++i) radky.push_back(t.Strings(i));
    return radky;
}

// Puts a set where the program looks for it, in the current directory. Each line, the last one
// too, ends in CR LF, and the binary mode keeps those bytes as they are, since some tests compare
// the file with the text of a list byte for byte. An empty vector still makes an empty file, which
// is not the same case as no file. The stream is a temporary, so the file is complete when the
// statement ends.
void zapisVzory(const std::vector<std::string>& radky) {
    std::string text;
    for (const auto& r : radky) text += r + "\r\n";
    std::ofstream("Vzory.txt", std::ios::binary) << text;
}

// Turns the cells of a grid back into the notation of a line in Vzory.txt, so that a picture on
// the screen can be compared directly with the line it came from.
std::string obraz(const Mrizka& m) { return vzorZHodnot(prectiMrizku(m).data()); }

// A grid with nothing drawn in it: 11 rows of 8 cells, 11 * 8 = 88 characters.
const std::string bila(88, '0');

// A calendar the tests set.
double hodiny = 0.0;

// Each test in its own empty working directory.
class OknaTest : public TempDirTest {
protected:
    // The collector must exist before a test calls spust(), because several tests expect an error
    // raised during the start-up itself.
    void SetUp() override {
        TempDirTest::SetUp();
        chyby_ = std::make_unique<tktest::ExceptionCollector>();
        oddelovac_ = FormatSettings.DecimalSeparator;
    }
    // Also runs after an ASSERT_ has ended a test early, so whatever is global is put back here
    // and not in the tests: the calendar and the decimal separator would otherwise carry over to
    // the next test. The windows are closed before the base class ends its part with the
    // directory.
    void TearDown() override {
        SetNowFunction(nullptr);
        chyby_.reset();
        wbtest::zavriOknaTrenera();
        FormatSettings.DecimalSeparator = oddelovac_;
        TempDirTest::TearDown();
    }

    // The program start: main window, weights window, editor.
    void spust() { wbtest::otevriOknaTrenera(); }

    // The messages of the current collector. The reference is good only until chyby_ is replaced,
    // as some tests do between their cases, so call this again each time and do not keep the
    // result.
    const std::vector<std::string>& chyby() const { return chyby_->Messages; }

    // The editor opened from the main window, for the clicks in `uvnitr`.
    void vEditoru(const std::function<void()>& uvnitr) { modalne(Form1->BNastavTren, Form2, Form2->BKonec, uvnitr); }

    // Gets to n one click at a time, the way a user would. The arrows must be able to reach n, or
    // a loop here never ends: with a maximum of 0 under a minimum of 1, as in
    // EditorLoadsFiveLines, a click leaves the position where it was.
    static void nastavCislo(TUpDown* u, int n) {
        while (u->Position < n) tktest::ClickUp(u);
        while (u->Position > n) tktest::ClickDown(u);
    }

    // Replaced by a new collector in the tests that start the program several times, so that each
    // case counts its messages from zero.
    std::unique_ptr<tktest::ExceptionCollector> chyby_;
    char oddelovac_ = '.';
};

// ---- start-up -------------------------------------------------------------

TEST_F(OknaTest, StartWithTheTrainingSetPreviewsInitialisesAndLabels) {
    const auto radky = dodanaMnozina();
    zapisVzory(radky);
    spust();
    EXPECT_TRUE(chyby().empty());
    EXPECT_EQ(Form1->MVzory->Lines->Count(), static_cast<int>(radky.size()));
    // The first ten lines of the set, series 1, are the previews: line g is painted in grid g.
    for (int g = 0; g < 10; ++g)
        EXPECT_EQ(obraz(Form1->panelyVzoru[static_cast<std::size_t>(g)]), radky[static_cast<std::size_t>(g)]) << g;
    EXPECT_EQ(Form1->sit.koefUceni, 0.1f);
    EXPECT_EQ(Form1->sit.indexVzoru, -1);
    // The arrows choose a line by its index from 0, so 100 lines give a maximum of 99.
    EXPECT_EQ(Form1->UpDown->Max, static_cast<int>(radky.size()) - 1);
    EXPECT_EQ(Form1->Label3->Caption.Get(), "Požadovaná chyba E = 0");
    EXPECT_EQ(Form1->Label4->Caption.Get(), "Počet vstupů je 88");
    EXPECT_EQ(Form1->Label5->Caption.Get(), "Počet skrytých neuronů je 14");
    EXPECT_EQ(Form1->Label6->Caption.Get(), "Počet výstupních neuronů je 10");
    EXPECT_TRUE(tktest::IsShown(Form1->BInit));
}

// A failed start keeps the results of the steps before the failure. The list is loaded first, then
// the previews are painted, and the network is initialised last, so an error in the previews
// leaves a full list beside a network that is still all zero.
TEST_F(OknaTest, StartThatFailsLeavesWhatItsStepsDid) {
    const auto radky = dodanaMnozina();
    // Twelve lines are enough for all ten previews, so the only thing that can fail in this case
    // is the spoiled character.
    std::vector<std::string> vadna(radky.begin(), radky.begin() + 12);
    // Position 9 is row 1, column 1 of the picture (9 = 1 * 8 + 1), so the cells at 0 to 8 are
    // painted before the error and the other 79 are not.
    vadna[3][9] = 'x';
    struct Pripad {
        const char* nazev;
        std::vector<std::string> soubor;  // empty: no file at all
        int namalovano;                   // preview grids painted in full
    };
    const Pripad pripady[] = {
        {"no file", {}, 0},
        {"seven lines", std::vector<std::string>(radky.begin(), radky.begin() + 7), 7},
        {"bad line 3", vadna, 3},
    };
    for (const Pripad& p : pripady) {
        SCOPED_TRACE(p.nazev);
        // The file of the previous case has to go, because zapisVzory is skipped for the case
        // without a file.
        std::filesystem::remove("Vzory.txt");
        if (!p.soubor.empty()) zapisVzory(p.soubor);
        // The old collector is destroyed before the next one is made. With the assignment alone,
        // the new one would be built while the old one was still alive.
        chyby_.reset();
        chyby_ = std::make_unique<tktest::ExceptionCollector>();
        spust();
        EXPECT_EQ(chyby().size(), 1u);
        EXPECT_EQ(Form1->MVzory->Lines->Count(), static_cast<int>(p.soubor.size()));
        for (int g = 0; g < 10; ++g) {
            // Grids beyond the last painted one must be white. Grid 3 of the spoiled set is
            // neither white nor complete, so the loop passes over it and the block below checks
            // its two parts.
            const std::string ma = g < p.namalovano ? p.soubor[static_cast<std::size_t>(g)] : bila;
            if (p.namalovano == 3 && g == 3) continue;
            EXPECT_EQ(obraz(Form1->panelyVzoru[static_cast<std::size_t>(g)]), ma) << g;
        }
        if (p.namalovano == 3) {
            // Cells [0][0] to [1][0] were painted before the 'x' at position 9.
            const std::string c = obraz(Form1->panelyVzoru[3]);
            EXPECT_EQ(c.substr(0, 9), vadna[3].substr(0, 9));
            EXPECT_EQ(c.substr(9), bila.substr(9));
        }
        // Not initialised: all zero, koefUceni 0, design captions.
        EXPECT_EQ(Form1->sit.koefUceni, 0.0f);
        // One weight stands for the whole array here. An initialisation would have set koefUceni
        // to 0.1 as well, so the two zeros together show that it was not reached.
        EXPECT_EQ(Form1->sit.wSkryt[0][0], 0.0f);
        EXPECT_EQ(Form1->Label3->Caption.Get(), "Požadovaná velikost chyby:");
        EXPECT_EQ(Form1->Label4->Caption.Get(), "Label4");
        EXPECT_EQ(Form1->Label5->Caption.Get(), "Label5");
        EXPECT_EQ(Form1->Label6->Caption.Get(), "Label6");

        // "Inicializace" initialises the network afterwards.
        tktest::Click(Form1->BInit);
        EXPECT_EQ(Form1->sit.koefUceni, 0.1f);
        // The maximum follows the list even when it is short: 12 lines give 11, 7 lines give 6,
        // and the case without a file gives -1.
        EXPECT_EQ(Form1->UpDown->Max, static_cast<int>(p.soubor.size()) - 1);
        tktest::Reset();
    }
}

// Both files exist, so this is not the missing-file case: the load has to turn them down by their
// kind or size before reading. The start then ends with exactly one message, an empty list and a
// main window that is shown.
TEST_F(OknaTest, StartWithAPipeOrAHugeFileRefusesItAndTheWindowComesUp) {
    const std::string pipe = "Cannot open file \"" + dir_ + "/Vzory.txt\". It is not a regular file";
    const std::string huge = "Cannot open file \"" + dir_ + "/Vzory.txt\". It is larger than 64 MB";
    for (const bool jePipe : {true, false}) {
        SCOPED_TRACE(jePipe ? "pipe" : "huge");
        // mkfifo fails when the name is taken, and the second pass must not write into the pipe
        // left by the first.
        std::filesystem::remove("Vzory.txt");
        if (jePipe) {
            ASSERT_EQ(::mkfifo("Vzory.txt", 0644), 0);  // no writer: opening it must not wait
        } else {
            zapisVzory({});
            // The empty file is stretched to 2 * 2^30 = 2147483648 bytes, far over the limit of 64
            // MB, without writing any data. The cast matters: 2 << 30 does not fit in an int of 32
            // bits.
            std::filesystem::resize_file("Vzory.txt", std::uintmax_t(2) << 30);
        }
        chyby_.reset();
        chyby_ = std::make_unique<tktest::ExceptionCollector>();
        spust();
        // An ASSERT_ and not an EXPECT_, because the next check reads element 0, which does not
        // exist in an empty list of messages.
        ASSERT_EQ(chyby().size(), 1u);
        EXPECT_EQ(chyby()[0], jePipe ? pipe : huge);
        EXPECT_TRUE(tktest::IsShown(Form1));
        EXPECT_EQ(Form1->MVzory->Lines->Count(), 0);
        tktest::Reset();
    }
}

// ---- layout ---------------------------------------------------------------

struct Misto {
    // Points to a control owned by its window, so a table of these is good only while the windows
    // of the current test live.
    TControl* c;
    int left, top, width, height;  // width < 0: sized by its caption
    std::string caption;
    std::string hint;
};

// The empty strings of a row do not mean the same thing. An empty caption skips the check, as for
// a memo, while the hint is compared in each row, so an empty hint demands that the control has no
// tooltip. With a negative width the height is skipped too.
void zkontrolujMista(const std::vector<Misto>& mista) {
    for (const Misto& m : mista) {
        SCOPED_TRACE(m.caption + " / " + m.hint);
        EXPECT_EQ(m.c->Left, m.left);
        EXPECT_EQ(m.c->Top, m.top);
        if (m.width >= 0) {
            EXPECT_EQ(m.c->Width, m.width);
            EXPECT_EQ(m.c->Height, m.height);
        }
        if (!m.caption.empty()) {
            EXPECT_EQ(m.c->Caption.Get(), m.caption);
        }
        EXPECT_EQ(tktest::ToolTip(m.c), m.hint);
    }
}

// The list must begin with the first control of the window and leave none out, because a control's
// place in the list is the tab order expected of it. Labels do not belong here, as they are not
// window controls.
void zkontrolujPoradi(const std::vector<TWinControl*>& poradi) {
    for (std::size_t i = 0; i < poradi.size(); ++i) EXPECT_EQ(poradi[i]->TabOrder, static_cast<int>(i)) << i;
}

// Checks only two opposite corners. Cells are 9 pixels apart, so from the first cell to the last
// it is 7 * 9 = 63 across and 10 * 9 = 90 down.
void zkontrolujMrizku(const Mrizka& m, int x0, int y0) {
    EXPECT_EQ(m[0][0]->Left, x0);
    EXPECT_EQ(m[0][0]->Top, y0);
    EXPECT_EQ(m[10][7]->Left, x0 + 63);
    EXPECT_EQ(m[10][7]->Top, y0 + 90);
}

TEST_F(OknaTest, MainWindowLayout) {
    zapisVzory(dodanaMnozina());
    spust();
    TForm1& f = *Form1;
    EXPECT_EQ(f.Caption.Get(), "Neuronová síť");
    EXPECT_EQ(f.ClientWidth, 829);
    EXPECT_EQ(f.ClientHeight, 516);
    EXPECT_EQ(f.BorderStyle, bsSingle);
    EXPECT_EQ(f.Left, 0);
    EXPECT_EQ(f.Top, 0);
    zkontrolujMista({
        {f.BInit, 8, 483, 75, 25, "Inicializace", "Provede reset programu"},
        {f.BKonec, 746, 483, 75, 25, "Konec", "Ukončí aplikaci"},
        {f.BUcit, 117, 483, 75, 25, "Učení", "Spustí učící algoritms"},
        {f.Memo1, 8, 318, 225, 99, "", "Výstup a rozpoznaný znak neuronové sítě"},
        {f.Edit1, 332, 248, 89, 21, "0", "Velikost chyby E"},
        {f.Edit2, 332, 272, 89, 21, "0", "Počet epoch učení"},
        {f.SBEpoz, 7, 454, 185, 16, "", "Nastavení požadované chyby při učení"},
        {f.MVzory, 252, 318, 569, 155, "", ""},
        {f.BNastavTren, 224, 483, 75, 25, "Nastavení", "Nastavení učících množin a vzorů"},
        {f.Button1, 332, 483, 75, 25, "Výpis vah", "Výpis a uložení všech vah"},
        {f.Memo2, 636, 138, 185, 149, "",
         "Seznam dosažených chybových funkcí, lze použít jako zdojová data pro vynesení funkce do grafu"},
        {f.CBChybFce, 636, 293, 141, 17, "Zobrazit chybovou funkci", ""},
        {f.BTestCisl, 89, 223, 75, 25, "Vložit", "Zobrazí zvolené číslo vzoru"},
        {f.BSmaz, 89, 254, 75, 25, "Smaž", "Smaže vzor"},
        {f.eCisl, 93, 196, 60, 21, "0", ""},
        {f.BVypocet, 8, 254, 75, 25, "Výpočet", "Provede výpočet zobrazeného vzoru"},
        {f.UpDown, 153, 196, 15, 21, "", ""},
        {f.Label1, 252, 250, -1, 0, "Chyba", ""},
        {f.Label2, 252, 275, -1, 0, "Počet epoch", ""},
        {f.Label7, 252, 226, -1, 0, "Celkový čas učení", ""},
        {f.Label8, 8, 299, -1, 0, "Výstup sítě", ""},
        {f.Label9, 252, 299, -1, 0, "Trénovací množina", ""},
        {f.Label10, 636, 116, -1, 0, "Chybová funkce E", ""},
        {f.Label11, 8, 125, -1, 0, "Vzor", ""},
        {f.Label12, 93, 174, -1, 0, "Číslo vzoru", ""},
    });
    // Label3 to Label6 are left out of the table above and only their positions are checked. By
    // now the initialisation has replaced their design captions, which the start-up tests cover.
    EXPECT_EQ(f.Label3->Left, 8);
    EXPECT_EQ(f.Label3->Top, 429);
    for (TControl* c : {f.Label4, f.Label5, f.Label6}) EXPECT_EQ(c->Left, 436);
    EXPECT_EQ(f.Label4->Top, 242);
    EXPECT_EQ(f.Label5->Top, 260);
    EXPECT_EQ(f.Label6->Top, 278);
    zkontrolujPoradi({f.BInit, f.BKonec, f.BUcit, f.Memo1, f.Edit1, f.Edit2, f.SBEpoz, f.MVzory, f.BNastavTren,
                      f.Button1, f.Memo2, f.CBChybFce, f.BTestCisl, f.BSmaz, f.eCisl, f.BVypocet, f.UpDown});
    for (TLabel* l : {f.Label1, f.Label2, f.Label3, f.Label4, f.Label5, f.Label6, f.Label7}) {
        EXPECT_EQ(l->Font->Name.Get(), "MS Sans Serif");
        // A negative font height counts the pixels of the characters themselves, so -13
        // corresponds to about 10 points at 96 dpi (10 * 96 / 72 = 13.3).
        EXPECT_EQ(l->Font->Height, -13);
    }
    for (TLabel* l : {f.Label8, f.Label9, f.Label10, f.Label12}) {
        EXPECT_EQ(l->Font->Name.Get(), "Tahoma");
        EXPECT_EQ(l->Font->Height, -13);
    }
    EXPECT_EQ(f.Label11->Font->Height, -16);
    EXPECT_EQ(f.BInit->Font->Name.Get(), "Tahoma");
    EXPECT_EQ(f.BInit->Font->Height, -11);
    EXPECT_EQ(f.SBEpoz->Min, 1);
    EXPECT_EQ(f.SBEpoz->Max, 501);
    EXPECT_EQ(f.SBEpoz->Position, 1);
    EXPECT_FALSE(f.CBChybFce->Checked);
    EXPECT_FALSE(f.Timer1->Enabled);
    EXPECT_EQ(f.Timer1->Interval, 1);
    // The link between the arrows and the field: it is why nastavCislo can click the arrows and a
    // test can then read the number in eCisl.
    EXPECT_EQ(f.UpDown->Associate.Get(), f.eCisl);
    // The grids begin 82 pixels apart. Eight columns of 9 take 72, which leaves a gap of 10; the
    // last grid begins at 10 + 82 * 9 = 748 and ends at 820, inside the client width of 829.
    for (int g = 0; g < 10; ++g) zkontrolujMrizku(f.panelyVzoru[static_cast<std::size_t>(g)], 10 + 82 * g, 10);
    zkontrolujMrizku(f.panelyKresby, 10, 150);
}

TEST_F(OknaTest, EditorAndWeightsWindowLayout) {
    // There is no Vzory.txt here, so the start reports an error that this test does not look at.
    // All three windows are created in spite of it, and their layout does not depend on the set.
    spust();
    TForm2& e = *Form2;
    EXPECT_EQ(e.Caption.Get(), "Úprava trénovacích vzorů");
    EXPECT_EQ(e.ClientWidth, 832);
    EXPECT_EQ(e.ClientHeight, 496);
    EXPECT_EQ(e.BorderStyle, bsSingle);
    EXPECT_FALSE(e.Visible);
    zkontrolujMista({
        {e.ESmazZnak, 8, 176, 49, 21, "0", ""},
        {e.UDSmazZnak, 57, 176, 15, 21, "", ""},
        {e.EVzor, 320, 176, 49, 21, "1", ""},
        {e.UDVzor, 369, 176, 15, 21, "", ""},
        {e.BSmazZnak, 8, 203, 75, 25, "Smazat znak", "Smaže zvolený znak"},
        {e.BClearAll, 109, 203, 75, 25, "Smazat znaky", "Smaže všechny zobrazené znaky"},
        {e.BVzor, 263, 203, 75, 25, "Zobrazit řadu", "Zobrazí zvolenou trénovací řadu"},
        {e.BSmazSkup, 367, 203, 75, 25, "Smazat řadu", "Smaže zvolenou trénovací řadu"},
        {e.BVlozSkup, 550, 203, 75, 25, "Vložit řadu", "Vloží aktuálně zobrazenou řadu do trénovací množiny"},
        {e.MVzory, 8, 256, 617, 201, "", "Výpis celé trénovací množiny"},
        {e.BLoad, 8, 463, 75, 25, "Načíst řady", "Načte trénovací řady ze soboru Vzory.txt"},
        {e.BSave, 112, 463, 75, 25, "Uložit řady", "Uloží trénovací množinu do souboru Vzory.txt"},
        {e.BClearMemo, 216, 464, 75, 25, "Smazat řady", "Smaže všechny načtené trénovací řady"},
        {e.BKonec, 320, 464, 75, 25, "Zavřít", "Konec editace vzorů"},
        {e.Label3, 8, 157, -1, 0, "Znak", ""},
        {e.Label2, 320, 157, -1, 0, "Řada", ""},
        {e.Label1, 8, 234, -1, 0, "Trénovací řady", ""},
    });
    const std::vector<TLabel*> cislice = {e.Label4, e.Label5,  e.Label6,  e.Label7,  e.Label8,
                                          e.Label9, e.Label10, e.Label11, e.Label12, e.Label13};
    // The digits above the grids are not evenly spaced (the steps run from 80 to 86 pixels), so
    // their places are listed one by one, while the grids below them keep the regular step of 82.
    const int leve[] = {40, 120, 200, 284, 367, 448, 528, 610, 696, 776};
    for (std::size_t d = 0; d < 10; ++d) {
        EXPECT_EQ(cislice[d]->Left, leve[d]);
        EXPECT_EQ(cislice[d]->Top, 8);
        EXPECT_EQ(cislice[d]->Caption.Get(), std::to_string(d));
        EXPECT_EQ(cislice[d]->Font->Size, 20);
        zkontrolujMrizku(e.mrizky[d], 10 + 82 * static_cast<int>(d), 45);
    }
    EXPECT_EQ(e.Label1->Font->Size, 10);
    zkontrolujPoradi({e.BKonec, e.MVzory, e.BLoad, e.BSave, e.BVzor, e.BClearAll, e.BClearMemo, e.BSmazZnak,
                      e.BVlozSkup, e.BSmazSkup, e.UDVzor, e.EVzor, e.UDSmazZnak, e.ESmazZnak});
    // Before any load there is no series to show or delete, so the two buttons are off. The number
    // field and its arrows are on from the beginning, with a range of 1 to 100 until a load sets
    // the real maximum.
    EXPECT_FALSE(e.BVzor->Enabled);
    EXPECT_FALSE(e.BSmazSkup->Enabled);
    EXPECT_TRUE(e.UDVzor->Enabled);
    EXPECT_TRUE(e.EVzor->Enabled);
    EXPECT_EQ(e.UDVzor->Min, 1);
    EXPECT_EQ(e.UDVzor->Max, 100);
    EXPECT_EQ(e.UDVzor->Position, 1);
    EXPECT_EQ(e.UDSmazZnak->Max, 9);

    TForm3& v = *Form3;
    EXPECT_EQ(v.Caption.Get(), "Uložení vah");
    EXPECT_EQ(v.ClientWidth, 723);
    EXPECT_EQ(v.ClientHeight, 437);
    EXPECT_EQ(v.BorderStyle, bsSingle);
    zkontrolujMista({
        {v.Label1, 8, 8, -1, 0, "Váhy skryté vrstvy", ""},
        {v.Label2, 186, 8, -1, 0, "Váhy výstupní vrstvy", ""},
        {v.Label3, 365, 8, -1, 0, "Prahy skryté vrstvy", ""},
        {v.Label4, 543, 8, -1, 0, "Prahy výstupní vrstvy", ""},
        {v.Memo1, 8, 32, 172, 361, "", "Výpis všech vah"},
        {v.Memo2, 186, 32, 172, 361, "", ""},
        {v.Memo3, 365, 32, 172, 361, "", ""},
        {v.Memo4, 543, 32, 172, 361, "", ""},
        {v.Button1, 8, 404, 75, 25, "Konec", "Návrat do hlavního programu"},
        {v.Button2, 105, 404, 75, 25, "Uložit", "Uloží zobrzené váhy do souboru Vahy.txt"},
    });
    zkontrolujPoradi({v.Memo1, v.Button1, v.Button2, v.Memo2, v.Memo3, v.Memo4});
    EXPECT_TRUE(v.Memo1->ReadOnly);
    EXPECT_FALSE(v.Memo2->ReadOnly);
    EXPECT_EQ(v.Label1->Font->Size, 10);
}

TEST_F(OknaTest, EachWindowOpensWithTheFocusOnTheFirstControlOfItsTabOrder) {
    zapisVzory(dodanaMnozina());
    spust();
    // The focus arrives with the events of the window system, not with the call that shows the
    // window. So events are processed until it is there, for 2 seconds at most.
    ASSERT_TRUE(tktest::ProcessUntil([] { return Form1->BInit->Focused(); }, 2000));
    vEditoru([&] { EXPECT_TRUE(tktest::ProcessUntil([] { return Form2->BKonec->Focused(); }, 2000)) << "Zavřít"; });
    modalne(Form1->Button1, Form3, Form3->Button1,
            [&] { EXPECT_TRUE(tktest::ProcessUntil([] { return Form3->Memo1->Focused(); }, 2000)); });
}

// ---- drawing grid and recognition -----------------------------------------

TEST_F(OknaTest, CopyClearAndRecogniseTheDrawing) {
    const auto radky = dodanaMnozina();
    zapisVzory(radky);
    spust();
    nastavCislo(Form1->UpDown, 3);
    EXPECT_EQ(Form1->eCisl->Text.Get(), "3");
    tktest::Click(Form1->BTestCisl);
    EXPECT_EQ(obraz(Form1->panelyKresby), radky[3]);
    tktest::Click(Form1->BSmaz);
    EXPECT_EQ(obraz(Form1->panelyKresby), bila);
    // Plants an input that the white grid cannot give. The computation must read the drawing again
    // and overwrite it; if it used the old inputs, the 1 would still be there afterwards.
    Form1->sit.vstup[5] = 1.0f;
    tktest::Click(Form1->BVypocet);
    EXPECT_EQ(Form1->sit.vstup[5], 0.0f);
    EXPECT_EQ(Form1->Memo1->Lines->Text(), "Výstup sítě: 0000000000\r\n\r\nNenalezena žádná podobnost\r\n");
    // Twice the same text: the memo is emptied first.
    tktest::Click(Form1->BVypocet);
    EXPECT_EQ(Form1->Memo1->Lines->Text(), "Výstup sítě: 0000000000\r\n\r\nNenalezena žádná podobnost\r\n");
    EXPECT_TRUE(chyby().empty());
}

// The main window's arrows and its list can disagree: the editor's save reloads the list but
// leaves the maximum of the arrows. N = 15 was valid for 20 lines and points past the end of the
// 10 that remain.
TEST_F(OknaTest, CopyPastTheEndAfterTheEditorShortenedTheSet) {
    const auto radky = dodanaMnozina();
    zapisVzory(std::vector<std::string>(radky.begin(), radky.begin() + 20));
    spust();
    nastavCislo(Form1->UpDown, 15);
    tktest::Click(Form1->BTestCisl);
    EXPECT_EQ(obraz(Form1->panelyKresby), radky[15]);
    vEditoru([&] {
        tktest::Click(Form2->BLoad);
        nastavCislo(Form2->UDVzor, 2);
        tktest::Click(Form2->BSmazSkup);
        tktest::Click(Form2->BSave);
    });
    ASSERT_EQ(Form1->MVzory->Lines->Count(), 10);
    EXPECT_EQ(Form1->UpDown->Max, 19);  // renewed only by an initialisation
    tktest::Click(Form1->BTestCisl);
    ASSERT_EQ(chyby().size(), 1u);
    // The copy failed before it touched the drawing, so the picture from the first click is still
    // there.
    EXPECT_EQ(obraz(Form1->panelyKresby), radky[15]);
}

// ---- training --------------------------------------------------------------

TEST_F(OknaTest, TrainingDisablesInitAndComputeUntilStopped) {
    zapisVzory(dodanaMnozina());
    spust();
    tktest::Click(Form1->BUcit);
    EXPECT_FALSE(Form1->BInit->Enabled);
    EXPECT_FALSE(Form1->BVypocet->Enabled);
    EXPECT_TRUE(Form1->BTestCisl->Enabled);
    EXPECT_TRUE(Form1->Button1->Enabled);
    ASSERT_TRUE(tktest::ProcessUntil([] { return Form1->sit.pocetEpoch >= 2; }, 10000));
    EXPECT_EQ(Form1->Edit2->Text.Get(), IntToStr(Form1->sit.pocetEpoch));
    tktest::Click(Form1->BUcit);
    EXPECT_TRUE(Form1->BInit->Enabled);
    EXPECT_TRUE(Form1->BVypocet->Enabled);
    EXPECT_FALSE(Form1->Timer1->Enabled);
    // Shows that the training has really stopped, not only that the buttons say so: 50 ms of
    // further events must not present another line.
    const std::int32_t index = Form1->sit.indexVzoru;
    tktest::ProcessFor(50);
    EXPECT_EQ(Form1->sit.indexVzoru, index);
    EXPECT_TRUE(chyby().empty());
}

TEST_F(OknaTest, FiveEpochRunShowsFourEpochsAndFourErrorLines) {
    const auto radky = dodanaMnozina();
    zapisVzory(std::vector<std::string>(radky.begin(), radky.begin() + 20));
    spust();
    // The errors of the first five epochs from the window's own weights.
    NeuronovaSit kopie = Form1->sit;
    // A required error of -1 keeps the copy from finishing by itself. The loop below needs this,
    // since it ends only when five epochs have reported their error.
    kopie.pozadChyba = -1.0;
    TStrings vysledky;
    // Keeps the error of each epoch that goes on and ignores the other notices. The copy has no
    // window, so there is no timer or button to switch, and the test drives it by calling tik()
    // itself.
    struct Epochy : PozorovatelTreninku {
        std::vector<float> E;
        void casovac(bool) override {}
        void povolTlacitka(bool) override {}
        void epochaPokracuje(float e, std::int32_t) override { E.push_back(e); }
        void uceniDokonceno(float, std::int32_t, TDateTime) override {}
    } epochy;
    // Trains the copy on the window's own list, from the same starting weights. The learning rule
    // has to be the one the window uses, or the errors foretold here would not be those of the
    // real run.
    Trenink t(kopie, *Form1->MVzory->Lines, vysledky, epochy, PravidloUceni::CelaCast);
    t.ucit();
    while (epochy.E.size() < 5) t.tik();
    // The plan works only if the fifth error is the first to come down to its own value. Were an
    // earlier one as small or smaller, the window's run would stop before its fifth epoch.
    for (int i = 0; i < 4; ++i) ASSERT_GT(epochy.E[static_cast<std::size_t>(i)], epochy.E[4]);

    Form1->sit.pozadChyba = epochy.E[4];
    // The errors are listed in Memo2 only while this box is ticked, so it must be ticked before
    // the run begins.
    tktest::Tick(Form1->CBChybFce);
    ASSERT_TRUE(Form1->CBChybFce->Checked);
    // The calendar: the start at 10:00:00, the stop 65 s later.
    hodiny = 45000.0 + 10.0 / 24;
    // From here on the time stands still except where the test moves it, so the measured time does
    // not depend on the speed of the machine. The lambda captures nothing and reads the variable
    // of this file.
    SetNowFunction([] { return TDateTime(hodiny); });
    tktest::Click(Form1->BUcit);
    // 65 seconds as a part of a day of 86400 seconds. The start was taken during the click above,
    // so the difference is exactly 65 s, shown as 0:01:05.
    hodiny += 65.0 / 86400;
    // The initialise button is off during the training, so its return marks the end of the run.
    ASSERT_TRUE(tktest::ProcessUntil([] { return Form1->BInit->Enabled.Get(); }, 10000));
    SetNowFunction(nullptr);
    // The fifth epoch ends the run and is not counted as one that goes on. The epoch field and the
    // list of errors therefore stop at four, while Edit1 shows the fifth error, the one that met
    // the requirement.
    EXPECT_EQ(Form1->Edit2->Text.Get(), "4");
    EXPECT_EQ(Form1->Edit1->Text.Get(), FloatToStr(epochy.E[4]));
    ASSERT_EQ(Form1->Memo2->Lines->Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Form1->Memo2->Lines->Strings(i), FloatToStr(epochy.E[static_cast<std::size_t>(i)]));
    EXPECT_EQ(Form1->Label7->Caption.Get(), "Celkový čas učení 0:01:05");
    EXPECT_EQ(Form1->Memo1->Lines->Strings(0).rfind("Výstup sítě: ", 0), 0u);
    EXPECT_FALSE(Form1->Timer1->Enabled);

    // "Inicializace" empties both memos and keeps what the last run showed.
    tktest::Click(Form1->BInit);
    EXPECT_EQ(Form1->Memo1->Lines->Count(), 0);
    EXPECT_EQ(Form1->Memo2->Lines->Count(), 0);
    EXPECT_EQ(Form1->Edit2->Text.Get(), "4");
    EXPECT_EQ(Form1->Label7->Caption.Get(), "Celkový čas učení 0:01:05");
    EXPECT_EQ(Form1->sit.indexVzoru, -1);
    EXPECT_EQ(Form1->sit.pocetEpoch, 0);
}

TEST_F(OknaTest, ScrollBarSetsTheRequiredError) {
    zapisVzory(dodanaMnozina());
    spust();
    // The comma shows that the caption is written with the separator of the locale. The value in
    // the network is a plain number and does not depend on it.
    FormatSettings.DecimalSeparator = ',';
    // Position 1 is the minimum and stands for an error of 0. Position 11 is ten steps above it
    // and gives 0.1.
    tktest::UserScroll(Form1->SBEpoz, 11);
    EXPECT_EQ(Form1->Label3->Caption.Get(), "Požadovaná chyba E = 0,1");
    EXPECT_DOUBLE_EQ(Form1->sit.pozadChyba, 0.1);
    // Initialisation leaves the required error alone.
    tktest::Click(Form1->BInit);
    EXPECT_DOUBLE_EQ(Form1->sit.pozadChyba, 0.1);
}

TEST_F(OknaTest, BadLineDuringTrainingPausesWithTheButtonsDisabled) {
    auto radky = dodanaMnozina();
    radky.resize(20);
    radky[14][30] = 'x';
    zapisVzory(radky);
    spust();
    tktest::Click(Form1->BUcit);
    ASSERT_TRUE(tktest::ProcessUntil([&] { return !chyby().empty(); }, 10000));
    EXPECT_EQ(Form1->trenink().stav(), StavTreninku::PozastavenoChybou);
    EXPECT_EQ(Form1->sit.indexVzoru, 14);
    EXPECT_FALSE(Form1->Timer1->Enabled);
    EXPECT_FALSE(Form1->BInit->Enabled);
    EXPECT_FALSE(Form1->BVypocet->Enabled);
    // The error must have stopped the timer. If it still ran, the same line or a later pass over
    // it could add messages here.
    tktest::ProcessFor(30);
    EXPECT_EQ(chyby().size(), 1u);
    // "Učení" resumes after the bad line, which fails again an epoch later.
    tktest::Click(Form1->BUcit);
    ASSERT_TRUE(tktest::ProcessUntil([&] { return chyby().size() == 2; }, 10000));
    EXPECT_EQ(Form1->sit.pocetEpoch, 1);
    EXPECT_FALSE(Form1->BInit->Enabled);
}

// The modal editor does not hold up the timer of the main window, so the training and the editing
// share one list. A save that shortens it must not leave the training at an index past its new
// end.
TEST_F(OknaTest, TrainingGoesOnWhileTheEditorIsOpenAndItsSaveTakesEffect) {
    const auto radky = dodanaMnozina();
    zapisVzory(std::vector<std::string>(radky.begin(), radky.begin() + 30));
    spust();
    tktest::Click(Form1->BUcit);
    vEditoru([&] {
        const std::int32_t epochy = Form1->sit.pocetEpoch;
        // An ASSERT_ that fails inside a lambda leaves only the lambda. The checks after the
        // editor is closed still run.
        ASSERT_TRUE(tktest::ProcessUntil([&] { return Form1->sit.pocetEpoch >= epochy + 3; }, 10000));
        // Saving a shorter set: the training uses it from the next presentation.
        tktest::Click(Form2->BLoad);
        tktest::Click(Form2->BSmazSkup);
        tktest::Click(Form2->BSave);
        EXPECT_EQ(Form1->MVzory->Lines->Count(), 20);
        const std::int32_t po = Form1->sit.pocetEpoch;
        // After three more epochs the training has gone through the new list from beginning to
        // end, so the index below has had the chance to go wrong.
        ASSERT_TRUE(tktest::ProcessUntil([&] { return Form1->sit.pocetEpoch >= po + 3; }, 10000));
        EXPECT_LT(Form1->sit.indexVzoru, 20);
    });
    EXPECT_TRUE(Form1->Timer1->Enabled);
    EXPECT_EQ(Form1->MVzory->Lines->Text(), readFile("Vzory.txt"));
    EXPECT_TRUE(chyby().empty());
}

TEST_F(OknaTest, ClosingTheMainWindowEndsTheProgramAlsoWhileTraining) {
    zapisVzory(dodanaMnozina());
    // Runs the same ending twice, by the button and by the close box of the window. Neither may
    // write the weights file, which only the export makes.
    for (bool tlacitkem : {true, false}) {
        SCOPED_TRACE(tlacitkem ? "Konec" : "close box");
        spust();
        tktest::Click(Form1->BUcit);
        ASSERT_TRUE(tktest::ProcessUntil([] { return Form1->sit.pocetEpoch >= 1; }, 10000));
        if (tlacitkem) tktest::Click(Form1->BKonec);
        else tktest::CloseBox(Form1);
        EXPECT_TRUE(Application->Terminated);
        EXPECT_FALSE(tktest::IsShown(Form1));
        EXPECT_FALSE(std::filesystem::exists("Koeficienty.txt"));
        tktest::Reset();
    }
}

// ---- the editor -------------------------------------------------------------

// Appending the shown series to the editor's list, after the list as loaded
// or after emptying it.
struct PridaniCase {
    const char* nazev;
    int radku;        // lines of the delivered set in Vzory.txt
    int rada;         // the series shown and appended
    bool vyprazdnit;  // "Vymazat seznam" before appending
    int pocet;        // lines in the list afterwards
    int maximum;      // the series number's maximum and position afterwards
    int pozice;
    bool ovladace;  // the series controls are on afterwards
};

// GoogleTest finds this by the type of its argument and prints the name of a failing case in place
// of its raw bytes. It has to stay in the namespace of PridaniCase to be found.
void PrintTo(const PridaniCase& c, std::ostream* os) { *os << c.nazev; }

class EditorAppend : public OknaTest, public ::testing::WithParamInterface<PridaniCase> {};

TEST_P(EditorAppend, AddsTheShownSeriesAfterTheListAndSavesNothing) {
    const PridaniCase& c = GetParam();
    const auto radky = dodanaMnozina();
    zapisVzory(std::vector<std::string>(radky.begin(), radky.begin() + c.radku));
    spust();
    vEditoru([&] {
        tktest::Click(Form2->BLoad);
        nastavCislo(Form2->UDVzor, c.rada);
        tktest::Click(Form2->BVzor);  // the series into the grids
        // Emptying the list leaves the grids alone, so the series appended next is the one shown
        // before.
        if (c.vyprazdnit) tktest::Click(Form2->BClearMemo);
        tktest::Click(Form2->BVlozSkup);
    });
    TStrings& l = *Form2->MVzory->Lines;
    ASSERT_EQ(l.Count(), c.pocet);
    // For 25 lines and one appended series this is 35 - 10 = 25. For the emptied list it is 0, and
    // the first loop has nothing to compare.
    const int zustalo = c.pocet - 10;  // the lines before the appended series
    for (int i = 0; i < zustalo; ++i) EXPECT_EQ(l.Strings(i), radky[static_cast<std::size_t>(i)]) << i;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(l.Strings(zustalo + i), radky[static_cast<std::size_t>(10 * (c.rada - 1) + i)]) << i;
    EXPECT_EQ(Form2->UDVzor->Max, c.maximum);
    EXPECT_EQ(Form2->UDVzor->Position, c.pozice);
    EXPECT_EQ(Form2->BVzor->Enabled.Get(), c.ovladace);
    EXPECT_EQ(Form2->BSmazSkup->Enabled.Get(), c.ovladace);
    // Neither the file nor the main list was touched.
    EXPECT_EQ(Form1->MVzory->Lines->Count(), c.radku);
    EXPECT_TRUE(chyby().empty());
}

INSTANTIATE_TEST_SUITE_P(Editor, EditorAppend,
                         ::testing::Values(PridaniCase{"AfterAnIncompleteSeries", 25, 2, false, 35, 3, 2, true},
                                           PridaniCase{"ToAnEmptiedListWithTheSeriesControlsStillOff", 20, 1, true, 10,
                                                       1, 1, false}),
                         [](const auto& i) { return std::string(i.param.nazev); });

// Deleting the chosen series: the lines go, N and the grids follow.
struct SmazaniCase {
    const char* nazev;
    int radku;      // lines of the delivered set in Vzory.txt
    int zkazena;    // a line spoiled at its 10th character, or -1
    bool zobrazit;  // "Zobrazit řadu" before the deletion
    int rada;       // the series chosen and deleted
    int pozice;     // N, its maximum and the number field afterwards
    int maximum;
    const char* cislo;
    bool ovladace;     // the series controls are on afterwards
    int obrazOd;       // the grids show the lines from here on...
    int mrizek;        // ...in this many grids (the next one failed)
    std::size_t chyb;  // messages shown
};

void PrintTo(const SmazaniCase& c, std::ostream* os) { *os << c.nazev; }

class EditorDelete : public OknaTest, public ::testing::WithParamInterface<SmazaniCase> {};

TEST_P(EditorDelete, RemovesTheSeriesAndShowsWhereNNowIs) {
    const SmazaniCase& c = GetParam();
    auto radky = dodanaMnozina();
    radky.resize(static_cast<std::size_t>(c.radku));
    if (c.zkazena >= 0) radky[static_cast<std::size_t>(c.zkazena)][9] = 'x';
    zapisVzory(radky);
    spust();
    vEditoru([&] {
        tktest::Click(Form2->BLoad);
        if (c.zobrazit) tktest::Click(Form2->BVzor);
        nastavCislo(Form2->UDVzor, c.rada);
        // The deletion goes by the chosen number, so the test first makes sure that the clicks on
        // the arrows arrived in the field.
        ASSERT_EQ(Form2->EVzor->Text.Get(), std::to_string(c.rada));
        tktest::Click(Form2->BSmazSkup);
    });
    std::vector<std::string> zbytek = radky;
    zbytek.erase(zbytek.begin() + 10 * (c.rada - 1), zbytek.begin() + 10 * c.rada);
    TStrings& l = *Form2->MVzory->Lines;
    ASSERT_EQ(l.Count(), static_cast<int>(zbytek.size()));
    for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(l.Strings(i), zbytek[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(chyby().size(), c.chyb);
    EXPECT_EQ(Form2->UDVzor->Position, c.pozice);
    EXPECT_EQ(Form2->UDVzor->Max, c.maximum);
    // A handler that failed ends before it writes N.
    EXPECT_EQ(Form2->EVzor->Text.Get(), c.cislo);
    for (TControl* t : std::initializer_list<TControl*>{Form2->BVzor, Form2->UDVzor, Form2->EVzor, Form2->BSmazSkup})
        EXPECT_EQ(t->Enabled.Get(), c.ovladace);
    // The index goes into the set as it was before the deletion. After series 2 of 50 lines is
    // deleted, series 2 is what used to be at 20 to 29, hence obrazOd = 20 in that case. Grids
    // past the count are not checked.
    for (int d = 0; d < c.mrizek; ++d)
        EXPECT_EQ(obraz(Form2->mrizky[static_cast<std::size_t>(d)]), radky[static_cast<std::size_t>(c.obrazOd + d)])
            << d;
}

INSTANTIATE_TEST_SUITE_P(Editor, EditorDelete,
                         ::testing::Values(
                             // the former series 3 is shown
                             SmazaniCase{"SeriesTwoOfFive", 50, -1, false, 2, 2, 4, "2", true, 20, 10, 0},
                             SmazaniCase{"TheLastSeriesAtTheMaximum", 30, -1, false, 3, 2, 2, "2", true, 10, 10, 0},
                             // N becomes 2, whose line 12 fails
                             SmazaniCase{"ThatFailsToShowTheSeriesLeavesTheNumberField", 30, 12, false, 3, 2, 2, "3",
                                         true, 10, 2, 1},
                             // the grids keep the deleted series' pictures
                             SmazaniCase{"TheOnlySeries", 10, -1, true, 1, 1, 1, "1", false, 0, 10, 0}),
                         [](const auto& i) { return std::string(i.param.nazev); });

TEST_F(OknaTest, EditorLoadsFiveLines) {
    const auto radky = dodanaMnozina();
    zapisVzory(std::vector<std::string>(radky.begin(), radky.begin() + 5));
    spust();
    ASSERT_EQ(chyby().size(), 1u);  // the start-up preview misses line 5 too
    vEditoru([&] {
        tktest::Click(Form2->BLoad);
        // The maximum counts whole series, and 5 / 10 gives 0. The controls are on all the same,
        // because the list is not empty.
        EXPECT_EQ(Form2->UDVzor->Max, 0);
        EXPECT_EQ(Form2->UDVzor->Position, 1);
        EXPECT_TRUE(Form2->BVzor->Enabled);
        // Maximum 0 below the minimum 1: the arrows leave N at 1.
        tktest::ClickUp(Form2->UDVzor);
        tktest::ClickDown(Form2->UDVzor);
        EXPECT_EQ(Form2->UDVzor->Position, 1);
        EXPECT_EQ(Form2->EVzor->Text.Get(), "1");
        // Paints the five lines there are and then fails on the missing sixth. This is the second
        // message, after the one from the start.
        tktest::Click(Form2->BVzor);
    });
    ASSERT_EQ(chyby().size(), 2u);
    for (int d = 0; d < 5; ++d)
        EXPECT_EQ(obraz(Form2->mrizky[static_cast<std::size_t>(d)]), radky[static_cast<std::size_t>(d)]);
    for (int d = 5; d < 10; ++d) EXPECT_EQ(obraz(Form2->mrizky[static_cast<std::size_t>(d)]), bila);
    EXPECT_EQ(Form2->UDVzor->Position, 1);
}

TEST_F(OknaTest, EditorClearsOneDigitOrAllAndKeepsItsStateWhenReopened) {
    const auto radky = dodanaMnozina();
    zapisVzory(std::vector<std::string>(radky.begin(), radky.begin() + 10));
    spust();
    vEditoru([&] {
        tktest::Click(Form2->BLoad);
        tktest::Click(Form2->BVzor);
        nastavCislo(Form2->UDSmazZnak, 9);
        tktest::Click(Form2->BSmazZnak);
    });
    for (int d = 0; d < 9; ++d)
        EXPECT_EQ(obraz(Form2->mrizky[static_cast<std::size_t>(d)]), radky[static_cast<std::size_t>(d)]);
    EXPECT_EQ(obraz(Form2->mrizky[9]), bila);
    // Closing the editor does not discard its contents: on the second opening the list is there
    // without another load, and the grids hold what the first visit left.
    vEditoru([&] {
        EXPECT_EQ(Form2->MVzory->Lines->Count(), 10);
        tktest::Click(Form2->BClearAll);
    });
    for (int d = 0; d < 10; ++d) EXPECT_EQ(obraz(Form2->mrizky[static_cast<std::size_t>(d)]), bila);
}

TEST_F(OknaTest, EditorSaveReloadsTheMainList) {
    const auto radky = dodanaMnozina();
    zapisVzory(std::vector<std::string>(radky.begin(), radky.begin() + 30));
    spust();
    vEditoru([&] {
        tktest::Click(Form2->BLoad);
        tktest::Click(Form2->BSmazSkup);
        tktest::Click(Form2->BSave);
    });
    const std::string soubor = readFile("Vzory.txt");
    EXPECT_EQ(Form1->MVzory->Lines->Text(), soubor);
    EXPECT_EQ(Form1->MVzory->Lines->Count(), 20);
    EXPECT_EQ(Form1->MVzory->Lines->Strings(0), radky[10]);
    // The preview stays as it was painted at start.
    EXPECT_EQ(obraz(Form1->panelyVzoru[0]), radky[0]);
}

TEST_F(OknaTest, EditorSaveBeforeAnyLoadKeepsThePreviousSetAsABackup) {
    // As a new user tried it: a series drawn and saved without "Načíst řady"
    // replaces a set of 100 drawings by 10; the 100 stay in "Vzory.txt~".
    const auto radky = dodanaMnozina();
    zapisVzory(radky);
    const std::string sto = readFile("Vzory.txt");
    spust();
    vEditoru([&] {
        // The editor's list is empty, so the ten blank grids become its only lines and the save
        // writes just these ten.
        tktest::Click(Form2->BVlozSkup);
        tktest::Click(Form2->BSave);
    });
    EXPECT_TRUE(chyby().empty());
    EXPECT_EQ(readFile("Vzory.txt"), Form2->MVzory->Lines->Text());
    EXPECT_EQ(Form1->MVzory->Lines->Count(), 10);
    EXPECT_EQ(readFile("Vzory.txt~"), sto);
    // The way back: the backup loads as the set it was.
    TStrings zpet;
    // Uses the program's own loading routine, so the backup has to be a set it accepts and not
    // merely a file with the right bytes.
    nactiMnozinu(zpet, "Vzory.txt~");
    EXPECT_EQ(zpet.Count(), 100);
}

TEST_F(OknaTest, EditorSaveWithAPlantedBackupLinkSavesThenSaysThereIsNoBackup) {
    const auto radky = dodanaMnozina();
    zapisVzory(radky);
    writeFile("obet.txt", "tajne");
    // The name of the backup is now a link to another file. Writing through it would replace the
    // text of obet.txt, so that text is compared at the end.
    ASSERT_EQ(::symlink("obet.txt", "Vzory.txt~"), 0);
    spust();
    vEditoru([&] {
        tktest::Click(Form2->BVlozSkup);
        tktest::Click(Form2->BSave);
    });
    EXPECT_EQ(readFile("obet.txt"), "tajne");
    EXPECT_EQ(readFile("Vzory.txt"), Form2->MVzory->Lines->Text());
    // The save and the reload are done before the box says so.
    EXPECT_EQ(Form1->MVzory->Lines->Count(), 10);
    ASSERT_EQ(chyby().size(), 1u);
    EXPECT_EQ(chyby()[0],
              "Záloha „Vzory.txt~“ se nezapsala: je to odkaz, a odkaz se nepřepisuje. Soubor „Vzory.txt“ je uložen bez "
              "zálohy.");
}

// ---- weights -----------------------------------------------------------------

TEST_F(OknaTest, ExportInCommaAndPointLocalesWritesTheSameFile) {
    zapisVzory(dodanaMnozina());
    spust();
    std::string soubory[2];
    std::string seznamy[2];
    const char oddelovace[2] = {',', '.'};
    // Nothing is trained between the two passes, so both show the same weights and any difference
    // can come only from the separator.
    for (int i = 0; i < 2; ++i) {
        FormatSettings.DecimalSeparator = oddelovace[i];
        modalne(Form1->Button1, Form3, Form3->Button1, [&] {
            seznamy[i] = Form3->Memo1->Lines->Text();
            EXPECT_EQ(Form3->Memo1->Lines->Count(), 90);
            tktest::Click(Form3->Button2);
            soubory[i] = readFile("Koeficienty.txt");
            // A second "Uložit" writes the same file.
            tktest::Click(Form3->Button2);
            EXPECT_EQ(readFile("Koeficienty.txt"), soubory[i]);
            // After the save the window shows exactly the text that was written, no longer the
            // listing in the separator of the locale.
            EXPECT_EQ(Form3->Memo1->Lines->Text(), soubory[i]);
            EXPECT_TRUE(Form3->Memo2->Lines->Text().empty());
        });
    }
    // The listings differ because they follow the locale. The files must not, since the exported
    // text is C source, where a decimal comma would split a number in two.
    EXPECT_NE(seznamy[0], seznamy[1]);
    EXPECT_EQ(soubory[0], soubory[1]);
    EXPECT_EQ(soubory[0].rfind("float wSkryt[k_neur_vstup][k_neur_skryt] = {\r\n", 0), 0u);
    EXPECT_EQ(soubory[0].back(), ';');
    EXPECT_TRUE(chyby().empty());
}

TEST_F(OknaTest, ExportThatReplacesAnOlderOneKeepsItAsABackupAndSaysWhenItCannot) {
    zapisVzory(dodanaMnozina());
    writeFile("Koeficienty.txt", "stary export");
    spust();
    modalne(Form1->Button1, Form3, Form3->Button1, [&] { tktest::Click(Form3->Button2); });
    EXPECT_TRUE(chyby().empty());
    EXPECT_EQ(readFile("Koeficienty.txt~"), "stary export");
    const std::string prvni = readFile("Koeficienty.txt");
    // A folder at the backup's name: the export is written all the same.
    ASSERT_EQ(::unlink("Koeficienty.txt~"), 0);
    ASSERT_EQ(::mkdir("Koeficienty.txt~", 0755), 0);
    // Puts different contents in place, so the comparison below proves that the export was written
    // again although its backup could not be made.
    writeFile("Koeficienty.txt", "jiny export");
    modalne(Form1->Button1, Form3, Form3->Button1, [&] { tktest::Click(Form3->Button2); });
    // The weights have not changed since the first export, so the second must give the same text.
    EXPECT_EQ(readFile("Koeficienty.txt"), prvni);
    ASSERT_EQ(chyby().size(), 1u);
    EXPECT_EQ(chyby()[0],
              "Záloha „Koeficienty.txt~“ se nezapsala: je to složka. Soubor „Koeficienty.txt“ je uložen bez zálohy.");
}

TEST_F(OknaTest, WeightsListingIsASnapshotWhileTrainingGoesOn) {
    zapisVzory(dodanaMnozina());
    spust();
    tktest::Click(Form1->BUcit);
    modalne(Form1->Button1, Form3, Form3->Button1, [&] {
        // The listing is taken when the window opens. The weights go on changing for two more
        // epochs behind it, and the text must not follow them.
        const std::string snimek = Form3->Memo1->Lines->Text();
        const std::int32_t epochy = Form1->sit.pocetEpoch;
        ASSERT_TRUE(tktest::ProcessUntil([&] { return Form1->sit.pocetEpoch >= epochy + 2; }, 10000));
        EXPECT_EQ(Form3->Memo1->Lines->Text(), snimek);
    });
}

}  // namespace

// ---- pictures -----------------------------------------------------------------

// Renders the three windows in use. With WB_SNIMKY set to a folder the
// pictures go there (the README shows them); otherwise into the test folder.
TEST_F(OknaTest, WindowsRenderAsPictures) {
    const auto radky = dodanaMnozina();
    zapisVzory(radky);
    // getenv returns a null pointer when the variable is not set, and a std::string must not be
    // built from that, hence the test before the conversion.
    const char* cil = std::getenv("WB_SNIMKY");
    const std::string slozka = cil ? std::string(cil) : dir_;
    spust();
    tktest::Tick(Form1->CBChybFce);
    tktest::UserScroll(Form1->SBEpoz, 101);
    tktest::Click(Form1->BUcit);
    ASSERT_TRUE(tktest::ProcessUntil([] { return Form1->sit.pocetEpoch >= 12; }, 20000));
    // The second click stops the training. It has to come before the computation below, whose
    // button is off while the training runs.
    tktest::Click(Form1->BUcit);
    nastavCislo(Form1->UpDown, 3);
    tktest::Click(Form1->BTestCisl);
    tktest::Click(Form1->BVypocet);
    const std::string hlavni = slozka + "/nettrain-main.png";
    ASSERT_TRUE(tktest::SaveImage(Form1, hlavni));
    // A black pixel of pattern 0 shows black in the first preview grid.
    const std::size_t k = radky[0].find('1');
    ASSERT_NE(k, std::string::npos);
    // The position in the line gives the cell: column k % 8, row k / 8, each 9 pixels wide, and 4
    // more to land in its middle, away from the edges. For k = 10 that is column 2, row 1, and the
    // point (10 + 18 + 4, 10 + 9 + 4) = (32, 23).
    EXPECT_EQ(tktest::PixelAt(Form1, 10 + 9 * static_cast<int>(k % 8) + 4, 10 + 9 * static_cast<int>(k / 8) + 4),
              clBlack);
    // The first cell of the bottom row in the drawing grid, which begins at (10, 150): the point
    // (14, 244). Pattern 3, copied there above, is white at that cell.
    EXPECT_EQ(tktest::PixelAt(Form1, 10 + 4, 150 + 9 * 10 + 4), clWhite);

    vEditoru([&] {
        tktest::Click(Form2->BLoad);
        nastavCislo(Form2->UDVzor, 2);
        tktest::Click(Form2->BVzor);
        EXPECT_TRUE(tktest::SaveImage(Form2, slozka + "/nettrain-editor.png"));
    });
    modalne(Form1->Button1, Form3, Form3->Button1,
            [&] { EXPECT_TRUE(tktest::SaveImage(Form3, slozka + "/nettrain-weights.png")); });
    // A picture of over 1000 bytes is a rough sign that something was really saved. file_size
    // throws when the file is missing, which fails the test as well.
    for (const char* n : {"/nettrain-main.png", "/nettrain-editor.png", "/nettrain-weights.png"})
        EXPECT_GT(std::filesystem::file_size(slozka + n), 1000u) << n;
    EXPECT_TRUE(chyby().empty());
}
