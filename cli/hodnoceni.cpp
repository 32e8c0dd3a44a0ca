/*
 * Turns one picture into an answer and a whole set into a score. ohodnot runs its own copy of the
 * network, because rozpoznej overwrites the input and output arrays of the network it is given.
 * Each picture ends in exactly one of spravne, vice, zadna and spatne, so those four add up to
 * obrazku.
 */
#include "cli/hodnoceni.h"

#include <algorithm>

Odpoved rozpoznej(NeuronovaSit& sit, const float* vstupy) {
    for (int k = 0; k < k_neur_vstup; ++k) sit.vstup[k] = vstupy[k] == 1.0f ? 1.0f : 0.0f;
    vypocetSite(sit);
    Odpoved o;
    std::copy(sit.vystup, sit.vystup + k_neur_vystup, o.vystupy);
    // As vypisVysledku thresholds them; output i stands for digit 9 - i.
    int aktivnich = 0, cislice = 0;
    // cislice keeps the last output that passed and is read only when exactly one did: output 2
    // alone at 0.5 gives digit 7.
    for (int i = 0; i < k_neur_vystup; ++i) {
        if (sit.vystup[i] >= 0.5f) {
            ++aktivnich;
            cislice = 9 - i;
        }
    }
    o.sloupec = aktivnich == 0 ? k_sloupecZadna : aktivnich == 1 ? cislice : k_sloupecVice;
    return o;
}

HodnoceniMnoziny ohodnot(const NeuronovaSit& vahy, const Mnozina& m) {
    HodnoceniMnoziny h;
    h.soubor = m.soubor;
    NeuronovaSit sit = vahy;
    // Scored from the lines themselves: only a "1" is black.
    const int n = m.chybnych ? 0 : m.radky.Count();
    float vstupy[k_neur_vstup];
    for (int i = 0; i < n; ++i) {
        const std::string_view radek = m.radky.LineView(i);
        for (int k = 0; k < k_neur_vstup; ++k) vstupy[k] = radek[static_cast<std::size_t>(k)] == '1' ? 1.0f : 0.0f;
        const Odpoved o = rozpoznej(sit, vstupy);
        const int cislice = cisliceRadku(m, i);
        ++h.obrazku;
        ++h.matice[cislice][o.sloupec];
        const int vlastni = 9 - cislice;
        bool nejvyssi = true;
        // The negated comparison makes a NaN count against the picture, just as a tie does.
        for (int k = 0; k < k_neur_vystup; ++k)
            if (k != vlastni && !(o.vystupy[vlastni] > o.vystupy[k])) nejvyssi = false;
        h.nejvyssiSpravne += nejvyssi;
        if (o.sloupec == cislice) {
            ++h.spravne;
            continue;
        }
        if (o.sloupec == k_sloupecVice) ++h.vice;
        else if (o.sloupec == k_sloupecZadna) ++h.zadna;
        else ++h.spatne;
        Minuti mi;
        mi.radek = i + 1;
        mi.cislice = cislice;
        mi.odpoved = o.sloupec;
        std::copy(o.vystupy, o.vystupy + k_neur_vystup, mi.vystupy);
        // obrazek starts zeroed, so only black pixels need a bit: pixel 13 sets bit 5 of byte 1.
        for (int k = 0; k < k_neur_vstup; ++k)
            if (vstupy[k] == 1.0f)
                mi.obrazek[static_cast<std::size_t>(k >> 3)] |= static_cast<std::uint8_t>(1u << (k & 7));
        h.minuti.push_back(std::move(mi));
    }
    return h;
}
