// nettrain-cli train: starts of the default recipe or of the window's
// training, the table of their results, the export of the best.
#include <sched.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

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

// E in the recipe's table: 6 significant digits, the locale's decimal mark.
std::string textE6(float E) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%#.6g", static_cast<double>(E));
    std::string t = buf;
    if (!t.empty() && t.back() == '.') t.pop_back();
    for (char& c : t)
        if (c == '.') c = FormatSettings.DecimalSeparator;
    return t;
}

// "8 startů na 2 vláknech".
std::string textStartu(int startu, int vlaken) {
    const int v = std::min(vlaken, startu);
    return std::to_string(startu) + " " + tvar(startu, "start", "starty", "startů") + " na " + std::to_string(v) +
           (v == 1 ? " vlákně" : " vláknech");
}

std::string textCile(double cil) { return FloatToStr(cil); }

std::string procenta(double podil) { return desetinne(100.0 * podil, 1) + " %"; }

// The shortest text that reads back as the same float.
std::string kratce(float x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

constexpr long long k_nejvetsiSeed = 1LL << 62;

// What every rule takes from the command line.
struct Spolecne {
    std::string sada, vystup, log, graf;
    int startu = 1, vlaken = 1;
    long long seed = 0;
    bool seedZHodin = false;
    bool seedStartu = false;  // seed is the one start's own (--start-seed)
    bool json = false;
};

// bezSeedu: the weights come from elsewhere than --seed, so no seed is
// taken from the clock.
Spolecne spolecneVolby(const Volby& v, int vychoziStartu, bool bezSeedu) {
    if (v.operandy().size() != 1)
        throw EChybaPouziti(v.operandy().empty() ? "chybí množina SADA"
                                                 : "čekám jednu množinu, ne " + std::to_string(v.operandy().size()));
    Spolecne s;
    s.sada = v.operandy()[0];
    s.startu = static_cast<int>(v.cele("starts", vychoziStartu, 1, 100000));
    // A thread beyond the starts would have nothing to run.
    s.vlaken = std::min(static_cast<int>(v.cele("jobs", pocetJader(), 1, 4096)), s.startu);
    s.seedZHodin = !v.ma("seed") && !bezSeedu;
    s.seed = v.ma("seed") ? v.cele("seed", 0, 0, k_nejvetsiSeed) : static_cast<long long>(std::time(nullptr));
    s.vystup = v.text("o", "Koeficienty.txt");
    s.log = v.text("log");
    s.graf = v.text("plot");
    s.json = v.ma("json");
    // Everything that can be refused is refused before the training.
    const std::string validace = v.text("validate") == "none" ? "" : v.text("validate");
    std::vector<Vystup> vystupy = {{s.vystup, "Export"}};
    if (v.ma("log")) vystupy.push_back({s.log, "Záznam"});
    if (v.ma("plot")) vystupy.push_back({s.graf, "Graf"});
    overVystupy(vystupy, {s.sada, validace, v.text("init-from"), v.text("labels")});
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
           (t.startu() == 1 ? " startu" : " startů") + ", přerušeno " + std::to_string(preruseno) +
           "; ukládám nejlepší dosud.\n";
}

// What the progress line reads of a start.
struct Okamzik {
    int epoch;
    float E, validace, nejlepsiValidace;
    long long prezentaci;
};
Okamzik okamzik(const PrubehStartu& p) {
    return {p.epoch.load(std::memory_order_relaxed), p.E.load(std::memory_order_relaxed), -1.0f, -1.0f,
            p.prezentaci.load(std::memory_order_relaxed)};
}
Okamzik okamzik(const VicestartovyRecept::Prubeh& p) {
    return {p.recept.epoch.load(std::memory_order_relaxed), p.recept.E.load(std::memory_order_relaxed),
            p.recept.validace.load(std::memory_order_relaxed),
            p.recept.nejlepsiValidace.load(std::memory_order_relaxed),
            p.recept.prezentaci.load(std::memory_order_relaxed)};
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
        bool maE = false;
        for (int i = 0; i < startu; ++i) {
            const auto& p = starty_.prubeh(i);
            const int stav = p.stav.load(std::memory_order_relaxed);
            const Okamzik o = okamzik(p);
            celkem += o.prezentaci;
            t.hotovo += stav == hotovo;
            if (startu > 1) t.validace = std::max(t.validace, o.nejlepsiValidace);
            if (stav != bezi) continue;
            t.epochOd = t.bezi ? std::min(t.epochOd, o.epoch) : o.epoch;
            t.epochDo = t.bezi ? std::max(t.epochDo, o.epoch) : o.epoch;
            if (o.epoch > 0 && (!maE || o.E < t.E)) t.E = o.E;
            maE = maE || o.epoch > 0;
            ++t.bezi;
            if (startu == 1) t.validace = o.validace;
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
    for (const char* jen : {"validate", "augment", "patience", "start-seed", "keep"})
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
    // The windows' starts take the seconds S, S + 1, ...
    if (s.seed + s.startu - 1 > k_nejvetsiSeed) throw EChybaPouziti("--seed: starty by přesáhly největší seed");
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
        << ", cíl E ≤ " << textCile(n.cil) << ", nejvýše " << n.maxEpoch << " "
        << tvar(n.maxEpoch, "epochu", "epochy", "epoch") << ", " << m.vstupy.vstupy.size() << " "
        << tvar(static_cast<long long>(m.vstupy.vstupy.size()), "řádek", "řádky", "řádků");
    if (s.startu > 1) out << ", " << textStartu(s.startu, s.vlaken);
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
    static constexpr std::size_t start = 6, seed = 16, epoch = 6, kept = 8, E = 11, validace = 9, vysledek = 11;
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
           zarovnejVlevo(v.nejlepsiEpocha > 0 ? textE6(v.E) : "—", SloupceReceptu::E) + "  " +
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

// A word as a POSIX shell reads it back.
std::string proShell(const std::string& t) {
    bool bezpecne = !t.empty();
    for (unsigned char c : t)
        bezpecne = bezpecne && (std::isalnum(c) || c >= 0x80 ||
                                std::string_view("_-./,:=+@%").find(static_cast<char>(c)) != std::string_view::npos);
    if (bezpecne) return t;
    std::string r = "'";
    for (char c : t) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// What the recipe's run was given, for the command that repeats a start.
struct ZadaniReceptu {
    NastaveniReceptu n;
    bool dvaStupne = true;  // --rule best, else early
    std::string stitky;     // --labels ("" none)
    std::string zdroj;      // "series", "file" or "none"
    std::string cil;        // --target as written ("" none)
    bool posledni = false;
};

// The final fit and the grid run of a recipe, and the commands that train
// the written network again, as train prints them and --json gives them.
struct ZaverReceptu {
    std::optional<VysledekReceptu> zaver, mrizka;
    int obrazkuZaveru = 0;
    std::string profil = "float";
    std::string znovu, vse;  // "" none
};

// The command that trains the start of seed `seed` alone for `epoch` epochs
// and keeps the last, then on the grid of `profil` ("" none): on the lines
// the run trained on or, with vse, on every line. Validation does not change
// the training, so the held-out series are kept only where they decide which
// lines train. The best rule's written network is trained on every line (its
// final fit, or the start itself when nothing was held out), and its cosine
// spans the planned epochs, so its command is that start on every line.
std::string prikazStartu(const Spolecne& s, const ZadaniReceptu& z, std::int64_t seed, int epoch, bool vse,
                         const std::string& profil, const std::string& vystup) {
    std::string c = "nettrain-cli train";
    if (!z.dvaStupne) c += " --rule early";
    if (vse || z.dvaStupne || z.zdroj != "series") c += " --validate none";
    c += " --start-seed " + std::to_string(seed) + " --max-epochs " + std::to_string(epoch) + " --keep last";
    if (!z.cil.empty()) c += " --target " + proShell(z.cil);
    if (z.n.augmentace != k_augVse) c += " --augment " + textAugmentace(z.n.augmentace);
    if (!z.stitky.empty()) c += " --labels " + proShell(z.stitky);
    if (!profil.empty()) c += " --profile " + proShell(profil);
    return c + " -o " + proShell(vystup) + " " + proShell(s.sada);
}

// "K.txt" as "K-vse.txt": where the network of every line goes beside the export.
std::string vystupVse(const std::string& vystup) {
    const std::size_t lomitko = vystup.rfind('/');
    const std::size_t tecka = vystup.rfind('.');
    if (tecka == std::string::npos || tecka == 0 || (lomitko != std::string::npos && tecka < lomitko + 2))
        return vystup + "-vse";
    return vystup.substr(0, tecka) + "-vse" + vystup.substr(tecka);
}

std::string jsonZaveru(const std::optional<VysledekReceptu>& v, const std::string& navic) {
    if (!v) return "null";
    return "{" + navic + "\"epochs\": " + std::to_string(v->epoch) +
           ", \"E\": " + (v->epoch > 0 ? jsonCislo(v->E) : "null") +
           ", \"interrupted\": " + (v->preruseno ? "true" : "false") + "}";
}

std::string jsonPrikazu(const std::string& c) { return c.empty() ? "null" : jsonText(c); }

std::string jsonReceptu(const VicestartovyRecept& t, const Spolecne& s, const ZadaniReceptu& z, int trenovacich,
                        int validacnich, bool preruseno, const ZaverReceptu& zj) {
    const NastaveniReceptu& n = z.n;
    std::string j =
        std::string("{\"rule\": \"") + (z.dvaStupne ? "best" : "early") + "\", \"set\": " + jsonText(s.sada) +
        ", \"settings\": {\"augment\": " + jsonText(textAugmentace(n.augmentace)) +
        ", \"copies\": " + std::to_string(n.augmentace ? n.kopii : 0) + ", \"batch\": " + std::to_string(n.davka) +
        ", \"rate\": " + jsonCislo(n.rychlost) + ", \"schedule\": \"" + (n.kosinus ? "cosine" : "constant") +
        "\", \"decay\": " + jsonCislo(n.utlum) + ", \"max_epochs\": " + std::to_string(n.maxEpoch) +
        ", \"patience\": " + (validacnich > 0 && !z.posledni ? std::to_string(n.trpelivost) : "null") +
        ", \"target\": " + (n.cil >= 0 ? jsonCislo(n.cil) : "null") + ", \"keep\": \"" +
        (z.posledni ? "last" : "best") + "\", \"starts\": " + std::to_string(t.startu()) +
        ", \"seed\": " + (s.seedStartu ? "null" : std::to_string(s.seed)) +
        ", \"seed_from_clock\": " + (s.seedZHodin ? "true" : "false") +
        ", \"labels\": " + (z.stitky.empty() ? "null" : jsonText(z.stitky)) + "}, \"seeds\": [";
    for (int i = 0; i < t.startu(); ++i) j += (i ? ", " : "") + std::to_string(t.seed(i));
    j += "], \"train_pictures\": " + std::to_string(trenovacich) + ", \"validation\": {\"source\": \"" + z.zdroj +
         "\", \"pictures\": " + std::to_string(validacnich) + "}, \"starts\": [";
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
    if (t.nejlepsi() < 0)
        return j + "null, \"final_fit\": null, \"profile\": " + jsonText(zj.profil) +
               ", \"grid\": null, \"export\": null, \"reproduce\": null, \"every_line\": null, \"interrupted\": "
               "true}\n";
    const StartReceptu& b = t.vysledek(t.nejlepsi());
    j += "{\"start\": " + std::to_string(t.nejlepsi() + 1) + ", \"seed\": " + std::to_string(b.seed) +
         ", \"epoch\": " + std::to_string(b.v.nejlepsiEpocha) +
         ", \"E\": " + (b.v.nejlepsiEpocha > 0 ? jsonCislo(b.v.E) : "null") +
         ", \"validation\": " + jsonValidace(b.v.validace) + ", \"reached\": " + (b.v.dosazeno ? "true" : "false") +
         "}, \"final_fit\": " +
         jsonZaveru(zj.zaver, "\"seed\": " + std::to_string(b.seed) +
                                  ", \"pictures\": " + std::to_string(zj.obrazkuZaveru) + ", ") +
         ", \"profile\": " + jsonText(zj.profil) + ", \"grid\": " + jsonZaveru(zj.mrizka, "") +
         ", \"export\": " + jsonText(s.vystup) + ", \"reproduce\": " + jsonPrikazu(zj.znovu) +
         ", \"every_line\": " + jsonPrikazu(zj.vse) + ", \"interrupted\": " + (preruseno ? "true" : "false") + "}\n";
    return j;
}

// The final fit on a thread of its own while this one draws its progress
// line on a terminal.
VysledekReceptu zaverSPrubehem(const Priklady& vse, std::int64_t seed, const NastaveniReceptu& n, NeuronovaSit& sit,
                               const std::atomic<bool>* preruseni, Konzole& k, bool tichy) {
    VysledekReceptu z;
    z.preruseno = true;  // stays so when Ctrl-C comes before it begins
    PrubehReceptu p;
    RadekPrubehu radek(k.err, k.terminal && !tichy);
    Rychlost rychlost;
    auto tik = [&] {
        if (!radek.zapnuty()) return;
        if (preruseni && preruseni->load()) {
            radek.ukaz("Přerušuji: závěrečné učení dokončí svou epochu…");
            return;
        }
        StavTreninkuNaTerminalu t;
        t.bezi = 1;
        t.epochOd = t.epochDo = p.epoch.load(std::memory_order_relaxed);
        t.E = p.E.load(std::memory_order_relaxed);
        t.prezentaciZaSekundu = rychlost.zmer(p.prezentaci.load(std::memory_order_relaxed));
        radek.ukaz("Závěrečné učení · " + textPrubehuTreninku(t));
    };
    naVlaknech(1, 1, preruseni, 100, tik, [&](int) { z = zaverecneUceni(vse, seed, n, sit, preruseni, &p); });
    radek.smaz();
    return z;
}

int spustRecept(const Volby& v, Konzole& k, bool dvaStupne) {
    if (v.ma("init-from")) throw EChybaPouziti("--init-from patří k pravidlům oken (--rule whole nebo proportional)");
    if (dvaStupne && v.ma("patience"))
        throw EChybaPouziti("--patience patří k receptu early: recept best učí všechny epochy a drží poslední");
    const bool seedPrimo = v.ma("start-seed");
    if (seedPrimo && v.ma("seed"))
        throw EChybaPouziti("--seed a --start-seed nejdou spolu: --start-seed je seed jediného startu");
    if (seedPrimo && v.ma("starts"))
        throw EChybaPouziti("--starts a --start-seed nejdou spolu: --start-seed je seed jediného startu");
    const std::optional<MrizkaProfilu> mrizka = mrizkaVolby(v);
    ZadaniReceptu z;
    z.dvaStupne = dvaStupne;
    z.n = dvaStupne ? nastaveniDvouStupnu() : NastaveniReceptu();
    NastaveniReceptu& n = z.n;
    const bool sCilem = v.ma("target");
    n.cil = sCilem ? v.realne("target", 0.0, 0.0, 1e300) : -1.0;
    n.maxEpoch = static_cast<int>(v.cele("max-epochs", n.maxEpoch, 0, 2147483647));
    n.trpelivost = static_cast<int>(v.cele("patience", n.trpelivost, 1, 2147483647));
    const std::string aug = v.text("augment", "all");
    if (!augmentaceZTextu(aug, n.augmentace))
        throw EChybaPouziti("--augment: „" + aug + "“ není seznam z shift, thick, thin, slant, noise (nebo all, none)");
    const std::string drzet = v.text("keep", dvaStupne ? "last" : "best");
    if (drzet != "best" && drzet != "last") throw EChybaPouziti("--keep: „" + drzet + "“ není best ani last");
    if (dvaStupne && drzet == "best")
        throw EChybaPouziti("--keep best patří k receptu early: recept best učí všechny epochy a drží poslední");
    z.posledni = n.posledni = drzet == "last";
    if (sCilem) z.cil = v.text("target");
    if (z.posledni && v.ma("patience"))
        throw EChybaPouziti("--patience a --keep last nejdou spolu: --keep last učí všechny epochy");
    Spolecne s = spolecneVolby(v, 8, seedPrimo);
    if (seedPrimo) {
        s.seedStartu = true;
        s.startu = 1;
        s.seed = v.cele("start-seed", 0, 0, k_nejvetsiSeed);
    }
    n.krivky = !s.log.empty() || !s.graf.empty();
    const std::string validovat = v.text("validate");
    z.stitky = v.text("labels");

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
        if (v.ma("labels")) nactiStitky(m, z.stitky);
        if (validovat.empty()) {
            const Rozdeleni r = rozdelNaRady(radku);
            trenink = prikladyMnoziny(m, r.trenink);
            validace = prikladyMnoziny(m, r.validace);
        } else {
            trenink = prikladyMnoziny(m, vsechnyRadky(m));
        }
    }
    std::string popisValidace;
    const std::string drzi = z.posledni ? "drží poslední epochu" : "drží síť s nejnižším E";
    if (validovat == "none") {
        z.zdroj = "none";
        popisValidace = "bez validace (--validate none): učí se na všech řádcích, " + drzi;
    } else if (!validovat.empty()) {
        const Mnozina mv = nactiPlatnouMnozinu(validovat, k, chybna, false);
        if (chybna) return k_chyba;
        if (mv.radky.Count() == 0) throw Exception(validovat + ": množina nemá žádný řádek");
        validace = prikladyMnoziny(mv, vsechnyRadky(mv));
        z.zdroj = "file";
        popisValidace = "validace na " + vytisknutelne(validovat) + " (" + std::to_string(validace.obrazy.size()) +
                        " " + tvar(static_cast<long long>(validace.obrazy.size()), "obrázek", "obrázky", "obrázků") +
                        ")";
    } else if (validace.obrazy.empty()) {
        z.zdroj = "none";
        popisValidace = "bez validace: méně než pět úplných řad, učí se na všech " + std::to_string(n.maxEpoch) +
                        " epoch a " + drzi;
    } else {
        z.zdroj = "series";
        const long long drzenych = static_cast<long long>(validace.obrazy.size() / 10);
        popisValidace = "validace na " + std::to_string(drzenych) + (drzenych == 1 ? " řadě" : " řadách") + " z " +
                        std::to_string(radku / 10) + " (každá pátá)";
        if (radku % 10)
            popisValidace += ", neúplná poslední řada (" + std::to_string(radku % 10) + " " +
                             tvar(radku % 10, "řádek", "řádky", "řádků") + ") se učí";
    }

    std::ostringstream zahod;
    std::ostream& out = s.json ? static_cast<std::ostream&>(zahod) : k.out;
    if (s.seedZHodin) out << "Seed z hodin: " << s.seed << " (stejný trénink znovu: --seed " << s.seed << ")\n";
    out << "Recept " << (dvaStupne ? "best" : "early") << ": " << popisValidace << "; augmentace "
        << textAugmentace(n.augmentace) << "; " << (z.posledni ? "" : "nejvýše ") << n.maxEpoch << " "
        << tvar(n.maxEpoch, "epochu", "epochy", "epoch");
    if (dvaStupne) out << ", rychlost 0,001 → 0 po kosinu, poslední váhy";
    else if (z.posledni) out << ", poslední váhy";
    else if (!validace.obrazy.empty()) out << ", trpělivost " << n.trpelivost;
    if (sCilem) out << ", cíl E ≤ " << textCile(n.cil);
    out << "; " << trenink.obrazy.size() << " "
        << tvar(static_cast<long long>(trenink.obrazy.size()), "obrázek", "obrázky", "obrázků") << " k učení";
    if (s.startu > 1) out << ", " << textStartu(s.startu, s.vlaken);
    out << "\n" << hlavickaReceptu() << std::flush;

    ZaverReceptu zj;
    zj.profil = v.text("profile", "float");
    std::unique_ptr<ZachyceniPreruseni> zachyceni;
    const std::atomic<bool>* preruseni = preruseniZ(k, zachyceni);

    std::unique_ptr<VicestartovyRecept> spoustec(
        seedPrimo ? new VicestartovyRecept(trenink, validace, std::vector<std::int64_t>{s.seed}, n)
                  : new VicestartovyRecept(trenink, validace, s.seed, s.startu, n));
    VicestartovyRecept& starty = *spoustec;
    RadekPrubehu prubeh(k.err, k.terminal && !v.ma("quiet"));
    spustSTabulkou(starty, s.vlaken, preruseni, out, prubeh, radekReceptu);
    prubeh.smaz();
    zachyceni.reset();

    const bool preruseno = preruseni && preruseni->load();
    const int nejlepsi = starty.nejlepsi();
    const int trenovacich = static_cast<int>(trenink.obrazy.size()),
              validacnich = static_cast<int>(validace.obrazy.size());
    if (nejlepsi < 0) {
        if (s.json) k.out << jsonReceptu(starty, s, z, trenovacich, validacnich, true, zj);
        else out << "Přerušeno (Ctrl-C) dřív, než skončil první start; nic se nezapsalo.\n";
        return k_preruseno;
    }
    const StartReceptu& b = starty.vysledek(nejlepsi);
    if (preruseno) out << textPreruseni(starty);
    out << (s.startu > 1 ? "Nejlepší: start " : "Výsledek: start ") << nejlepsi + 1 << " (seed " << b.seed
        << "), epocha " << b.v.nejlepsiEpocha << " z " << b.v.epoch;
    if (b.v.validace >= 0) out << ", validace " << procenta(b.v.validace);
    if (b.v.nejlepsiEpocha > 0) out << ", E = " << textE6(b.v.E);
    if (sCilem) out << ", cíl E ≤ " << textCile(n.cil) << (b.v.dosazeno ? " dosažen" : " nedosažen");
    out << ".\n" << std::flush;

    std::unique_ptr<NeuronovaSit> sit(new NeuronovaSit(starty.nejlepsiSit())), dalsi(new NeuronovaSit);
    // An interrupted final fit or grid run leaves the network as it was
    // before; each prints its line once it ends.
    bool zaverPrerusen = false, mrizkaHotova = false;
    if (!preruseno) {
        std::unique_ptr<ZachyceniPreruseni> zachyceni2;
        const std::atomic<bool>* preruseni2 = preruseniZ(k, zachyceni2);
        const Priklady* data = &trenink;
        Priklady vse;
        if (dvaStupne && z.zdroj == "series") {
            vse = znovuSpojene(trenink, validace, rozdelNaRady(radku));
            data = &vse;
            const std::string nazev =
                "Závěrečné učení na všech " + std::to_string(vse.obrazy.size()) + " " +
                tvar(static_cast<long long>(vse.obrazy.size()), "obrázku", "obrázcích", "obrázcích");
            const VysledekReceptu zv = zaverSPrubehem(vse, b.seed, n, *dalsi, preruseni2, k, v.ma("quiet"));
            zaverPrerusen = zv.preruseno;
            if (!zaverPrerusen) *sit = *dalsi;
            zj.zaver = zv;
            zj.obrazkuZaveru = static_cast<int>(vse.obrazy.size());
            out << nazev << ", seed " << b.seed << ": " << zv.epoch << " "
                << tvar(zv.epoch, "epocha", "epochy", "epoch") << (zv.epoch > 0 ? ", E = " + textE6(zv.E) : "")
                << (zv.preruseno ? "; přerušeno (Ctrl-C), ukládám vítězný start" : "") << ".\n"
                << std::flush;
        }
        if (mrizka && !zaverPrerusen) {
            out << "Doladění na mřížce profilu " << v.text("profile") << ": " << std::flush;
            *dalsi = *sit;
            const VysledekReceptu q = doucNaMrizce(*data, b.seed, nastaveniMrizky(n), *mrizka, *dalsi, preruseni2);
            zaverPrerusen = q.preruseno;
            mrizkaHotova = !q.preruseno;
            if (!zaverPrerusen) *sit = *dalsi;
            zj.mrizka = q;
            out << q.epoch << " " << tvar(q.epoch, "epocha", "epochy", "epoch")
                << (q.epoch > 0 ? ", E = " + textE6(q.E) : "")
                << (q.preruseno ? "; přerušeno (Ctrl-C), ukládám síť bez doladění" : "") << ".\n"
                << std::flush;
        }
    }

    // The commands that train the written network again. The best rule's
    // cosine spans the planned epochs, so a start or final fit cut short, or
    // a start on held-out series without its final fit, has none; early's
    // kept epoch is a whole epoch either way. A grid run cut short left the
    // network without it.
    const bool zaverCely = zj.zaver ? !zj.zaver->preruseno : z.zdroj != "series";
    if (!dvaStupne || (!b.v.preruseno && zaverCely)) {
        const std::string profil = mrizka && !mrizkaHotova ? "" : v.text("profile");
        const int epoch = dvaStupne ? n.maxEpoch : b.v.nejlepsiEpocha;
        zj.znovu = prikazStartu(s, z, b.seed, epoch, false, profil, s.vystup);
        if (!dvaStupne && z.zdroj == "series")
            zj.vse = prikazStartu(s, z, b.seed, epoch, true, profil, vystupVse(s.vystup));
    }
    if (!zj.znovu.empty()) out << "Tato síť znovu: " << vytisknutelne(zj.znovu) << "\n";
    if (!zj.vse.empty()) out << "Tentýž start na všech řádcích bez validace: " << vytisknutelne(zj.vse) << "\n";
    out << std::flush;

    zapisVysledky(
        s, *sit, k, out, [&] { return csvReceptu(starty); },
        [&] {
            std::vector<KrivkaGrafu> krivky;
            for (int i = 0; i < starty.startu(); ++i)
                if (starty.prubeh(i).stav.load() == hotovo) {
                    const VysledekReceptu& r = starty.vysledek(i).v;
                    KrivkaGrafu kg{i + 1, starty.vysledek(i).seed, true, &r.krivkaE, i == nejlepsi};
                    kg.validace = validace.obrazy.empty() ? nullptr : &r.krivkaValidace;
                    kg.drzenaEpocha = r.nejlepsiEpocha;
                    kg.znovuNaVsech = i == nejlepsi && zj.zaver && !zj.zaver->preruseno;
                    krivky.push_back(kg);
                }
            return grafUceni(krivky, sCilem ? n.cil : 0.0);
        });
    if (s.json) k.out << jsonReceptu(starty, s, z, trenovacich, validacnich, preruseno || zaverPrerusen, zj);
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
    "Vše náhodné plyne ze seedu: stejný seed dá stejnou síť. Start k (od 0)\n"
    "s --seed S má vlastní seed odvozený z S a k míchací funkcí splitmix64, takže\n"
    "dva různé seedy nesdílejí žádný start; tabulka ho vypíše. Po tréninku vypíše\n"
    "příkaz, který zapsanou síť zapíše znovu bajt po bajtu (--start-seed: seed\n"
    "jediného startu, --max-epochs: počet epoch, --keep last), u receptu early\n"
    "s validací na řadách i příkaz, který tentýž start naučí na všech řádcích.\n"
    "\n"
    "--rule whole a --rule proportional trénují přesně jako okno programu nettrain\n"
    "a nettrain-p: start k s --seed S je trénink, který okno provede po inicializaci\n"
    "v sekundě S + k, epochu po epoše.\n"
    "\n"
    "Průběh (kolik startů běží a je hotovo, jejich epochy, nejlepší validace,\n"
    "pak závěrečné učení) se ukazuje jen na terminálu; Ctrl-C nechá běžící starty\n"
    "dokončit epochu a uloží nejlepší síť dosud (v závěrečném učení vítězný start).\n"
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
        {"seed", 0, "S", "seed běhu (výchozí: sekunda hodin; vypíše se)"},
        {"start-seed", 0, "X", "recepty: jediný start s vlastním seedem X (sloupec seed tabulky)"},
        {"keep", 0, "best|last",
         "early: nejlépe validovaná epocha (best, výchozí) nebo poslední (last); best: poslední"},
        {"target", 0, "E", "požadovaná chyba epochy (okna: výchozí 1; recepty: bez cíle)"},
        {"max-epochs", 0, "N",
         doplnene("epoch (best: {epochDvou}, early: nejvýše {maxEpoch}, okna: nejvýše 100000; 0: počáteční váhy)",
                  vychoziReceptu())},
        {"validate", 0, "SADA|none", "recepty: validace na SADA místo každé páté řady; none bez validace"},
        {"augment", 0, "SEZNAM", "recepty: shift,thick,thin,slant,noise (výchozí all) nebo none"},
        {"patience", 0, "N",
         doplnene("early: konec po N epochách bez lepší validace (výchozí {trpelivost})", vychoziReceptu())},
        {"starts", 0, "K",
         "K startů; uloží se nejlepší (recepty: 8, seedy odvozené z S a k; okna: 1, sekundy S, S+1, …)"},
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
