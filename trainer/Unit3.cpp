/*
 * Shows the network's weights as text in four lists and exports them. The main window calls
 * VypisVah before it opens this window; that fills the lists and resets export_. Button2Click then
 * passes the same lists to export_, so the file is made from the lists, not from the network.
 */
#include "trainer/Unit3.h"

#include "platform/toolkit/layout.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    TLayout<TForm3>(this)
        .Form("Uložení vah", 0, 0, 723, 437).BorderStyle(bsSingle).Color(clBtnFace).Font("Tahoma", -11).ShowHint(true)
        (Label1, 8, 8, "Váhy skryté vrstvy").FontSize("Tahoma", 10)
        (Label2, 186, 8, "Váhy výstupní vrstvy").FontSize("Tahoma", 10)
        (Label3, 365, 8, "Prahy skryté vrstvy").FontSize("Tahoma", 10)
        (Label4, 543, 8, "Prahy výstupní vrstvy").FontSize("Tahoma", 10)
        (Memo1, 8, 32, 172, 361, "", "Výpis všech vah").ReadOnly().ScrollBars(ssVertical)
        (Button1, 8, 404, 75, 25, "Konec", "Návrat do hlavního programu").OnClick(&TForm3::Button1Click)
        (Button2, 105, 404, 75, 25, "Uložit", "Uloží zobrzené váhy do souboru Vahy.txt").OnClick(&TForm3::Button2Click)
        (Memo2, 186, 32, 172, 361).ScrollBars(ssVertical)
        (Memo3, 365, 32, 172, 361).ScrollBars(ssVertical)
        (Memo4, 543, 32, 172, 361).ScrollBars(ssVertical);
    // clang-format on
}

void TForm3::VypisVah(const NeuronovaSit& sit) {
    vypisVah(sit, seznamy());
    export_.vypsano();
}

void TForm3::Button1Click(TObject*) { Close(); }

// Memo2 to Memo4 accept typing, so edits made there after a listing go into the first export that
// follows it.
void TForm3::Button2Click(TObject*) {
    // Shown in the error box only once the file is written.
    const std::string varovani = export_.uloz(seznamy());
    if (!varovani.empty()) throw Exception(varovani);
}
