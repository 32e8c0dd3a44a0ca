// What the command line's training is compared with: the window's driver
// fed line by line from its list, and the bundled set.
#pragma once

#include <string>
#include <vector>

#include "training/trenovani.h"

namespace clitest {

// The lines of the bundled data/Vzory.txt.
std::vector<std::string> radkyVzoru();

DekodovanaMnozina dekoduj(const std::vector<std::string>& radky);

// Every field of the two records but the two times, which come from the clock.
void ocekavejStejne(const NeuronovaSit& a, const NeuronovaSit& b);

// The window's way: the driver reads its list afresh at every presentation;
// the training is stopped by hand right after the last line of epoch N.
struct Okno {
    NeuronovaSit sit;
    std::vector<float> E;  // every epoch's error
    bool dosazeno = false;
    int epoch = 0;
};
Okno jakoOkno(const std::vector<std::string>& radky, std::int64_t seed, PravidloUceni pravidlo, double cil,
              int maxEpoch, const VahyExportu* pocatek = nullptr);

}  // namespace clitest
