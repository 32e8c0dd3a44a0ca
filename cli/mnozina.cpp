#include "cli/mnozina.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/Vzor.h"

bool radekJdeDekodovat(std::string_view radek) {
    if (radek.size() < static_cast<std::size_t>(k_delkaVzoru)) return false;
    // StrToInt takes one character only when it is a decimal digit.
    for (int k = 0; k < k_delkaVzoru; ++k)
        if (radek[static_cast<std::size_t>(k)] < '0' || radek[static_cast<std::size_t>(k)] > '9') return false;
    return true;
}

namespace {

// Where and why the line fails, in the words of the conversion itself.
ChybnyRadek chybaRadku(std::string_view radek, int cislo) {
    int ulozeno = 0;
    try {
        hodnotyVzoru(radek, [&](int k, int) { ulozeno = k + 1; });
    } catch (const EConvertError& e) {
        return {cislo, ulozeno + 1, e.Message()};
    }
    return {cislo, 0, ""};
}

// Checks and decodes the line in one pass: what dekodujRadek stores for a
// line radekJdeDekodovat accepts. False (vstup spoiled) for any other line.
bool dekodujCislice(std::string_view radek, float* vstup) {
    if (radek.size() < static_cast<std::size_t>(k_delkaVzoru)) return false;
    unsigned spatne = 0;
    for (int k = 0; k < k_delkaVzoru; ++k) {
        const unsigned cislice = static_cast<unsigned char>(radek[static_cast<std::size_t>(k)]) - unsigned{'0'};
        spatne |= cislice > 9u;
        vstup[k] = static_cast<float>(cislice);
    }
    return spatne == 0;
}

}  // namespace

Mnozina nactiMnozinuSouboru(const std::string& soubor, bool dekodovat) {
    Mnozina m;
    m.soubor = soubor;
    m.radky.LoadFromFile(soubor);
    while (m.radky.Count() > 0 && m.radky.LineView(m.radky.Count() - 1).empty()) {
        m.radky.Delete(m.radky.Count() - 1);
        ++m.prazdnychNaKonci;
    }
    const int n = m.radky.Count();
    // Without a bad line so far the inputs are decoded on the way; the
    // first bad line drops them (a huge file of empty lines stays cheap).
    if (dekodovat) m.vstupy.vstupy.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string_view r = m.radky.LineView(i);
        bool dobry;
        if (dekodovat && m.chybnych == 0) {
            dobry = dekodujCislice(r, m.vstupy.vstupy.emplace_back().data());
            if (!dobry) m.vstupy.vstupy.pop_back();
        } else {
            dobry = radekJdeDekodovat(r);
        }
        if (!dobry) {
            if (m.chybnych++ == 0) DekodovanaMnozina().vstupy.swap(m.vstupy.vstupy);
            if (m.chybne.size() < static_cast<std::size_t>(k_hlasenychChyb)) m.chybne.push_back(chybaRadku(r, i + 1));
        }
    }
    return m;
}

std::string popisChyby(const std::string& soubor, const ChybnyRadek& c) {
    return soubor + ": řádek " + std::to_string(c.radek) + ", znak " + std::to_string(c.znak) + ": " + c.zprava;
}

namespace {

// A 64-bit mix of the 88 characters, eight at a time.
std::uint64_t otiskObrazku(const char* p) {
    std::uint64_t h = 0x9e3779b97f4a7c15u;
    static_assert(k_delkaVzoru % 8 == 0, "whole words");
    for (int k = 0; k < k_delkaVzoru; k += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + k, sizeof w);
        h = (h ^ w) * 0xff51afd7ed558ccdu;
        h ^= h >> 32;
    }
    return h;
}

}  // namespace

PrehledMnoziny prehledMnoziny(const Mnozina& m) {
    PrehledMnoziny p;
    p.radku = m.radky.Count();
    p.uplnychRad = p.radku / 10;
    // Lines alike in their 88 characters show the same picture: sorted by a
    // hash of them, alike lines fall together, and the text decides within.
    struct Obrazek {
        std::uint64_t otisk;
        int radek;  // from 0
        const char* znaky;
    };
    std::vector<Obrazek> obrazky;
    obrazky.reserve(static_cast<std::size_t>(p.radku));
    for (int i = 0; i < p.radku; ++i) {
        const std::string_view r = m.radky.LineView(i);
        if (r.size() > static_cast<std::size_t>(k_delkaVzoru)) ++p.delsichRadku;
        if (!radekJdeDekodovat(r)) continue;
        ++p.poCislicich[cisliceRadku(m, i)];
        obrazky.push_back({otiskObrazku(r.data()), i, r.data()});
    }
    std::sort(obrazky.begin(), obrazky.end(), [](const Obrazek& a, const Obrazek& b) {
        return a.otisk != b.otisk ? a.otisk < b.otisk : a.radek < b.radek;
    });
    std::vector<char> zarazen(obrazky.size(), 0);
    for (std::size_t a = 0; a < obrazky.size();) {
        std::size_t b = a + 1;
        while (b < obrazky.size() && obrazky[b].otisk == obrazky[a].otisk) ++b;
        // Lines of one hash in line order; each starts the group of the
        // later ones with its text (more than one group only on a collision).
        for (std::size_t u = a; b - a > 1 && u < b; ++u) {
            if (zarazen[u]) continue;
            std::vector<int> skupina = {obrazky[u].radek + 1};
            for (std::size_t v = u + 1; v < b; ++v) {
                if (zarazen[v] || std::memcmp(obrazky[u].znaky, obrazky[v].znaky, k_delkaVzoru) != 0) continue;
                zarazen[v] = 1;
                skupina.push_back(obrazky[v].radek + 1);
            }
            if (skupina.size() > 1) p.stejneObrazky.push_back(std::move(skupina));
        }
        a = b;
    }
    // In the order of their first lines.
    std::sort(p.stejneObrazky.begin(), p.stejneObrazky.end(),
              [](const std::vector<int>& x, const std::vector<int>& y) { return x.front() < y.front(); });
    for (int i = 0; i < static_cast<int>(m.stitky.size()); ++i)
        if (m.stitky[static_cast<std::size_t>(i)] != i % 10) p.stitkyMimoRady = true;
    const auto [nejmene, nejvice] = std::minmax_element(p.poCislicich, p.poCislicich + 10);
    p.nerovnomerne = m.chybnych == 0 && *nejvice - *nejmene > 1;
    p.sousedu = podilSouseduStejneCislice(m, 2000);
    return p;
}
