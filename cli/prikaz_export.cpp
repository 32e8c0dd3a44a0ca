// nettrain-cli export: an export as a header for the firmware core, in one
// of the firmware profiles (cli/profily.h), or as an Arduino library,
// with each profile's answers scored against the float network's on a set.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "cli/arduino.h"
#include "cli/prikazy.h"
#include "cli/profily.h"
#include "cli/soubory.h"
#include "cli/vypis.h"

namespace {

// The bundled set, when --check names none: in the source tree the program
// was built from (cli/CMakeLists.txt defines WB_VZORY), the one place the
// program knows for certain.

// The least share of pictures on which a profile must answer as float.
constexpr int k_minShodaProcent = 99;

// Every profile's weight bytes, the chosen one marked.
std::string velikosti(const VahyExportu& v, Profil zvoleny) {
    std::string s = "Bajty vah podle profilu:     flash      RAM\n";
    for (Profil p : k_vsechnyProfily) {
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

// The pictures of the set on which the profile answers as the float network.
int shoda(Profil p, const VahyExportu& v, const Mnozina& m) {
    const VypocetProfilu profil(p, v), float_(Profil::Float, v);
    int n = 0;
    for (int i = 0; i < m.radky.Count(); ++i) {
        const std::string_view radek = m.radky.LineView(i);
        bool pixely[k_neur_vstup];
        for (int j = 0; j < k_neur_vstup; ++j) pixely[j] = radek[static_cast<std::size_t>(j)] == '1';
        n += profil.odpoved(pixely) == float_.odpoved(pixely);
    }
    return n;
}

bool staci(int shodnych, int obrazku) {
    return 100LL * shodnych >= static_cast<long long>(k_minShodaProcent) * obrazku;
}

std::string procenta(int shodnych, int obrazku) { return desetinne(100.0 * shodnych / obrazku, 1) + " %"; }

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
        throw EChybaPouziti("--arduino: profil float se do RAM ATmega328P nevejde, zvolte avr, int8 nebo int16");
    const std::string vahy = v.operandy()[0];
    const std::string sada = v.text("check", WB_VZORY);
    struct stat st {};
    if (arduino.empty()) overVystupy({{cil, "Hlavička"}}, {vahy, sada});
    else if (::stat(arduino.c_str(), &st) != 0) overCil(arduino, "Knihovna");  // a new folder: its parent must exist
    else if (!S_ISDIR(st.st_mode)) throw EFCreateError("Knihovna „" + arduino + "“ nelze zapsat: není to složka");
    if (!v.ma("check") && !std::filesystem::is_regular_file(sada))
        throw Exception("přiložená množina " + sada +
                        " není na místě, odkud byl program sestaven; zadejte množinu --check SADA");

    const VahyExportu sit = nactiExportVah(vahy);
    HlavickaProfilu h;
    try {
        h = hlavickaProfilu(p, sit, vahy);
    } catch (const ChybaProfilu& e) {
        throw Exception(vahy + ": " + e.what());
    }
    std::vector<Mnozina> mnoziny;
    if (!nactiPlatneMnoziny({sada}, 0, k, mnoziny, false)) return k_chyba;
    const Mnozina& m = mnoziny[0];
    const int obrazku = m.radky.Count();
    if (obrazku == 0) throw Exception(sada + ": množina nemá žádný obrázek, není na čem ověřit profil");

    if (!arduino.empty()) {
        zapisArduinoKnihovnu(arduino, h.text);
        k.out << vytisknutelne(arduino) << ": knihovna Arduino Rozpoznavac, profil " << nazevProfilu(p)
              << " (zkopírujte ji do ~/Arduino/libraries; příklady RozpoznavacSerial a RozpoznavacObrazek)\n";
    } else {
        ulozSoubor(cil, h.text);
        k.out << vytisknutelne(cil) << ": profil " << nazevProfilu(p)
              << " pro firmware/rozpoznavac.c (-DKOEFICIENTY='\"" << vytisknutelne(cil) << "\"')\n";
    }
    k.out << velikosti(sit, p);

    // The integer profiles round the weights, avr sums in float: each is
    // scored on the set; float computes as the trainer.
    k.out << "Odpovědi jako float na " << vytisknutelne(sada) << " (" << obrazku << " obrázků):\n";
    int shodaZapsaneho = obrazku;
    std::string nahrada;
    for (Profil q : {Profil::Int8, Profil::Int16, Profil::Avr}) {
        const int n = shoda(q, sit, m);
        k.out << "  " << zarovnejVlevo(nazevProfilu(q), 8) << zarovnejVpravo(std::to_string(n), 6) << "/" << obrazku
              << "  " << zarovnejVpravo(procenta(n, obrazku), 7) << (q == p ? "  ← zapsán" : "") << "\n";
        if (q == p) shodaZapsaneho = n;
        if (nahrada.empty() && staci(n, obrazku)) nahrada = nazevProfilu(q);
    }
    if (nahrada.empty()) nahrada = nazevProfilu(Profil::Float);
    if (staci(shodaZapsaneho, obrazku)) return k_hotovo;
    k.out << "Profil " << nazevProfilu(p) << " odpovídá jinak než float na " << obrazku - shodaZapsaneho << " z "
          << obrazku << " obrázků (shoda " << procenta(shodaZapsaneho, obrazku) << ", méně než " << k_minShodaProcent
          << " %):\n";
    if (p == Profil::Int8) k.out << "int8 neudrží váhy této sítě. ";
    k.out << "Použijte profil " << nahrada << " (--profile " << nahrada << "); "
          << (arduino.empty() ? "hlavička je zapsána" : "knihovna je zapsána") << ".\n";
    return k_cilNedosazen;
}

}  // namespace

const Prikaz prikazExport = {
    "export",
    "převede export vah na hlavičku pro firmware (profil float, avr, int8 nebo int16)",
    "[--profile float|avr|int8|int16] [--check SADA] VAHY (-o SOUBOR.h | --arduino SLOŽKA)",
    "Převede export vah VAHY („Koeficienty.txt“) na hlavičku C pro jádro firmwaru\n"
    "firmware/rozpoznavac.c (-DKOEFICIENTY='\"SOUBOR.h\"'):\n"
    "  float  konstantní pole float, výpočet jako trenér (na hostiteli bit po bitu);\n"
    "  avr    tatáž pole ve flash mikrokontroléru AVR (avr-libc, pgm_read_float);\n"
    "  int8   váhy int8 se škálou každého neuronu, celočíselné prahy a součty,\n"
    "         skryté výstupy 0 až 255: bez plovoucí čárky;\n"
    "  int16  totéž s vahami int16 a součty int32, pro sítě, jejichž váhy int8\n"
    "         neudrží.\n"
    "S --arduino SLOŽKA zapíše místo hlavičky knihovnu pro Arduino (profil avr,\n"
    "int8 nebo int16): library.properties, library.json, src/ s jádrem a vahami\n"
    "(src/rozpoznavac_vahy.h) a příklady RozpoznavacSerial (odpovídá na snímky\n"
    "přes Serial jako firmware) a RozpoznavacObrazek (rozpozná obrázek v sketchi).\n"
    "Vypíše, kolik bajtů vah zabere každý profil ve flash a v RAM, a na kolika\n"
    "obrázcích množiny SADA (výchozí je přiložená data/Vzory.txt) odpovídá každý\n"
    "profil stejně jako síť float. Odpovídá-li zapsaný profil stejně na méně než\n"
    "99 % obrázků, řekne, který profil použít místo něj.\n"
    "Návratový kód: 0 hotovo, 1 zapsaný profil odpovídá jako float na méně než\n"
    "99 % obrázků (hlavička či knihovna je zapsána), 2 chyba (export, který není\n"
    "exportem této sítě, váha, která není konečné číslo, soubor, který nejde číst\n"
    "či zapsat).\n",
    {
        {"profile", 0, "P", "float (výchozí), avr, int8 nebo int16"},
        {"check", 0, "SADA", "množina, na které ověřit odpovědi profilů (výchozí data/Vzory.txt)"},
        {"o", 'o', "SOUBOR.h", "kam zapsat hlavičku"},
        {"arduino", 0, "SLOŽKA", "knihovna pro Arduino do SLOŽKY (výchozí profil avr)"},
    },
    spustExport,
};
