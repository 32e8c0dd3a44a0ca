// Training for the command line: starts of the window's own driver (each
// from the weights the window draws at a given second, or from an export) or
// of the default recipe, run on threads by one runner; the best is kept. Qt-free.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/CteniVah.h"
#include "files/mnozina.h"
#include "network/NeuronovaSit.h"
#include "network/recept.h"
#include "network/trenink.h"

struct NastaveniTreninku {
    PravidloUceni pravidlo = PravidloUceni::CelaCast;
    double cil = 1.0;       // the required error
    int maxEpoch = 100000;  // a start that does not reach cil stops after this epoch
    // Start from these weights instead of random ones (nullptr: random).
    const VahyExportu* pocatek = nullptr;
    // Keep the error of every epoch (for the log and the plot).
    bool krivky = false;
};

struct VysledekStartu {
    std::int64_t seed = 0;
    int epoch = 0;           // epochs presented; 0 when none was
    float E = 0.0f;          // error sum of the last epoch (none when epoch == 0)
    bool dosazeno = false;   // E <= cil: the driver stopped as the window's would
    bool preruseno = false;  // stopped by a request before its end
    double sekund = 0.0;
    std::vector<float> krivka;  // E of epochs 1..epoch, when asked for
};

// Where a start of a multi-start run is.
struct StavStartu {
    enum : int { ceka = 0, bezi = 1, hotovo = 2 };
};

// How far a running start is, read by another thread (a progress display).
struct PrubehStartu {
    std::atomic<int> stav{StavStartu::ceka};
    std::atomic<int> epoch{0};
    std::atomic<float> E{0.0f};
    std::atomic<long long> prezentaci{0};
};

// The network of one start: inicializujSit at second `seed` (or the export's
// weights over a fresh initialisation), then the driver's epochs with the
// required error cil, stopped right after the last presentation of epoch
// maxEpoch when cil is not reached. An interruption request ends the start
// at the end of its current epoch. `prubeh` follows the presentations as
// they are made and the epochs as they end.
VysledekStartu trenujStart(const DekodovanaMnozina& mnozina, std::int64_t seed, const NastaveniTreninku& nastaveni,
                           NeuronovaSit& sit, const std::atomic<bool>* preruseni = nullptr,
                           PrubehStartu* prubeh = nullptr);

// Which of two finished starts is better: reached first, then the lower E,
// then the earlier start.
bool jeLepsi(const VysledekStartu& a, int indexA, const VysledekStartu& b, int indexB);

// prace(0), ..., prace(k - 1) on `vlaken` threads. While they run, the
// calling thread calls kazdyTik about every `tikMs` milliseconds (and once at
// the end). A set `preruseni` lets no further piece begin.
void naVlaknech(int k, int vlaken, const std::atomic<bool>* preruseni, int tikMs, const std::function<void()>& kazdyTik,
                const std::function<void(int)>& prace);

// Several starts of one rule, one start a seed, on a pool of threads; the
// best is kept. The rule U gives a start's result and progress (U::Vysledek,
// U::Prubeh with an atomic stav), trains one start (its call) and orders two
// finished starts (U::jeLepsi).
template <class U>
class Vicestartovy : public StavStartu {
public:
    using Vysledek = typename U::Vysledek;
    using Prubeh = typename U::Prubeh;

    Vicestartovy(U uceni, std::vector<std::int64_t> seedy);
    ~Vicestartovy();

    // Runs every start on `vlaken` threads. While they run, the calling
    // thread calls kazdyTik about every `tikMs` milliseconds (and once at
    // the end); it may read prubeh() and the results of finished starts.
    // A set `preruseni` lets no further start begin and ends running ones at
    // the end of their epoch.
    void spust(int vlaken, const std::atomic<bool>* preruseni, int tikMs = 100,
               const std::function<void()>& kazdyTik = {});

    int startu() const { return static_cast<int>(seedy_.size()); }
    std::int64_t seed(int i) const { return seedy_[static_cast<std::size_t>(i)]; }
    const Prubeh& prubeh(int i) const { return prubeh_[static_cast<std::size_t>(i)]; }
    // Valid once prubeh(i).stav is hotovo.
    const Vysledek& vysledek(int i) const { return vysledky_[static_cast<std::size_t>(i)]; }
    // The best finished start (-1 when none finished) and its network.
    int nejlepsi() const { return nejlepsi_; }
    const NeuronovaSit& nejlepsiSit() const { return *nejlepsiSit_; }

private:
    U uceni_;
    std::vector<std::int64_t> seedy_;
    std::vector<Vysledek> vysledky_;
    std::unique_ptr<Prubeh[]> prubeh_;
    int nejlepsi_ = -1;
    std::unique_ptr<NeuronovaSit> nejlepsiSit_;
};

// A start of the windows' rules: trenujStart.
struct UceniOkna {
    using Vysledek = VysledekStartu;
    using Prubeh = PrubehStartu;
    const DekodovanaMnozina* mnozina;
    NastaveniTreninku nastaveni;
    Vysledek operator()(std::int64_t seed, NeuronovaSit& sit, const std::atomic<bool>* preruseni, Prubeh& p) const;
    static bool jeLepsi(const Vysledek& a, int indexA, const Vysledek& b, int indexB) {
        return ::jeLepsi(a, indexA, b, indexB);
    }
};

// Starts of the windows' rules: start i is the window's training after the
// initialisation at second prvniSeed + i.
class VicestartovyTrenink : public Vicestartovy<UceniOkna> {
public:
    VicestartovyTrenink(const DekodovanaMnozina& mnozina, std::int64_t prvniSeed, int startu,
                        const NastaveniTreninku& nastaveni);
};

// The lines `radky` of a set as the recipe learns them: only a "1" is black,
// as in the drawing grid; the digit of each line is cisliceRadku. Read from
// the set's text, which must decode (its inputs need not be kept).
Priklady prikladyMnoziny(const Mnozina& m, const std::vector<int>& radky);
// 0, 1, ... for every line of the set.
std::vector<int> vsechnyRadky(const Mnozina& m);

// A finished start of the recipe.
struct StartReceptu {
    std::int64_t seed = 0;
    VysledekReceptu v;
    double sekund = 0.0;
};

// Which of two finished starts is better: the higher validation score (when
// there is one), then the lower E, then the earlier start.
bool jeLepsiRecept(const StartReceptu& a, int indexA, const StartReceptu& b, int indexB);

// How far a running start of the recipe is.
struct PrubehStartuReceptu {
    std::atomic<int> stav{StavStartu::ceka};
    PrubehReceptu recept;
};

// A start of the recipe: trenujRecept on trenink, scored on validace.
struct UceniReceptu {
    using Vysledek = StartReceptu;
    using Prubeh = PrubehStartuReceptu;
    const Priklady* trenink;
    const Priklady* validace;
    NastaveniReceptu nastaveni;
    Vysledek operator()(std::int64_t seed, NeuronovaSit& sit, const std::atomic<bool>* preruseni, Prubeh& p) const;
    static bool jeLepsi(const Vysledek& a, int indexA, const Vysledek& b, int indexB) {
        return jeLepsiRecept(a, indexA, b, indexB);
    }
};

// Starts of the default recipe: start k of seed S has seed seedStartu(S, k)
// (or the seeds given), each trains on `trenink`, scored on `validace`; the
// best is kept.
class VicestartovyRecept : public Vicestartovy<UceniReceptu> {
public:
    VicestartovyRecept(const Priklady& trenink, const Priklady& validace, std::int64_t seed, int startu,
                       const NastaveniReceptu& nastaveni);
    // One start for each seed of `seedy`, used as it is.
    VicestartovyRecept(const Priklady& trenink, const Priklady& validace, const std::vector<std::int64_t>& seedy,
                       const NastaveniReceptu& nastaveni);
};

// Writes the network's export to `soubor` exactly as "Výpis vah" and then
// "Uložit" in the window would (the trainer's listing and export code), the
// safe way, an older file kept as "<soubor>~" first. EFCreateError when it
// cannot be written; the returned message says when the backup could not be
// written ("" otherwise).
std::string zapisExport(const NeuronovaSit& sit, const std::string& soubor);
