// Networks for the firmware tests, trained and exported as nettrain-cli does.
#pragma once

#include <string>

#include "files/mnozina.h"
#include "network/NeuronovaSit.h"
#include "training/trenovani.h"

namespace test_mcu {

// `epoch` epochs of the trainer's driver on the bundled set from a fixed
// second, with no required error: realistic weights, not convergence.
inline void natrenuj(NeuronovaSit& sit, int epoch) {
    NastaveniTreninku n;
    n.cil = 0.0;
    n.maxEpoch = epoch;
    trenujStart(nactiMnozinuSouboru(WB_SOURCE_DIR "/data/Vzory.txt").vstupy, 1700000000, n, sit);
}

// The export of the network in `slozka`; its path.
inline std::string exportuj(const NeuronovaSit& sit, const std::string& slozka) {
    const std::string soubor = slozka + "/Koeficienty.txt";
    zapisExport(sit, soubor);
    return soubor;
}

}  // namespace test_mcu
