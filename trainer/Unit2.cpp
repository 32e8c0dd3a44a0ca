/*
 * Edits a training set held as text in the editor's own memo, where every ten lines form one
 * series, a line for each digit from 0 to 9. Pictures go from the grids to new lines in
 * BVlozSkupClick and from lines back to the grids in BVzorClick, with UDVzor choosing the series,
 * counted from 1. The index arithmetic relies on series being whole, so lines are added and
 * deleted by tens. The main window sees none of this until BSaveClick has written the file and
 * reloaded that window's list from it.
 */
#include "trainer/Unit2.h"

#include "common/Vzor.h"
#include "files/TrenovaciMnozina.h"
#include "platform/toolkit/layout.h"
#include "trainer/Unit1.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    TLayout<TForm2>(this)
        .Form("Úprava trénovacích vzorů", 0, 0, 832, 496).BorderStyle(bsSingle).Color(clBtnFace)
            .Font("Tahoma", -11).ShowHint(true)
        (Label4, 40, 8, "0").FontSize("Tahoma", 20)
        (Label5, 120, 8, "1").FontSize("Tahoma", 20)
        (Label6, 200, 8, "2").FontSize("Tahoma", 20)
        (Label7, 284, 8, "3").FontSize("Tahoma", 20)
        (Label8, 367, 8, "4").FontSize("Tahoma", 20)
        (Label9, 448, 8, "5").FontSize("Tahoma", 20)
        (Label10, 528, 8, "6").FontSize("Tahoma", 20)
        (Label11, 610, 8, "7").FontSize("Tahoma", 20)
        (Label12, 696, 8, "8").FontSize("Tahoma", 20)
        (Label13, 776, 8, "9").FontSize("Tahoma", 20)
        (Label3, 8, 157, "Znak").FontSize("Tahoma", 10)
        (ESmazZnak, 8, 176, 49, 21, "0").ReadOnly()
        (UDSmazZnak, 57, 176, 15, 21).Associate(ESmazZnak).Range(0, 9).Position(0)
        (Label2, 320, 157, "Řada").FontSize("Tahoma", 10)
        (EVzor, 320, 176, 49, 21, "1").ReadOnly()
        (UDVzor, 369, 176, 15, 21).Associate(EVzor).Range(1, 100).Position(1).OnChanging(&TForm2::UDVzorChanging)
        (BSmazZnak, 8, 203, 75, 25, "Smazat znak", "Smaže zvolený znak").OnClick(&TForm2::BSmazZnakClick)
        (BClearAll, 109, 203, 75, 25, "Smazat znaky", "Smaže všechny zobrazené znaky").OnClick(&TForm2::BClearAllClick)
        (BVzor, 263, 203, 75, 25, "Zobrazit řadu", "Zobrazí zvolenou trénovací řadu").Enabled(false)
            .OnClick(&TForm2::BVzorClick)
        (BSmazSkup, 367, 203, 75, 25, "Smazat řadu", "Smaže zvolenou trénovací řadu").Enabled(false)
            .OnClick(&TForm2::BSmazSkupClick)
        (BVlozSkup, 550, 203, 75, 25, "Vložit řadu", "Vloží aktuálně zobrazenou řadu do trénovací množiny")
            .OnClick(&TForm2::BVlozSkupClick)
        (Label1, 8, 234, "Trénovací řady").FontSize("Tahoma", 10)
        (MVzory, 8, 256, 617, 201, "", "Výpis celé trénovací množiny").ReadOnly().ScrollBars(ssVertical)
            .WordWrap(false)
        (BLoad, 8, 463, 75, 25, "Načíst řady", "Načte trénovací řady ze soboru Vzory.txt").OnClick(&TForm2::BLoadClick)
        (BSave, 112, 463, 75, 25, "Uložit řady", "Uloží trénovací množinu do souboru Vzory.txt")
            .OnClick(&TForm2::BSaveClick)
        (BClearMemo, 216, 464, 75, 25, "Smazat řady", "Smaže všechny načtené trénovací řady")
            .OnClick(&TForm2::BClearMemoClick)
        (BKonec, 320, 464, 75, 25, "Zavřít", "Konec editace vzorů").OnClick(&TForm2::BKonecClick);
    // clang-format on

    int poradi = 0;
    // The order in this list is the order of the Tab key, starting with BKonec at 0; it differs
    // from the order in the layout. The casts give the braced list a single element type, without
    // which the loop could not deduce one.
    for (TWinControl* c :
         {static_cast<TWinControl*>(BKonec), static_cast<TWinControl*>(MVzory), static_cast<TWinControl*>(BLoad),
          static_cast<TWinControl*>(BSave), static_cast<TWinControl*>(BVzor), static_cast<TWinControl*>(BClearAll),
          static_cast<TWinControl*>(BClearMemo), static_cast<TWinControl*>(BSmazZnak),
          static_cast<TWinControl*>(BVlozSkup), static_cast<TWinControl*>(BSmazSkup), static_cast<TWinControl*>(UDVzor),
          static_cast<TWinControl*>(EVzor), static_cast<TWinControl*>(UDSmazZnak),
          static_cast<TWinControl*>(ESmazZnak)})
        c->TabOrder = poradi++;

    // The index is the digit: mrizky[3] holds the 3 and stands under its label, at x = 10 + 82 * 3
    // = 256.
    for (int d = 0; d < 10; ++d) mrizky[static_cast<std::size_t>(d)] = vytvorMrizku(this, 10 + 82 * d, 45, true);
}

// Loading a set turns these controls on; clearing the list or deleting its last series turns them
// off.
void TForm2::povolRady(bool povolit) {
    BVzor->Enabled = povolit;
    UDVzor->Enabled = povolit;
    EVzor->Enabled = povolit;
    BSmazSkup->Enabled = povolit;
}

void TForm2::BVzorClick(TObject*) {
    const int n = UDVzor->Position;
    for (int i = 10 * (n - 1); i <= 10 * n - 1; ++i)
        zobrazVzor(mrizky[static_cast<std::size_t>(((i % 10) + 10) % 10)], MVzory->Lines->Strings(i));
}

void TForm2::BVlozSkupClick(TObject*) {
    // All ten grids are added, blank ones too, so the list keeps its ten lines a series and line i
    // stays the picture of digit i % 10.
    for (const Mrizka& m : mrizky) MVzory->Lines->Add(vzorZHodnot(prectiMrizku(m).data()));
    UDVzor->Max = MVzory->Lines->Count() / 10;
}

void TForm2::BSmazSkupClick(TObject*) {
    int n = UDVzor->Position;
    const int s = 10 * (n - 1);
    for (int i = 0; i < 10; ++i) MVzory->Lines->Delete(s);
    const int nejvic = MVzory->Lines->Count() / 10;
    UDVzor->Max = nejvic;
    // Deleting the last series selects the one before it: with series 3 of 3 gone, n goes from 3
    // to 2. Otherwise n stays and now names the series that moved up.
    if (n > nejvic) n = nejvic;
    // Nothing is left in the list. The selector still needs a valid series number, so it is held
    // at 1 with a range of 1 to 1.
    if (n == 0) {
        n = 1;
        UDVzor->Min = 1;
        UDVzor->Max = 1;
    }
    // The selector shows its position in EVzor; the field gets N only in the
    // last step, so a series that fails to show leaves it as it was.
    const std::string predtim = EVzor->Text;
    // Has to be set before BVzorClick is called below, which takes the series from the selector
    // and not from n.
    UDVzor->Position = n;
    EVzor->Text = predtim;
    if (MVzory->Lines->Count() == 0) povolRady(false);
    else BVzorClick(BVzor);
    EVzor->Text = IntToStr(n);
}

// Clears the grids only; the lines in the list stay as they are.
void TForm2::BClearAllClick(TObject*) {
    for (const Mrizka& m : mrizky) smazMrizku(m);
}

void TForm2::BSmazZnakClick(TObject*) {
    const int d = UDSmazZnak->Position;
    // The index is checked before use because it comes from a control and goes straight into the
    // array.
    if (d >= 0 && d < 10) smazMrizku(mrizky[static_cast<std::size_t>(d)]);
}

void TForm2::BLoadClick(TObject*) {
    // Comes first so that a file that cannot be opened leaves the list, the selector and the
    // buttons as they were.
    nactiMnozinu(*MVzory->Lines);
    UDVzor->Position = 1;
    // The position is already 1 here, so a shorter set cannot leave the selector beyond its last
    // series, as with series 7 chosen and a file of only 3.
    UDVzor->Max = MVzory->Lines->Count() / 10;
    povolRady(true);
    if (UDVzor->Position == 0) UDVzor->Position = 1;
}

void TForm2::BSaveClick(TObject*) {
    const std::string varovani = ulozMnozinu(*MVzory->Lines);
    // Reached only if the save did not throw, so after a failed save the main window keeps the set
    // it had. The list is read back from the file, which makes both windows agree with what is on
    // disk.
    nactiMnozinu(*Form1->MVzory->Lines);
    // Shown in the error box only once the set is saved and reloaded.
    if (!varovani.empty()) throw Exception(varovani);
}

void TForm2::BClearMemoClick(TObject*) {
    // Only the editor's copy is emptied; the file and the main window keep their set until it is
    // saved.
    MVzory->Lines->Clear();
    povolRady(false);
}

void TForm2::BKonecClick(TObject*) { Close(); }

void TForm2::UDVzorChanging(TObject*, bool& AllowChange) {
    int n = UDVzor->Position;
    if (n <= 0) n = 1;
    // A range of a single value leaves nothing to choose, so the selection is series 1.
    if (UDVzor->Min.Get() == UDVzor->Max.Get()) n = 1;
    if (n != UDVzor->Position) UDVzor->Position = n;
    EVzor->Text = IntToStr(n);
    AllowChange = true;
}
