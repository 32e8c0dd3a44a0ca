/*
 * Takes the argument list of nettrain-cli, finds the command named by the first argument, parses
 * the rest against that command's options and runs it. The command's own return value becomes the
 * exit code, while an exception caught here turns into a message on k.err and k_chyba. The other
 * functions are shared steps outside this dispatch: loading sets and exports, reporting bad lines,
 * reading the profile and hooking up interruption. They throw or hand back a result and leave the
 * exit code to their caller.
 */
#include <cerrno>
#include <exception>
#include <new>

#include "cli/preruseni.h"
#include "cli/prikazy.h"
#include "cli/soubory.h"
#include "cli/vypis.h"

namespace {

const Prikaz* const k_prikazy[] = {&prikazTrain, &prikazEval, &prikazInfo, &prikazExport, &prikazVerify};

std::string prehled() {
    std::string s =
        "Použití: nettrain-cli PŘÍKAZ [volby] ...\n"
        "Trénink a hodnocení sítě číslic z příkazové řádky: stejný trénink jako v okně\n"
        "programu nettrain, stejný export vah.\n\nPříkazy:\n";
    // Names are padded to eight columns; a longer name would make the unsigned subtraction wrap to
    // a huge length, so eight characters is the limit.
    for (const Prikaz* p : k_prikazy)
        s += "  " + std::string(p->nazev) + std::string(8 - std::string(p->nazev).size(), ' ') + p->souhrn + "\n";
    s += "\nNápověda k příkazu: nettrain-cli PŘÍKAZ --help\n"
         "Návratové kódy: 0 hotovo, 1 cíl učení nedosažen (export je zapsán) nebo\n"
         "odpověď cíle nesouhlasí (verify), 2 chybný vstup, chybná volba, chyba při\n"
         "čtení či zápisu souboru, nebo cíl nejde otevřít či neodpovídá (verify).\n";
    return s;
}

std::string napoveda(const Prikaz& p) {
    return "Použití: nettrain-cli " + std::string(p.nazev) + " " + p.pouziti + "\n" + p.popis + "\nVolby:\n" +
           napovedaVoleb(p.volby);
}

}  // namespace

bool ohlasChybneRadky(const PopisMnoziny& m, Konzole& k) {
    // The loop takes a copy, so the message can be translated without touching the set.
    for (ChybnyRadek c : m.chybne) {
        c.zprava = ceskaZprava(c.zprava);
        k.err << "nettrain-cli: " << vytisknutelne(popisChyby(m.soubor, c)) << "\n";
    }
    // chybnych counts the bad lines while chybne may list fewer of them: 25 counted and 20 listed
    // end with a line about 5 more.
    if (m.chybnych > static_cast<int>(m.chybne.size()))
        k.err << "nettrain-cli: " << vytisknutelne(m.soubor) << ": a dalších "
              << m.chybnych - static_cast<int>(m.chybne.size()) << " "
              << tvar(m.chybnych - static_cast<int>(m.chybne.size()), "řádek, který nejde", "řádky, které nejdou",
                      "řádků, které nejdou")
              << " dekódovat\n";
    return m.chybnych > 0;
}

Exception prazdnaMnozina(const std::string& soubor) { return Exception(soubor + ": množina nemá žádný řádek"); }

const std::atomic<bool>* preruseniPrikazu(Konzole& k, std::unique_ptr<ZachyceniPreruseni>& zachyceni) {
    // A flag supplied by the caller wins. Without one, signals are captured only if k.signaly
    // allows it, and otherwise null is returned. The caller's zachyceni owns the capture, so it
    // must be kept while the command works.
    if (k.preruseni || !k.signaly) return k.preruseni;
    zachyceni.reset(new ZachyceniPreruseni);
    return &ZachyceniPreruseni::priznak();
}

Mnozina nactiPlatnouMnozinu(const std::string& soubor, Konzole& k, bool& chybna, bool dekodovat) {
    Mnozina m = nactiMnozinuSouboru(soubor, dekodovat);
    chybna = ohlasChybneRadky(m, k);
    return m;
}

VahyExportu nactiExportVah(const std::string& soubor) {
    try {
        return nactiVahy(soubor);
    } catch (const EChybnyExport& e) {
        // Adds the file name, which the parser's message lacks here; other exception types pass
        // through unchanged.
        throw EChybnyExport(soubor + ": není export vah této sítě: " + e.Message());
    }
}

bool nactiPlatneMnoziny(const std::vector<std::string>& operandy, std::size_t od, Konzole& k,
                        std::vector<ObrazkyMnoziny>& mnoziny) {
    bool chybna = false;
    for (std::size_t i = od; i < operandy.size(); ++i) {
        mnoziny.push_back(nactiObrazky(operandy[i]));
        // The report stands left of ||, so the bad lines of every file are printed even after an
        // earlier file was bad.
        chybna = ohlasChybneRadky(mnoziny.back().popis, k) || chybna;
    }
    return !chybna;
}

Profil profilVolby(const Volby& v, const char* vychozi) {
    Profil p;
    const std::string nazev = v.text("profile", vychozi);
    if (!profilZNazvu(nazev, p)) throw EChybaPouziti("--profile je float, avr, int8 nebo int16, ne „" + nazev + "“");
    return p;
}

std::string zpravaVystupu(int chyba) {
    return "nettrain-cli: standardní výstup nelze zapsat: " + (chyba == EBADF ? "je zavřený" : textChyby(chyba)) + "\n";
}

int nettrainCli(const std::vector<std::string>& argumenty, Konzole& k) {
    if (argumenty.empty()) {
        k.err << prehled();
        return k_chyba;
    }
    const std::string& nazev = argumenty[0];
    if (nazev == "-h" || nazev == "--help" || nazev == "help") {
        k.out << prehled();
        return k_hotovo;
    }
    const Prikaz* prikaz = nullptr;
    for (const Prikaz* p : k_prikazy)
        if (nazev == p->nazev) prikaz = p;
    if (!prikaz) {
        k.err << "nettrain-cli: neznámý příkaz „" << vytisknutelne(nazev) << "“\n\n" << prehled();
        return k_chyba;
    }
    // Parsing stays inside the try, so a bad option is reported like a failed run. bad_alloc has
    // to be caught before std::exception, its base, or its own message would never appear.
    try {
        const Volby volby(prikaz->volby, std::vector<std::string>(argumenty.begin() + 1, argumenty.end()));
        if (volby.napoveda()) {
            k.out << napoveda(*prikaz);
            return k_hotovo;
        }
        return prikaz->spust(volby, k);
    } catch (const EChybaPouziti& e) {
        k.err << "nettrain-cli " << prikaz->nazev << ": " << vytisknutelne(e.Message()) << "\nNápověda: nettrain-cli "
              << prikaz->nazev << " --help\n";
    } catch (const Exception& e) {
        k.err << "nettrain-cli " << prikaz->nazev << ": " << vytisknutelne(ceskaZprava(e)) << "\n";
    } catch (const std::bad_alloc&) {
        k.err << "nettrain-cli " << prikaz->nazev << ": nedostatek paměti\n";
    } catch (const std::exception& e) {
        k.err << "nettrain-cli " << prikaz->nazev << ": " << vytisknutelne(e.what()) << "\n";
    }
    return k_chyba;
}
