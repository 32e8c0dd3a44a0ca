// nettrain-cli export: an export as a header for the firmware core, in one
// of the firmware profiles (target/profily.h), or as an Arduino library,
// with each profile's answers scored against the float network's on a set.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "cli/prikazy.h"
#include "cli/soubory.h"
#include "cli/vypis.h"
#include "network/recept.h"
#include "target/arduino.h"
#include "target/profily.h"

namespace {

// The bundled hundred series, when --check names none: in the source tree
// the program was built from (cli/CMakeLists.txt defines WB_SADA100), the
// one place the program knows for certain.
const char* const k_prilozenaSada = WB_SADA100;
// Random pictures beside them reach the outputs handwriting leaves alone.
constexpr int k_nahodnych = 10000;
// Fixed, so the random pictures and the shares printed for them repeat from run to run.
constexpr std::uint64_t k_seedNahodnych = 1;

// The least share of pictures on which a profile must answer as float.
constexpr int k_minShodaProcent = 99;

// Every profile's weight bytes, the chosen one marked.
std::string velikosti(const VahyExportu& v, Profil zvoleny) {
    // The heading is spaced by hand to match the rows: 2 + 24 + 8 characters end the flash column
    // at 34, and 9 more end the RAM column at 43. Changing a width below means respacing this
    // text.
    std::string s = "Bajty vah podle profilu:     flash      RAM\n";
    for (Profil p : k_vsechnyProfily) {
        // The header is generated in full for each profile and only its size is kept.
        const VelikostProfilu z = hlavickaProfilu(p, v).velikost;
        s += "  " + zarovnejVlevo(nazevProfilu(p), 24) +
             zarovnejVpravo(celeSMezerami(static_cast<long long>(z.flash)), 8) +
             zarovnejVpravo(celeSMezerami(static_cast<long long>(z.ram)), 9);
        // The extra figure appears just for profiles whose RAM use on AVR differs from the general
        // one.
        if (z.ramAvr != z.ram) s += "  (na AVR " + celeSMezerami(static_cast<long long>(z.ramAvr)) + " v RAM)";
        if (p == zvoleny) s += "  ← zapsán";
        s += "\n";
    }
    return s;
}

// Pictures to check the profiles on: obrazek(i, pixely) fills picture i.
struct KontrolniSada {
    // The sets share this form so that shoda need not know where pictures come from. The callback
    // takes an index from 0 to obrazku - 1 and must fill all k_neur_vstup values, since the caller
    // reuses one buffer.
    std::string nazev;
    int obrazku = 0;
    std::function<void(int, bool*)> obrazek;
};

// The callback keeps a reference to m, not a copy, so the pictures must outlive the returned set
// and must not move. In spustExport they lie in mnoziny, which is not changed after this call.
KontrolniSada zMnoziny(const ObrazkyMnoziny& m, const std::string& nazev) {
    return {nazev, m.popis.radku,
            [&m](int i, bool* pixely) { pixelyObrazku(m.obrazky[static_cast<std::size_t>(i)], pixely); }};
}

// Every pixel black or white with even odds, the same pictures every run.
KontrolniSada nahodne() {
    // Each picture has a generator of its own, seeded from its index: picture 0 uses 1000003,
    // picture 5 uses 1000008. A picture is thus the same whichever profile asks for it and in
    // whatever order.
    return {"náhodné obrázky", k_nahodnych, [](int i, bool* pixely) {
                Nahoda n(k_seedNahodnych * 1000003u + static_cast<std::uint64_t>(i));
                std::uint64_t bity = n.dalsi();
                for (int j = 0; j < k_neur_vstup; ++j) {
                    // One draw gives 64 pixels, so a second one is taken at pixel 64. Together
                    // they serve up to 128 inputs; beyond that the bits of the second draw would
                    // repeat.
                    if (j == 64) bity = n.dalsi();
                    pixely[j] = (bity >> (j % 64)) & 1u;
                }
            }};
}

// How far the integer profiles can move output o: every hidden output one
// step of their 0..255 grid, in units of the output.
float krokVystupu(const VahyExportu& v, int o) {
    // Absolute values are summed so that weights of opposite sign do not cancel: the result is for
    // all hidden outputs moving the unfavourable way at once. Weights whose absolute values add up
    // to 40.8 give 40.8 / 4080 = 0.01.
    double s = 0;
    for (int h = 0; h < k_neur_skryt; ++h) s += std::fabs(static_cast<double>(v.wVyst[h][o]));
    return static_cast<float>(s / (16.0 * 255.0));
}

// The two edge counts have different units: naHrane counts outputs, so one picture can add
// several, while rozdilyNaHrane counts a picture once. Both stay 0 for the float and avr profiles.
struct Shoda {
    int shodnych = 0;
    int naHrane = 0;         // outputs of the float network within the profile's step of 0.5
    int rozdilyNaHrane = 0;  // differing pictures where a differing output is one of those
};

// The pictures of the set on which the profile answers as the float network.
Shoda shoda(Profil p, const VahyExportu& v, const KontrolniSada& sada) {
    // The answers come from two VypocetProfilu objects, which return texts. The raw output values
    // needed for the distance from 0.5 come from a NeuronovaSit loaded with the same weights.
    const VypocetProfilu profil(p, v), float_(Profil::Float, v);
    std::unique_ptr<NeuronovaSit> sit(new NeuronovaSit);
    pouzijVahy(v, *sit);
    float krok[k_neur_vystup];
    // The steps depend on the weights alone, so they are worked out once, before the pictures.
    for (int o = 0; o < k_neur_vystup; ++o) krok[o] = krokVystupu(v, o);
    const bool cely = p == Profil::Int8 || p == Profil::Int16;
    Shoda s;
    bool pixely[k_neur_vstup];
    for (int i = 0; i < sada.obrazku; ++i) {
        sada.obrazek(i, pixely);
        const std::string a = profil.odpoved(pixely), b = float_.odpoved(pixely);
        if (a == b) ++s.shodnych;
        // The other profiles need just the count of equal answers, so the additional pass through
        // the network is skipped for them.
        if (!cely) continue;
        for (int j = 0; j < k_neur_vstup; ++j) sit->vstup[j] = pixely[j] ? 1.0f : 0.0f;
        vypocetSite(*sit);
        bool naHrane = false;
        for (int o = 0; o < k_neur_vystup; ++o) {
            // With a step of 0.01 an output of 0.495 is near, as it lies 0.005 from the threshold,
            // and 0.48 is not.
            const bool blizko = std::fabs(sit->vystup[o] - 0.5f) < krok[o];
            s.naHrane += blizko;
            // An answer has one character per output, so comparing position o tells whether this
            // very output flipped. A near output that kept its side does not explain a difference.
            naHrane = naHrane || (blizko && a[static_cast<std::size_t>(o)] != b[static_cast<std::size_t>(o)]);
        }
        s.rozdilyNaHrane += a != b && naHrane;
    }
    return s;
}

// The largest absolute weight of both layers, 0 when all are zero. spustExport divides it by the
// top of the integer range to show the size of the rounding step.
float nejvetsiVaha(const VahyExportu& v) {
    float m = 0;
    for (const auto& r : v.wSkryt)
        for (float w : r) m = std::max(m, std::fabs(w));
    for (const auto& r : v.wVyst)
        for (float w : r) m = std::max(m, std::fabs(w));
    return m;
}

// Compares whole numbers, so no rounding can tip the limit: 99 of 100 passes, while 9899 of 10000
// fails because 989900 is below 990000. Both products are computed in long long. An empty set
// would pass, which is why spustExport refuses one beforehand.
bool staci(int shodnych, int obrazku) {
    return 100LL * shodnych >= static_cast<long long>(k_minShodaProcent) * obrazku;
}

// Options, weights and the check set are all dealt with before anything is saved. The header or
// library is then written first and scored after, so k_cilNedosazen is returned with the output
// already in place.
int spustExport(const Volby& v, Konzole& k) {
    if (v.operandy().empty()) throw EChybaPouziti("chybí export vah VAHY");
    if (v.operandy().size() > 1) throw EChybaPouziti("jen jeden export vah, ne „" + v.operandy()[1] + "“");
    // Exactly one of the two targets must be given. From here on an empty arduino means that a
    // plain header is wanted, and the code below branches on that.
    const std::string cil = v.text("o"), arduino = v.text("arduino");
    if (cil.empty() && arduino.empty()) throw EChybaPouziti("chybí -o SOUBOR.h nebo --arduino SLOŽKA");
    if (!cil.empty() && !arduino.empty())
        throw EChybaPouziti("-o a --arduino nejdou spolu: buď hlavička, nebo knihovna");
    // The float profile keeps its weights in RAM, which an ATmega328P does not have.
    const Profil p = profilVolby(v, arduino.empty() ? "float" : "avr");
    if (!arduino.empty() && p == Profil::Float)
        throw EChybaPouziti("--arduino: profil float se do RAM ATmega328P nevejde, zvolte avr, int8 nebo int16");
    const std::string vahy = v.operandy()[0];
    const std::string sada = v.text("check", k_prilozenaSada);
    // Options that describe a library are refused with -o, so that they are not silently ignored.
    for (const char* jen : {"name", "version", "author", "license"})
        if (arduino.empty() && v.ma(jen)) throw EChybaPouziti(std::string("--") + jen + " patří ke --arduino");
    PopisKnihovny popis;
    if (!arduino.empty()) {
        // A name taken from the folder goes through the same check as a typed one, so an
        // unsuitable folder name ends in the --name error and the user can supply another.
        popis.nazev = v.ma("name") ? v.text("name") : nazevZeSlozky(arduino);
        if (const std::string e = chybaNazvu(popis.nazev); !e.empty())
            throw EChybaPouziti("--name „" + popis.nazev + "“: " + e);
        popis.verze = v.text("version", "1.0.0");
        if (const std::string e = chybaVerze(popis.verze); !e.empty())
            throw EChybaPouziti("--version „" + popis.verze + "“: " + e);
        popis.autor = v.ma("author") ? v.text("author") : vychoziAutor();
        // The search finds nothing in an empty text or in one made of spaces, so both are refused.
        if (popis.autor.find_first_not_of(' ') == std::string::npos) throw EChybaPouziti("--author je prázdný");
        popis.licence = v.text("license", "UNLICENSED");
        popis.profil = nazevProfilu(p);
    }
    struct stat st {
    }, odkaz{};
    if (arduino.empty()) {
        // The check set is passed along with the weights as an input, including the bundled one
        // when --check is absent.
        overVystupy({{cil, "Hlavička"}}, {vahy, sada});
    } else if (::stat(arduino.c_str(), &st) != 0) {
        // stat follows links, so it fails both when nothing is there and when a link points
        // nowhere. lstat looks at the link itself and tells the two apart: a dangling link is
        // refused, a missing folder goes on to overCil.
        if (::lstat(arduino.c_str(), &odkaz) == 0 && S_ISLNK(odkaz.st_mode)) {
            char cilOdkazu[4096];
            // readlink does not end the text with a zero and returns -1 on failure. The string is
            // therefore built from the length, and is empty after a failure.
            const ssize_t n = ::readlink(arduino.c_str(), cilOdkazu, sizeof cilOdkazu - 1);
            throw EFCreateError("Knihovna „" + arduino + "“ nelze zapsat: je to odkaz na „" +
                                std::string(cilOdkazu, n > 0 ? static_cast<std::size_t>(n) : 0) +
                                "“, který neexistuje");
        }
        overCil(arduino, "Knihovna");  // a new folder: its parent must exist
    } else if (!S_ISDIR(st.st_mode)) {
        throw EFCreateError("Knihovna „" + arduino + "“ nelze zapsat: není to složka");
    }
    // Checked before the weights are read, with a message that points to --check. A set named by
    // the user is left to the reading below.
    if (!v.ma("check") && !std::filesystem::is_regular_file(sada))
        throw Exception("přiložená množina " + sada +
                        " není na místě, odkud byl program sestaven; zadejte množinu --check SADA");

    const VahyExportu sit = nactiExportVah(vahy);
    HlavickaProfilu h;
    try {
        // The text is made in memory here, so weights that the profile cannot take stop the
        // command before any file is touched. The rethrown message gains the name of the weights'
        // file.
        h = hlavickaProfilu(p, sit, vahy);
    } catch (const ChybaProfilu& e) {
        throw Exception(vahy + ": " + e.what());
    }
    std::vector<ObrazkyMnoziny> mnoziny;
    // Bad lines in the set end the command here, with no header or library written yet.
    if (!nactiPlatneMnoziny({sada}, 0, k, mnoziny)) return k_chyba;
    if (mnoziny[0].popis.radku == 0) throw Exception(sada + ": množina nemá žádný obrázek, není na čem ověřit profil");
    // The bundled set by its name alone: its folder is the build's.
    std::vector<KontrolniSada> sady{
        zMnoziny(mnoziny[0], v.ma("check") ? sada : std::filesystem::path(sada).filename().string())};
    // The order matters below: index 0 is the set read from a file, and index 1, when present, the
    // random pictures.
    if (!v.ma("check")) sady.push_back(nahodne());

    if (!arduino.empty()) {
        // The checksum must be in popis before the library is written, and before verzeSKontrolou
        // puts the version together for the message.
        popis.kontrola = h.kontrola;
        for (const std::string& z : zapisArduinoKnihovnu(arduino, h.text, popis)) k.out << vytisknutelne(z) << "\n";
        k.out << vytisknutelne(arduino) << ": knihovna Arduino " << popis.nazev << " " << verzeSKontrolou(popis)
              << ", profil " << nazevProfilu(p)
              << " (zkopírujte ji do ~/Arduino/libraries; příklady RozpoznavacSerial, RozpoznavacObrazek a "
                 "RozpoznavacRadky)\n";
    } else {
        ulozSoubor(cil, h.text);
        k.out << vytisknutelne(cil) << ": profil " << nazevProfilu(p)
              << " pro firmware/rozpoznavac.c (-DKOEFICIENTY='\"" << vytisknutelne(cil) << "\"')\n";
    }
    k.out << velikosti(sit, p);

    // The integer profiles round the weights and the hidden outputs, avr
    // sums in float: each is scored on every set; float computes as the
    // trainer. The written profile must hold on the set of real pictures;
    // random pictures, far from any handwriting, only show where the
    // outputs lie close to 0.5.
    const Profil k_porovnane[] = {Profil::Int8, Profil::Int16, Profil::Avr};
    std::vector<std::string> popisy;
    std::size_t sirka = 20;
    for (const KontrolniSada& ks : sady) {
        popisy.push_back(vytisknutelne(ks.nazev) + " (" + celeSMezerami(ks.obrazku) + ")");
        std::size_t znaku = 0;  // UTF-8 characters
        // Bytes of the form 10xxxxxx continue a character and are not counted. "náhodné obrázky"
        // has 18 bytes but 15 characters; padding by bytes would make the column too wide.
        for (unsigned char c : popisy.back()) znaku += (c & 0xC0u) != 0x80u;
        sirka = std::max(sirka, znaku + 2);
    }
    // Two more than the names' width, because each row below begins with two spaces.
    k.out << zarovnejVlevo("Odpovědi jako float:", sirka + 2);
    for (Profil q : k_porovnane) k.out << zarovnejVpravo(nazevProfilu(q) + std::string(q == p ? "*" : ""), 9);
    k.out << "\n";
    // Both stay at zero when the float profile was written, as it is not among the compared ones.
    // The tests below let float through before these counts are used.
    Shoda zapsany, nahodnych;
    // Despite the name nothing is searched for: this is fixed at the set read from the file, the
    // one that decides the return code.
    constexpr std::size_t nejhorsi = 0;
    bool drzi[3] = {};
    for (std::size_t i = 0; i < sady.size(); ++i) {
        const KontrolniSada& ks = sady[i];
        k.out << "  " << zarovnejVlevo(popisy[i], sirka);
        for (std::size_t j = 0; j < 3; ++j) {
            const Profil q = k_porovnane[j];
            const Shoda sh = shoda(q, sit, ks);
            k.out << zarovnejVpravo(procenta(sh.shodnych, ks.obrazku), 9);
            // Random pictures are printed and, for the written profile, kept for the note below.
            // The continue keeps them out of drzi and zapsany, so they cannot change the outcome.
            if (i > 0) {
                if (q == p) nahodnych = sh;
                continue;
            }
            drzi[j] = staci(sh.shodnych, ks.obrazku);
            if (q == p) zapsany = sh;
        }
        k.out << "\n";
    }
    k.out << "  (* zapsaný profil)\n";
    // The first profile that holds, tried in the order int8, int16, avr. It is used when avr
    // itself failed, so the choice is then int8 or int16, or float if neither holds.
    std::string nahrada;
    for (std::size_t j = 0; j < 3 && nahrada.empty(); ++j)
        if (drzi[j]) nahrada = nazevProfilu(k_porovnane[j]);
    const int obrazku = sady[nejhorsi].obrazku;
    const bool cely = p == Profil::Int8 || p == Profil::Int16;
    if (p == Profil::Float || staci(zapsany.shodnych, obrazku)) {
        // The size test comes before sady[1] is read, since with --check there is no random set.
        // The note does not affect the result, which is still k_hotovo.
        if (cely && sady.size() > 1 && !staci(nahodnych.shodnych, sady[1].obrazku))
            k.out << "Na náhodných obrázcích odpovídá " << nazevProfilu(p) << " jinak u "
                  << celeSMezerami(sady[1].obrazku - nahodnych.shodnych) << " z " << celeSMezerami(sady[1].obrazku)
                  << ": " << celeSMezerami(nahodnych.naHrane)
                  << " výstupů leží blíž k 0,5, než o kolik je profil může posunout. Síť, která na mřížce profilu "
                  << "odpovídá jako float: nettrain-cli train --profile " << nazevProfilu(p) << ".\n";
        return k_hotovo;
    }
    // At least 1 here: a profile that answers like float on all the pictures has already returned.
    const int rozdilu = obrazku - zapsany.shodnych;
    k.out << "Profil " << nazevProfilu(p) << " odpovídá jinak než float na " << celeSMezerami(rozdilu) << " z "
          << celeSMezerami(obrazku) << " obrázků (" << vytisknutelne(sady[nejhorsi].nazev) << ", shoda "
          << procenta(zapsany.shodnych, obrazku) << ", méně než " << k_minShodaProcent << " %).\n";
    const std::string zapsano = arduino.empty() ? "hlavička je zapsána" : "knihovna je zapsána";
    // The avr profile has no integer grid to train for and no edge counts, so the advice is
    // another profile and the explanations below do not apply.
    if (p == Profil::Avr) {
        if (nahrada.empty()) nahrada = nazevProfilu(Profil::Float);
        k.out << "Použijte profil " << nahrada << " (--profile " << nahrada << "); " << zapsano << ".\n";
        return k_cilNedosazen;
    }
    if (zapsany.rozdilyNaHrane > 0)
        k.out << "Příčina: " << celeSMezerami(zapsany.naHrane)
              << " výstupů sítě float leží blíž k 0,5, než o kolik je profil může posunout (každý skrytý výstup o "
              << "1/255); u " << celeSMezerami(zapsany.rozdilyNaHrane) << " z " << celeSMezerami(rozdilu)
              << " rozdílných obrázků se překlopil právě takový.\n";
    // The differences are split in two. With 30 differing pictures, 18 of them at the edge, the
    // text above names 18 of 30 and this one the remaining 12. If all 30 are at the edge this part
    // is left out; if none is, it opens the explanation itself.
    if (zapsany.rozdilyNaHrane < rozdilu)
        k.out << (zapsany.rozdilyNaHrane > 0 ? "Zbylé " + celeSMezerami(rozdilu - zapsany.rozdilyNaHrane) + " dělá"
                                             : std::string("Příčina:"))
              << " zaokrouhlení vah: největší váha je " << desetinne(nejvetsiVaha(sit), 3) << ", krok "
              << nazevProfilu(p) << " je u ní "
              << desetinne(nejvetsiVaha(sit) / (p == Profil::Int8 ? 127.0 : 32767.0), 4) << ".\n";
    k.out << "Natrénujte síť pro profil: nettrain-cli train --profile " << nazevProfilu(p)
          << " (poslední epochy na mřížce profilu, odpovědi pak jako float)";
    // The wider profile is offered for int8 alone; after int16 fails, training for the profile is
    // the advice that remains.
    if (p == Profil::Int8) k.out << ", nebo použijte profil int16 (--profile int16)";
    k.out << "; " << zapsano << ".\n";
    return k_cilNedosazen;
}

}  // namespace

const Prikaz prikazExport = {
    "export",
    "převede export vah na hlavičku pro firmware (profil float, avr, int8 nebo int16)",
    "[--profile float|avr|int8|int16] [--check SADA] VAHY (-o SOUBOR.h | --arduino SLOŽKA [--name JMÉNO] "
    "[--version V] [--author \"JMÉNO <ADRESA>\"] [--license SPDX])",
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
    "přes Serial jako firmware), RozpoznavacObrazek (rozpozná obrázek v sketchi)\n"
    "a RozpoznavacRadky (obrázek po řádcích, po bajtu na řádek). Jméno knihovny je\n"
    "--name (výchozí: z posledního jména SLOŽKY), verze --version (výchozí 1.0.0)\n"
    "s kontrolním součtem vah (1.0.0+470665ea), autor a správce --author\n"
    "(výchozí: uživatel <login@stroj>), licence v library.json --license\n"
    "(výchozí UNLICENSED). Odkazem uvnitř SLOŽKY nepíše; soubor, který se liší od\n"
    "toho, co sem zapsal minulý export (např. upravený příklad), ponechá jako\n"
    "JMÉNO~.\n"
    "Vypíše, kolik bajtů vah zabere každý profil ve flash a v RAM, a na jakém\n"
    "podílu obrázků odpovídá každý profil stejně jako síť float: bez --check na\n"
    "přiložené data/handwritten-100-series.txt a na 10 000 náhodných obrázků\n"
    "(každá na svém řádku), s --check SADA jen na SADA. Odpovídá-li zapsaný profil\n"
    "stejně na méně než 99 % obrázků množiny, řekne proč (kolik výstupů leží u 0,5\n"
    "blíž, než je profil může posunout, a největší váhu, jen když rozdíly dělá\n"
    "zaokrouhlení vah) a poradí natrénovat síť pro profil (train --profile),\n"
    "u int8 pak profil int16. Náhodné obrázky návratový kód nemění.\n"
    "Návratový kód: 0 hotovo, 1 zapsaný profil odpovídá jako float na méně než\n"
    "99 % obrázků (hlavička či knihovna je zapsána), 2 chyba (export, který není\n"
    "exportem této sítě, váha, která není konečné číslo, soubor, který nejde číst\n"
    "či zapsat).\n",
    {
        {"profile", 0, "P", "float (výchozí), avr, int8 nebo int16"},
        {"check", 0, "SADA",
         "množina, na které ověřit odpovědi profilů (výchozí: přiložených 100 řad a 10 000 náhodných)"},
        {"o", 'o', "SOUBOR.h", "kam zapsat hlavičku"},
        {"arduino", 0, "SLOŽKA", "knihovna pro Arduino do SLOŽKY (výchozí profil avr)"},
        {"name", 0, "JMÉNO", "jméno knihovny (výchozí z SLOŽKY)"},
        {"version", 0, "V", "verze knihovny, 1 až 3 čísla (výchozí 1.0.0)"},
        {"author", 0, "TEXT", "autor a správce knihovny, \"Jméno <adresa>\""},
        {"license", 0, "SPDX", "licence v library.json (výchozí UNLICENSED)"},
    },
    spustExport,
};
