// The network record of the trainer and the three engine operations on it:
// initialisation, forward pass and one learning step.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/rtl/rtl.h"

constexpr int k_neur_vstup = 88;
constexpr int k_neur_skryt = 14;
constexpr int k_neur_vystup = 10;

// A neuron's output is its sum times k_sklonAktivace, clamped to [0, 1]:
// the sum over k_deleniAktivace.
constexpr int k_deleniAktivace = 16;
constexpr double k_sklonAktivace = 1.0 / k_deleniAktivace;

// Output o stands for the digit 9 - o throughout the system (export,
// firmware, reports): the digit of an output, and the output of a digit.
constexpr int cisliceVystupu(int o) { return k_neur_vystup - 1 - o; }
constexpr int vystupCislice(int d) { return k_neur_vystup - 1 - d; }

// Row d is the target of digit d: 1 in column vystupCislice(d).
inline constexpr std::int32_t tabulkaCilu[10][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// A default-constructed record is the state at program start: every network
// field and koefUceni zero, the bookkeeping at its start values.
struct NeuronovaSit {
    float vstup[k_neur_vstup] = {};
    float skrytVystup[k_neur_skryt] = {};
    float vystup[k_neur_vystup] = {};
    float pozadVystup[k_neur_vystup] = {};
    float wSkryt[k_neur_vstup][k_neur_skryt] = {};
    float wVyst[k_neur_skryt][k_neur_vystup] = {};
    float dwSkryt[k_neur_vstup][k_neur_skryt] = {};
    float dwVyst[k_neur_skryt][k_neur_vystup] = {};
    float skrytPrahy[k_neur_skryt] = {};
    float vystPrahy[k_neur_vystup] = {};
    float dSkrytPrahy[k_neur_skryt] = {};
    float dVystPrahy[k_neur_vystup] = {};
    float chybaVyst[k_neur_vystup] = {};
    float koefUceni = 0.0f;

    float chybaE = 0.0f;
    float chybaVzoru = 0.0f;
    double pozadChyba = 0.0;
    std::int32_t indexVzoru = -1;
    std::int32_t pocetEpoch = 0;
    TDateTime casStartu;
    TDateTime casUceni;
};

// The calendar clock in whole seconds; the seed of the weight generator.
using HodinySekund = std::time_t (*)();

// Fresh random weights in {-0.5, -0.4, ..., 0.5}, zero thresholds, momentum,
// outputs, input, targets and errors; koefUceni 0.1; indexVzoru -1,
// pocetEpoch 0, chybaE and chybaVzoru 0. pozadChyba, casStartu and casUceni
// are left alone. hodiny == nullptr reads the system clock.
void inicializujSit(NeuronovaSit& sit, HodinySekund hodiny = nullptr);

// The same with the weights drawn from the given second, as the clock would
// give it (the command line's starts; no clock involved).
void inicializujSitSekundou(NeuronovaSit& sit, std::time_t sekunda);

// skrytVystup and vystup from vstup, the weights and the thresholds.
void vypocetSite(NeuronovaSit& sit);

// One learning step for the pattern in vstup/pozadVystup; expects vystup and
// skrytVystup to hold the forward pass of that pattern.
void uceniVzoru(NeuronovaSit& sit);
