#include "mculink/Unit1.h"

#include <mutex>
#include <string>

#include "common/Odpovedi.h"
#include "mculink/Odpoved.h"
#include "platform/rtl/rtl.h"
#include "platform/toolkit/layout.h"

TForm1* Form1 = nullptr;
Tcomm_port seriovyPort;
std::int32_t prijataData[10] = {};
std::int32_t pocetPrijatych = 0;

namespace {

// The window that port events go to. The port thread posts to it under the
// lock, and the window's destructor clears it under the same lock, so a post
// never reaches a window that is being destroyed; what was posted before is
// dropped by the toolkit.
// Never destroyed: a window owned by the application may be destroyed during
// static destruction, after this unit's own objects.
std::mutex& zamekOkna = *new std::mutex;
TForm1* oknoUdalosti = nullptr;

const char* const vzory[10] = {
    "0000110000011011001100010110000101000011010000100100001001000110001111000011000000000000",
    "0000000000001100000111000011010011100100000001000000010000000100000011000000100000000000",
    "0000000000111110011000110100000100000001000000010000001100001110011110000111111000000000",
    "0000000000011000011111000100010000000100000011000111111000000010000001101111110000000000",
    "0000000000000100000011000000100000010000001110000110100001111110000010000000100000000000",
    "0000000000000000000111100001000000010000000100000011110000000100000000101111111000000000",
    "0000000000001100000110000010000001110000110111001000010010001100100010000101100001110000",
    "0000000001111111000000110000001000010010000111110000010000000100000001000000110000001000",
    "0000000000001110000100100011001000100110011111000101100001000100010001000011100000000000",
    "0000000001111110110001101000011011001100011111000000010000000100000011000000100000000000",
};

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    TLayout<TForm1>(this)
        .Form("Program pro komunikaci s mikrokontrolérem", 0, 0, 824, 389)
            .Color(clBtnFace).Font("Tahoma", -11).OnCreate(&TForm1::FormCreate)
        (Label12, 92, 153, 62, 16, "Číslo vzoru").Font("Tahoma", -13)
        (BSend, 8, 239, 75, 25, "&Odesli").TabOrder(0).OnClick(&TForm1::BSendClick)
        (BEnd, 8, 356, 75, 25, "&Konec").TabOrder(1).OnClick(&TForm1::BEndClick)
        (MVysledky, 89, 239, 592, 142).ReadOnly().ScrollBars(ssVertical).TabOrder(2)
        (BSmaz, 8, 278, 75, 25, "Smazat").TabOrder(3).OnClick(&TForm1::BSmazClick)
        (MVzory, 173, 91, 560, 142).Visible(false).ReadOnly().TabOrder(4)
        (BTestCisl, 92, 202, 75, 25, "Vložit", "Zobrazí zvolené číslo vzoru").ShowHint(true).TabOrder(5)
            .OnClick(&TForm1::BTestCislClick)
        (eCisl, 92, 175, 49, 21).ReadOnly().Text("0")
        (UpDown, 141, 175, 15, 21).Associate(eCisl).Range(0, 9).Position(0).TabOrder(6)
        (TSend).Enabled(false).Interval(2).OnTimer(&TForm1::TSendTimer)
        (TKonec).Enabled(false).Interval(100).OnTimer(&TForm1::TKonecTimer)
        (TPrijate).Enabled(false).Interval(500).OnTimer(&TForm1::TPrijateTimer)
        (TPripojit).Enabled(false).Interval(1000).OnTimer(&TForm1::TPripojitTimer);
    // clang-format on
    eCisl->TabOrder = 7;
    for (const char* v : vzory) MVzory->Lines->Add(v);

    for (int g = 0; g < 10; ++g) panelyVzoru[g] = vytvorMrizku(this, 10 + 82 * g, 10, false);
    panelyKresby = vytvorMrizku(this, 10, 130, true);
    {
        std::lock_guard<std::mutex> l(zamekOkna);
        oknoUdalosti = this;
    }
    seriovyPort.set_event_handler(udalostPortu);
}

TForm1::~TForm1() {
    std::lock_guard<std::mutex> l(zamekOkna);
    if (oknoUdalosti == this) oknoUdalosti = nullptr;
}

void udalostPortu(Tcomm_port*, std::uint32_t udalost) {
    std::lock_guard<std::mutex> l(zamekOkna);
    TForm1* okno = oknoUdalosti;
    if (okno) okno->Post([okno, udalost] { okno->reakcePortu(udalost); });
}

void TForm1::FormCreate(TObject*) {
    zobrazVzory();
    const std::int32_t vysledek = otevriPort();
    // Without it the user would only miss a line and wait for answers.
    if (vysledek != result_ok) MVysledky->Lines->Add("COM port nelze otevřít (kód " + IntToStr(vysledek) + ")");
}

std::int32_t TForm1::otevriPort() {
    const std::int32_t vysledek = seriovyPort.open_port("COM4", 9600, parity_none, 8, false);
    seriovyPort.set_receive_size(1);
    portBezi_ = vysledek == result_ok;
    return vysledek;
}

void TForm1::TPripojitTimer(TObject*) {
    if (!seriovyPort.thread_ended()) return;
    // A byte taken after the old thread ended belongs to the old line: sent
    // first on the new one, it would shift the next frame.
    seriovyPort.drop_unsent_block();
    // Until the board is back the box stays as it is; the opened port
    // announces itself with port_opened.
    if (otevriPort() == 0) TPripojit->Enabled = false;
}

void TForm1::zobrazVzory() {
    for (int g = 0; g < 10; ++g) zobrazVzor(panelyVzoru[g], MVzory->Lines->Strings(g));
}

void TForm1::BTestCislClick(TObject*) {
    const int n = StrToInt(eCisl->Text);
    zobrazVzor(panelyKresby, MVzory->Lines->Strings(n));
}

void TForm1::BSmazClick(TObject*) { smazMrizku(panelyKresby); }

void TForm1::BSendClick(TObject*) {
    MVysledky->Lines->Clear();
    MVysledky->Lines->Add("Odesílám data:");
    const auto pixely = prectiMrizku(panelyKresby);
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 8; ++c) odesilanaData[r][c] = pixely[r * 8 + c] == 1 ? 1 : 0;
    TSend->Enabled = true;
    pocetPrijatych = 0;
}

void TForm1::TSendTimer(TObject*) {
    // send_block drops a byte offered while the previous one is still being
    // written, and timer ticks may bunch up after a late one; waiting a tick
    // keeps the frame whole. Without a port thread nothing would ever finish
    // the first write, so the frame runs through as before.
    if (portBezi_ && seriovyPort.write_busy) return;
    const std::string text = IntToStr(odesilanaData[indexOdesilani / 8][indexOdesilani % 8]);
    seriovyPort.send_block(text.data(), 1);
    MVysledky->Lines->AppendText(text);
    if (++indexOdesilani == 88) {
        indexOdesilani = 0;
        TSend->Enabled = false;
        MVysledky->Lines->Add("");
        MVysledky->Lines->Add("");
        MVysledky->Lines->Add("Příjem dat:");
    }
}

void TForm1::reakcePortu(std::uint32_t udalost) {
    switch (udalost) {
    case port_opened: MVysledky->Lines->Add("COM port nalezen a připojen"); break;
    case port_closed:
        MVysledky->Lines->Add("Odpojeno");
        portBezi_ = false;
        // A hang-up or unplugged device leaves the window open, and it takes
        // the board up again once it is back.
        if (konecPozadovan_) TKonec->Enabled = true;
        else TPripojit->Enabled = true;
        break;
    case bytes_received: {
        // An answer that is no number counts as inactive instead of raising
        // an error box for every byte.
        const std::string text = textBloku(seriovyPort.receive_buffer(), seriovyPort.received_length());
        MVysledky->Lines->AppendText(textOdpovedi(text));
        if (pocetPrijatych < 10) prijataData[pocetPrijatych] = hodnotaOdpovedi(text);
        ++pocetPrijatych;
        // A timer already on keeps its phase: the look comes 500 ms after the first byte.
        TPrijate->Enabled = true;
        seriovyPort.release_receive_buffer();
        break;
    }
    case ring_seen: MVysledky->Lines->Add("DRING !"); break;
    case carrier_up: MVysledky->Lines->Add("Carrier Detected !"); break;
    case carrier_down: MVysledky->Lines->Add("No more carrier !"); break;
    default: break;
    }
}

void TForm1::TPrijateTimer(TObject*) {
    if (pocetPrijatych != 10) return;
    pocetPrijatych = 0;
    vyhodnoceniOdpovedi(*MVysledky->Lines, prijataData);
    TPrijate->Enabled = false;
}

void TForm1::BEndClick(TObject*) {
    TSend->Enabled = false;
    TPripojit->Enabled = false;
    MVysledky->Lines->Add("");
    MVysledky->Lines->Add("Odpojování");
    konecPozadovan_ = true;
    const bool cekatNaPort = portBezi_;
    seriovyPort.close_port();
    // No port thread, no port_closed to wait for.
    if (!cekatNaPort) TKonec->Enabled = true;
}

void TForm1::TKonecTimer(TObject*) {
    TKonec->Enabled = false;
    Application->Terminate();
}
