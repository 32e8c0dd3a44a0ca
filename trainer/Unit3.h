// The weights window: the four arrays as text lists and their export to
// "Koeficienty.txt".
#pragma once

#include "files/Vahy.h"
#include "network/NeuronovaSit.h"
#include "platform/toolkit/toolkit.h"

class TForm3 : public TForm {
public:
    explicit TForm3(TComponent* Owner);

    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TMemo* Memo1 = nullptr;
    TMemo* Memo2 = nullptr;
    TMemo* Memo3 = nullptr;
    TMemo* Memo4 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;

    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);

    // Fills the four lists with a snapshot of the network's arrays.
    void VypisVah(const NeuronovaSit& sit);

private:
    SeznamyVah seznamy() { return {*Memo1->Lines, *Memo2->Lines, *Memo3->Lines, *Memo4->Lines}; }
    ExportVah export_;
};

extern TForm3* Form3;
