// The plain path: the forward pass and the learning step loop by loop, in
// double within each formula and rounded to float once on store. It is the
// engine wherever no vector path is
// built, and the path every vector path is held to, bit for bit.

#include "network/NeuronovaSit.h"
#include "network/sit_cesty.h"

#include <cmath>

namespace cesta_prosta {

namespace {

// The NaN test has to come first: NaN fails both range comparisons and would otherwise be returned
// as it is. Finite sums are clamped to 0..1, so 1.7 gives 1 and -0.2 gives 0.
float aktivace(double sum) {
    if (std::isnan(sum)) return 0.0f;
    if (sum > 1) return 1.0f;
    if (sum < 0) return 0.0f;
    return static_cast<float>(sum);
}

// The output layer reads the skrytVystup just stored, so the hidden loop must finish first. Within
// a sum the inputs go in index order, then the threshold, then the slope; another order can round
// differently and break the bit-for-bit match.
void vypocet(NeuronovaSit& s) {
    for (int h = 0; h < k_neur_skryt; ++h) {
        double sum = 0;
        for (int j = 0; j < k_neur_vstup; ++j)
            sum = sum + static_cast<double>(s.vstup[j]) * static_cast<double>(s.wSkryt[j][h]);
        sum = sum + static_cast<double>(s.skrytPrahy[h]);
        sum = sum * k_sklonAktivace;
        s.skrytVystup[h] = aktivace(sum);
    }
    for (int o = 0; o < k_neur_vystup; ++o) {
        double sum = 0;
        for (int h = 0; h < k_neur_skryt; ++h)
            sum = sum + static_cast<double>(s.skrytVystup[h]) * static_cast<double>(s.wVyst[h][o]);
        sum = sum + static_cast<double>(s.vystPrahy[o]);
        sum = sum * k_sklonAktivace;
        s.vystup[o] = aktivace(sum);
    }
}

// Works on the vstup, skrytVystup and vystup left by vypocet, so it must follow the forward pass
// of the same pattern.
void uceni(NeuronovaSit& s) {
    // Under the CelaCast rule an epoch error below 1 makes this 0; then only the momentum terms
    // still move the weights.
    const double k = s.koefUceni;

    s.chybaVzoru = 0;
    for (int o = 0; o < k_neur_vystup; ++o) {
        const double rozdil = static_cast<double>(s.vystup[o]) - static_cast<double>(s.pozadVystup[o]);
        // Unlike the sums in vypocet, this one is rounded to float after every addition.
        s.chybaVzoru = static_cast<float>(static_cast<double>(s.chybaVzoru) + rozdil * rozdil);
    }
    s.chybaVzoru = static_cast<float>(static_cast<double>(s.chybaVzoru) * 0.5);
    // Adds up over the epoch; Trenink::krok compares it with the required error and then zeroes
    // it.
    s.chybaE = static_cast<float>(static_cast<double>(s.chybaE) + static_cast<double>(s.chybaVzoru));

    for (int o = 0; o < k_neur_vystup; ++o)
        s.chybaVyst[o] = static_cast<float>(static_cast<double>(s.pozadVystup[o]) - static_cast<double>(s.vystup[o]));

    double deltaSkryt[k_neur_skryt];
    // Must run before wVyst is updated below, since the errors are passed back through the weights
    // that produced the output.
    for (int h = 0; h < k_neur_skryt; ++h) {
        float sum = 0;
        for (int o = 0; o < k_neur_vystup; ++o)
            sum = static_cast<float>(static_cast<double>(sum) +
                                     static_cast<double>(s.wVyst[h][o]) * static_cast<double>(s.chybaVyst[o]));
        deltaSkryt[h] = static_cast<float>(static_cast<double>(sum) * 0.01);
    }

    for (int j = 0; j < k_neur_vstup; ++j) {
        for (int h = 0; h < k_neur_skryt; ++h) {
            // dwSkryt still holds the previous change, a tenth of which carries over. With k 0.5,
            // delta 0.02, input 1 and previous change 0.1, the new change is 0.01 + 0.01 = 0.02. A
            // zero input can therefore still move its weight.
            s.dwSkryt[j][h] = static_cast<float>(k * deltaSkryt[h] * static_cast<double>(s.vstup[j]) +
                                                 0.1 * static_cast<double>(s.dwSkryt[j][h]));
            s.wSkryt[j][h] =
                static_cast<float>(static_cast<double>(s.wSkryt[j][h]) + static_cast<double>(s.dwSkryt[j][h]));
        }
    }

    for (int h = 0; h < k_neur_skryt; ++h) {
        // A threshold learns like a weight whose input is constantly 1.
        s.dSkrytPrahy[h] = static_cast<float>(0.1 * static_cast<double>(s.dSkrytPrahy[h]) + k * deltaSkryt[h]);
        s.skrytPrahy[h] =
            static_cast<float>(static_cast<double>(s.skrytPrahy[h]) + static_cast<double>(s.dSkrytPrahy[h]));
    }

    for (int h = 0; h < k_neur_skryt; ++h) {
        for (int o = 0; o < k_neur_vystup; ++o) {
            s.dwVyst[h][o] =
                static_cast<float>(0.1 * static_cast<double>(s.dwVyst[h][o]) +
                                   k * static_cast<double>(s.chybaVyst[o]) * static_cast<double>(s.skrytVystup[h]));
            s.wVyst[h][o] =
                static_cast<float>(static_cast<double>(s.wVyst[h][o]) + static_cast<double>(s.dwVyst[h][o]));
        }
    }

    for (int o = 0; o < k_neur_vystup; ++o) {
        s.dVystPrahy[o] =
            static_cast<float>(0.1 * static_cast<double>(s.dVystPrahy[o]) + k * static_cast<double>(s.chybaVyst[o]));
        s.vystPrahy[o] = static_cast<float>(static_cast<double>(s.vystPrahy[o]) + static_cast<double>(s.dVystPrahy[o]));
    }
}

}  // namespace
}  // namespace cesta_prosta

const sit_cesty::Cesta sit_cesty::prosta = {"plain", cesta_prosta::vypocet, cesta_prosta::uceni};
