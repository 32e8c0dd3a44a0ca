// nettrain-cli verify: every picture of the sets sent to a target on a
// serial line as mcu-link frames it, its answer compared with what the host
// computes from the export under the target's firmware profile.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/preruseni.h"
#include "cli/prikazy.h"
#include "cli/vypis.h"
#include "target/profily.h"
#include "target/spojeni.h"

namespace {

struct Nesouhlas {
    std::string soubor;
    int radek;
    std::string ocekavano, prijato;
};

struct VysledekSady {
    std::string soubor;
    int obrazku = 0, souhlasi = 0, spravne = 0;
};

// A run of verify: the target asked which network it runs, then the sets'
// pictures exchanged one by one, then the summary.
class Overeni {
public:
    Overeni(Konzole& k, SpojeniCile& cil, const std::string& vahy, const VahyExportu& vahySouboru, Profil profil)
        : k_(k),
          cil_(cil),
          zarizeni_(vytisknutelne(cil.zarizeni())),
          vahy_(vytisknutelne(vahy)),
          vahySouboru_(vahySouboru),
          profil_(profil),
          hostitel_(profil, vahySouboru) {}

    // Which network the target runs, before any picture; a board that resets
    // as its port opens misses the first question. An exit code when the
    // run ends here, -1 when the pictures come next.
    int zeptejSeNaSit() {
        std::string radek;
        odpovedel_ = cil_.dotaz(radek) || cil_.dotaz(radek);
        if (!odpovedel_) {
            k_.err << "nettrain-cli verify: " << zarizeni_
                   << ": cíl neodpověděl na dotaz „?“ (firmware bez dotazu?); síť a profil cíle nejsou ověřeny\n";
            return -1;
        }
        if (!rozeberDotaz(radek, cilovy_)) {
            k_.err << "nettrain-cli verify: " << zarizeni_
                   << ": cíl odpověděl na dotaz „?“ nesrozumitelně: " << citelne(radek) << "\n";
            return k_bezCile;
        }
        Profil jeho;
        const bool znamy = profilZNazvu(cilovy_.profil, jeho);
        std::uint32_t nase = 0;
        bool spocteno = znamy;
        try {
            if (znamy) nase = hlavickaProfilu(jeho, vahySouboru_).kontrola;
        } catch (const ChybaProfilu&) {
            spocteno = false;  // weights no firmware can be built from
        }
        if (!spocteno || nase != cilovy_.kontrola) {
            char hex[2][16];
            std::snprintf(hex[0], sizeof hex[0], "%08x", cilovy_.kontrola);
            std::snprintf(hex[1], sizeof hex[1], "%08x", nase);
            k_.err << "nettrain-cli verify: " << zarizeni_ << ": cíl běží jinou síť než " << vahy_ << " (profil "
                   << citelne(cilovy_.profil) << ", kontrolní součet vah " << hex[0];
            if (spocteno) k_.err << "; export má pro tento profil " << hex[1];
            k_.err << "); nahrajte do cíle firmware z tohoto exportu\n";
            return k_nesouhlas;
        }
        if (jeho != profil_) {
            k_.err << "nettrain-cli verify: " << zarizeni_ << ": cíl běží síť z " << vahy_ << " s profilem "
                   << cilovy_.profil << ", ne " << nazevProfilu(profil_) << "; ověřte s --profile " << cilovy_.profil
                   << "\n";
            return k_nesouhlas;
        }
        return -1;
    }

    // Every picture of every set; Ctrl-C stops after the picture under way,
    // so the port is closed as it should be and the next run finds the line
    // as a first one does. An exit code when the target fails, else -1.
    int vymenObrazky(const std::vector<ObrazkyMnoziny>& mnoziny, bool ukazovatPrubeh) {
        for (const ObrazkyMnoziny& m : mnoziny) celkem_ += m.popis.radku;
        RadekPrubehu prubeh(k_.err, ukazovatPrubeh);
        std::unique_ptr<ZachyceniPreruseni> zachyceni;
        const std::atomic<bool>* preruseni = preruseniPrikazu(k_, zachyceni);
        for (const ObrazkyMnoziny& m : mnoziny) {
            VysledekSady s;
            s.soubor = m.popis.soubor;
            for (int i = 0; i < m.popis.radku; ++i) {
                if (preruseni && preruseni->load()) {
                    preruseno_ = true;
                    break;
                }
                const int kod = vymenObrazek(m, i, s, prubeh);
                if (kod >= 0) return kod;
            }
            if (s.obrazku > 0 || !preruseno_) sady_.push_back(s);
            if (preruseno_) break;
        }
        return -1;
    }

    int vypis(std::int32_t baud) const {
        if (preruseno_)
            k_.out << "Přerušeno (Ctrl-C) po " << hotovo_ << " z " << celkem_
                   << (celkem_ == 1 ? " obrázku.\n" : " obrázků.\n");
        int souhlasi = 0;
        for (const VysledekSady& s : sady_) souhlasi += s.souhlasi;
        k_.out << "Cíl: " << zarizeni_ << ", " << baud << " Bd; hostitel počítá jako profil " << nazevProfilu(profil_);
        if (odpovedel_) {
            k_.out << "; cíl běží tutéž síť, chyb linky ";
            if (cilovy_.chybyZnamy) k_.out << cilovy_.chyby;
            else k_.out << "neznámé";
        }
        k_.out << "\n";
        k_.out << "Shoda: " << souhlasi << "/" << hotovo_ << "\n";
        if (!nesouhlasy_.empty()) {
            k_.out << "Nesouhlasí (odpovědi od číslice 9 po 0):\n";
            for (const Nesouhlas& n : nesouhlasy_)
                k_.out << "  " << vytisknutelne(n.soubor) << ", řádek " << n.radek << ": očekáváno " << n.ocekavano
                       << ", přijato " << n.prijato << "\n";
        }
        for (const VysledekSady& s : sady_)
            k_.out << vytisknutelne(s.soubor) << ": " << s.obrazku << " "
                   << tvar(s.obrazku, "obrázek", "obrázky", "obrázků") << ", cíl správně " << s.spravne
                   << ", přesnost na cíli " << desetinne(s.obrazku ? 100.0 * s.spravne / s.obrazku : 0.0, 1) << " %\n";
        if (!casy_.empty()) {
            double soucet = 0;
            for (double c : casy_) soucet += c;
            k_.out << "Výměna: průměr " << desetinne(soucet / static_cast<double>(casy_.size()), 1) << " ms, nejdéle "
                   << desetinne(*std::max_element(casy_.begin(), casy_.end()), 1) << " ms\n";
        }
        if (preruseno_) return k_preruseno;
        return nesouhlasy_.empty() ? k_hotovo : k_nesouhlas;
    }

private:
    // Line i of m to the target and back; an exit code when the target fails.
    int vymenObrazek(const ObrazkyMnoziny& m, int i, VysledekSady& s, RadekPrubehu& prubeh) {
        const BityObrazku& obrazek = m.obrazky[static_cast<std::size_t>(i)];
        // What "Vložit" paints and mcu-link sends: black for a "1" only.
        bool pixely[k_neur_vstup];
        pixelyObrazku(obrazek, pixely);
        std::string ramec(k_neur_vstup, '0');
        for (int p = 0; p < k_neur_vstup; ++p)
            if (pixely[p]) ramec[static_cast<std::size_t>(p)] = '1';
        const std::string ocekavano = hostitel_.odpoved(pixely);
        std::string prijato;
        double ms = 0;
        Vymena vysledek = cil_.vymena(ramec, prijato, ms);
        // A board that resets when its port opens (an Arduino's boot loader
        // takes the first bytes) gets the first picture twice; the firmware
        // drops a frame left unfinished for a second.
        if (vysledek == Vymena::BezOdpovedi && hotovo_ == 0 && !odpovedel_) vysledek = cil_.vymena(ramec, prijato, ms);
        if (vysledek == Vymena::BezOdpovedi) {
            prubeh.smaz();
            k_.err << "nettrain-cli verify: " << zarizeni_ << ": cíl neodpověděl do " << SpojeniCile::k_limitMs / 1000
                   << " s (" << vytisknutelne(m.popis.soubor) << ", řádek " << i + 1 << "; přišlo " << prijato.size()
                   << " z " << SpojeniCile::k_znakuOdpovedi << " znaků odpovědi";
            if (!prijato.empty()) k_.err << ": " << citelne(prijato);
            k_.err << ")\n";
            return k_bezCile;
        }
        if (vysledek == Vymena::Navic) {
            // Bytes before the frame went out belong to the answer before.
            prubeh.smaz();
            k_.err << "nettrain-cli verify: " << zarizeni_ << ": cíl poslal víc než " << SpojeniCile::k_znakuOdpovedi
                   << " znaků odpovědi (" << (ms > 0 ? "" : "znaky navíc přišly před obrázkem ")
                   << vytisknutelne(m.popis.soubor) << ", řádek " << i + 1 << "; přišlo " << prijato.size() << ": "
                   << citelne(prijato) << ")\n";
            return k_bezCile;
        }
        casy_.push_back(ms);
        ++s.obrazku;
        if (prijato == ocekavano) ++s.souhlasi;
        else nesouhlasy_.push_back({m.popis.soubor, i + 1, ocekavano, citelne(prijato)});
        const std::string spravne = odpovedCislice(i % 10);
        s.spravne += prijato == spravne;
        ++hotovo_;
        prubeh.ukaz("ověřuji " + std::to_string(hotovo_) + "/" + std::to_string(celkem_) + ", nesouhlasí " +
                    std::to_string(nesouhlasy_.size()));
        return -1;
    }

    Konzole& k_;
    SpojeniCile& cil_;
    const std::string zarizeni_;  // the names as a terminal may show them
    const std::string vahy_;
    const VahyExportu& vahySouboru_;
    const Profil profil_;
    const VypocetProfilu hostitel_;
    bool odpovedel_ = false, preruseno_ = false;
    OdpovedDotazu cilovy_;
    int celkem_ = 0, hotovo_ = 0;
    std::vector<VysledekSady> sady_;
    std::vector<Nesouhlas> nesouhlasy_;
    std::vector<double> casy_;
};

int spustVerify(const Volby& v, Konzole& k) {
    if (v.operandy().size() < 2)
        throw EChybaPouziti(v.operandy().empty() ? "chybí export vah VAHY a množina SADA" : "chybí množina SADA");
    const Profil profil = profilVolby(v, "avr");
    const std::string port = v.text("port", "COM4");
    const auto baud = static_cast<std::int32_t>(v.cele("baud", 9600, 50, 4000000));

    const std::string vahy = v.operandy()[0];
    const VahyExportu vahySouboru = nactiExportVah(vahy);

    // A port that is not there is said before the sets are read.
    SpojeniCile cil;
    if (!cil.otevri(port, baud).empty()) {
        k.err << "nettrain-cli verify: " << vytisknutelne(cil.zarizeni())
              << ": port nelze otevřít (neexistuje, je obsazen, nebo to není sériový port s " << baud << " Bd, 8N1)\n";
        return k_bezCile;
    }
    std::vector<ObrazkyMnoziny> mnoziny;
    if (!nactiPlatneMnoziny(v.operandy(), 1, k, mnoziny)) return k_chyba;
    Overeni overeni(k, cil, vahy, vahySouboru, profil);
    int kod = overeni.zeptejSeNaSit();
    if (kod >= 0) return kod;
    kod = overeni.vymenObrazky(mnoziny, k.terminal && !v.ma("quiet"));
    if (kod >= 0) return kod;
    return overeni.vypis(baud);
}

}  // namespace

const Prikaz prikazVerify = {
    "verify",
    "ověří firmware na cíli: celé množiny přes sériovou linku proti výpočtu hostitele",
    "[--port ZAŘÍZENÍ|COMn] [--baud 9600] [--profile P] VAHY SADA...",
    "Pošle každý obrázek každé množiny SADA na cíl (mikrokontrolér s firmwarem z\n"
    "exportu) tak, jak ho posílá mcu-link (88 znaků „0“/„1“), přečte deset znaků\n"
    "odpovědi (nejdéle 2 s) a porovná je s odpovědí, kterou z exportu VAHY spočítá\n"
    "hostitel pro profil firmwaru P (float jako trenér, avr se součty ve float jako\n"
    "avr-gcc, int8 a int16 celočíselně). Vypíše shodu x/N, každý nesouhlas\n"
    "(řádek, očekáváno, přijato), přesnost na cíli pro každou množinu a průměrnou\n"
    "i nejdelší dobu výměny; na terminálu řádek průběhu.\n"
    "Port: cesta k zařízení (/dev/ttyACM0, pseudoterminál) nebo COMn (zařízení z\n"
    "proměnné prostředí COMn, jinak /dev/ttyS(n-1)); výchozí COM4 jako mcu-link.\n"
    "Nejdřív se zeptá bajtem „?“, jakou síť cíl běží (profil a kontrolní součet vah):\n"
    "jinou síť než z VAHY nebo jiný profil ohlásí hned, bez obrázků. Na dotaz bez\n"
    "odpovědi se ptá ještě jednou: deska, kterou otevření portu resetuje (Arduino),\n"
    "prvních bajtů nevidí; firmware, který dotaz nezná, se ověří obrázky (na první\n"
    "bez odpovědi se pak ptá také dvakrát). Co linka přinese z dřívějška, zahodí při\n"
    "otevření i před každým obrázkem; doba čekání běží od odeslání rámce. Víc než\n"
    "deset znaků odpovědi je chyba cíle. Znaky od cíle vypisuje čitelně (\\xNN).\n"
    "Ctrl-C skončí po rozpracovaném obrázku a vypíše, co je hotovo.\n"
    "Návratový kód: 0 vše souhlasí, 1 některá odpověď nesouhlasí nebo cíl běží jinou\n"
    "síť či profil, 2 port nejde otevřít nebo cíl neodpovídá či posílá znaky navíc\n"
    "(zpráva jmenuje zařízení), chybný vstup, 130 přerušeno (Ctrl-C).\n",
    {
        {"port", 0, "PORT", "zařízení (cesta) nebo COMn (výchozí COM4)"},
        {"baud", 0, "N", "rychlost linky (výchozí 9600)"},
        {"profile", 0, "P", "profil firmwaru na cíli: float, avr (výchozí), int8 nebo int16"},
        {"quiet", 'q', nullptr, "bez řádku průběhu"},
    },
    spustVerify,
};
