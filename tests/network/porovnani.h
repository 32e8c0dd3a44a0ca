// Helpers of the engine tests: every stored field of the record by name, a
// bitwise comparison that names the first difference, and the bundled
// training set as input vectors.
#pragma once

#include <string>
#include <vector>

#include "network/NeuronovaSit.h"

struct PoleSite {
    const char* nazev;
    std::size_t posun;
    std::size_t velikost;
    std::size_t prvek;  // bytes of one element
};

const std::vector<PoleSite>& poleSite();

// "" when every field is bit-identical, otherwise "field[i]: a vs b".
std::string prvniRozdil(const NeuronovaSit& a, const NeuronovaSit& b);

// The lines of data/Vzory.txt decoded to 88 values each ('1' is 1.0f).
std::vector<std::vector<float>> nactiVzory();
