/*
 * Judges pictures with a network and sorts the answers into right, wrong, several digits and none.
 * ohodnot decodes a set's lines and passes them to Hodnotitel::pridej, which runs rozpoznej on its
 * own copy of the network and updates the totals, the matrix and the list of misses.
 */
#include "training/hodnoceni.h"

#include <algorithm>

Odpoved rozpoznej(NeuronovaSit& sit, const float* vstupy) {
    for (int k = 0; k < k_neur_vstup; ++k) sit.vstup[k] = vstupy[k] == 1.0f ? 1.0f : 0.0f;
    vypocetSite(sit);
    Odpoved o;
    std::copy(sit.vystup, sit.vystup + k_neur_vystup, o.vystupy);
    // As vypisVysledku thresholds them.
    int aktivnich = 0, cislice = 0;
    for (int i = 0; i < k_neur_vystup; ++i) {
        if (sit.vystup[i] >= 0.5f) {
            ++aktivnich;
            cislice = cisliceVystupu(i);
        }
    }
    // cislice is an answer only when exactly one output reaches 0.5. Outputs of 0.9 and 0.5 count
    // as several digits, although one is clearly higher.
    o.sloupec = aktivnich == 0 ? k_sloupecZadna : aktivnich == 1 ? cislice : k_sloupecVice;
    return o;
}

Hodnotitel::Hodnotitel(const NeuronovaSit& vahy, const std::string& soubor) : sit_(vahy) { h_.soubor = soubor; }

void Hodnotitel::pridej(const BityObrazku& obrazek, int cislice, int radek) {
    // Only a "1" is black. Without a branch a pixel: the pixels are as
    // unpredictable as the pictures.
    float vstupy[k_neur_vstup];
    for (int k = 0; k < k_neur_vstup; ++k) vstupy[k] = static_cast<float>(cerny(obrazek, k));
    const Odpoved o = rozpoznej(sit_, vstupy);
    HodnoceniMnoziny& h = h_;
    ++h.obrazku;
    ++h.matice[cislice][o.sloupec];
    const int vlastni = vystupCislice(cislice);
    bool nejvyssi = true;
    // This score ignores the 0.5 threshold: an own output of 0.4 with all others at 0.1 counts
    // here, while the matrix records no digit.
    for (int k = 0; k < k_neur_vystup; ++k)
        if (k != vlastni && !(o.vystupy[vlastni] > o.vystupy[k])) nejvyssi = false;
    h.nejvyssiSpravne += nejvyssi;
    if (o.sloupec == cislice) {
        ++h.spravne;
        return;
    }
    if (o.sloupec == k_sloupecVice) ++h.vice;
    else if (o.sloupec == k_sloupecZadna) ++h.zadna;
    else ++h.spatne;
    Minuti mi;
    mi.radek = radek;
    mi.cislice = cislice;
    mi.odpoved = o.sloupec;
    std::copy(o.vystupy, o.vystupy + k_neur_vystup, mi.vystupy);
    mi.obrazek = obrazek;
    h.minuti.push_back(mi);
}

HodnoceniMnoziny ohodnot(const NeuronovaSit& vahy, const Mnozina& m) {
    Hodnotitel h(vahy, m.soubor);
    // A set with faulty lines is not scored at all; the result then has no pictures and its
    // accuracies are 0.0.
    const int n = m.chybnych ? 0 : m.radky.Count();
    BityObrazku o;
    bool jenNulyAJednicky;
    for (int i = 0; i < n; ++i) {
        zkontrolujRadek(m.radky.LineView(i), o, jenNulyAJednicky);
        h.pridej(o, cisliceRadku(m, i), i + 1);
    }
    // Moves the result out of the local scorer, which spares a copy of the list of misses.
    return std::move(h.vysledek());
}
