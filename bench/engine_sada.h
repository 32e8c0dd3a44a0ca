// The benchmark's training set: the first 100 lines of the bundled
// "Vzory.txt" as input vectors, each with the target row of its digit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "network/NeuronovaSit.h"
#include "network/sit_cesty.h"
#include "tests/support/TempDir.h"

struct SadaVzoru {
    static constexpr int k_pocet = 100;
    float vstup[k_pocet][k_neur_vstup];
    float cil[k_pocet][k_neur_vystup];
};

inline SadaVzoru nactiSadu() {
    SadaVzoru sada{};
    const std::vector<std::string> radky = wbtest::readLines(WB_DATA_DIR "/Vzory.txt");
    if (radky.size() < static_cast<std::size_t>(SadaVzoru::k_pocet)) {
        std::fprintf(stderr, "bench: %s has fewer than %d lines\n", WB_DATA_DIR "/Vzory.txt", SadaVzoru::k_pocet);
        std::exit(1);
    }
    for (int i = 0; i < SadaVzoru::k_pocet; ++i) {
        const std::string& radek = radky[static_cast<std::size_t>(i)];
        if (radek.size() != static_cast<std::size_t>(k_neur_vstup)) {
            std::fprintf(stderr, "bench: line %d of Vzory.txt is not %d pixels\n", i + 1, k_neur_vstup);
            std::exit(1);
        }
        for (int j = 0; j < k_neur_vstup; ++j) sada.vstup[i][j] = radek[j] == '1' ? 1.0f : 0.0f;
        for (int o = 0; o < k_neur_vystup; ++o) sada.cil[i][o] = static_cast<float>(tabulkaCilu[i % 10][o]);
    }
    return sada;
}

// One presentation as the training driver makes it: the pattern and its
// target into the record, the forward pass, the learning step.
inline void prezentace(NeuronovaSit& sit, const SadaVzoru& sada, int i) {
    for (int j = 0; j < k_neur_vstup; ++j) sit.vstup[j] = sada.vstup[i][j];
    for (int o = 0; o < k_neur_vystup; ++o) sit.pozadVystup[o] = sada.cil[i][o];
    vypocetSite(sit);
    uceniVzoru(sit);
}

// The same on one chosen code path.
inline void prezentace(NeuronovaSit& sit, const SadaVzoru& sada, int i, const sit_cesty::Cesta& cesta) {
    for (int j = 0; j < k_neur_vstup; ++j) sit.vstup[j] = sada.vstup[i][j];
    for (int o = 0; o < k_neur_vystup; ++o) sit.pozadVystup[o] = sada.cil[i][o];
    cesta.vypocet(sit);
    cesta.uceni(sit);
}

inline std::time_t sekundaBenchmarku() { return 1700000000; }
