// Reading an exported "Koeficienty.txt" back into a network record, and a
// network trained on the bundled set with the engine's own code.
#pragma once

#include <string>

#include "network/NeuronovaSit.h"

namespace test_mcu {

// The four arrays of the export, in file order, into a default record.
// False when the file cannot be read or does not hold exactly 1396 numbers.
bool nactiKoeficienty(const std::string& soubor, NeuronovaSit& sit);

// inicializujSit with a fixed clock, then the trainer's driver over the lines
// of the file `vzory` for `epoch` epochs (nettrain's learning-rate rule, no
// required error: convergence is not the point, realistic weights are).
void natrenuj(NeuronovaSit& sit, const std::string& vzory, int epoch);

}  // namespace test_mcu

namespace test_mcu {

// Writes "Koeficienty.txt" for the record into the folder `slozka` with the
// trainer's listing and export (decimal commas listed); returns its path.
std::string exportuj(const NeuronovaSit& sit, const std::string& slozka);

}  // namespace test_mcu
