// nettrain-cli eval: an export read back into a network and scored on sets.
#include <optional>
#include <string>
#include <vector>

#include "cli/grafy.h"
#include "cli/json.h"
#include "cli/prikazy.h"
#include "cli/soubory.h"
#include "cli/vypis.h"
#include "files/CteniVah.h"
#include "files/mnozina.h"
#include "target/profily.h"
#include "training/hodnoceni.h"

namespace {

// The candidates of an ambiguous answer, as "Může to být:" lists them.
std::string kandidati(const float* vystupy) {
    // An output of exactly 0.5 counts as a candidate, since the test skips values below 0.5. The
    // digits come out in the order of the outputs, not sorted by digit: cisliceVystupu turns an
    // output's index into its digit.
    std::string s;
    for (int i = 0; i < k_neur_vystup; ++i) {
        if (vystupy[i] < 0.5f) continue;
        if (!s.empty()) s += ", ";
        s += std::to_string(cisliceVystupu(i));
    }
    return s;
}

// An answer is a digit or one of the two extra column numbers of the confusion matrix, so both are
// tested before the value is printed as a number. The ambiguous case reads the outputs again to
// name the digits.
std::string textOdpovedi(const Minuti& m) {
    if (m.odpoved == k_sloupecZadna) return "žádná";
    if (m.odpoved == k_sloupecVice) return "více (" + kandidati(m.vystupy) + ")";
    return std::to_string(m.odpoved);
}

// 65536 bytes is the size at which textem hands its buffer over, not a hard limit: the check comes
// after a whole line is added, so a piece can run over by part of one.
constexpr std::size_t k_kusVypisu = std::size_t(1) << 16;

// Written as it is made, a piece at a time: a big set's misses would make
// one text of many megabytes.
void textem(std::ostream& out, const HodnoceniMnoziny& h) {
    std::string s = vytisknutelne(h.soubor) + ": " + std::to_string(h.obrazku) + " " +
                    tvar(h.obrazku, "obrázek", "obrázky", "obrázků") + ", správně " + std::to_string(h.spravne) +
                    ", špatně " + std::to_string(h.spatne) + ", více číslic " + std::to_string(h.vice) + ", žádná " +
                    std::to_string(h.zadna) + "; přesnost " + procenta(h.presnost()) +
                    " (nejvyšší výstup správně: " + procenta(h.presnostNejvyssi()) + ")\n";
    // The six spaces stand above the row label, which is padded to 6 below. The column widths 5, 6
    // and 7 appear both in the heading and in the rows, and must change together.
    s += "Matice záměn (řádek: číslice obrázku, sloupec: odpověď sítě):\n      ";
    for (int c = 0; c < 10; ++c) s += zarovnejVpravo(std::to_string(c), 5);
    s += zarovnejVpravo("více", 6) + zarovnejVpravo("žádná", 7) + "\n";
    for (int r = 0; r < 10; ++r) {
        s += zarovnejVpravo(std::to_string(r), 6);
        for (int c = 0; c < k_sloupcu; ++c) {
            const int n = h.matice[r][c];
            // A zero is shown as a dot, so the cells that hold pictures stand out. The heading
            // puts the ambiguous column before the one for no answer, and these widths follow that
            // order.
            s += zarovnejVpravo(n ? std::to_string(n) : "·", c < 10 ? 5 : c == k_sloupecVice ? 6 : 7);
        }
        s += "\n";
    }
    // Nothing has been written yet at this point, so the summary and the matrix must go out here
    // as well before the early return.
    if (h.minuti.empty()) {
        out << s << "Všechny obrázky rozpoznány.\n";
        return;
    }
    s += "Nerozpoznané obrázky (výstupy sítě v jejím pořadí, od číslice 9 po 0):\n";
    for (const Minuti& m : h.minuti) {
        s += "  řádek " + std::to_string(m.radek) + ": číslice " + std::to_string(m.cislice) + ", odpověď " +
             textOdpovedi(m) + "; výstupy";
        for (float x : m.vystupy) s += " " + desetinne(x, 4);
        s += "\n";
        // The buffer is emptied after it is written, so memory stays near one piece however many
        // misses the set has.
        if (s.size() >= k_kusVypisu) {
            out << s;
            s.clear();
        }
    }
    // What is left since the last full piece; it is empty when the last miss has just filled one.
    out << s;
}

// A firmware profile's answers beside the float network's (the trainer's).
struct HodnoceniProfilu {
    // pridejProfil raises jinych together with each entry it adds to jine, so the two agree.
    // Pictures are counted here separately from HodnoceniMnoziny, which holds the score of the
    // network itself.
    int obrazku = 0, spravne = 0, spravneFloat = 0, jinych = 0;
    struct Jina {
        int radek;
        std::string float_, profil;
    };
    std::vector<Jina> jine;
};

// Runs one picture through both calculations and compares the answers as whole texts. Two wrong
// answers that differ from each other therefore count as different, though neither adds to a
// correct count. The profile comes before the float network in the parameters; swapped, the call
// would still compile and the scores would change places.
void pridejProfil(HodnoceniProfilu& h, const VypocetProfilu& profil, const VypocetProfilu& float_,
                  const BityObrazku& obrazek, int cislice, int radek) {
    bool pixely[k_neur_vstup];
    pixelyObrazku(obrazek, pixely);
    const std::string a = profil.odpoved(pixely), f = float_.odpoved(pixely);
    const std::string spravne = odpovedCislice(cislice);
    ++h.obrazku;
    h.spravne += a == spravne;
    h.spravneFloat += f == spravne;
    if (a != f) {
        ++h.jinych;
        // The order follows the fields of Jina: the line, the float answer, then the profile's.
        // Both answers are strings, so the compiler would not notice them swapped.
        h.jine.push_back({radek, f, a});
    }
}

std::string textemProfil(const char* nazev, const HodnoceniProfilu& h) {
    // The cast keeps the division from being done in integers: 97 of 100 gives 0.97, not 0. With
    // no pictures the share is 0 instead of a division by zero.
    auto podil = [&](int n) { return procenta(h.obrazku ? static_cast<double>(n) / h.obrazku : 0.0); };
    std::string s = "Profil " + std::string(nazev) + ": přesnost " + podil(h.spravne) + " (float " +
                    podil(h.spravneFloat) + "); odpovědí jiných než float " + std::to_string(h.jinych) + " z " +
                    std::to_string(h.obrazku) + "\n";
    for (const HodnoceniProfilu::Jina& j : h.jine)
        s += "  řádek " + std::to_string(j.radek) + ": float " + j.float_ + ", " + nazev + " " + j.profil + "\n";
    return s;
}

// Builds the whole document in memory before it is written, unlike textem. When profil is given,
// profily must have an entry for each set at the same index; without it profily is not touched and
// may stay empty.
std::string jsonem(const std::vector<HodnoceniMnoziny>& sady, const char* profil = nullptr,
                   const std::vector<HodnoceniProfilu>& profily = {}) {
    JsonZapis j;
    j.objekt().klic("sets").pole();
    for (std::size_t i = 0; i < sady.size(); ++i) {
        const HodnoceniMnoziny& h = sady[i];
        j.objekt()
            .clen("file", h.soubor)
            .clen("pictures", h.obrazku)
            .clen("correct", h.spravne)
            .clen("wrong", h.spatne)
            .clen("ambiguous", h.vice)
            .clen("none", h.zadna)
            .clen("accuracy", h.presnost())
            .clen("argmax_accuracy", h.presnostNejvyssi());
        if (profil) {
            const HodnoceniProfilu& p = profily[i];
            // A set with no pictures divides by 1, so the shares become 0 and not a NaN, for which
            // JSON has no number.
            const double n = p.obrazku ? p.obrazku : 1;
            j.klic("profile")
                .objekt()
                .clen("name", std::string(profil))
                .clen("accuracy", p.spravne / n)
                .clen("float_accuracy", p.spravneFloat / n)
                .clen("differ", p.jinych)
                .konec();
        }
        j.klic("confusion").pole();
        // One array per digit of the picture, with its k_sloupcu counts: the ten digits first,
        // then the two columns for ambiguous and no answer.
        for (const auto& radek : h.matice) j.cisla(std::vector<int>(radek, radek + k_sloupcu));
        j.konec().klic("misses").pole();
        for (const Minuti& m : h.minuti) {
            j.objekt().clen("line", m.radek).clen("digit", m.cislice).klic("answer");
            // The two special column numbers must become words here; written as numbers they would
            // look like digits 10 and 11 to a script.
            if (m.odpoved == k_sloupecVice) j.text("ambiguous");
            else if (m.odpoved == k_sloupecZadna) j.text("none");
            else j.cislo(static_cast<long long>(m.odpoved));
            // Keyed by digit, 0 to 9.
            j.klic("outputs").objekt();
            // The outputs lie in the network's order, so vystupCislice finds the place of digit c.
            // Using c itself as the index would put the values under the wrong digits.
            for (int c = 0; c < 10; ++c) j.clen(std::to_string(c).c_str(), m.vystupy[vystupCislice(c)]);
            // The first call closes "outputs", the second the miss; below, the pairs close
            // "misses" with the set, and "sets" with the document. Each opened object or array
            // needs its own konec().
            j.konec().konec();
        }
        j.konec().konec();
    }
    j.konec().konec();
    return j.vysledek() + "\n";
}

// Checks the options, reads the weights, scores the sets one by one and writes only after the last
// set has been read. Wrong usage is thrown before the weights are read; bad lines in a set return
// k_chyba.
int spustEval(const Volby& v, Konzole& k) {
    if (v.operandy().size() < 2)
        throw EChybaPouziti(v.operandy().empty() ? "chybí export vah VAHY a množina SADA" : "chybí množina SADA");
    const std::string vahy = v.operandy()[0];
    const std::string png = v.text("png");
    const std::string stitky = v.text("labels");
    // The operands include the weights, so exactly 2 means one set; the message subtracts the
    // weights from the count.
    if (v.ma("labels") && v.operandy().size() != 2)
        throw EChybaPouziti("--labels patří k jedné množině, ne k " + std::to_string(v.operandy().size() - 1));
    std::vector<std::string> vstupy = v.operandy();
    vstupy.push_back(stitky);
    if (v.ma("png")) overVystupy({{png, "Obrázek"}}, vstupy);
    std::optional<Profil> profil;
    if (v.ma("profile")) profil = profilVolby(v, "float");

    const VahyExportu vahySouboru = nactiExportVah(vahy);
    NeuronovaSit sit;
    pouzijVahy(vahySouboru, sit);
    // One set at a time, read a block at a time: only the scores outlive a
    // line. Every set's bad lines are reported before anything is written.
    std::optional<VypocetProfilu> vypocet, float_;
    // Both calculations exist only with --profile, so each use below has to stay behind the same
    // test: dereferencing an empty optional is undefined.
    if (profil) {
        vypocet.emplace(*profil, vahySouboru);
        float_.emplace(Profil::Float, vahySouboru);
    }
    std::vector<HodnoceniMnoziny> sady;
    std::vector<HodnoceniProfilu> profily;
    bool chybna = false;
    std::string prazdna;
    for (std::size_t i = 1; i < v.operandy().size(); ++i) {
        // Each picture is scored as it is read; with labels, which are read
        // once the set proved good, the pictures wait for them.
        CteniMnoziny cteni(v.operandy()[i]);
        Hodnotitel hodnotitel(sit, cteni.popis().soubor);
        HodnoceniProfilu hp;
        std::vector<BityObrazku> cekajici;
        BityObrazku o;
        while (cteni.dalsi(o)) {
            // After a bad line the reading goes on, so that later bad lines are found too, but
            // scoring stops. The same holds for all sets after a faulty one.
            if (chybna || cteni.popis().chybnych) continue;  // only checked: nothing of it is written
            const int radek = cteni.cislo();
            if (v.ma("labels")) {
                cekajici.push_back(o);
                continue;
            }
            hodnotitel.pridej(o, (radek - 1) % 10, radek);
            if (profil) pridejProfil(hp, *vypocet, *float_, o, (radek - 1) % 10, radek);
        }
        PopisMnoziny& m = cteni.popis();
        // The report must stand left of ||. The other way round, a fault in one set would skip the
        // call for the next sets and their bad lines would go unreported.
        chybna = ohlasChybneRadky(m, k) || chybna;
        if (chybna) continue;
        // The first empty set is only remembered, so the sets after it are still checked for bad
        // lines, which take precedence.
        if (m.radku == 0) {
            if (prazdna.empty()) prazdna = m.soubor;
            continue;
        }
        if (v.ma("labels")) {
            nactiStitky(m, stitky);
            for (std::size_t j = 0; j < cekajici.size(); ++j) {
                // This line number starts at 1 while cisliceRadku counts from 0. Index j matches
                // the line because a set with a bad line does not get this far, so no picture is
                // missing from cekajici.
                const int radek = static_cast<int>(j) + 1;
                hodnotitel.pridej(cekajici[j], cisliceRadku(m, radek - 1), radek);
                if (profil) pridejProfil(hp, *vypocet, *float_, cekajici[j], cisliceRadku(m, radek - 1), radek);
            }
        }
        // Both vectors grow in the same pass and each continue above skips both, which keeps
        // sady[i] and profily[i] about the same set.
        sady.push_back(std::move(hodnotitel.vysledek()));
        if (profil) profily.push_back(std::move(hp));
    }
    if (chybna) return k_chyba;
    if (!prazdna.empty()) throw prazdnaMnozina(prazdna);
    const char* nazev = profil ? nazevProfilu(*profil) : nullptr;
    if (v.ma("json")) {
        k.out << jsonem(sady, nazev, profily);
    } else {
        for (std::size_t i = 0; i < sady.size(); ++i) {
            if (i) k.out << "\n";
            textem(k.out, sady[i]);
            if (profil) k.out << textemProfil(nazev, profily[i]);
        }
    }
    // The scores are flushed before the picture is saved, so they are already out if saving
    // throws.
    k.out.flush();
    if (!png.empty()) {
        ulozSoubor(png, grafHodnoceni(sady));
        // Left out with --json, where a line of plain text after the document would spoil it for a
        // script.
        if (!v.ma("json")) k.out << "Obrázek: " << vytisknutelne(png) << "\n";
    }
    return k_hotovo;
}

}  // namespace

const Prikaz prikazEval = {
    "eval",
    "ohodnotí export vah na množinách (matice záměn, nerozpoznané obrázky)",
    "[--json] [--png SOUBOR.png] [--profile P] [--labels SOUBOR] VAHY SADA...",
    "Načte export vah VAHY (soubor „Koeficienty.txt“, každou hodnotu bit po bitu)\n"
    "a každý obrázek každé množiny SADA posoudí tak, jak by ho posoudil „Výpočet“:\n"
    "správně, špatně, více číslic, žádná. Vypíše přesnost, vedle ní podíl obrázků,\n"
    "jejichž vlastní číslice má nejvyšší výstup (jak se hodnotí jiné sítě; shoda\n"
    "nejvyšších výstupů se nepočítá), matici záměn 10 × 12\n"
    "a každý nerozpoznaný obrázek s číslem řádku (od 1) a deseti výstupy sítě.\n"
    "V JSON má každý nerozpoznaný obrázek \"answer\" (číslice, \"ambiguous\" pro\n"
    "více číslic, \"none\") a \"outputs\" jako {\"0\": …, …, \"9\": …}: výstup každé číslice.\n"
    "S --profile P ještě přesnost sítě tak, jak ji počítá firmware profilu P\n"
    "(avr: součty ve float; int8, int16: celočíselně), vedle sítě float, a každý\n"
    "obrázek, na který odpoví jinak než síť float.\n"
    "Číslice řádku i je i mod 10, s --labels číslice z jejího řádku.\n"
    "Návratový kód: 0 hotovo, 2 chyba (export, který není exportem této sítě,\n"
    "prázdná množina, řádek množiny, který nejde dekódovat, soubor, který nejde\n"
    "číst či zapsat).\n",
    {
        {"json", 0, nullptr, "totéž jako JSON pro skripty"},
        {"png", 0, "SOUBOR.png", "matice záměn jako teplotní mapa a nerozpoznané obrázky"},
        {"profile", 0, "P", "také odpovědi firmwaru profilu P (float, avr, int8, int16) vedle sítě float"},
        {"labels", 0, "SOUBOR", "číslice každého řádku jediné SADA (jedna na řádek), pro množinu v jiném pořadí"},
    },
    spustEval,
};
