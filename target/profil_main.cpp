// cli-profil: the profile header of an export, for the build.
//   cli-profil float|avr|int8|int16 EXPORT OUTPUT.h
// Prints the weight bytes in flash and RAM. Exit 1 when the export cannot be
// read or holds a value the profile cannot take, 2 on bad arguments.
#include <cstdio>
#include <fstream>
#include <string>

#include "target/profily.h"

int main(int argc, char** argv) {
    Profil p;
    if (argc != 4 || !profilZNazvu(argv[1], p)) {
        std::fprintf(stderr, "usage: cli-profil float|avr|int8|int16 EXPORT OUTPUT.h\n");
        return 2;
    }
    try {
        const HlavickaProfilu h = hlavickaProfilu(p, nactiVahy(argv[2]), argv[2]);
        const std::string docasny = std::string(argv[3]) + ".tmp";
        {
            std::ofstream out(docasny, std::ios::binary | std::ios::trunc);
            out << h.text;
            out.close();
            if (!out) {
                std::remove(docasny.c_str());
                std::fprintf(stderr, "cli-profil: %s: cannot be written\n", argv[3]);
                return 1;
            }
        }
        if (std::rename(docasny.c_str(), argv[3]) != 0) {
            std::remove(docasny.c_str());
            std::fprintf(stderr, "cli-profil: %s: cannot be written\n", argv[3]);
            return 1;
        }
        std::printf("%s: profile %s, weight bytes %zu in flash, %zu in RAM", argv[3], argv[1], h.velikost.flash,
                    h.velikost.ram);
        if (h.velikost.ramAvr != h.velikost.ram) std::printf(" (%zu in RAM on an AVR)", h.velikost.ramAvr);
        std::printf("\n");
    } catch (const ChybaProfilu& e) {
        std::fprintf(stderr, "cli-profil: %s: %s\n", argv[2], e.what());
        return 1;
    } catch (const Exception& e) {  // the reader's: cannot be read, not an export
        std::fprintf(stderr, "cli-profil: %s: %s\n", argv[2], e.what());
        return 1;
    }
    return 0;
}
