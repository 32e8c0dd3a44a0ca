// nettrain-cli train: starts of the default recipe or of the window's
// training, the table of their results, the export of the best.
#include <sched.h>

#include <charconv>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "cli/dva_stupne.h"
#include "cli/grafy.h"
#include "cli/json.h"
#include "cli/mnozina.h"
#include "cli/preruseni.h"
#include "cli/prikazy.h"
#include "cli/profily.h"
#include "cli/soubory.h"
#include "cli/trenovani.h"
#include "cli/vypis.h"
#include "trainer/CteniVah.h"

namespace {

constexpr int bezi = VicestartovyTrenink::bezi, hotovo = VicestartovyTrenink::hotovo;

int pocetJader() {
    cpu_set_t s;
    if (sched_getaffinity(0, sizeof s, &s) == 0) return std::max(1, CPU_COUNT(&s));
    return 1;
}

std::string textE(float E) { return FloatToStr(E); }

std::string textCile(double cil) { return FloatToStr(cil); }

std::string procenta(double podil) { return desetinne(100.0 * podil, 1) + " %"; }

// The shortest text that reads back as the same float.
std::string kratce(float x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

// What every rule takes from the command line.
struct Spolecne {
    std::string sada, vystup, log, graf;
    int startu = 1, vlaken = 1;
    long long seed = 0;
    bool seedZHodin = false;
    bool json = false;
};

Spolecne spolecneVolby(const Volby& v, int vychoziStartu, bool zExportu) {
    if (v.operandy().size() != 1)
        throw EChybaPouziti(v.operandy().empty() ? "chybí množina SADA"
                                                 : "čekám jednu množinu, ne " + std::to_string(v.operandy().size()));
    Spolecne s;
    s.sada = v.operandy()[0];
    s.startu = static_cast<int>(v.cele("starts", vychoziStartu, 1, 100000));
    // A thread beyond the starts would have nothing to run.
    s.vlaken = std::min(static_cast<int>(v.cele("jobs", pocetJader(), 1, 4096)), s.startu);
    s.seedZHodin = !v.ma("seed") && !zExportu;
    const long long nejvetsiSeed = (1LL << 62);
    s.seed = v.ma("seed") ? v.cele("seed", 0, 0, nejvetsiSeed) : static_cast<long long>(std::time(nullptr));
    if (s.seed + s.startu - 1 > nejvetsiSeed) throw EChybaPouziti("--seed: starty by přesáhly největší seed");
    s.vystup = v.text("o", "Koeficienty.txt");
    s.log = v.text("log");
    s.graf = v.text("plot");
    s.json = v.ma("json");
    // Everything that can be refused is refused before the training.
    const std::string validace = v.text("validate") == "none" ? "" : v.text("validate");
    overVystupy({{s.vystup, "Export"}, {s.log, "Záznam"}, {s.graf, "Graf"}},
                {s.sada, validace, v.text("init-from"), v.text("labels")});
    return s;
}

// The flag Ctrl-C sets: the caller's, or SIGINT caught while `zachyceni` lives.
const std::atomic<bool>* preruseniZ(Konzole& k, std::unique_ptr<ZachyceniPreruseni>& zachyceni) {
    if (k.preruseni || !k.signaly) return k.preruseni;
    zachyceni.reset(new ZachyceniPreruseni);
    return &ZachyceniPreruseni::priznak();
}

// Presentations a second, measured over at least a quarter of a second.
class Rychlost {
public:
    double zmer(long long celkem) {
        const auto ted = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(ted - cas_).count();
        if (dt >= 0.25) {
            zaSekundu_ = static_cast<double>(celkem - predtim_) / dt;
            predtim_ = celkem;
            cas_ = ted;
        }
        return zaSekundu_;
    }

private:
    long long predtim_ = 0;
    std::chrono::steady_clock::time_point cas_ = std::chrono::steady_clock::now();
    double zaSekundu_ = 0.0;
};

bool jePreruseny(const VysledekStartu& v) { return v.preruseno; }
bool jePreruseny(const StartReceptu& s) { return s.v.preruseno; }

// "dokončeno 0 z 1 startů, přerušeno 1": an interrupted start is not done.
template <class Starty>
std::string textPreruseni(const Starty& t) {
    int dokonceno = 0, preruseno = 0;
    for (int i = 0; i < t.startu(); ++i)
        if (t.prubeh(i).stav.load() == hotovo) ++(jePreruseny(t.vysledek(i)) ? preruseno : dokonceno);
    return "Přerušeno (Ctrl-C): dokončeno " + std::to_string(dokonceno) + " z " + std::to_string(t.startu()) +
           " startů, přerušeno " + std::to_string(preruseno) + "; ukládám nejlepší dosud.\n";
}

// How far a running start is, for the progress line; its presentations.
long long stavStartu(const PrubehStartu& p, StavTreninkuNaTerminalu& t) {
    t.epoch = p.epoch.load(std::memory_order_relaxed);
    t.E = p.E.load(std::memory_order_relaxed);
    return p.prezentaci.load(std::memory_order_relaxed);
}
long long stavStartu(const VicestartovyRecept::Prubeh& p, StavTreninkuNaTerminalu& t) {
    t.epoch = p.recept.epoch.load(std::memory_order_relaxed);
    t.E = p.recept.E.load(std::memory_order_relaxed);
    t.validace = p.recept.validace.load(std::memory_order_relaxed);
    return p.recept.prezentaci.load(std::memory_order_relaxed);
}
long long prezentaci(const PrubehStartu& p) { return p.prezentaci.load(std::memory_order_relaxed); }
long long prezentaci(const VicestartovyRecept::Prubeh& p) {
    return p.recept.prezentaci.load(std::memory_order_relaxed);
}

// What the calling thread does while the starts run: the table rows of the
// starts finished so far, in start order, and the progress line on a terminal.
template <class Starty, class Radek>
class TikTreninku {
public:
    TikTreninku(const Starty& starty, std::ostream& out, RadekPrubehu& prubeh, const std::atomic<bool>* preruseni,
                Radek radek)
        : starty_(starty), out_(out), prubeh_(prubeh), preruseni_(preruseni), radek_(radek) {}

    void operator()() {
        const int startu = starty_.startu();
        bool novyRadek = false;
        while (vypsano_ < startu && starty_.prubeh(vypsano_).stav.load(std::memory_order_acquire) == hotovo) {
            if (!novyRadek) prubeh_.smaz();
            novyRadek = true;
            out_ << radek_(vypsano_ + 1, starty_.vysledek(vypsano_));
            ++vypsano_;
        }
        if (novyRadek) out_.flush();
        if (!prubeh_.zapnuty()) return;
        StavTreninkuNaTerminalu t;
        t.startu = startu;
        t.prerusuje = preruseni_ && preruseni_->load();
        long long celkem = 0;
        for (int i = 0; i < startu; ++i) {
            const auto& p = starty_.prubeh(i);
            const int stav = p.stav.load(std::memory_order_relaxed);
            t.hotovo += stav == hotovo;
            if (stav == bezi && t.bezici < 0) {
                t.bezici = i;
                celkem += stavStartu(p, t);
            } else {
                celkem += prezentaci(p);
            }
        }
        t.prezentaciZaSekundu = rychlost_.zmer(celkem);
        const std::string text = textPrubehuTreninku(t);
        if (!text.empty()) prubeh_.ukaz(text);
    }

private:
    const Starty& starty_;
    std::ostream& out_;
    RadekPrubehu& prubeh_;
    const std::atomic<bool>* preruseni_;
    Radek radek_;
    int vypsano_ = 0;  // table rows printed
    Rychlost rychlost_;
};

template <class Starty, class Radek>
void spustSTabulkou(Starty& starty, int vlaken, const std::atomic<bool>* preruseni, std::ostream& out,
                    RadekPrubehu& prubeh, Radek radek) {
    TikTreninku<Starty, Radek> tik(starty, out, prubeh, preruseni, radek);
    starty.spust(vlaken, preruseni, 100, std::ref(tik));
}

// The kept network's export, then the log and the plot when asked for; csv
// and png make their bytes only then.
void zapisVysledky(const Spolecne& s, const NeuronovaSit& sit, Konzole& k, std::ostream& out,
                   const std::function<std::string()>& csv, const std::function<std::string()>& png) {
    const std::string varovani = zapisExport(sit, s.vystup);
    if (!varovani.empty()) k.err << "nettrain-cli train: " << vytisknutelne(varovani) << "\n";
    out << "Export vah: " << vytisknutelne(s.vystup) << "\n";
    if (!s.log.empty()) {
        ulozSoubor(s.log, csv());
        out << "Průběh učení: " << vytisknutelne(s.log) << "\n";
    }
    if (!s.graf.empty()) {
        ulozSoubor(s.graf, png());
        out << "Graf učení: " << vytisknutelne(s.graf) << "\n";
    }
}

// ---- the windows' rules ------------------------------------------------------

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
    for (int i = 0; i < t.startu(); ++i) {
        if (t.prubeh(i).stav.load() != hotovo) continue;
        const std::vector<float>& E = t.vysledek(i).krivka;
        for (std::size_t e = 0; e < E.size(); ++e)
            s += std::to_string(i + 1) + "," + std::to_string(e + 1) + "," + kratce(E[e]) + "\n";
    }
    return s;
}

std::string jsonOkna(const VicestartovyTrenink& t, PravidloUceni pravidlo, const Spolecne& s, bool zExportu,
                     bool preruseno) {
    std::string j = "{\"rule\": ";
    j += pravidlo == PravidloUceni::CelaCast ? "\"whole\"" : "\"proportional\"";
    j += ", \"set\": " + jsonText(s.sada) + ", \"starts\": [";
    bool prvni = true;
    for (int i = 0; i < t.startu(); ++i) {
        if (t.prubeh(i).stav.load() != hotovo) continue;
        const VysledekStartu& v = t.vysledek(i);
        j += prvni ? "" : ", ";
        prvni = false;
        j += "{\"start\": " + std::to_string(i + 1) + ", \"seed\": " + (zExportu ? "null" : std::to_string(v.seed)) +
             ", \"epochs\": " + std::to_string(v.epoch) + ", \"E\": " + (v.epoch > 0 ? jsonCislo(v.E) : "null") +
             ", \"validation\": null, \"result\": \"" +
             (v.dosazeno    ? "reached"
              : v.preruseno ? "interrupted"
                            : "not_reached") +
             "\", \"seconds\": " + jsonCislo(v.sekund) + "}";
    }
    j += "], \"kept\": ";
    if (t.nejlepsi() < 0) return j + "null, \"export\": null, \"interrupted\": true}\n";
    const VysledekStartu& b = t.vysledek(t.nejlepsi());
    j += "{\"start\": " + std::to_string(t.nejlepsi() + 1) + ", \"epoch\": " + std::to_string(b.epoch) +
         ", \"E\": " + (b.epoch > 0 ? jsonCislo(b.E) : "null") + ", \"reached\": " + (b.dosazeno ? "true" : "false") +
         "}, \"export\": " + jsonText(s.vystup) + ", \"interrupted\": " + (preruseno ? "true" : "false") + "}\n";
    return j;
}

int spustOkna(const Volby& v, Konzole& k, PravidloUceni pravidlo) {
    if (v.ma("labels"))
        throw EChybaPouziti(
            "--labels patří k výchozímu receptu (--rule best): pravidla oken berou číslici "
            "z pořadí řádku (řádek i je číslice i mod 10)");
    for (const char* jen : {"validate", "augment", "patience"})
        if (v.ma(jen))
            throw EChybaPouziti(std::string("--") + jen +
                                " patří k výchozímu receptu (--rule best), ne k pravidlům oken");
    NastaveniTreninku n;
    n.pravidlo = pravidlo;
    n.cil = v.realne("target", 1.0, 0.0, 1e300);
    n.maxEpoch = static_cast<int>(v.cele("max-epochs", 100000, 0, 2147483647));
    const bool zExportu = v.ma("init-from");
    if (zExportu && v.ma("seed")) throw EChybaPouziti("--seed a --init-from nejdou spolu: váhy jsou dané exportem");
    const Spolecne s = spolecneVolby(v, 1, zExportu);
    if (zExportu && s.startu > 1)
        throw EChybaPouziti("--starts a --init-from nejdou spolu: všechny starty by byly stejné");
    n.krivky = !s.log.empty() || !s.graf.empty();

    bool chybna = false;
    const Mnozina m = nactiPlatnouMnozinu(s.sada, k, chybna);
    if (chybna) return k_chyba;
    if (m.vstupy.vstupy.empty()) throw Exception(s.sada + ": množina nemá žádný řádek");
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

    std::ostringstream zahod;
    std::ostream& out = s.json ? static_cast<std::ostream&>(zahod) : k.out;
    if (s.seedZHodin) out << "Seed z hodin: " << s.seed << " (stejný trénink znovu: --seed " << s.seed << ")\n";
    else if (zExportu) out << "Počáteční váhy z " << vytisknutelne(v.text("init-from")) << "\n";
    out << "Pravidlo " << (n.pravidlo == PravidloUceni::CelaCast ? "nettrain (celá část E)" : "nettrain-p (úměrné E)")
        << ", cíl E ≤ " << textCile(n.cil) << ", nejvýše " << n.maxEpoch << " epoch, " << m.vstupy.vstupy.size()
        << " řádků";
    if (s.startu > 1) out << ", " << s.startu << " startů na " << std::min(s.vlaken, s.startu) << " vláknech";
    out << "\n" << hlavicka() << std::flush;

    std::unique_ptr<ZachyceniPreruseni> zachyceni;
    const std::atomic<bool>* preruseni = preruseniZ(k, zachyceni);

    VicestartovyTrenink trenink(m.vstupy, s.seed, s.startu, n);
    RadekPrubehu prubeh(k.err, k.terminal && !v.ma("quiet"));
    spustSTabulkou(trenink, s.vlaken, preruseni, out, prubeh,
                   [&](int start, const VysledekStartu& v) { return radekTabulky(start, v, !zExportu); });
    prubeh.smaz();
    zachyceni.reset();

    const bool preruseno = preruseni && preruseni->load();
    const int nejlepsi = trenink.nejlepsi();
    if (nejlepsi < 0) {
        if (s.json) k.out << jsonOkna(trenink, pravidlo, s, zExportu, true);
        else out << "Přerušeno (Ctrl-C) dřív, než skončil první start; nic se nezapsalo.\n";
        return k_preruseno;
    }
    const VysledekStartu& b = trenink.vysledek(nejlepsi);
    if (preruseno) out << textPreruseni(trenink);
    out << (s.startu > 1 ? "Nejlepší: start " : "Výsledek: start ") << nejlepsi + 1;
    if (!zExportu) out << " (seed " << b.seed << ")";
    out << ", epoch " << b.epoch;
    if (b.epoch > 0) out << ", E = " << textE(b.E);
    out << ", cíl E ≤ " << textCile(n.cil) << (b.dosazeno ? " dosažen" : " nedosažen") << ".\n" << std::flush;

    zapisVysledky(
        s, trenink.nejlepsiSit(), k, out, [&] { return csvKrivek(trenink); },
        [&] {
            std::vector<KrivkaGrafu> krivky;
            for (int i = 0; i < s.startu; ++i)
                if (trenink.prubeh(i).stav.load() == hotovo)
                    krivky.push_back(
                        {i + 1, trenink.vysledek(i).seed, !zExportu, &trenink.vysledek(i).krivka, i == nejlepsi});
            return grafUceni(krivky, n.cil);
        });
    if (s.json) k.out << jsonOkna(trenink, pravidlo, s, zExportu, preruseno);
    if (preruseno) return k_preruseno;
    return b.dosazeno ? k_hotovo : k_cilNedosazen;
}

// ---- the default recipe -------------------------------------------------------

struct SloupceReceptu {
    static constexpr std::size_t start = 6, seed = 12, epoch = 6, kept = 8, E = 19, validace = 9, vysledek = 11;
};

std::string hlavickaReceptu() {
    return zarovnejVpravo("start", SloupceReceptu::start) + "  " + zarovnejVpravo("seed", SloupceReceptu::seed) + "  " +
           zarovnejVpravo("epoch", SloupceReceptu::epoch) + "  " + zarovnejVpravo("nejlepší", SloupceReceptu::kept) +
           "  " + zarovnejVlevo("E", SloupceReceptu::E) + "  " + zarovnejVpravo("validace", SloupceReceptu::validace) +
           "  " + zarovnejVlevo("konec", SloupceReceptu::vysledek) + "  čas\n";
}

std::string konecStartu(const VysledekReceptu& v) {
    if (v.preruseno) return "přerušen";
    if (v.dosazeno) return "cíl";
    if (v.trpelivost) return "trpělivost";
    return "strop";
}

const char* konecJson(const VysledekReceptu& v) {
    if (v.preruseno) return "interrupted";
    if (v.dosazeno) return "target";
    if (v.trpelivost) return "patience";
    return "cap";
}

std::string radekReceptu(int start, const StartReceptu& s) {
    const VysledekReceptu& v = s.v;
    return zarovnejVpravo(std::to_string(start), SloupceReceptu::start) + "  " +
           zarovnejVpravo(std::to_string(s.seed), SloupceReceptu::seed) + "  " +
           zarovnejVpravo(std::to_string(v.epoch), SloupceReceptu::epoch) + "  " +
           zarovnejVpravo(std::to_string(v.nejlepsiEpocha), SloupceReceptu::kept) + "  " +
           zarovnejVlevo(v.nejlepsiEpocha > 0 ? textE(v.E) : "—", SloupceReceptu::E) + "  " +
           zarovnejVpravo(v.validace >= 0 ? procenta(v.validace) : "—", SloupceReceptu::validace) + "  " +
           zarovnejVlevo(konecStartu(v), SloupceReceptu::vysledek) + "  " + trvani(s.sekund) + "\n";
}

std::string csvReceptu(const VicestartovyRecept& t) {
    std::string s = "start,epoch,E,validation\n";
    for (int i = 0; i < t.startu(); ++i) {
        if (t.prubeh(i).stav.load() != hotovo) continue;
        const VysledekReceptu& v = t.vysledek(i).v;
        for (std::size_t e = 0; e < v.krivkaE.size(); ++e)
            s += std::to_string(i + 1) + "," + std::to_string(e + 1) + "," + kratce(v.krivkaE[e]) + "," +
                 (v.krivkaValidace[e] >= 0 ? kratce(v.krivkaValidace[e]) : "") + "\n";
    }
    return s;
}

// The grid --profile trains the last epochs on; none for float and avr,
// which compute as the trainer (avr in float sums).
std::optional<MrizkaProfilu> mrizkaVolby(const Volby& v) {
    switch (profilVolby(v, "float")) {
    case Profil::Int8: return MrizkaProfilu::Int8;
    case Profil::Int16: return MrizkaProfilu::Int16;
    default: return std::nullopt;
    }
}

std::string jsonValidace(double x) { return x >= 0 ? jsonCislo(x) : "null"; }

// The final fit and the grid run of a recipe, as train --json gives them.
struct ZaverReceptu {
    std::optional<VysledekReceptu> zaver, mrizka;
    int obrazkuZaveru = 0;
    std::string profil = "float";
};

std::string jsonZaveru(const std::optional<VysledekReceptu>& v, const std::string& navic) {
    if (!v) return "null";
    return "{" + navic + "\"epochs\": " + std::to_string(v->epoch) +
           ", \"E\": " + (v->epoch > 0 ? jsonCislo(v->E) : "null") +
           ", \"interrupted\": " + (v->preruseno ? "true" : "false") + "}";
}

std::string jsonReceptu(const VicestartovyRecept& t, const Spolecne& s, const std::string& validace, int trenovacich,
                        int validacnich, bool preruseno, bool dvaStupne, const ZaverReceptu& z) {
    std::string j = std::string("{\"rule\": \"") + (dvaStupne ? "best" : "early") + "\", \"set\": " + jsonText(s.sada) +
                    ", \"train_pictures\": " + std::to_string(trenovacich) + ", \"validation\": {\"source\": \"" +
                    validace + "\", \"pictures\": " + std::to_string(validacnich) + "}, \"starts\": [";
    bool prvni = true;
    for (int i = 0; i < t.startu(); ++i) {
        if (t.prubeh(i).stav.load() != hotovo) continue;
        const StartReceptu& r = t.vysledek(i);
        j += prvni ? "" : ", ";
        prvni = false;
        j += "{\"start\": " + std::to_string(i + 1) + ", \"seed\": " + std::to_string(r.seed) +
             ", \"epochs\": " + std::to_string(r.v.epoch) + ", \"kept_epoch\": " + std::to_string(r.v.nejlepsiEpocha) +
             ", \"E\": " + (r.v.nejlepsiEpocha > 0 ? jsonCislo(r.v.E) : "null") +
             ", \"validation\": " + jsonValidace(r.v.validace) + ", \"result\": \"" + konecJson(r.v) +
             "\", \"seconds\": " + jsonCislo(r.sekund) + "}";
    }
    j += "], \"kept\": ";
    if (t.nejlepsi() < 0) return j + "null, \"export\": null, \"interrupted\": true}\n";
    const StartReceptu& b = t.vysledek(t.nejlepsi());
    j += "{\"start\": " + std::to_string(t.nejlepsi() + 1) + ", \"seed\": " + std::to_string(b.seed) +
         ", \"epoch\": " + std::to_string(b.v.nejlepsiEpocha) +
         ", \"E\": " + (b.v.nejlepsiEpocha > 0 ? jsonCislo(b.v.E) : "null") +
         ", \"validation\": " + jsonValidace(b.v.validace) + ", \"reached\": " + (b.v.dosazeno ? "true" : "false") +
         "}, \"final_fit\": " +
         jsonZaveru(z.zaver, "\"seed\": " + std::to_string(b.seed) +
                                 ", \"pictures\": " + std::to_string(z.obrazkuZaveru) + ", ") +
         ", \"profile\": " + jsonText(z.profil) + ", \"grid\": " + jsonZaveru(z.mrizka, "") +
         ", \"export\": " + jsonText(s.vystup) + ", \"interrupted\": " + (preruseno ? "true" : "false") + "}\n";
    return j;
}

int spustRecept(const Volby& v, Konzole& k, bool dvaStupne) {
    if (v.ma("init-from")) throw EChybaPouziti("--init-from patří k pravidlům oken (--rule whole nebo proportional)");
    if (dvaStupne && v.ma("patience"))
        throw EChybaPouziti("--patience patří k receptu early: recept best učí všechny epochy a drží poslední");
    const std::optional<MrizkaProfilu> mrizka = mrizkaVolby(v);
    NastaveniReceptu n = dvaStupne ? nastaveniDvouStupnu() : NastaveniReceptu();
    const bool sCilem = v.ma("target");
    n.cil = sCilem ? v.realne("target", 0.0, 0.0, 1e300) : -1.0;
    n.maxEpoch = static_cast<int>(v.cele("max-epochs", n.maxEpoch, 0, 2147483647));
    n.trpelivost = static_cast<int>(v.cele("patience", n.trpelivost, 1, 2147483647));
    const std::string aug = v.text("augment", "all");
    if (!augmentaceZTextu(aug, n.augmentace))
        throw EChybaPouziti("--augment: „" + aug + "“ není seznam z shift, thick, thin, slant, noise (nebo all, none)");
    const Spolecne s = spolecneVolby(v, 8, false);
    n.krivky = !s.log.empty() || !s.graf.empty();
    const std::string validovat = v.text("validate");

    bool chybna = false;
    Priklady trenink, validace;
    int radku = 0;
    {
        // Only the pictures outlive the set's text: every start reads that
        // one copy.
        Mnozina m = nactiPlatnouMnozinu(s.sada, k, chybna, false);
        if (chybna) return k_chyba;
        radku = m.radky.Count();
        if (radku == 0) throw Exception(s.sada + ": množina nemá žádný řádek");
        if (v.ma("labels")) nactiStitky(m, v.text("labels"));
        if (validovat.empty()) {
            const Rozdeleni r = rozdelNaRady(radku);
            trenink = prikladyMnoziny(m, r.trenink);
            validace = prikladyMnoziny(m, r.validace);
        } else {
            trenink = prikladyMnoziny(m, vsechnyRadky(m));
        }
    }
    std::string zdroj, popisValidace;
    const std::string drzi = dvaStupne ? "drží poslední epochu" : "drží síť s nejnižším E";
    if (validovat == "none") {
        zdroj = "none";
        popisValidace = "bez validace (--validate none): učí se na všech řádcích, " + drzi;
    } else if (!validovat.empty()) {
        const Mnozina mv = nactiPlatnouMnozinu(validovat, k, chybna, false);
        if (chybna) return k_chyba;
        if (mv.radky.Count() == 0) throw Exception(validovat + ": množina nemá žádný řádek");
        validace = prikladyMnoziny(mv, vsechnyRadky(mv));
        zdroj = "file";
        popisValidace =
            "validace na " + vytisknutelne(validovat) + " (" + std::to_string(validace.obrazy.size()) + " obrázků)";
    } else if (validace.obrazy.empty()) {
        zdroj = "none";
        popisValidace = "bez validace: méně než pět úplných řad, učí se na všech " + std::to_string(n.maxEpoch) +
                        " epoch a " + drzi;
    } else {
        zdroj = "series";
        popisValidace = "validace na " + std::to_string(validace.obrazy.size() / 10) + " řadách z " +
                        std::to_string(radku / 10) + " (každá pátá)";
    }

    std::ostringstream zahod;
    std::ostream& out = s.json ? static_cast<std::ostream&>(zahod) : k.out;
    if (s.seedZHodin) out << "Seed z hodin: " << s.seed << " (stejný trénink znovu: --seed " << s.seed << ")\n";
    out << "Recept " << (dvaStupne ? "best" : "early") << ": " << popisValidace << "; augmentace "
        << textAugmentace(n.augmentace) << "; " << (dvaStupne ? "" : "nejvýše ") << n.maxEpoch << " epoch";
    if (dvaStupne) out << ", rychlost 0,001 → 0 po kosinu, poslední váhy";
    else if (!validace.obrazy.empty()) out << ", trpělivost " << n.trpelivost;
    if (sCilem) out << ", cíl E ≤ " << textCile(n.cil);
    out << "; " << trenink.obrazy.size() << " obrázků k učení";
    if (s.startu > 1) out << ", " << s.startu << " startů na " << std::min(s.vlaken, s.startu) << " vláknech";
    out << "\n" << hlavickaReceptu() << std::flush;

    std::unique_ptr<ZachyceniPreruseni> zachyceni;
    const std::atomic<bool>* preruseni = preruseniZ(k, zachyceni);

    VicestartovyRecept starty(trenink, validace, s.seed, s.startu, n);
    RadekPrubehu prubeh(k.err, k.terminal && !v.ma("quiet"));
    spustSTabulkou(starty, s.vlaken, preruseni, out, prubeh, radekReceptu);
    prubeh.smaz();
    zachyceni.reset();

    const bool preruseno = preruseni && preruseni->load();
    const int nejlepsi = starty.nejlepsi();
    if (nejlepsi < 0) {
        if (s.json)
            k.out << jsonReceptu(starty, s, zdroj, static_cast<int>(trenink.obrazy.size()),
                                 static_cast<int>(validace.obrazy.size()), true, dvaStupne, ZaverReceptu());
        else out << "Přerušeno (Ctrl-C) dřív, než skončil první start; nic se nezapsalo.\n";
        return k_preruseno;
    }
    const StartReceptu& b = starty.vysledek(nejlepsi);
    if (preruseno) out << textPreruseni(starty);
    out << (s.startu > 1 ? "Nejlepší: start " : "Výsledek: start ") << nejlepsi + 1 << " (seed " << b.seed
        << "), epocha " << b.v.nejlepsiEpocha << " z " << b.v.epoch;
    if (b.v.validace >= 0) out << ", validace " << procenta(b.v.validace);
    if (b.v.nejlepsiEpocha > 0) out << ", E = " << textE(b.v.E);
    if (sCilem) out << ", cíl E ≤ " << textCile(n.cil) << (b.v.dosazeno ? " dosažen" : " nedosažen");
    out << ".\n";
    if (!dvaStupne && zdroj == "series" && b.v.nejlepsiEpocha > 0)
        out << "Na všech řádcích bez validace: --validate none --max-epochs " << b.v.nejlepsiEpocha << " --seed "
            << b.seed << "\n";
    out << std::flush;

    std::unique_ptr<NeuronovaSit> sit(new NeuronovaSit(starty.nejlepsiSit())), dalsi(new NeuronovaSit);
    // Each line is begun before its training and ended after it. An
    // interrupted final fit or grid run leaves the network as it was before.
    bool zaverPrerusen = false;
    ZaverReceptu zj;
    zj.profil = v.text("profile", "float");
    if (!preruseno) {
        std::unique_ptr<ZachyceniPreruseni> zachyceni2;
        const std::atomic<bool>* preruseni2 = preruseniZ(k, zachyceni2);
        const Priklady* data = &trenink;
        Priklady vse;
        if (dvaStupne && zdroj == "series") {
            vse = znovuSpojene(trenink, validace, rozdelNaRady(radku));
            data = &vse;
            out << "Závěrečné učení na všech " << vse.obrazy.size() << " obrázcích, seed " << b.seed << ": "
                << std::flush;
            const VysledekReceptu z = zaverecneUceni(vse, b.seed, n, *dalsi, preruseni2);
            zaverPrerusen = z.preruseno;
            if (!zaverPrerusen) *sit = *dalsi;
            zj.zaver = z;
            zj.obrazkuZaveru = static_cast<int>(vse.obrazy.size());
            out << z.epoch << " epoch" << (z.epoch > 0 ? ", E = " + textE(z.E) : "")
                << (z.preruseno ? "; přerušeno (Ctrl-C), ukládám vítězný start" : "") << ".\n"
                << std::flush;
        }
        if (mrizka && !zaverPrerusen) {
            out << "Doladění na mřížce profilu " << v.text("profile") << ": " << std::flush;
            *dalsi = *sit;
            const VysledekReceptu q = doucNaMrizce(*data, b.seed, nastaveniMrizky(n), *mrizka, *dalsi, preruseni2);
            zaverPrerusen = q.preruseno;
            if (!zaverPrerusen) *sit = *dalsi;
            zj.mrizka = q;
            out << q.epoch << " epoch" << (q.epoch > 0 ? ", E = " + textE(q.E) : "")
                << (q.preruseno ? "; přerušeno (Ctrl-C), ukládám síť bez doladění" : "") << ".\n"
                << std::flush;
        }
    }

    zapisVysledky(
        s, *sit, k, out, [&] { return csvReceptu(starty); },
        [&] {
            std::vector<KrivkaGrafu> krivky;
            for (int i = 0; i < s.startu; ++i)
                if (starty.prubeh(i).stav.load() == hotovo) {
                    const VysledekReceptu& r = starty.vysledek(i).v;
                    KrivkaGrafu kg{i + 1, starty.vysledek(i).seed, true, &r.krivkaE, i == nejlepsi};
                    kg.validace = validace.obrazy.empty() ? nullptr : &r.krivkaValidace;
                    kg.drzenaEpocha = r.nejlepsiEpocha;
                    krivky.push_back(kg);
                }
            return grafUceni(krivky, sCilem ? n.cil : 0.0);
        });
    if (s.json)
        k.out << jsonReceptu(starty, s, zdroj, static_cast<int>(trenink.obrazy.size()),
                             static_cast<int>(validace.obrazy.size()), preruseno || zaverPrerusen, dvaStupne, zj);
    if (preruseno || zaverPrerusen) return k_preruseno;
    return sCilem && !b.v.dosazeno ? k_cilNedosazen : k_hotovo;
}

int spustTrain(const Volby& v, Konzole& k) {
    const std::string pravidlo = v.text("rule", "best");
    if (pravidlo != "best" && pravidlo != "early" && v.ma("profile"))
        throw EChybaPouziti("--profile patří k receptům best a early, ne k pravidlům oken");
    if (pravidlo == "best") return spustRecept(v, k, true);
    if (pravidlo == "early") return spustRecept(v, k, false);
    if (pravidlo == "whole") return spustOkna(v, k, PravidloUceni::CelaCast);
    if (pravidlo == "proportional") return spustOkna(v, k, PravidloUceni::Umerne);
    throw EChybaPouziti("--rule: „" + pravidlo + "“ není pravidlo; může být best, early, whole nebo proportional");
}

}  // namespace

// The help; each {name} is a recipe's default (vychoziReceptu).
const char* const k_popisTrain =
    "Natrénuje síť na množině SADA (formát „Vzory.txt“: řádek i je číslice i mod 10,\n"
    "s --labels číslice z jejího řádku; prázdné řádky na konci se nečtou)\n"
    "a zapíše export vah tak, jak by ho zapsalo „Výpis vah“ a „Uložit“.\n"
    "\n"
    "Výchozí recept (--rule best) učí síť poznávat i kresby, které neviděl:\n"
    "minidávky po {davka} obrázcích s optimalizátorem Adam (útlum vah), u každého\n"
    "výstupu logistická ztráta kolem prahu 0,5 (číslice je rozpoznaná, když právě\n"
    "její výstup dosáhne 0,5). Učí ve dvou krocích. Nejdřív drží každou pátou\n"
    "řadu (5., 10., …) stranou a učí starty (výchozí 8) všech {epochDvou} epoch\n"
    "(--max-epochs) s rychlostí, která klesá po kosinu z {rychlostDvou} k nule, a podrží\n"
    "váhy poslední epochy; start, jehož poslední epocha na odložených řadách\n"
    "rozpozná nejvíc obrázků (přesně jako firmware), vyhrává. Pak se počáteční\n"
    "váhy vítězného startu (jeho seed) učí znovu, stejně, na všech řádcích, a\n"
    "zapíší se váhy poslední epochy. S méně než pěti řadami nebo s --validate\n"
    "nedrží nic stranou (či validuje na jiné množině) a druhý krok odpadá.\n"
    "Stojí asi pětkrát víc času než recept early.\n"
    "\n"
    "--rule early je předchozí výchozí recept: stálá rychlost {rychlost}, po každé\n"
    "epoše skóre na odložených řadách; skončí, když se {trpelivost} epoch (--patience)\n"
    "nezlepší, nejpozději po {maxEpoch} epochách, a uloží váhy nejlépe validované\n"
    "epochy (s méně než pěti řadami všech {maxEpoch} epoch a nejnižší E).\n"
    "\n"
    "Oba recepty: augmentace (--augment) přidá ke každému obrázku v každé epoše\n"
    "{kopii} pozměněné kopie, každou jednou náhodnou změnou, v polovině případů\n"
    "ještě druhou, a pak šumem:\n"
    "  shift  posun o pixel vlevo, vpravo, nahoru nebo dolů\n"
    "  thick  každý vodorovný úsek černé se prodlouží o pixel na jednu stranu\n"
    "  thin   každý vodorovný úsek aspoň dvou černých se zkrátí o pixel z jedné strany\n"
    "  slant  horní řádky o pixel doprava a dolní doleva, nebo naopak\n"
    "  noise  2 % pixelů se převrátí\n"
    "S --profile int8 nebo int16 se zapsaná síť ještě 100 epoch doučí tak, jak\n"
    "počítá firmware s tím profilem (váhy a skryté výstupy na jeho mřížce, gradient\n"
    "projde zaokrouhlením beze změny), a zapíší se váhy na mřížce: export s tím\n"
    "profilem pak odpovídá jako síť float, až na výstupy těsně u 0,5. Profily\n"
    "float a avr se učí jako float.\n"
    "Vše náhodné plyne ze seedu: stejný seed dá stejnou síť.\n"
    "\n"
    "--rule whole a --rule proportional trénují přesně jako okno programu nettrain\n"
    "a nettrain-p: s --seed S je trénink ten, který okno provede po inicializaci\n"
    "v sekundě S, epochu po epoše.\n"
    "\n"
    "Průběh se ukazuje jen na terminálu; Ctrl-C nechá běžící starty dokončit epochu\n"
    "a uloží nejlepší síť dosud.\n"
    "Návratový kód: 0 hotovo, 1 cíl --target nedosažen (export je zapsán), 2 chyba,\n"
    "130 přerušeno Ctrl-C (export nejlepší sítě dosud je zapsán).\n";

const Prikaz prikazTrain = {
    "train",
    "natrénuje síť na množině a zapíše export vah",
    "[volby] SADA",
    doplnene(k_popisTrain, vychoziReceptu()),
    {
        {"rule", 0, "best|early|whole|proportional",
         "recept (best, výchozí; early s předčasným koncem), nettrain (whole) nebo nettrain-p"},
        {"profile", 0, "P", "recepty: float (výchozí), avr, int8 nebo int16 (doučí na mřížce profilu)"},
        {"seed", 0, "S", "seed prvního startu (výchozí: sekunda hodin; vypíše se)"},
        {"target", 0, "E", "požadovaná chyba epochy (okna: výchozí 1; recepty: bez cíle)"},
        {"max-epochs", 0, "N",
         doplnene("epoch (best: {epochDvou}, early: nejvýše {maxEpoch}, okna: nejvýše 100000; 0: počáteční váhy)",
                  vychoziReceptu())},
        {"validate", 0, "SADA|none", "recepty: validace na SADA místo každé páté řady; none bez validace"},
        {"augment", 0, "SEZNAM", "recepty: shift,thick,thin,slant,noise (výchozí all) nebo none"},
        {"patience", 0, "N",
         doplnene("early: konec po N epochách bez lepší validace (výchozí {trpelivost})", vychoziReceptu())},
        {"starts", 0, "K", "K startů se seedy S, S+1, …; uloží se nejlepší (recepty: 8, okna: 1)"},
        {"jobs", 0, "J", "počet vláken (výchozí: všechna jádra)"},
        {"init-from", 0, "SOUBOR", "okna: začne z vah exportu SOUBOR místo náhodných"},
        {"labels", 0, "SOUBOR", "recepty: číslice každého řádku SADA (jedna na řádek), pro množinu v jiném pořadí"},
        {"o", 'o', "SOUBOR", "kam zapsat export (výchozí Koeficienty.txt)"},
        {"log", 0, "SOUBOR.csv", "E (a validace) každé epochy každého startu"},
        {"plot", 0, "SOUBOR.png", "graf učení všech startů (a validace)"},
        {"json", 0, nullptr, "tabulka startů a ponechaný start jako JSON"},
        {"quiet", 'q', nullptr, "bez řádku průběhu"},
    },
    spustTrain,
};
