// The default recipe in two steps: starts trained with a cosine-decayed rate
// to their last epoch, the one that validates best chosen, then its initial
// weights trained again the same way on every picture. And the last epochs
// of a network for an integer profile, on the profile's grid. Qt-free.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "network/NeuronovaSit.h"
#include "network/kvantovani.h"
#include "network/recept.h"

// The settings of every start and of the final fit: 800 epochs, the rate
// from 0.001 to 0 as a cosine over them, the last epoch's weights kept.
NastaveniReceptu nastaveniDvouStupnu();

// The recipes' defaults by the names the train help writes them with
// ("{davka}" 16, "{rychlost}" 0,001, ...): NastaveniReceptu's, and the two
// steps' epochs and rate ("{epochDvou}", "{rychlostDvou}"). Numbers with a
// decimal comma whatever the locale; the copies as a word.
std::vector<std::pair<std::string, std::string>> vychoziReceptu();

// Every line of a set split by r into trenink and validace, in the set's
// order again: what the final fit trains on.
Priklady znovuSpojene(const Priklady& trenink, const Priklady& validace, const Rozdeleni& r);

// The settings of the epochs on a profile's grid after the recipe n: n's
// augmentation and batches, k_epochMrizky epochs, the rate from
// k_rychlostMrizky to 0 as a cosine.
constexpr int k_epochMrizky = 100;
constexpr double k_rychlostMrizky = 0.0003;
NastaveniReceptu nastaveniMrizky(const NastaveniReceptu& n);
