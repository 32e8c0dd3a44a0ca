#include "cli/mnozina.h"

#include <algorithm>
#include <unordered_map>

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

}  // namespace

Mnozina nactiMnozinuSouboru(const std::string& soubor) {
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
    m.vstupy.vstupy.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string_view r = m.radky.LineView(i);
        if (!radekJdeDekodovat(r)) {
            if (m.chybnych++ == 0) DekodovanaMnozina().vstupy.swap(m.vstupy.vstupy);
            if (m.chybne.size() < static_cast<std::size_t>(k_hlasenychChyb)) m.chybne.push_back(chybaRadku(r, i + 1));
            continue;
        }
        if (m.chybnych == 0) {
            m.vstupy.vstupy.emplace_back();
            dekodujRadek(r, m.vstupy.vstupy.back().data());
        }
    }
    return m;
}

std::string popisChyby(const std::string& soubor, const ChybnyRadek& c) {
    return soubor + ": řádek " + std::to_string(c.radek) + ", znak " + std::to_string(c.znak) + ": " + c.zprava;
}

PrehledMnoziny prehledMnoziny(const Mnozina& m) {
    PrehledMnoziny p;
    p.radku = m.radky.Count();
    p.uplnychRad = p.radku / 10;
    // Lines alike in their 88 characters show the same picture.
    std::unordered_map<std::string_view, std::size_t> skupiny;
    std::vector<std::vector<int>> vsechny;
    for (int i = 0; i < p.radku; ++i) {
        const std::string_view r = m.radky.LineView(i);
        if (r.size() > static_cast<std::size_t>(k_delkaVzoru)) ++p.delsichRadku;
        if (!radekJdeDekodovat(r)) continue;
        ++p.poCislicich[cisliceRadku(m, i)];
        const auto [it, nova] = skupiny.emplace(r.substr(0, k_delkaVzoru), vsechny.size());
        if (nova) vsechny.emplace_back();
        vsechny[it->second].push_back(i + 1);
    }
    for (auto& s : vsechny)
        if (s.size() > 1) p.stejneObrazky.push_back(std::move(s));
    for (int i = 0; i < static_cast<int>(m.stitky.size()); ++i)
        if (m.stitky[static_cast<std::size_t>(i)] != i % 10) p.stitkyMimoRady = true;
    const auto [nejmene, nejvice] = std::minmax_element(p.poCislicich, p.poCislicich + 10);
    p.nerovnomerne = m.chybnych == 0 && *nejvice - *nejmene > 1;
    p.sousedu = podilSouseduStejneCislice(m, 2000);
    return p;
}
