/*
 * Holds the settings of two kinds of training run, rejoins a split set into one in its original
 * row order, and runs the final training on the whole of it.
 */
#include "cli/dva_stupne.h"

NastaveniReceptu nastaveniDvouStupnu() {
    NastaveniReceptu n;
    n.maxEpoch = 800;
    n.rychlost = 0.001;
    n.kosinus = true;
    n.posledni = true;
    return n;
}

VysledekReceptu zaverecneUceni(const Priklady& vse, std::int64_t seed, const NastaveniReceptu& n, NeuronovaSit& sit,
                               const std::atomic<bool>* preruseni, PrubehReceptu* prubeh) {
    // The second set is empty, so vse is the only data this run gets.
    return trenujRecept(vse, Priklady{}, seed, n, sit, preruseni, prubeh);
}

NastaveniReceptu nastaveniMrizky(const NastaveniReceptu& n) {
    NastaveniReceptu m = n;
    m.maxEpoch = k_epochMrizky;
    m.rychlost = k_rychlostMrizky;
    m.kosinus = true;
    m.posledni = true;
    m.cil = -1.0;
    m.krivky = false;
    return m;
}

Priklady znovuSpojene(const Priklady& trenink, const Priklady& validace, const Rozdeleni& r) {
    Priklady vse;
    std::size_t t = 0, v = 0;
    const std::size_t radku = r.trenink.size() + r.validace.size();
    vse.obrazy.reserve(radku);
    vse.cislice.reserve(radku);
    for (std::size_t i = 0; i < radku; ++i) {
        // r.validace must be ascending, since v moves on only when its row number equals i. With
        // validation row 1 of three, the rows come from trenink[0], validace[0], trenink[1].
        const bool zValidace = v < r.validace.size() && static_cast<std::size_t>(r.validace[v]) == i;
        const Priklady& z = zValidace ? validace : trenink;
        const std::size_t j = zValidace ? v++ : t++;
        vse.obrazy.push_back(z.obrazy[j]);
        vse.cislice.push_back(z.cislice[j]);
    }
    return vse;
}
