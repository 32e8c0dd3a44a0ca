// An Arduino library of the recogniser: the firmware core, the weights in a
// profile header under the fixed name the core looks for, two example
// sketches, and the descriptions the Arduino IDE and PlatformIO read.
#pragma once

#include <string>

#include "cli/profily.h"

struct SouborKnihovny {
    const char* jmeno;  // the path inside the library folder
    const char* obsah;
};
// The files every library holds, built into the program (cmake/Vloz.cmake).
extern const SouborKnihovny k_souboryKnihovny[];
extern const int k_pocetSouboruKnihovny;

// Writes the library into the folder `slozka` (created if missing, its
// parent must exist): the fixed files and src/rozpoznavac_vahy.h holding
// `hlavicka`. EFCreateError when a file cannot be written.
void zapisArduinoKnihovnu(const std::string& slozka, const std::string& hlavicka);
