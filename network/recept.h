// The command line's default training recipe: the same 88-14-10 network
// with the same neurons, trained to recognise drawings it has not seen.
//
// Mini-batches with Adam and decoupled weight decay; a one-against-the-rest
// logistic loss on each output's sum around the 0.5 threshold, because a
// digit counts as recognised only when exactly its output reaches 0.5; every
// epoch scored on held-out series by exactly that rule, and the weights of
// the best scored epoch kept. Augmented copies of the training pictures
// (shifts, thicker and thinner strokes, slant) stand in for other hands.
// Everything random comes from the seed, so a seed gives the same network.
// Qt-free.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "network/NeuronovaSit.h"
#include "network/augmentace.h"
#include "network/kvantovani.h"

// ---- the data ---------------------------------------------------------------

// Pictures with their digits, as every start of a recipe reads them: one
// copy for all, 11 bytes a picture.
struct Priklady {
    std::vector<RadkyObrazu> obrazy;
    std::vector<int> cislice;
    void pridej(const Obraz& o, int c) {
        obrazy.push_back(radkyObrazu(o));
        cislice.push_back(c);
    }
};

// Which lines of a set of `radku` lines train and which validate. Line i is
// in series i / 10; whole series are held out, every fifth one (the 5th,
// 10th, ...), so each digit is held out alike; a partial last series always
// trains. With fewer than five whole series nothing is held out: a series
// or two would take too much of so little data and score too few pictures
// to choose an epoch by.
struct Rozdeleni {
    std::vector<int> trenink, validace;
};
Rozdeleni rozdelNaRady(int radku);

// ---- training ---------------------------------------------------------------

// The seed of start k (from 0) of a run with seed S: splitmix64 of S, plus
// k, through splitmix64 again, kept to 53 bits so every JSON reader holds it
// exactly. Consecutive seeds share no start, unlike S + k.
std::int64_t seedStartu(std::int64_t seed, int start);

struct NastaveniReceptu {
    unsigned augmentace = k_augVse;
    int kopii = 4;        // augmented copies of each picture per epoch
    int maxEpoch = 400;   // the cap
    int trpelivost = 60;  // epochs without a better validation score before stopping
    double cil = -1.0;    // stop once an epoch's E is at most this (below 0: never)
    int davka = 16;       // pictures per update
    double rychlost = 0.001;
    double utlum = 1e-4;  // decoupled weight decay per update, times the rate
    // The rate falls from rychlost to 0 as a cosine over the maxEpoch
    // epochs' updates (kosinovaRychlost); otherwise it stays rychlost.
    bool kosinus = false;
    // Keep the last epoch's weights and train all maxEpoch epochs (no
    // patience); the validation score is then the last epoch's.
    bool posledni = false;
    bool krivky = false;  // keep E and the validation score of every epoch
    // The arithmetic's code path by name (one of cestyReceptu()); nullptr:
    // the one the environment's WB_CESTA names, else the widest. Every path
    // gives the same network.
    const char* cesta = nullptr;
};

// The names of the recipe's code paths this machine runs, "plain" first.
std::vector<std::string> cestyReceptu();

// Progress of a running start, read by another thread.
struct PrubehReceptu {
    std::atomic<int> epoch{0};
    std::atomic<float> E{0.0f};
    std::atomic<float> validace{-1.0f};
    std::atomic<float> nejlepsiValidace{-1.0f};  // the best score of any epoch so far
    std::atomic<long long> prezentaci{0};
};

struct VysledekReceptu {
    int epoch = 0;            // epochs trained
    int nejlepsiEpocha = 0;   // the epoch whose weights were kept (0: the initial ones)
    float E = 0.0f;           // E of the kept epoch
    double validace = -1.0;   // the kept epoch's share recognised on the validation set (-1: none)
    bool dosazeno = false;    // an epoch reached the target
    bool trpelivost = false;  // stopped because validation stopped improving
    bool preruseno = false;
    std::vector<float> krivkaE, krivkaValidace;  // epochs 1..epoch, when asked for
};

// Trains a fresh network (drawn from seed) on trenink, scoring each epoch
// on validace when it has pictures; the kept weights go into sit (its other
// fields at their start values). E of an epoch is the window's error sum
// over the unaltered training pictures, each measured before the update of
// its mini-batch.
// A set preruseni ends the start at the end of its epoch.
VysledekReceptu trenujRecept(const Priklady& trenink, const Priklady& validace, std::int64_t seed,
                             const NastaveniReceptu& n, NeuronovaSit& sit, const std::atomic<bool>* preruseni = nullptr,
                             PrubehReceptu* prubeh = nullptr);

// The share of pictures for which exactly the right output reaches 0.5 in
// the engine's own forward pass, as the firmware and "Výpočet" decide.
double presnostPrisne(const NeuronovaSit& sit, const Priklady& p);

// Trains the weights in sit n.maxEpoch epochs more on trenink (augmented as
// n says, the rate as n says) through the arithmetic of an integer profile:
// weights and hidden outputs on the profile's grid (network/kvantovani.h)
// in the forward pass, the gradient passed straight through to the float
// weights. The weights left in sit are the last update's on the grid, so
// the profile computes the sums the engine does. Validation, patience and
// target are not used; E is the last epoch's.
VysledekReceptu doucNaMrizce(const Priklady& trenink, std::int64_t seed, const NastaveniReceptu& n, MrizkaProfilu m,
                             NeuronovaSit& sit, const std::atomic<bool>* preruseni = nullptr);
