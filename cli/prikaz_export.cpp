// nettrain-cli export: an export as a header for the firmware core, in one
// of the firmware profiles (firmware/profily.h).
#include <sys/stat.h>

#include <string>

#include "cli/arduino.h"
#include "cli/prikazy.h"
#include "cli/soubory.h"
#include "cli/vypis.h"
#include "firmware/profily.h"

namespace {

// Every profile's weight bytes, the chosen one marked.
std::string velikosti(const VahySite& v, Profil zvoleny) {
    std::string s = "Bajty vah podle profilu:     flash      RAM\n";
    for (Profil p : {Profil::Float, Profil::Avr, Profil::Int8}) {
        const VelikostProfilu z = hlavickaProfilu(p, v).velikost;
        s += "  " + zarovnejVlevo(nazevProfilu(p), 24) +
             zarovnejVpravo(celeSMezerami(static_cast<long long>(z.flash)), 8) +
             zarovnejVpravo(celeSMezerami(static_cast<long long>(z.ram)), 9);
        if (z.ramAvr != z.ram) s += "  (na AVR " + celeSMezerami(static_cast<long long>(z.ramAvr)) + " v RAM)";
        if (p == zvoleny) s += "  ← zapsán";
        s += "\n";
    }
    return s;
}

int spustExport(const Volby& v, Konzole& k) {
    if (v.operandy().empty()) throw EChybaPouziti("chybí export vah VAHY");
    if (v.operandy().size() > 1) throw EChybaPouziti("jen jeden export vah, ne „" + v.operandy()[1] + "“");
    const std::string cil = v.text("o"), arduino = v.text("arduino");
    if (cil.empty() && arduino.empty()) throw EChybaPouziti("chybí -o SOUBOR.h nebo --arduino SLOŽKA");
    if (!cil.empty() && !arduino.empty())
        throw EChybaPouziti("-o a --arduino nejdou spolu: buď hlavička, nebo knihovna");
    // The float profile keeps its weights in RAM, which an ATmega328P does not have.
    const Profil p = profilVolby(v, arduino.empty() ? "float" : "avr");
    if (!arduino.empty() && p == Profil::Float)
        throw EChybaPouziti("--arduino: profil float se do RAM ATmega328P nevejde, zvolte avr nebo int8");
    const std::string vahy = v.operandy()[0];
    struct stat st {};
    if (arduino.empty()) overCil(cil, "Hlavička");
    else if (::stat(arduino.c_str(), &st) != 0) overCil(arduino, "Knihovna");  // a new folder: its parent must exist
    else if (!S_ISDIR(st.st_mode)) throw EFCreateError("Knihovna „" + arduino + "“ nelze zapsat: není to složka");

    const VahySite sit = nactiExportVah(vahy);
    HlavickaProfilu h;
    try {
        h = hlavickaProfilu(p, sit, vahy);
    } catch (const ChybaProfilu& e) {
        throw Exception(vahy + ": " + e.what());
    }
    if (!arduino.empty()) {
        zapisArduinoKnihovnu(arduino, h.text);
        k.out << arduino << ": knihovna Arduino Rozpoznavac, profil " << nazevProfilu(p)
              << " (zkopírujte ji do ~/Arduino/libraries; příklady RozpoznavacSerial a RozpoznavacObrazek)\n"
              << velikosti(sit, p);
        return k_hotovo;
    }
    ulozSoubor(cil, h.text);
    k.out << cil << ": profil " << nazevProfilu(p) << " pro firmware/rozpoznavac.c (-DKOEFICIENTY='\"" << cil
          << "\"')\n"
          << velikosti(sit, p);
    return k_hotovo;
}

}  // namespace

const Prikaz prikazExport = {
    "export",
    "převede export vah na hlavičku pro firmware (profil float, avr nebo int8)",
    "[--profile float|avr|int8] VAHY (-o SOUBOR.h | --arduino SLOŽKA)",
    "Převede export vah VAHY („Koeficienty.txt“) na hlavičku C pro jádro firmwaru\n"
    "firmware/rozpoznavac.c (-DKOEFICIENTY='\"SOUBOR.h\"'):\n"
    "  float  konstantní pole float, výpočet jako trenér (na hostiteli bit po bitu);\n"
    "  avr    tatáž pole ve flash mikrokontroléru AVR (avr-libc, pgm_read_float);\n"
    "  int8   váhy int8 se škálou každého neuronu, celočíselné prahy a součty,\n"
    "         skryté výstupy 0 až 255: bez plovoucí čárky.\n"
    "S --arduino SLOŽKA zapíše místo hlavičky knihovnu pro Arduino (profil avr,\n"
    "nebo int8): library.properties, library.json, src/ s jádrem a vahami\n"
    "(src/rozpoznavac_vahy.h) a příklady RozpoznavacSerial (odpovídá na snímky\n"
    "přes Serial jako firmware) a RozpoznavacObrazek (rozpozná obrázek v sketchi).\n"
    "Vypíše, kolik bajtů vah zabere každý profil ve flash a v RAM.\n"
    "Návratový kód: 0 hotovo, 2 chyba (export, který není exportem této sítě, váha,\n"
    "která není konečné číslo, soubor, který nejde číst či zapsat).\n",
    {
        {"profile", 0, "P", "float (výchozí), avr nebo int8"},
        {"o", 'o', "SOUBOR.h", "kam zapsat hlavičku"},
        {"arduino", 0, "SLOŽKA", "knihovna pro Arduino do SLOŽKY (výchozí profil avr)"},
    },
    spustExport,
};
