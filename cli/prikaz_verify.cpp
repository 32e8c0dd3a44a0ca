// nettrain-cli verify: every picture of the sets sent to a target on a
// serial line as mcu-link frames it, its answer compared with what the host
// computes from the export under the target's firmware profile.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/prikazy.h"
#include "cli/vypis.h"
#include "firmware/profily.h"
#include "firmware/spojeni.h"

namespace {

constexpr int k_nesouhlas = 1;  // some answer of the target differs from the host's
constexpr int k_bezCile = 2;    // the port cannot be opened, or the target does not answer

struct Nesouhlas {
    std::string soubor;
    int radek;
    std::string ocekavano, prijato;
};

struct VysledekSady {
    std::string soubor;
    int obrazku = 0, souhlasi = 0, spravne = 0;
};

int spustVerify(const Volby& v, Konzole& k) {
    if (v.operandy().size() < 2)
        throw EChybaPouziti(v.operandy().empty() ? "chybí export vah VAHY a množina SADA" : "chybí množina SADA");
    const Profil profil = profilVolby(v, "avr");
    const std::string port = v.text("port", "COM4");
    const auto baud = static_cast<std::int32_t>(v.cele("baud", 9600, 50, 4000000));

    const std::string vahy = v.operandy()[0];
    const VypocetProfilu hostitel(profil, nactiExportVah(vahy));
    std::vector<Mnozina> mnoziny;
    if (!nactiPlatneMnoziny(v.operandy(), 1, k, mnoziny)) return k_chyba;
    int celkem = 0;
    for (const Mnozina& m : mnoziny) celkem += m.radky.Count();

    SpojeniCile cil;
    if (!cil.otevri(port, baud).empty()) {
        k.err << "nettrain-cli verify: " << cil.zarizeni()
              << ": port nelze otevřít (neexistuje, je obsazen, nebo to není sériový port s " << baud << " Bd, 8N1)\n";
        return k_bezCile;
    }

    std::vector<VysledekSady> sady;
    std::vector<Nesouhlas> nesouhlasy;
    std::vector<double> casy;
    RadekPrubehu prubeh(k.err, k.terminal && !v.ma("quiet"));
    int hotovo = 0;
    for (const Mnozina& m : mnoziny) {
        VysledekSady s;
        s.soubor = m.soubor;
        for (int i = 0; i < m.radky.Count(); ++i) {
            const std::string_view radek = m.radky.LineView(i);
            // What "Vložit" paints and mcu-link sends: black for a "1" only.
            std::string ramec(k_neur_vstup, '0');
            bool pixely[k_neur_vstup];
            for (int p = 0; p < k_neur_vstup; ++p) {
                pixely[p] = radek[static_cast<std::size_t>(p)] == '1';
                if (pixely[p]) ramec[static_cast<std::size_t>(p)] = '1';
            }
            const std::string ocekavano = hostitel.odpoved(pixely);
            std::string prijato;
            double ms = 0;
            bool prislo = cil.vymena(ramec, prijato, ms);
            // A board that resets when its port opens (an Arduino's boot
            // loader takes the first bytes) gets the first picture twice;
            // the firmware drops a frame left unfinished for a second.
            if (!prislo && hotovo == 0) prislo = cil.vymena(ramec, prijato, ms);
            if (!prislo) {
                prubeh.smaz();
                k.err << "nettrain-cli verify: " << cil.zarizeni() << ": cíl neodpověděl do "
                      << SpojeniCile::kLimitMs / 1000 << " s (" << m.soubor << ", řádek " << i + 1 << "; přišlo "
                      << prijato.size() << " z 10 znaků odpovědi)\n";
                return k_bezCile;
            }
            casy.push_back(ms);
            ++s.obrazku;
            if (prijato == ocekavano) {
                ++s.souhlasi;
            } else {
                nesouhlasy.push_back({m.soubor, i + 1, ocekavano, prijato});
            }
            std::string spravne(k_neur_vystup, '0');
            spravne[static_cast<std::size_t>(9 - i % 10)] = '1';
            s.spravne += prijato == spravne;
            ++hotovo;
            prubeh.ukaz("ověřuji " + std::to_string(hotovo) + "/" + std::to_string(celkem) + ", nesouhlasí " +
                        std::to_string(nesouhlasy.size()));
        }
        sady.push_back(s);
    }
    prubeh.smaz();

    int souhlasi = 0;
    for (const VysledekSady& s : sady) souhlasi += s.souhlasi;
    k.out << "Cíl: " << cil.zarizeni() << ", " << baud << " Bd; hostitel počítá jako profil " << nazevProfilu(profil)
          << "\n";
    k.out << "Shoda: " << souhlasi << "/" << hotovo << "\n";
    if (!nesouhlasy.empty()) {
        k.out << "Nesouhlasí (odpovědi od číslice 9 po 0):\n";
        for (const Nesouhlas& n : nesouhlasy)
            k.out << "  " << n.soubor << ", řádek " << n.radek << ": očekáváno " << n.ocekavano << ", přijato "
                  << n.prijato << "\n";
    }
    for (const VysledekSady& s : sady)
        k.out << s.soubor << ": " << s.obrazku << " obrázků, cíl správně " << s.spravne << ", přesnost na cíli "
              << (s.obrazku ? desetinne(100.0 * s.spravne / s.obrazku, 1) : std::string("0,0")) << " %\n";
    if (!casy.empty()) {
        double soucet = 0;
        for (double c : casy) soucet += c;
        k.out << "Výměna: průměr " << desetinne(soucet / static_cast<double>(casy.size()), 1) << " ms, nejdéle "
              << desetinne(*std::max_element(casy.begin(), casy.end()), 1) << " ms\n";
    }
    return nesouhlasy.empty() ? k_hotovo : k_nesouhlas;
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
    "Na první obrázek, který zůstane bez odpovědi, se ptá ještě jednou: deska, kterou\n"
    "otevření portu resetuje (Arduino), prvních bajtů nevidí.\n"
    "Návratový kód: 0 vše souhlasí, 1 některá odpověď nesouhlasí, 2 port nejde\n"
    "otevřít nebo cíl neodpovídá (zpráva jmenuje zařízení), chybný vstup.\n",
    {
        {"port", 0, "PORT", "zařízení (cesta) nebo COMn (výchozí COM4)"},
        {"baud", 0, "N", "rychlost linky (výchozí 9600)"},
        {"profile", 0, "P", "profil firmwaru na cíli: float, avr (výchozí), int8 nebo int16"},
        {"quiet", 'q', nullptr, "bez řádku průběhu"},
    },
    spustVerify,
};
