// The trainer's main window: training set, preview, drawing and recognition,
// training and its progress, and the doors to the editor and the weights.
#pragma once

#include <array>
#include <memory>

#include "common/Panel.h"
#include "network/NeuronovaSit.h"
#include "network/trenink.h"
#include "platform/toolkit/toolkit.h"

// The window passes itself to Trenink as its observer. The four overrides are private here, so
// outside code that holds a TForm1 cannot call them, while calls through the PozorovatelTreninku
// interface still arrive.
class TForm1 : public TForm, public PozorovatelTreninku {
public:
    // pravidlo: the learning-rate rule of the program (nettrain's or nettrain-p's).
    explicit TForm1(TComponent* Owner, PravidloUceni pravidlo = PravidloUceni::CelaCast);
    ~TForm1() override;

    // The control pointers are null until the layout in the constructor creates the controls; the
    // handlers use them without a check.
    TButton* BInit = nullptr;
    TButton* BKonec = nullptr;
    TButton* BUcit = nullptr;
    TMemo* Memo1 = nullptr;
    TEdit* Edit1 = nullptr;
    TEdit* Edit2 = nullptr;
    TScrollBar* SBEpoz = nullptr;
    TMemo* MVzory = nullptr;
    TButton* BNastavTren = nullptr;
    TButton* Button1 = nullptr;
    TMemo* Memo2 = nullptr;
    TCheckBox* CBChybFce = nullptr;
    TButton* BTestCisl = nullptr;
    TButton* BSmaz = nullptr;
    TEdit* eCisl = nullptr;
    TButton* BVypocet = nullptr;
    TUpDown* UpDown = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr;
    TLabel* Label9 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label11 = nullptr;
    TLabel* Label12 = nullptr;
    TTimer* Timer1 = nullptr;

    void FormCreate(TObject* Sender);
    void BInitClick(TObject* Sender);
    void BUcitClick(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void SBEpozChange(TObject* Sender);
    void BVypocetClick(TObject* Sender);
    void BTestCislClick(TObject* Sender);
    void BSmazClick(TObject* Sender);
    void BNastavTrenClick(TObject* Sender);
    void Button1Click(TObject* Sender);
    void BKonecClick(TObject* Sender);

    // Element g previews line g of the set, so the ten together show the first series; FormCreate
    // draws them.
    std::array<Mrizka, 10> panelyVzoru{};
    Mrizka panelyKresby{};
    // Training, recognition and the weights listing all use this one record. It is declared before
    // trenink_, which works on it, and so is destroyed after it.
    NeuronovaSit sit;

    const Trenink& trenink() const { return *trenink_; }

private:
    // The initialisation action of "Inicializace" and of the start-up.
    void inicializace();

    // Starts or stops the ticks that drive Trenink::tik; the layout leaves Timer1 disabled.
    void casovac(bool zapnout) override;
    void povolTlacitka(bool povolit) override;
    void epochaPokracuje(float chybaE, std::int32_t pocetEpoch) override;
    void uceniDokonceno(float chybaE, std::int32_t pocetEpoch, TDateTime casUceni) override;

    std::unique_ptr<Trenink> trenink_;
};

extern TForm1* Form1;
