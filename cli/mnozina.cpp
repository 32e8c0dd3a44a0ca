#include "cli/mnozina.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "common/Vzor.h"

Mnozina nactiMnozinuSouboru(const std::string& soubor) {
    Mnozina m;
    m.soubor = soubor;
    m.radky.LoadFromFile(soubor);
    const int n = m.radky.Count();
    m.vstupy.vstupy.assign(static_cast<std::size_t>(n), {});
    for (int i = 0; i < n; ++i) {
        float* vstup = m.vstupy.vstupy[static_cast<std::size_t>(i)].data();
        // The position that failed is the one after the last value stored.
        int ulozeno = 0;
        try {
            hodnotyVzoru(m.radky.LineView(i), [&](int k, int hodnota) {
                vstup[k] = static_cast<float>(hodnota);
                ulozeno = k + 1;
            });
        } catch (const EConvertError& e) {
            m.chybne.push_back({i + 1, ulozeno + 1, e.Message()});
            std::fill(vstup, vstup + k_neur_vstup, 0.0f);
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
    std::vector<bool> chybny(static_cast<std::size_t>(p.radku), false);
    for (const ChybnyRadek& c : m.chybne) chybny[static_cast<std::size_t>(c.radek - 1)] = true;
    // Lines alike in their 88 characters show the same picture.
    std::unordered_map<std::string_view, std::size_t> skupiny;
    std::vector<std::vector<int>> vsechny;
    for (int i = 0; i < p.radku; ++i) {
        const std::string_view r = m.radky.LineView(i);
        if (r.size() > static_cast<std::size_t>(k_delkaVzoru)) ++p.delsichRadku;
        if (chybny[static_cast<std::size_t>(i)]) continue;
        ++p.poCislicich[i % 10];
        const auto [it, nova] = skupiny.emplace(r.substr(0, k_delkaVzoru), vsechny.size());
        if (nova) vsechny.emplace_back();
        vsechny[it->second].push_back(i + 1);
    }
    for (auto& s : vsechny)
        if (s.size() > 1) p.stejneObrazky.push_back(std::move(s));
    return p;
}
