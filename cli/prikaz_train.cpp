// nettrain-cli train: starts of the window's training, the table of their
// results, the export of the best.
#include <sched.h>

#include <charconv>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>

#include "cli/grafy.h"
#include "cli/mnozina.h"
#include "cli/preruseni.h"
#include "cli/prikazy.h"
#include "cli/soubory.h"
#include "cli/trenovani.h"
#include "cli/vypis.h"
#include "trainer/CteniVah.h"

namespace {

int pocetJader() {
    cpu_set_t s;
    if (sched_getaffinity(0, sizeof s, &s) == 0) return std::max(1, CPU_COUNT(&s));
    return 1;
}

std::string textE(float E) { return FloatToStr(E); }

std::string textCile(double cil) { return FloatToStr(cil); }

struct Sloupce {
    static constexpr std::size_t start = 6, seed = 12, epoch = 8, E = 19, vysledek = 10;
};

std::string hlavicka() {
    return zarovnejVpravo("start", Sloupce::start) + "  " + zarovnejVpravo("seed", Sloupce::seed) + "  " +
           zarovnejVpravo("epoch", Sloupce::epoch) + "  " + zarovnejVlevo("E", Sloupce::E) + "  " +
           zarovnejVlevo("výsledek", Sloupce::vysledek) + "  čas\n";
}

std::string vysledekStartu(const VysledekStartu& v) {
    if (v.dosazeno) return "dosažen";
    return v.preruseno ? "přerušen" : "nedosažen";
}

std::string radekTabulky(int start, const VysledekStartu& v, bool maSeed) {
    return zarovnejVpravo(std::to_string(start), Sloupce::start) + "  " +
           zarovnejVpravo(maSeed ? std::to_string(v.seed) : "—", Sloupce::seed) + "  " +
           zarovnejVpravo(std::to_string(v.epoch), Sloupce::epoch) + "  " +
           zarovnejVlevo(v.epoch > 0 ? textE(v.E) : "—", Sloupce::E) + "  " +
           zarovnejVlevo(vysledekStartu(v), Sloupce::vysledek) + "  " + trvani(v.sekund) + "\n";
}

std::string csvKrivek(const VicestartovyTrenink& t) {
    std::string s = "start,epoch,E\n";
    char buf[64];
    for (int i = 0; i < t.startu(); ++i) {
        if (t.prubeh(i).stav.load() != VicestartovyTrenink::hotovo) continue;
        const std::vector<float>& E = t.vysledek(i).krivka;
        for (std::size_t e = 0; e < E.size(); ++e) {
            s += std::to_string(i + 1) + "," + std::to_string(e + 1) + ",";
            // The shortest text that reads back as the same float.
            const auto r = std::to_chars(buf, buf + sizeof buf, E[e]);
            s.append(buf, r.ptr);
            s += '\n';
        }
    }
    return s;
}

int spustTrain(const Volby& v, Konzole& k) {
    if (v.operandy().size() != 1)
        throw EChybaPouziti(v.operandy().empty() ? "chybí množina SADA"
                                                 : "čekám jednu množinu, ne " + std::to_string(v.operandy().size()));
    const std::string sada = v.operandy()[0];

    NastaveniTreninku n;
    const std::string pravidlo = v.text("rule", "whole");
    if (pravidlo == "whole") n.pravidlo = PravidloUceni::CelaCast;
    else if (pravidlo == "proportional") n.pravidlo = PravidloUceni::Umerne;
    else throw EChybaPouziti("--rule: „" + pravidlo + "“ není pravidlo; může být whole nebo proportional");
    n.cil = v.realne("target", 1.0, 0.0, 1e300);
    n.maxEpoch = static_cast<int>(v.cele("max-epochs", 100000, 0, 2147483647));
    const int startu = static_cast<int>(v.cele("starts", 1, 1, 100000));
    const int vlaken = static_cast<int>(v.cele("jobs", pocetJader(), 1, 4096));
    const bool zExportu = v.ma("init-from");
    if (zExportu && v.ma("seed")) throw EChybaPouziti("--seed a --init-from nejdou spolu: váhy jsou dané exportem");
    if (zExportu && startu > 1)
        throw EChybaPouziti("--starts a --init-from nejdou spolu: všechny starty by byly stejné");
    const bool seedZHodin = !v.ma("seed") && !zExportu;
    const long long nejvetsiSeed = (1LL << 62);
    const long long seed =
        v.ma("seed") ? v.cele("seed", 0, 0, nejvetsiSeed) : static_cast<long long>(std::time(nullptr));
    if (seed + startu - 1 > nejvetsiSeed) throw EChybaPouziti("--seed: starty by přesáhly největší seed");
    const std::string vystup = v.text("o", "Koeficienty.txt");
    const std::string log = v.text("log");
    const std::string graf = v.text("plot");
    n.krivky = !log.empty() || !graf.empty();

    // Everything that can be refused is refused before the training.
    overCil(vystup, "Export");
    if (!log.empty()) overCil(log, "Záznam");
    if (!graf.empty()) overCil(graf, "Graf");
    bool chybna = false;
    const Mnozina m = nactiPlatnouMnozinu(sada, k, chybna);
    if (chybna) return k_chyba;
    if (m.vstupy.vstupy.empty()) throw Exception(sada + ": množina nemá žádný řádek");
    std::optional<VahyExportu> pocatek;
    if (zExportu) {
        const std::string soubor = v.text("init-from");
        try {
            pocatek = nactiVahy(soubor);
        } catch (const EChybnyExport& e) {
            throw EChybnyExport(soubor + ": " + e.Message());
        }
        n.pocatek = &*pocatek;
    }

    if (seedZHodin) k.out << "Seed z hodin: " << seed << " (stejný trénink znovu: --seed " << seed << ")\n";
    else if (zExportu) k.out << "Počáteční váhy z " << v.text("init-from") << "\n";
    k.out << "Pravidlo " << (n.pravidlo == PravidloUceni::CelaCast ? "nettrain (celá část E)" : "nettrain-p (úměrné E)")
          << ", cíl E ≤ " << textCile(n.cil) << ", nejvýše " << n.maxEpoch << " epoch, " << m.vstupy.vstupy.size()
          << " řádků";
    if (startu > 1) k.out << ", " << startu << " startů na " << std::min(vlaken, startu) << " vláknech";
    k.out << "\n" << hlavicka() << std::flush;

    std::unique_ptr<ZachyceniPreruseni> zachyceni;
    const std::atomic<bool>* preruseni = k.preruseni;
    if (!preruseni && k.signaly) {
        zachyceni.reset(new ZachyceniPreruseni);
        preruseni = &ZachyceniPreruseni::priznak();
    }

    VicestartovyTrenink trenink(m.vstupy, seed, startu, n);
    RadekPrubehu prubeh(k.err, k.terminal && !v.ma("quiet"));
    int vypsano = 0;  // table rows printed, in start order
    long long predtim = 0;
    auto casPredtim = std::chrono::steady_clock::now();
    double zaSekundu = 0.0;
    auto tik = [&] {
        bool novyRadek = false;
        while (vypsano < startu &&
               trenink.prubeh(vypsano).stav.load(std::memory_order_acquire) == VicestartovyTrenink::hotovo) {
            if (!novyRadek) prubeh.smaz();
            novyRadek = true;
            k.out << radekTabulky(vypsano + 1, trenink.vysledek(vypsano), !zExportu);
            ++vypsano;
        }
        if (novyRadek) k.out.flush();
        if (!prubeh.zapnuty()) return;
        long long celkem = 0;
        int hotovo = 0, prvniBezici = -1;
        for (int i = 0; i < startu; ++i) {
            const auto& p = trenink.prubeh(i);
            celkem += p.prezentaci.load(std::memory_order_relaxed);
            const int stav = p.stav.load(std::memory_order_relaxed);
            hotovo += stav == VicestartovyTrenink::hotovo;
            if (stav == VicestartovyTrenink::bezi && prvniBezici < 0) prvniBezici = i;
        }
        const auto ted = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(ted - casPredtim).count();
        if (dt >= 0.25) {
            zaSekundu = static_cast<double>(celkem - predtim) / dt;
            predtim = celkem;
            casPredtim = ted;
        }
        std::string text;
        if (preruseni && preruseni->load()) {
            text = "Přerušuji: běžící starty dokončí svou epochu…";
        } else if (prvniBezici >= 0) {
            const auto& p = trenink.prubeh(prvniBezici);
            if (startu > 1)
                text = "start " + std::to_string(prvniBezici + 1) + "/" + std::to_string(startu) + " (hotovo " +
                       std::to_string(hotovo) + ") · ";
            text += "epocha " + celeSMezerami(p.epoch.load(std::memory_order_relaxed) + 1);
            if (p.epoch.load(std::memory_order_relaxed) > 0)
                text += " · E = " + desetinne(p.E.load(std::memory_order_relaxed), 4);
            text += " · " + desetinne(zaSekundu / 1e6, 2) + " mil. prezentací/s";
        }
        if (!text.empty()) prubeh.ukaz(text);
    };
    trenink.spust(vlaken, preruseni, 100, tik);
    prubeh.smaz();
    zachyceni.reset();

    const bool preruseno = preruseni && preruseni->load();
    const int nejlepsi = trenink.nejlepsi();
    if (nejlepsi < 0) {
        k.out << "Přerušeno (Ctrl-C) dřív, než skončil první start; nic se nezapsalo.\n";
        return k_cilNedosazen;
    }
    const VysledekStartu& b = trenink.vysledek(nejlepsi);
    if (preruseno)
        k.out << "Přerušeno (Ctrl-C): hotovo " << vypsano << " z " << startu << " startů; ukládám nejlepší dosud.\n";
    k.out << (startu > 1 ? "Nejlepší: start " : "Výsledek: start ") << nejlepsi + 1;
    if (!zExportu) k.out << " (seed " << b.seed << ")";
    k.out << ", epoch " << b.epoch;
    if (b.epoch > 0) k.out << ", E = " << textE(b.E);
    k.out << ", cíl E ≤ " << textCile(n.cil) << (b.dosazeno ? " dosažen" : " nedosažen") << ".\n" << std::flush;

    zapisExport(trenink.nejlepsiSit(), vystup);
    k.out << "Export vah: " << vystup << "\n";
    if (!log.empty()) {
        ulozSoubor(log, csvKrivek(trenink));
        k.out << "Průběh učení: " << log << "\n";
    }
    if (!graf.empty()) {
        std::vector<KrivkaGrafu> krivky;
        for (int i = 0; i < startu; ++i)
            if (trenink.prubeh(i).stav.load() == VicestartovyTrenink::hotovo)
                krivky.push_back(
                    {i + 1, trenink.vysledek(i).seed, !zExportu, &trenink.vysledek(i).krivka, i == nejlepsi});
        ulozSoubor(graf, grafUceni(krivky, n.cil));
        k.out << "Graf učení: " << graf << "\n";
    }
    return b.dosazeno ? k_hotovo : k_cilNedosazen;
}

}  // namespace

const Prikaz prikazTrain = {
    "train",
    "natrénuje síť na množině a zapíše export vah",
    "[volby] SADA",
    "Natrénuje síť na množině SADA (formát „Vzory.txt“: řádek i je číslice i mod 10)\n"
    "přesně jako okno programu nettrain (nebo nettrain-p) a zapíše export vah tak,\n"
    "jak by ho zapsalo „Výpis vah“ a „Uložit“. S --seed S je trénink ten, který okno\n"
    "provede po inicializaci v sekundě S, epochu po epoše. Průběh se ukazuje jen na\n"
    "terminálu; Ctrl-C trénink ukončí na konci epochy a uloží nejlepší síť dosud.\n"
    "Návratový kód: 0 cíl dosažen, 1 cíl nedosažen (export je zapsán), 2 chyba.\n",
    {
        {"rule", 0, "whole|proportional", "pravidlo učení: nettrain (whole, výchozí) nebo nettrain-p"},
        {"seed", 0, "S", "sekunda, ze které se losují váhy (výchozí: hodiny; vypíše se)"},
        {"target", 0, "E", "požadovaná chyba epochy (výchozí 1)"},
        {"max-epochs", 0, "N", "nejvýše N epoch (výchozí 100000; 0 zapíše počáteční váhy)"},
        {"starts", 0, "K", "K startů se seedy S, S+1, …; uloží se nejlepší (výchozí 1)"},
        {"jobs", 0, "J", "počet vláken (výchozí: všechna jádra)"},
        {"init-from", 0, "SOUBOR", "začne z vah exportu SOUBOR místo náhodných"},
        {"o", 'o', "SOUBOR", "kam zapsat export (výchozí Koeficienty.txt)"},
        {"log", 0, "SOUBOR.csv", "chyba E každé epochy každého startu (start,epoch,E)"},
        {"plot", 0, "SOUBOR.png", "graf učení všech startů"},
        {"quiet", 'q', nullptr, "bez řádku průběhu"},
    },
    spustTrain,
};
