/*
 * Wires the main window to one shared network, sit: the handlers initialise it, feed it the drawn
 * digit, set its required error and hand it to the weights window. The constructor has to run
 * first, since it makes the controls, the grids and the training object that FormCreate and the
 * handlers use. A training run starts in BUcitClick and advances in the timer's ticks, and its
 * results come back through casovac, povolTlacitka, epochaPokracuje and uceniDokonceno. The
 * training set is the text of MVzory, one picture a line, with lines counted from 0.
 */
#include "trainer/Unit1.h"

#include "files/TrenovaciMnozina.h"
#include "network/trenink.h"
#include "platform/toolkit/layout.h"
#include "trainer/TextyOkna.h"
#include "trainer/Unit2.h"
#include "trainer/Unit3.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner, PravidloUceni pravidlo) : TForm(Owner) {
    // clang-format off
    TLayout<TForm1>(this)
        .Form("Neuronová síť", 0, 0, 829, 516).BorderStyle(bsSingle).Color(clBtnFace)
            .Font("Tahoma", -11).ShowHint(true).OnCreate(&TForm1::FormCreate)
        (BInit, 8, 483, 75, 25, "Inicializace", "Provede reset programu").OnClick(&TForm1::BInitClick)
        (BKonec, 746, 483, 75, 25, "Konec", "Ukončí aplikaci").OnClick(&TForm1::BKonecClick)
        (BUcit, 117, 483, 75, 25, "Učení", "Spustí učící algoritms").OnClick(&TForm1::BUcitClick)
        (Memo1, 8, 318, 225, 99, "", "Výstup a rozpoznaný znak neuronové sítě").ReadOnly().ScrollBars(ssVertical)
        (Edit1, 332, 248, 89, 21, "0", "Velikost chyby E").ReadOnly()
        (Edit2, 332, 272, 89, 21, "0", "Počet epoch učení").ReadOnly()
        (SBEpoz, 7, 454, 185, 16, "", "Nastavení požadované chyby při učení")
            .Kind(sbHorizontal).PageSize(0).Range(1, 501).Position(1).OnChange(&TForm1::SBEpozChange)
        (MVzory, 252, 318, 569, 155).ReadOnly().ScrollBars(ssVertical).WordWrap(false)
        (BNastavTren, 224, 483, 75, 25, "Nastavení", "Nastavení učících množin a vzorů")
            .OnClick(&TForm1::BNastavTrenClick)
        (Button1, 332, 483, 75, 25, "Výpis vah", "Výpis a uložení všech vah").OnClick(&TForm1::Button1Click)
        (Memo2, 636, 138, 185, 149, "",
         "Seznam dosažených chybových funkcí, lze použít jako zdojová data pro vynesení funkce do grafu")
            .ReadOnly().ScrollBars(ssVertical)
        (CBChybFce, 636, 293, 141, 17, "Zobrazit chybovou funkci").Checked(false)
        (BTestCisl, 89, 223, 75, 25, "Vložit", "Zobrazí zvolené číslo vzoru").OnClick(&TForm1::BTestCislClick)
        (BSmaz, 89, 254, 75, 25, "Smaž", "Smaže vzor").OnClick(&TForm1::BSmazClick)
        (eCisl, 93, 196, 60, 21, "0").ReadOnly()
        (BVypocet, 8, 254, 75, 25, "Výpočet", "Provede výpočet zobrazeného vzoru").OnClick(&TForm1::BVypocetClick)
        (UpDown, 153, 196, 15, 21).Associate(eCisl).Range(0, 100).Position(0)
        (Label1, 252, 250, "Chyba").Font("MS Sans Serif", -13)
        (Label2, 252, 275, "Počet epoch").Font("MS Sans Serif", -13)
        (Label3, 8, 429, "Požadovaná velikost chyby:").Font("MS Sans Serif", -13)
        (Label4, 436, 242, "Label4").Font("MS Sans Serif", -13)
        (Label5, 436, 260, "Label5").Font("MS Sans Serif", -13)
        (Label6, 436, 278, "Label6").Font("MS Sans Serif", -13)
        (Label7, 252, 226, "Celkový čas učení").Font("MS Sans Serif", -13)
        (Label8, 8, 299, "Výstup sítě").Font("Tahoma", -13)
        (Label9, 252, 299, "Trénovací množina").Font("Tahoma", -13)
        (Label10, 636, 116, "Chybová funkce E").Font("Tahoma", -13)
        (Label11, 8, 125, "Vzor").Font("Tahoma", -16)
        (Label12, 93, 174, "Číslo vzoru").Font("Tahoma", -13)
        (Timer1).Enabled(false).Interval(1).OnTimer(&TForm1::Timer1Timer);
    // clang-format on

    sit.casStartu = TDateTime(0.0);
    sit.casUceni = TDateTime(0.0);
    // The sample grids stand 82 pixels apart: grid 0 at x = 10, grid 9 at 10 + 82 * 9 = 748. They
    // are made with false, the drawing grid below them with true, as the editor's own grids are.
    for (int g = 0; g < 10; ++g) panelyVzoru[static_cast<std::size_t>(g)] = vytvorMrizku(this, 10 + 82 * g, 10, false);
    panelyKresby = vytvorMrizku(this, 10, 150, true);
    // Comes after the layout because it dereferences MVzory and Memo1, which exist only once the
    // layout has made them.
    trenink_ = std::make_unique<Trenink>(sit, *MVzory->Lines, *Memo1->Lines, *this, pravidlo);
}

TForm1::~TForm1() {
    // No tick may reach a half-destroyed window.
    if (Timer1) Timer1->Enabled = false;
}

void TForm1::FormCreate(TObject*) {
    // If the file cannot be opened, the exception leaves the handler here, before the network is
    // initialised and the labels are filled.
    nactiMnozinu(*MVzory->Lines);
    // Line g goes to grid g, so the first ten lines are the ones on show. A set of fewer than ten
    // lines ends the handler here, because a missing line reads as empty and fails to convert.
    for (int g = 0; g < 10; ++g) zobrazVzor(panelyVzoru[static_cast<std::size_t>(g)], MVzory->Lines->Strings(g));
    inicializace();
    Label3->Caption = textPozadovaneChyby(sit.pozadChyba);
    Label4->Caption = "Počet vstupů je " + IntToStr(k_neur_vstup);
    Label5->Caption = "Počet skrytých neuronů je " + IntToStr(k_neur_skryt);
    Label6->Caption = "Počet výstupních neuronů je " + IntToStr(k_neur_vystup);
}

void TForm1::inicializace() {
    inicializujSit(sit);
    // Lines count from 0, so a set of 20 lines gives the selector 0 to 19. The limit is taken from
    // the list only here, so it follows a changed set at the next initialisation.
    UpDown->Max = MVzory->Lines->Count() - 1;
    Memo1->Lines->Clear();
    Memo2->Lines->Clear();
}

void TForm1::BInitClick(TObject*) { inicializace(); }

void TForm1::BUcitClick(TObject*) { trenink_->ucit(); }

// Each tick does a slice of the training and returns, which lets the window handle its other
// messages between slices.
void TForm1::Timer1Timer(TObject*) { trenink_->tik(); }

void TForm1::SBEpozChange(TObject*) {
    sit.pozadChyba = pozadovanaChybaZPozice(SBEpoz->Position);
    // The text is made from the stored value, not from the slider's position, so the label shows
    // the error the network really holds.
    Label3->Caption = textPozadovaneChyby(sit.pozadChyba);
}

void TForm1::BVypocetClick(TObject*) {
    const auto pixely = prectiMrizku(panelyKresby);
    // Only a pixel equal to 1 counts as black; any other value becomes 0.0. This overwrites the
    // network's inputs, and the calculation after it overwrites the outputs.
    for (int k = 0; k < k_neur_vstup; ++k) sit.vstup[k] = pixely[static_cast<std::size_t>(k)] == 1 ? 1.0f : 0.0f;
    vypocetSite(sit);
    vypisVysledku(sit, *Memo1->Lines);
}

void TForm1::BTestCislClick(TObject*) {
    const int n = StrToInt(eCisl->Text);
    // A number past the last line reads an empty line, which fails to convert.
    zobrazVzor(panelyKresby, MVzory->Lines->Strings(n));
}

void TForm1::BSmazClick(TObject*) { smazMrizku(panelyKresby); }

void TForm1::BNastavTrenClick(TObject*) { Form2->ShowModal(); }

void TForm1::Button1Click(TObject*) {
    // ShowModal returns only when the window closes, so the lists have to be filled before it.
    Form3->VypisVah(sit);
    Form3->ShowModal();
}

void TForm1::BKonecClick(TObject*) { Close(); }

void TForm1::casovac(bool zapnout) { Timer1->Enabled = zapnout; }

// These are the two buttons whose handlers overwrite the network's weights or its inputs and
// outputs, which a training run works on as well.
void TForm1::povolTlacitka(bool povolit) {
    BInit->Enabled = povolit;
    BVypocet->Enabled = povolit;
}

void TForm1::epochaPokracuje(float chybaE, std::int32_t pocetEpoch) {
    Edit1->Text = FloatToStr(chybaE);
    // The box is looked at once an epoch, so ticking it in mid-run starts the list at that epoch.
    // Only inicializace empties the list; a second run without it adds its errors below those of
    // the first.
    if (CBChybFce->Checked) Memo2->Lines->Add(FloatToStr(chybaE));
    Edit2->Text = IntToStr(pocetEpoch);
}

void TForm1::uceniDokonceno(float chybaE, std::int32_t pocetEpoch, TDateTime casUceni) {
    Edit1->Text = FloatToStr(chybaE);
    Edit2->Text = IntToStr(pocetEpoch);
    Label7->Caption = textCasuUceni(casUceni);
}
