// An Arduino library of the recogniser: the firmware core, the weights in a
// profile header under the fixed name the core looks for, the example
// sketches, and the descriptions the Arduino IDE and PlatformIO read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "target/profily.h"

struct SouborKnihovny {
    const char* jmeno;  // the path inside the library folder
    const char* obsah;
};
// The files every library holds, built into the program (cmake/Vloz.cmake);
// the descriptions with @NAME@ fields filled in on export.
extern const SouborKnihovny k_souboryKnihovny[];
extern const int k_pocetSouboruKnihovny;

// What tells one library from another.
struct PopisKnihovny {
    std::string nazev;           // name= of library.properties
    std::string verze;           // the user's version; the weights' checksum is added
    std::string autor;           // "Name <address>" (author and maintainer)
    std::string licence;         // an SPDX identifier for library.json
    std::string profil;          // "avr", "int8", "int16"
    std::uint32_t kontrola = 0;  // CRC-32 of the weights (the query's)
};

// The library name made from a folder's last component: the characters a
// library name may hold (letters, digits, space, '_', '-', '.'), others as
// '_', a UTF-8 character as one '_', starting with a letter or digit, at
// most 63; "Rozpoznavac" when nothing is left.
std::string nazevZeSlozky(const std::string& slozka);

// Empty when `nazev` may name a library, else why not (Czech).
std::string chybaNazvu(const std::string& nazev);
// Empty when `verze` is a version the IDE takes (1, 1.2 or 1.2.3), else why not.
std::string chybaVerze(const std::string& verze);

// "Name <login@host>" of the user running the program.
std::string vychoziAutor();

// The version as written: "1.0.0+470665ea".
std::string verzeSKontrolou(const PopisKnihovny& p);

// Writes the library into the folder `slozka` (created if missing, its
// parent must exist): the fixed files, the descriptions and
// src/rozpoznavac_vahy.h holding `hlavicka`. Never writes through a link
// inside the folder (EFCreateError before anything is written). A file it
// would replace that differs both from what the last export wrote there
// (recorded in the folder's .rozpoznavac_export) and from the new content
// is first kept as NAME~. Returns one line for each file so kept.
// EFCreateError when a file cannot be written.
std::vector<std::string> zapisArduinoKnihovnu(const std::string& slozka, const std::string& hlavicka,
                                              const PopisKnihovny& popis);
