// Scoring a network on a set as "Výpočet" would judge each picture. Qt-free.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/mnozina.h"
#include "network/NeuronovaSit.h"

// The columns of the confusion matrix past the ten digits.
constexpr int k_sloupecVice = 10;   // several digits ("Číslo nebylo jednoznačně rozpoznáno")
constexpr int k_sloupecZadna = 11;  // none ("Nenalezena žádná podobnost")
constexpr int k_sloupcu = 12;

// What "Výpočet" makes of a picture: the digit it names, k_sloupecVice or
// k_sloupecZadna. The inputs are what "Vložit" paints into the drawing grid
// and "Výpočet" reads back: 1.0 for a "1", 0.0 for any other value.
struct Odpoved {
    int sloupec;
    float vystupy[k_neur_vystup];  // the raw outputs, output o standing for digit cisliceVystupu(o)
};
Odpoved rozpoznej(NeuronovaSit& sit, const float* vstupy);

struct Minuti {
    int radek;  // from 1
    int cislice;
    int odpoved;  // a digit, k_sloupecVice or k_sloupecZadna
    float vystupy[k_neur_vystup];
    // The picture as bits (a big set can miss hundreds of thousands).
    BityObrazku obrazek{};
    bool cerny(int k) const { return ::cerny(obrazek, k); }
};

struct HodnoceniMnoziny {
    std::string soubor;
    int obrazku = 0;
    int spravne = 0, spatne = 0, vice = 0, zadna = 0;
    // Pictures whose own digit's output is higher than every other output
    // (a tie is not): the score of networks judged by their highest output.
    int nejvyssiSpravne = 0;
    int matice[10][k_sloupcu] = {};  // row: the digit of the line; column: the answer
    std::vector<Minuti> minuti;      // every picture not recognised as its digit, in line order
    double presnost() const { return obrazku ? static_cast<double>(spravne) / obrazku : 0.0; }
    double presnostNejvyssi() const { return obrazku ? static_cast<double>(nejvyssiSpravne) / obrazku : 0.0; }
};

// Scores a set picture by picture, as its lines are read.
class Hodnotitel {
public:
    Hodnotitel(const NeuronovaSit& vahy, const std::string& soubor);
    // radek: the picture's line, from 1.
    void pridej(const BityObrazku& obrazek, int cislice, int radek);
    HodnoceniMnoziny& vysledek() { return h_; }

private:
    NeuronovaSit sit_;
    HodnoceniMnoziny h_;
};

// Every line of a set whose lines all decode (see nactiMnozinuSouboru),
// scored with the network's weights.
HodnoceniMnoziny ohodnot(const NeuronovaSit& vahy, const Mnozina& mnozina);
