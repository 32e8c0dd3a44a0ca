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
                               const std::atomic<bool>* preruseni) {
    return trenujRecept(vse, Priklady{}, seed, n, sit, preruseni);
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
