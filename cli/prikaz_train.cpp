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

#include "cli/grafy.h"
#include "cli/json.h"
#include "cli/preruseni.h"
#include "cli/prikazy.h"
#include "cli/soubory.h"
#include "cli/vypis.h"
#include "files/CteniVah.h"
#include "files/mnozina.h"
#include "target/profily.h"
#include "training/dva_stupne.h"
#include "training/trenovani.h"

namespace {

// Trains a network from many starts and exports the best one. spustTrain picks a path by rule:
// spustOkna for the windows' rules, spustRecept for the default recipe. Both check the options,
// load the set, catch Ctrl-C, run the starts through spustSTabulkou, release the signal and hand
// the kept network to zapisVysledky. Worker threads and the calling thread share the progress
// record of each start, and a result may be read only once its state is hotovo. With JSON output
// the human text goes to a stream that is thrown away.
constexpr int bezi = VicestartovyTrenink::bezi, hotovo = VicestartovyTrenink::hotovo;

// Counts the CPUs this process may run on, not those in the machine, so a run pinned to 4 of 16
// gets 4 threads. If the affinity cannot be read, it falls back to one.
int pocetJader() {
    cpu_set_t s;
    if (sched_getaffinity(0, sizeof s, &s) == 0) return std::max(1, CPU_COUNT(&s));
    return 1;
}

std::string textEOkna(float E) { return FloatToStr(E); }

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

// The shortest text that reads back as the same float.
std::string kratce(float x) {
    // The shortest form of a float needs far fewer than 64 characters, so the conversion cannot
    // run out of room. to_chars writes no terminating zero, hence the string is built from the two
    // pointers.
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

// Presentations a second, measured over at least a quarter of a second.
class Rychlost {
public:
    // Takes the running total, not an increment. Calls closer together than a quarter of a second
    // return the previous rate, which is 0 until the first full measurement. A total that grew by
    // 5000 in half a second gives 10000.
    double zmer(long long celkem) {
        const auto ted = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(ted - cas_).count();
        if (dt >= 0.25) {
            zaSekundu_ = static_cast<double>(celkem - predtim_) / dt;
            // The total and the time must move together; moving only one would spread the next
            // difference over the wrong interval.
            predtim_ = celkem;
            cas_ = ted;
        }
        return zaSekundu_;
    }

private:
    long long predtim_ = 0;
    // A steady clock, so setting the system time cannot distort the rate. Measuring begins when
    // the object is made.
    std::chrono::steady_clock::time_point cas_ = std::chrono::steady_clock::now();
    double zaSekundu_ = 0.0;
};

// The overloads let textPreruseni read the flag from either result type; a new kind of trainer
// needs its own.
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
    // Keeps references to the starts, the stream and the progress line, so all three must outlive
    // the object; only the row formatter is copied.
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
    // Also the index of the next start to print; it only grows, so no row is printed twice.
    int vypsano_ = 0;  // table rows printed
    Rychlost rychlost_;
};

template <class Starty, class Radek>
void spustSTabulkou(Starty& starty, int vlaken, const std::atomic<bool>* preruseni, std::ostream& out,
                    RadekPrubehu& prubeh, Radek radek) {
    // One object serves the whole run, because it carries the printed row count and the speed
    // measurement from call to call.
    TikTreninku<Starty, Radek> tik(starty, out, prubeh, preruseni, radek);
    // std::ref hands over this very object. A copy would have its own vypsano_, and rows could be
    // repeated or the speed lost.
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

// ---- one flow for every kind of training ------------------------------------
//
// A kind (the windows' rules, the recipe) gives: Starty, its runner, and
// starty(); uvod() and hlavicka(), the lines above the table; radek(), a
// table row; zaznam(), a finished start in the terms below; maSeed(),
// sCilem() and cil(); textEpoch() and textE() for the result line; dohra(),
// what follows the starts; doplnKrivku() for the plot; pravidlo(),
// jsonZadani(), jsonPoPonechanem() and jsonPoExportu() for the JSON; and
// k_recept, whether the JSON names each start's kept epoch and the kept
// start's seed and validation.

// A finished start as the log, the plot, the JSON and the result line read it.
struct ZaznamStartu {
    std::int64_t seed = 0;
    int epoch = 0;           // epochs trained
    int drzena = 0;          // the epoch whose weights are kept (0: the initial ones)
    float E = 0.0f;          // E of that epoch
    double validace = -1.0;  // its validation score (-1: none)
    bool dosazeno = false;   // the target was reached
    const char* konec = "";  // how it ended, in the JSON
    double sekund = 0.0;
    const std::vector<float>* krivkaE = nullptr;         // E of epochs 1..epoch, when asked for
    const std::vector<float>* krivkaValidace = nullptr;  // a log column of its own when not nullptr
};

// The log: E (and validation) of every epoch of every finished start.
template <class Druh>
std::string csvTreninku(const Druh& d, const typename Druh::Starty& t) {
    std::string s = Druh::k_recept ? "start,epoch,E,validation\n" : "start,epoch,E\n";
    for (int i = 0; i < t.startu(); ++i) {
        if (t.prubeh(i).stav.load() != hotovo) continue;
        const ZaznamStartu r = d.zaznam(t.vysledek(i));
        for (std::size_t e = 0; e < r.krivkaE->size(); ++e) {
            s += std::to_string(i + 1) + "," + std::to_string(e + 1) + "," + kratce((*r.krivkaE)[e]);
            if (r.krivkaValidace) {
                const float x = (*r.krivkaValidace)[e];
                s += "," + (x >= 0 ? kratce(x) : "");
            }
            s += "\n";
        }
    }
    return s;
}

// Shares are never below zero, so a negative number can stand for no validation.
std::string jsonValidace(double x) { return x >= 0 ? jsonCislo(x) : "null"; }

// The run as JSON: the table's starts, the kept one, what the kind adds.
template <class Druh>
std::string jsonTreninku(const Druh& d, const typename Druh::Starty& t, bool preruseno) {
    std::string j =
        "{\"rule\": \"" + d.pravidlo() + "\", \"set\": " + jsonText(d.s.sada) + d.jsonZadani(t) + ", \"starts\": [";
    bool prvni = true;
    for (int i = 0; i < t.startu(); ++i) {
        if (t.prubeh(i).stav.load() != hotovo) continue;
        const ZaznamStartu r = d.zaznam(t.vysledek(i));
        j += prvni ? "" : ", ";
        prvni = false;
        j += "{\"start\": " + std::to_string(i + 1) + ", \"seed\": " + (d.maSeed() ? std::to_string(r.seed) : "null") +
             ", \"epochs\": " + std::to_string(r.epoch) +
             (Druh::k_recept ? ", \"kept_epoch\": " + std::to_string(r.drzena) : "") +
             ", \"E\": " + (r.drzena > 0 ? jsonCislo(r.E) : "null") + ", \"validation\": " + jsonValidace(r.validace) +
             ", \"result\": \"" + r.konec + "\", \"seconds\": " + jsonCislo(r.sekund) + "}";
    }
    j += "], \"kept\": ";
    const int b = t.nejlepsi();
    if (b < 0) {
        j += "null";
    } else {
        const ZaznamStartu r = d.zaznam(t.vysledek(b));
        j += "{\"start\": " + std::to_string(b + 1) + (Druh::k_recept ? ", \"seed\": " + std::to_string(r.seed) : "") +
             ", \"epoch\": " + std::to_string(r.drzena) + ", \"E\": " + (r.drzena > 0 ? jsonCislo(r.E) : "null") +
             (Druh::k_recept ? ", \"validation\": " + jsonValidace(r.validace) : "") +
             ", \"reached\": " + (r.dosazeno ? "true" : "false") + "}";
    }
    return j + d.jsonPoPonechanem(t) + ", \"export\": " + (b < 0 ? "null" : jsonText(d.s.vystup)) + d.jsonPoExportu() +
           ", \"interrupted\": " + (preruseno ? "true" : "false") + "}\n";
}

// The plot of every finished start.
template <class Druh>
std::string grafTreninku(const Druh& d, const typename Druh::Starty& t) {
    std::vector<KrivkaGrafu> krivky;
    for (int i = 0; i < t.startu(); ++i)
        if (t.prubeh(i).stav.load() == hotovo) {
            const ZaznamStartu r = d.zaznam(t.vysledek(i));
            KrivkaGrafu kg{i + 1, r.seed, d.maSeed(), r.krivkaE, i == t.nejlepsi()};
            d.doplnKrivku(kg, r);
            krivky.push_back(kg);
        }
    return grafUceni(krivky, d.sCilem() ? d.cil() : 0.0);
}

// Trains the kind's starts with their table, reports the best, lets the
// kind go on from it, writes the export, the log, the plot and the JSON.
template <class Druh>
int trenuj(Druh& d, const Volby& v, Konzole& k) {
    const Spolecne& s = d.s;
    std::ostringstream zahod;
    std::ostream& out = s.json ? static_cast<std::ostream&>(zahod) : k.out;
    if (s.seedZHodin) out << "Seed z hodin: " << s.seed << " (stejný trénink znovu: --seed " << s.seed << ")\n";
    out << d.uvod();
    if (s.startu > 1) out << ", " << textStartu(s.startu, s.vlaken);
    out << "\n" << d.hlavicka() << std::flush;

    std::unique_ptr<ZachyceniPreruseni> zachyceni;
    const std::atomic<bool>* preruseni = preruseniPrikazu(k, zachyceni);
    const std::unique_ptr<typename Druh::Starty> starty = d.starty();
    RadekPrubehu prubeh(k.err, k.terminal && !v.ma("quiet"));
    spustSTabulkou(*starty, s.vlaken, preruseni, out, prubeh,
                   [&](int start, const typename Druh::Starty::Vysledek& r) { return d.radek(start, r); });
    prubeh.smaz();
    zachyceni.reset();

    const bool preruseno = preruseni && preruseni->load();
    const int nejlepsi = starty->nejlepsi();
    if (nejlepsi < 0) {
        if (s.json) k.out << jsonTreninku(d, *starty, true);
        else out << "Přerušeno (Ctrl-C) dřív, než skončil první start; nic se nezapsalo.\n";
        return k_preruseno;
    }
    const ZaznamStartu b = d.zaznam(starty->vysledek(nejlepsi));
    if (preruseno) out << textPreruseni(*starty);
    out << (s.startu > 1 ? "Nejlepší: start " : "Výsledek: start ") << nejlepsi + 1;
    if (d.maSeed()) out << " (seed " << b.seed << ")";
    out << d.textEpoch(b);
    if (b.validace >= 0) out << ", validace " << procenta(b.validace);
    if (b.drzena > 0) out << ", E = " << d.textE(b.E);
    if (d.sCilem()) out << ", cíl E ≤ " << textCile(d.cil()) << (b.dosazeno ? " dosažen" : " nedosažen");
    out << ".\n" << std::flush;

    std::unique_ptr<NeuronovaSit> sit(new NeuronovaSit(starty->nejlepsiSit()));
    const bool potomPreruseno = d.dohra(*starty, preruseno, *sit, out, v, k);
    zapisVysledky(
        s, *sit, k, out, [&] { return csvTreninku(d, *starty); }, [&] { return grafTreninku(d, *starty); });
    if (s.json) k.out << jsonTreninku(d, *starty, preruseno || potomPreruseno);
    if (preruseno || potomPreruseno) return k_preruseno;
    return d.sCilem() && !b.dosazeno ? k_cilNedosazen : k_hotovo;
}

// ---- the windows' rules ------------------------------------------------------

struct Sloupce {
    // Shared by the header and the rows, which keeps the columns aligned. A width must fit the
    // longest text in its column: nedosažen has 9 characters and fits into 10.
    static constexpr std::size_t start = 6, seed = 12, epoch = 8, E = 19, vysledek = 10;
};

std::string hlavickaOkna() {
    return zarovnejVpravo("start", Sloupce::start) + "  " + zarovnejVpravo("seed", Sloupce::seed) + "  " +
           zarovnejVpravo("epoch", Sloupce::epoch) + "  " + zarovnejVlevo("E", Sloupce::E) + "  " +
           zarovnejVlevo("výsledek", Sloupce::vysledek) + "  čas\n";
}

// Reaching the target takes precedence over an interruption. konecStartu of the recipe tests them
// the other way round.
std::string vysledekStartu(const VysledekStartu& v) {
    if (v.dosazeno) return "dosažen";
    return v.preruseno ? "přerušen" : "nedosažen";
}

std::string radekTabulky(int start, const VysledekStartu& v, bool maSeed) {
    return zarovnejVpravo(std::to_string(start), Sloupce::start) + "  " +
           zarovnejVpravo(maSeed ? std::to_string(v.seed) : "—", Sloupce::seed) + "  " +
           zarovnejVpravo(std::to_string(v.epoch), Sloupce::epoch) + "  " +
           zarovnejVlevo(v.epoch > 0 ? textEOkna(v.E) : "—", Sloupce::E) + "  " +
           zarovnejVlevo(vysledekStartu(v), Sloupce::vysledek) + "  " + trvani(v.sekund) + "\n";
}

// The windows' rules as the train flow runs them.
struct TreninkOkna {
    using Starty = VicestartovyTrenink;
    static constexpr bool k_recept = false;
    Spolecne s;
    NastaveniTreninku n;
    const DekodovanaMnozina* vstupy = nullptr;
    std::string pocatekZ;  // --init-from ("" none)

    std::string uvod() const {
        std::ostringstream o;
        if (!pocatekZ.empty()) o << "Počáteční váhy z " << vytisknutelne(pocatekZ) << "\n";
        o << "Pravidlo " << (n.pravidlo == PravidloUceni::CelaCast ? "nettrain (celá část E)" : "nettrain-p (úměrné E)")
          << ", cíl E ≤ " << textCile(n.cil) << ", nejvýše " << n.maxEpoch << " "
          << tvar(n.maxEpoch, "epochu", "epochy", "epoch") << ", " << vstupy->vstupy.size() << " "
          << tvar(static_cast<long long>(vstupy->vstupy.size()), "řádek", "řádky", "řádků");
        return o.str();
    }
    std::string hlavicka() const { return hlavickaOkna(); }
    std::unique_ptr<Starty> starty() const { return std::make_unique<Starty>(*vstupy, s.seed, s.startu, n); }
    std::string radek(int start, const VysledekStartu& v) const { return radekTabulky(start, v, maSeed()); }
    static ZaznamStartu zaznam(const VysledekStartu& v) {
        ZaznamStartu r;
        r.seed = v.seed;
        r.epoch = r.drzena = v.epoch;
        r.E = v.E;
        r.dosazeno = v.dosazeno;
        r.konec = v.dosazeno ? "reached" : v.preruseno ? "interrupted" : "not_reached";
        r.sekund = v.sekund;
        r.krivkaE = &v.krivka;
        return r;
    }
    bool maSeed() const { return pocatekZ.empty(); }
    static bool sCilem() { return true; }
    double cil() const { return n.cil; }
    static std::string textEpoch(const ZaznamStartu& b) { return ", epoch " + std::to_string(b.epoch); }
    static std::string textE(float E) { return textEOkna(E); }
    // Nothing follows the starts.
    static bool dohra(const Starty&, bool, NeuronovaSit&, std::ostream&, const Volby&, Konzole&) { return false; }
    static void doplnKrivku(KrivkaGrafu&, const ZaznamStartu&) {}
    std::string pravidlo() const { return n.pravidlo == PravidloUceni::CelaCast ? "whole" : "proportional"; }
    static std::string jsonZadani(const Starty&) { return ""; }
    static std::string jsonPoPonechanem(const Starty&) { return ""; }
    static std::string jsonPoExportu() { return ""; }
};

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
    if (m.vstupy.vstupy.empty()) throw prazdnaMnozina(s.sada);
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

    TreninkOkna d;
    d.s = s;
    d.n = n;
    d.vstupy = &m.vstupy;
    if (zExportu) d.pocatekZ = v.text("init-from");
    return trenuj(d, v, k);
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

// The order of the tests matters when several flags are set: an interruption wins, then the
// target, then patience. With none set, the start ran to the epoch cap.
std::string konecStartu(const VysledekReceptu& v) {
    if (v.preruseno) return "přerušen";
    if (v.dosazeno) return "cíl";
    if (v.trpelivost) return "trpělivost";
    return "strop";
}

// Tests in the same order as konecStartu; change both together, or the table and the JSON will
// disagree about how a start ended.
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

// The grid --profile trains the last epochs on; none for float and avr,
// which compute as the trainer (avr in float sums).
std::optional<MrizkaProfilu> mrizkaVolby(const Volby& v) {
    switch (profilVolby(v, "float")) {
    case Profil::Int8: return MrizkaProfilu::Int8;
    case Profil::Int16: return MrizkaProfilu::Int16;
    default: return std::nullopt;
    }
}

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

// The final fit: the start of seed `seed` trained again with n on `vse`,
// every picture, as a run of that one start, while this thread draws its
// progress line on a terminal. Its last weights go into sit.
VysledekReceptu zaverSPrubehem(const Priklady& vse, std::int64_t seed, const NastaveniReceptu& n, NeuronovaSit& sit,
                               const std::atomic<bool>* preruseni, Konzole& k, bool tichy) {
    const Priklady bezValidace;
    VicestartovyRecept zaver(vse, bezValidace, std::vector<std::int64_t>{seed}, n);
    const PrubehReceptu& p = zaver.prubeh(0).recept;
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
    zaver.spust(1, preruseni, 100, tik);
    radek.smaz();
    if (zaver.nejlepsi() < 0) {
        // Ctrl-C came before it began.
        VysledekReceptu z;
        z.preruseno = true;
        return z;
    }
    sit = zaver.nejlepsiSit();
    return zaver.vysledek(0).v;
}

// The recipe as the train flow runs it; after its starts, the final fit on
// every picture and the grid run, and the commands that train the written
// network again.
struct TreninkReceptu {
    using Starty = VicestartovyRecept;
    static constexpr bool k_recept = true;
    std::string uvod() const {
        const NastaveniReceptu& n = z.n;
        std::ostringstream o;
        o << "Recept " << pravidlo() << ": " << popisValidace << "; augmentace " << textAugmentace(n.augmentace) << "; "
          << (z.posledni ? "" : "nejvýše ") << n.maxEpoch << " " << tvar(n.maxEpoch, "epochu", "epochy", "epoch");
        if (z.dvaStupne) o << ", rychlost 0,001 → 0 po kosinu, poslední váhy";
        else if (z.posledni) o << ", poslední váhy";
        else if (!validace->obrazy.empty()) o << ", trpělivost " << n.trpelivost;
        if (cilem) o << ", cíl E ≤ " << textCile(n.cil);
        o << "; " << trenink->obrazy.size() << " "
          << tvar(static_cast<long long>(trenink->obrazy.size()), "obrázek", "obrázky", "obrázků") << " k učení";
        return o.str();
    }
    static std::string hlavicka() { return hlavickaReceptu(); }
    std::unique_ptr<Starty> starty() const {
        if (seedPrimo) return std::make_unique<Starty>(*trenink, *validace, std::vector<std::int64_t>{s.seed}, z.n);
        return std::make_unique<Starty>(*trenink, *validace, s.seed, s.startu, z.n);
    }
    static std::string radek(int start, const StartReceptu& r) { return radekReceptu(start, r); }
    static ZaznamStartu zaznam(const StartReceptu& s) {
        ZaznamStartu r;
        r.seed = s.seed;
        r.epoch = s.v.epoch;
        r.drzena = s.v.nejlepsiEpocha;
        r.E = s.v.E;
        r.validace = s.v.validace;
        r.dosazeno = s.v.dosazeno;
        r.konec = konecJson(s.v);
        r.sekund = s.sekund;
        r.krivkaE = &s.v.krivkaE;
        r.krivkaValidace = &s.v.krivkaValidace;
        return r;
    }
    static bool maSeed() { return true; }
    bool sCilem() const { return cilem; }
    double cil() const { return z.n.cil; }
    static std::string textEpoch(const ZaznamStartu& b) {
        return ", epocha " + std::to_string(b.drzena) + " z " + std::to_string(b.epoch);
    }
    static std::string textE(float E) { return textE6(E); }

    // The final fit and the grid run after the starts (none after an
    // interruption), then the commands; true when one of them was
    // interrupted. An interrupted final fit or grid run leaves `sit` as it
    // was before; each prints its line once it ends.
    bool dohra(const Starty& starty, bool preruseno, NeuronovaSit& sit, std::ostream& out, const Volby& v, Konzole& k) {
        const NastaveniReceptu& n = z.n;
        const StartReceptu& b = starty.vysledek(starty.nejlepsi());
        std::unique_ptr<NeuronovaSit> dalsi(new NeuronovaSit);
        bool zaverPrerusen = false, mrizkaHotova = false;
        if (!preruseno) {
            std::unique_ptr<ZachyceniPreruseni> zachyceni2;
            const std::atomic<bool>* preruseni2 = preruseniPrikazu(k, zachyceni2);
            const Priklady* data = trenink;
            Priklady vse;
            if (z.dvaStupne && z.zdroj == "series") {
                vse = znovuSpojene(*trenink, *validace, rozdelNaRady(radku));
                data = &vse;
                const std::string nazev =
                    "Závěrečné učení na všech " + std::to_string(vse.obrazy.size()) + " " +
                    tvar(static_cast<long long>(vse.obrazy.size()), "obrázku", "obrázcích", "obrázcích");
                const VysledekReceptu zv = zaverSPrubehem(vse, b.seed, n, *dalsi, preruseni2, k, v.ma("quiet"));
                zaverPrerusen = zv.preruseno;
                if (!zaverPrerusen) sit = *dalsi;
                zj.zaver = zv;
                zj.obrazkuZaveru = static_cast<int>(vse.obrazy.size());
                out << nazev << ", seed " << b.seed << ": " << zv.epoch << " "
                    << tvar(zv.epoch, "epocha", "epochy", "epoch") << (zv.epoch > 0 ? ", E = " + textE6(zv.E) : "")
                    << (zv.preruseno ? "; přerušeno (Ctrl-C), ukládám vítězný start" : "") << ".\n"
                    << std::flush;
            }
            if (mrizka && !zaverPrerusen) {
                out << "Doladění na mřížce profilu " << v.text("profile") << ": " << std::flush;
                *dalsi = sit;
                const VysledekReceptu q = doucNaMrizce(*data, b.seed, nastaveniMrizky(n), *mrizka, *dalsi, preruseni2);
                zaverPrerusen = q.preruseno;
                mrizkaHotova = !q.preruseno;
                if (!zaverPrerusen) sit = *dalsi;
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
        if (!z.dvaStupne || (!b.v.preruseno && zaverCely)) {
            const std::string profil = mrizka && !mrizkaHotova ? "" : v.text("profile");
            const int epoch = z.dvaStupne ? n.maxEpoch : b.v.nejlepsiEpocha;
            zj.znovu = prikazStartu(s, z, b.seed, epoch, false, profil, s.vystup);
            if (!z.dvaStupne && z.zdroj == "series")
                zj.vse = prikazStartu(s, z, b.seed, epoch, true, profil, vystupVse(s.vystup));
        }
        if (!zj.znovu.empty()) out << "Tato síť znovu: " << vytisknutelne(zj.znovu) << "\n";
        if (!zj.vse.empty()) out << "Tentýž start na všech řádcích bez validace: " << vytisknutelne(zj.vse) << "\n";
        out << std::flush;
        return zaverPrerusen;
    }

    void doplnKrivku(KrivkaGrafu& kg, const ZaznamStartu& r) const {
        kg.validace = validace->obrazy.empty() ? nullptr : r.krivkaValidace;
        kg.drzenaEpocha = r.drzena;
        kg.znovuNaVsech = kg.nejlepsi && zj.zaver && !zj.zaver->preruseno;
    }

    std::string pravidlo() const { return z.dvaStupne ? "best" : "early"; }
    std::string jsonZadani(const Starty& t) const {
        const NastaveniReceptu& n = z.n;
        std::string j =
            ", \"settings\": {\"augment\": " + jsonText(textAugmentace(n.augmentace)) +
            ", \"copies\": " + std::to_string(n.augmentace ? n.kopii : 0) + ", \"batch\": " + std::to_string(n.davka) +
            ", \"rate\": " + jsonCislo(n.rychlost) + ", \"schedule\": \"" + (n.kosinus ? "cosine" : "constant") +
            "\", \"decay\": " + jsonCislo(n.utlum) + ", \"max_epochs\": " + std::to_string(n.maxEpoch) +
            ", \"patience\": " + (!validace->obrazy.empty() && !z.posledni ? std::to_string(n.trpelivost) : "null") +
            ", \"target\": " + (n.cil >= 0 ? jsonCislo(n.cil) : "null") + ", \"keep\": \"" +
            (z.posledni ? "last" : "best") + "\", \"starts\": " + std::to_string(t.startu()) +
            ", \"seed\": " + (s.seedStartu ? "null" : std::to_string(s.seed)) +
            ", \"seed_from_clock\": " + (s.seedZHodin ? "true" : "false") +
            ", \"labels\": " + (z.stitky.empty() ? "null" : jsonText(z.stitky)) + "}, \"seeds\": [";
        for (int i = 0; i < t.startu(); ++i) j += (i ? ", " : "") + std::to_string(t.seed(i));
        return j + "], \"train_pictures\": " + std::to_string(trenink->obrazy.size()) +
               ", \"validation\": {\"source\": \"" + z.zdroj +
               "\", \"pictures\": " + std::to_string(validace->obrazy.size()) + "}";
    }
    std::string jsonPoPonechanem(const Starty& t) const {
        const std::string zaver =
            zj.zaver ? jsonZaveru(zj.zaver, "\"seed\": " + std::to_string(t.vysledek(t.nejlepsi()).seed) +
                                                ", \"pictures\": " + std::to_string(zj.obrazkuZaveru) + ", ")
                     : "null";
        return ", \"final_fit\": " + zaver + ", \"profile\": " + jsonText(zj.profil) +
               ", \"grid\": " + jsonZaveru(zj.mrizka, "");
    }
    std::string jsonPoExportu() const {
        return ", \"reproduce\": " + jsonPrikazu(zj.znovu) + ", \"every_line\": " + jsonPrikazu(zj.vse);
    }

    // What the run was given, and (zj) what followed its starts.
    Spolecne s;
    ZadaniReceptu z;
    const Priklady* trenink = nullptr;
    const Priklady* validace = nullptr;
    int radku = 0;  // of the set
    bool cilem = false;
    bool seedPrimo = false;
    std::optional<MrizkaProfilu> mrizka;
    std::string popisValidace;
    ZaverReceptu zj;
};

// The recipe's options into d; each refusal comes before anything is read.
void volbyReceptu(const Volby& v, bool dvaStupne, TreninkReceptu& d) {
    if (v.ma("init-from")) throw EChybaPouziti("--init-from patří k pravidlům oken (--rule whole nebo proportional)");
    if (dvaStupne && v.ma("patience"))
        throw EChybaPouziti("--patience patří k receptu early: recept best učí všechny epochy a drží poslední");
    d.seedPrimo = v.ma("start-seed");
    if (d.seedPrimo && v.ma("seed"))
        throw EChybaPouziti("--seed a --start-seed nejdou spolu: --start-seed je seed jediného startu");
    if (d.seedPrimo && v.ma("starts"))
        throw EChybaPouziti("--starts a --start-seed nejdou spolu: --start-seed je seed jediného startu");
    d.mrizka = mrizkaVolby(v);
    ZadaniReceptu& z = d.z;
    z.dvaStupne = dvaStupne;
    z.n = dvaStupne ? nastaveniDvouStupnu() : NastaveniReceptu();
    NastaveniReceptu& n = z.n;
    d.cilem = v.ma("target");
    n.cil = d.cilem ? v.realne("target", 0.0, 0.0, 1e300) : -1.0;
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
    if (d.cilem) z.cil = v.text("target");
    if (z.posledni && v.ma("patience"))
        throw EChybaPouziti("--patience a --keep last nejdou spolu: --keep last učí všechny epochy");
    d.s = spolecneVolby(v, 8, d.seedPrimo);
    if (d.seedPrimo) {
        d.s.seedStartu = true;
        d.s.startu = 1;
        d.s.seed = v.cele("start-seed", 0, 0, k_nejvetsiSeed);
    }
    n.krivky = !d.s.log.empty() || !d.s.graf.empty();
    z.stitky = v.text("labels");
    d.zj.profil = v.text("profile", "float");
}

// The pictures the starts learn and are scored on: the set's, every fifth
// series held out unless --validate names a set or none; false when a set
// does not read.
bool nactiPriklady(const Volby& v, Konzole& k, TreninkReceptu& d, Priklady& trenink, Priklady& validace) {
    const std::string validovat = v.text("validate");
    bool chybna = false;
    {
        // Only the pictures outlive the set's text: every start reads that
        // one copy.
        Mnozina m = nactiPlatnouMnozinu(d.s.sada, k, chybna, false);
        if (chybna) return false;
        d.radku = m.radky.Count();
        if (d.radku == 0) throw prazdnaMnozina(d.s.sada);
        if (v.ma("labels")) nactiStitky(m, d.z.stitky);
        if (validovat.empty()) {
            const Rozdeleni r = rozdelNaRady(d.radku);
            trenink = prikladyMnoziny(m, r.trenink);
            validace = prikladyMnoziny(m, r.validace);
        } else {
            trenink = prikladyMnoziny(m, vsechnyRadky(m));
        }
    }
    if (validovat.empty() || validovat == "none") return true;
    const Mnozina mv = nactiPlatnouMnozinu(validovat, k, chybna, false);
    if (chybna) return false;
    if (mv.radky.Count() == 0) throw prazdnaMnozina(validovat);
    validace = prikladyMnoziny(mv, vsechnyRadky(mv));
    return true;
}

// Where the validation comes from (into z.zdroj) and its words in the run's
// first line.
std::string popisValidace(ZadaniReceptu& z, const std::string& validovat, std::size_t validacnich, int radku) {
    const std::string drzi = z.posledni ? "drží poslední epochu" : "drží síť s nejnižším E";
    if (validovat == "none") {
        z.zdroj = "none";
        return "bez validace (--validate none): učí se na všech řádcích, " + drzi;
    }
    if (!validovat.empty()) {
        z.zdroj = "file";
        return "validace na " + vytisknutelne(validovat) + " (" + std::to_string(validacnich) + " " +
               tvar(static_cast<long long>(validacnich), "obrázek", "obrázky", "obrázků") + ")";
    }
    if (validacnich == 0) {
        z.zdroj = "none";
        return "bez validace: méně než pět úplných řad, učí se na všech " + std::to_string(z.n.maxEpoch) + " epoch a " +
               drzi;
    }
    z.zdroj = "series";
    const long long drzenych = static_cast<long long>(validacnich / 10);
    std::string p = "validace na " + std::to_string(drzenych) + (drzenych == 1 ? " řadě" : " řadách") + " z " +
                    std::to_string(radku / 10) + " (každá pátá)";
    if (radku % 10)
        p += ", neúplná poslední řada (" + std::to_string(radku % 10) + " " +
             tvar(radku % 10, "řádek", "řádky", "řádků") + ") se učí";
    return p;
}

int spustRecept(const Volby& v, Konzole& k, bool dvaStupne) {
    TreninkReceptu d;
    volbyReceptu(v, dvaStupne, d);
    Priklady trenink, validace;
    if (!nactiPriklady(v, k, d, trenink, validace)) return k_chyba;
    d.trenink = &trenink;
    d.validace = &validace;
    d.popisValidace = popisValidace(d.z, v.text("validate"), validace.obrazy.size(), d.radku);
    return trenuj(d, v, k);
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
