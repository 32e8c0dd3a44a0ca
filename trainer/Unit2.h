// The training-set editor: ten editable grids for one series of digits, the
// editor's own copy of the training set, and its load and save.
#pragma once

#include <array>

#include "common/Panel.h"
#include "platform/toolkit/toolkit.h"

class TForm2 : public TForm {
public:
    explicit TForm2(TComponent* Owner);

    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr;
    TLabel* Label9 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label11 = nullptr;
    TLabel* Label12 = nullptr;
    TLabel* Label13 = nullptr;
    TLabel* Label3 = nullptr;
    TEdit* ESmazZnak = nullptr;
    TUpDown* UDSmazZnak = nullptr;
    TLabel* Label2 = nullptr;
    TEdit* EVzor = nullptr;
    TUpDown* UDVzor = nullptr;
    TButton* BSmazZnak = nullptr;
    TButton* BClearAll = nullptr;
    TButton* BVzor = nullptr;
    TButton* BSmazSkup = nullptr;
    TButton* BVlozSkup = nullptr;
    TLabel* Label1 = nullptr;
    TMemo* MVzory = nullptr;
    TButton* BLoad = nullptr;
    TButton* BSave = nullptr;
    TButton* BClearMemo = nullptr;
    TButton* BKonec = nullptr;

    void BVzorClick(TObject* Sender);
    void BVlozSkupClick(TObject* Sender);
    void BSmazSkupClick(TObject* Sender);
    void BClearAllClick(TObject* Sender);
    void BSmazZnakClick(TObject* Sender);
    void BLoadClick(TObject* Sender);
    void BSaveClick(TObject* Sender);
    void BClearMemoClick(TObject* Sender);
    void BKonecClick(TObject* Sender);
    void UDVzorChanging(TObject* Sender, bool& AllowChange);

    // [digit][row][column]
    std::array<Mrizka, 10> mrizky{};

private:
    // "Zobrazit řadu", "Smazat řadu" and their selector.
    void povolRady(bool povolit);
};

extern TForm2* Form2;
