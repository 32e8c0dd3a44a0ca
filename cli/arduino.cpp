/*
 * Writes the library into the root folder, which is created first: the built-in files go in one by
 * one, then the weights header, and a failure throws and leaves the files already written in
 * place.
 */
#include "cli/arduino.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cli/soubory.h"
#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/Files.h"

namespace {

void slozka(const std::string& cesta) {
    // EEXIST is accepted only when stat finds a folder there, so a second run over the same
    // library works.
    if (::mkdir(cesta.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat st {};
        if (::stat(cesta.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
        throw EFCreateError("Složku „" + cesta + "“ nelze vytvořit: je tam soubor");
    }
    throw EFCreateError("Složku „" + cesta + "“ nelze vytvořit: " + textChyby(errno));
}

}  // namespace

void zapisArduinoKnihovnu(const std::string& koren, const std::string& hlavicka) {
    slozka(koren);
    auto zapis = [&](const std::string& jmeno, const std::string& obsah) {
        // Every folder on the way, then the file the safe way of every save.
        for (std::size_t i = jmeno.find('/'); i != std::string::npos; i = jmeno.find('/', i + 1))
            slozka(koren + "/" + jmeno.substr(0, i));
        WriteWholeFile(koren + "/" + jmeno, obsah);
    };
    for (int i = 0; i < k_pocetSouboruKnihovny; ++i) zapis(k_souboryKnihovny[i].jmeno, k_souboryKnihovny[i].obsah);
    zapis("src/rozpoznavac_vahy.h", hlavicka);
}
