/*
 * Derives the settings of the two-step recipe and of the grid epochs from NastaveniReceptu, gives
 * the help its default values as text, and joins a split set again. The help values are read from
 * the same structures that set up the training, so a changed default shows up in both.
 */
#include "training/dva_stupne.h"

#include <cstdio>

NastaveniReceptu nastaveniDvouStupnu() {
    NastaveniReceptu n;
    n.maxEpoch = 800;
    n.rychlost = 0.001;
    n.kosinus = true;
    n.posledni = true;
    return n;
}

namespace {

std::string sCarkou(double x) {
    char t[32];
    std::snprintf(t, sizeof t, "%g", x);
    std::string s = t;
    // Turns 0.001 into "0,001"; where the locale already prints a comma, the loop finds nothing to
    // change.
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// "čtyři pozměněné kopie": two to four as words, as the help says them.
std::string kopiiSlovem(int n) {
    static const char* const k_slova[] = {"dvě", "tři", "čtyři"};
    // The table starts at two, so 4 takes k_slova[2]; a number outside two to four is written in
    // digits.
    return n >= 2 && n <= 4 ? k_slova[n - 2] : std::to_string(n);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> vychoziReceptu() {
    const NastaveniReceptu n, d = nastaveniDvouStupnu();
    return {
        {"davka", std::to_string(n.davka)},
        {"rychlost", sCarkou(n.rychlost)},
        {"trpelivost", std::to_string(n.trpelivost)},
        {"maxEpoch", std::to_string(n.maxEpoch)},
        {"kopii", kopiiSlovem(n.kopii)},
        {"epochDvou", std::to_string(d.maxEpoch)},
        {"rychlostDvou", sCarkou(d.rychlost)},
    };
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
        const bool zValidace = v < r.validace.size() && static_cast<std::size_t>(r.validace[v]) == i;
        const Priklady& z = zValidace ? validace : trenink;
        const std::size_t j = zValidace ? v++ : t++;
        vse.obrazy.push_back(z.obrazy[j]);
        vse.cislice.push_back(z.cislice[j]);
    }
    return vse;
}
