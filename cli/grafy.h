// The pictures of the command line, as PNG bytes: the learning curves of a
// training and the heat maps and missed pictures of a score.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "training/hodnoceni.h"

struct KrivkaGrafu {
    int start;  // from 1
    std::int64_t seed;
    bool maSeed;                  // false for a start from an export's weights
    const std::vector<float>* E;  // the error of epochs 1, 2, ...
    bool nejlepsi;                // the start that was kept
    // The share recognised on the validation set after each epoch (-1: not
    // scored), drawn in a panel of its own; nullptr for none.
    const std::vector<float>* validace = nullptr;
    int drzenaEpocha = 0;  // the epoch whose weights were kept, marked when > 0
    // Its seed was trained again on every line and that network written.
    bool znovuNaVsech = false;
};

// E of every epoch of every start on a log axis, the target as a dashed line;
// below it the validation score of the starts that have one.
std::string grafUceni(const std::vector<KrivkaGrafu>& krivky, double cil);

// For each set: its confusion matrix as a heat map (rows: the digit of the
// line; columns: the answer, "více", "žádná") and the missed pictures with
// what they were taken for.
std::string grafHodnoceni(const std::vector<HodnoceniMnoziny>& sady);
