// nettrain-cli info: what a set file holds.
#include <string>

#include "cli/json.h"
#include "cli/prikazy.h"
#include "cli/soubory.h"
#include "cli/vypis.h"
#include "files/mnozina.h"

namespace {

// Joins the numbers with ", " and adds no separator at either end, so {3, 13} gives "3, 13" and an
// empty vector gives an empty string. The text report uses it both for line numbers and for their
// digits.
std::string seznamRadku(const std::vector<int>& radky) {
    std::string s;
    for (std::size_t i = 0; i < radky.size(); ++i) s += (i ? ", " : "") + std::to_string(radky[i]);
    return s;
}

// Under this share of pictures whose most alike one is of the same digit
// (a tenth by chance; well over half in sets of series) the lines are
// likely not in the order their digits assume.
constexpr double k_malaPodobnost = 0.3;
// With fewer lines than this the share is not judged: at 29 lines malaPodobnost is false whatever
// the share.
constexpr int k_radkuProPodobnost = 30;

// A negative sousedu means there is no share, which jsonem writes as null. The first test keeps
// such a value from passing as a very low share. A share of exactly 0.3 does not count as low.
bool malaPodobnost(const PrehledMnoziny& p) {
    return p.sousedu >= 0 && p.radku >= k_radkuProPodobnost && p.sousedu < k_malaPodobnost;
}

bool nevypadaJakoRady(const PrehledMnoziny& p) { return p.nerovnomerne || malaPodobnost(p); }

// Calls on j must keep their order: each klic needs its value next, and every objekt or pole is
// closed by its own konec. "bad_lines" is the full count, while "bad" holds just the entries
// stored in m.chybne, which can be fewer.
std::string jsonem(const std::string& soubor, const PopisMnoziny& m, const PrehledMnoziny& p) {
    JsonZapis j;
    j.objekt()
        .clen("file", soubor)
        .clen("lines", p.radku)
        .clen("complete_series", p.uplnychRad)
        .clen("bad_lines", m.chybnych)
        .klic("bad")
        .pole();
    for (const ChybnyRadek& c : m.chybne)
        j.objekt().clen("line", c.radek).clen("char", c.znak).clen("message", c.zprava).konec();
    j.konec().clen("longer_lines", p.delsichRadku).klic("same_pictures").pole();
    for (const std::vector<int>& skupina : p.stejneObrazky) j.cisla(skupina);
    // poCislicich is a plain array of ten counts, so it is copied into a vector by its begin and
    // end pointers.
    j.konec()
        .clen("per_digit", std::vector<int>(p.poCislicich, p.poCislicich + 10))
        .clen("trailing_empty_lines", m.prazdnychNaKonci)
        .klic("labels")
        .pravda(!m.stitky.empty())
        .klic("nearest_same_digit");
    if (p.sousedu >= 0) j.cislo(p.sousedu);
    else j.nic();
    // True only when the digit counts are even, the similarity is not low and the labels follow
    // the series. The text report gives each of these its own warning.
    j.klic("series").pravda(!(nevypadaJakoRady(p) || p.stitkyMimoRady)).konec();
    return j.vysledek() + "\n";
}

int spustInfo(const Volby& v, Konzole& k) {
    if (v.operandy().size() != 1)
        throw EChybaPouziti(v.operandy().empty() ? "chybí množina SADA"
                                                 : "čekám jednu množinu, ne " + std::to_string(v.operandy().size()));
    const std::string soubor = v.operandy()[0];
    CteniMnoziny cteni(soubor);
    ObrazkyPrehledu obrazky = nactiProPrehled(cteni);
    PopisMnoziny& m = cteni.popis();
    // Labels go into m before prehledMnoziny gets it, so the summary is made with the given
    // digits.
    if (v.ma("labels")) nactiStitky(m, v.text("labels"));
    const PrehledMnoziny p = prehledMnoziny(m, obrazky);
    if (v.ma("json")) {
        k.out << jsonem(soubor, m, p) << std::flush;
        // Only undecodable lines change the return code; the warnings about order or counts do
        // not. The text branch ends by the same rule.
        return m.chybnych == 0 ? k_hotovo : k_chyba;
    }

    std::string s = "Množina: " + vytisknutelne(soubor) + "\n";
    s += "Řádků: " + std::to_string(p.radku) + "\n";
    if (m.prazdnychNaKonci) s += "Prázdné řádky na konci (nečtou se): " + std::to_string(m.prazdnychNaKonci) + "\n";
    if (!m.stitky.empty()) s += "Číslice řádků: ze souboru " + vytisknutelne(v.text("labels")) + "\n";
    s += "Úplných řad (0 až 9): " + std::to_string(p.uplnychRad);
    // 47 lines leave 47 % 10 = 7 in an unfinished last series.
    if (p.radku % 10)
        s += ", neúplná řada na konci: " + std::to_string(p.radku % 10) + " " +
             tvar(p.radku % 10, "řádek", "řádky", "řádků");
    s += "\n";
    if (m.chybnych == 0) {
        s += "Řádky, které nejdou dekódovat: žádné\n";
    } else {
        s += "Řádky, které nejdou dekódovat: " + std::to_string(m.chybnych) + "\n";
        for (const ChybnyRadek& c : m.chybne)
            s += "  řádek " + std::to_string(c.radek) + ", znak " + std::to_string(c.znak) + ": " +
                 vytisknutelne(ceskaZprava(c.zprava)) + "\n";
        // The stored list can be shorter than the count: 120 bad lines with 100 stored print "a
        // dalších 20".
        if (m.chybnych > static_cast<int>(m.chybne.size()))
            s += "  … a dalších " + std::to_string(m.chybnych - static_cast<int>(m.chybne.size())) + "\n";
    }
    if (p.delsichRadku) s += "Řádky delší než 88 znaků (zbytek se nečte): " + std::to_string(p.delsichRadku) + "\n";
    if (p.stejneObrazky.empty()) {
        s += "Stejné obrázky: žádné\n";
    } else {
        s += "Stejné obrázky (skupin): " + std::to_string(p.stejneObrazky.size()) + "\n";
        for (const std::vector<int>& sk : p.stejneObrazky) {
            std::vector<int> cislice;
            bool ruzne = false;
            for (int r : sk) {
                // Groups hold line numbers counted from 1, while cisliceRadku takes an index from
                // 0.
                cislice.push_back(cisliceRadku(m, r - 1));
                // Comparing with the first digit is enough, since digits that are not all equal
                // must include one that differs from it: 3, 3, 8 sets the flag at the third.
                ruzne = ruzne || cislice.back() != cislice.front();
            }
            s += "  řádky " + seznamRadku(sk) + " (číslice " + seznamRadku(cislice) +
                 (ruzne ? ": různé číslice!" : "") + ")\n";
        }
    }
    s += "Obrázků podle číslic:";
    for (int c = 0; c < 10; ++c) s += "  " + std::to_string(c) + ": " + std::to_string(p.poCislicich[c]);
    s += "\n";
    if (p.stitkyMimoRady)
        s += "Pozor: číslice řádků nejdou v řadách 0 až 9; train --rule whole či proportional a verify berou číslici "
             "z pořadí řádku.\n";
    // sousedu is a share, so 0.25 prints as 25 %. The hint about --labels appears only when no
    // labels were loaded.
    if (malaPodobnost(p))
        s += "Pozor: nejpodobnější jiný obrázek má tutéž číslici jen u " + desetinne(100.0 * p.sousedu, 1) +
             " % obrázků; řádky nejspíš nejdou v pořadí, které jejich číslice předpokládají" +
             std::string(m.stitky.empty() ? " (nejsou k ní štítky --labels?)" : "") + ".\n";
    if (p.nerovnomerne)
        s += "Pozor: počty obrázků číslic se liší o víc než jeden, množina nevypadá jako řady 0 až 9" +
             std::string(m.stitky.empty() ? " (nejsou k ní štítky --labels?)" : "") + ".\n";
    // The report is written in one piece, so an exception while it is being built leaves no
    // partial text on the output.
    k.out << s << std::flush;
    return m.chybnych == 0 ? k_hotovo : k_chyba;
}

}  // namespace

// The option names must match the strings spustInfo asks Volby for.
const Prikaz prikazInfo = {
    "info",
    "popíše množinu: řádky, řady, řádky, které nejdou dekódovat, stejné obrázky",
    "[--json] [--labels SOUBOR] SADA",
    "Vypíše, co množina SADA (formát „Vzory.txt“) obsahuje: počet řádků a úplných\n"
    "řad, řádky, které nejdou dekódovat (číslo řádku a důvod), stejné obrázky\n"
    "a počet obrázků každé číslice. Čísla řádků se počítají od 1. Číslice řádku i\n"
    "je i mod 10, s --labels číslice z jejího řádku. Prázdné řádky na konci souboru\n"
    "se nečtou. Upozorní na množinu, která nevypadá jako řady 0 až 9.\n"
    "Návratový kód: 0 všechny řádky jdou dekódovat, 2 některé ne nebo soubor nejde číst.\n",
    {
        {"json", 0, nullptr, "totéž jako JSON pro skripty"},
        {"labels", 0, "SOUBOR", "číslice každého řádku SADA (jedna na řádek), pro množinu v jiném pořadí"},
    },
    spustInfo,
};
