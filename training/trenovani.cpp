/*
 * Trains networks without a window, one start at a time or many in parallel. trenujStart drives
 * the window's own training object in a loop, while Vicestartovy runs a list of seeds through
 * naVlaknech and leaves the training and the comparison of results to its parameter U. Each start
 * trains a network of its own, and under a lock the best one so far is kept. Progress goes out and
 * the request to stop comes in through atomics. The remaining functions turn set lines into packed
 * examples and write the weights to a file.
 */
#include "training/trenovani.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "files/Vahy.h"
#include "platform/toolkit/core/TStrings.h"

namespace {

// Needs no timer or buttons: the loop of trenujStart is the timer.
class Pozorovatel : public PozorovatelTreninku {
public:
    // Either pointer may be null, which switches that report off.
    Pozorovatel(std::vector<float>* krivka, PrubehStartu* prubeh) : krivka_(krivka), prubeh_(prubeh) {}
    void casovac(bool) override {}
    void povolTlacitka(bool) override {}
    void epochaPokracuje(float chybaE, std::int32_t pocetEpoch) override {
        if (krivka_) krivka_->push_back(chybaE);
        if (prubeh_) {
            // The two stores are separate and relaxed, so a reader may briefly see the new epoch
            // beside the previous error. That is enough for a progress display but not for a
            // result.
            prubeh_->epoch.store(pocetEpoch, std::memory_order_relaxed);
            prubeh_->E.store(chybaE, std::memory_order_relaxed);
        }
    }
    void uceniDokonceno(float, std::int32_t, TDateTime) override {}

private:
    std::vector<float>* krivka_;
    PrubehStartu* prubeh_;
};

}  // namespace

VysledekStartu trenujStart(const DekodovanaMnozina& mnozina, std::int64_t seed, const NastaveniTreninku& n,
                           NeuronovaSit& sit, const std::atomic<bool>* preruseni, PrubehStartu* prubeh) {
    const auto zacatek = std::chrono::steady_clock::now();
    VysledekStartu v;
    v.seed = seed;
    // Starts from a fresh network, so nothing the caller left in sit can influence the run.
    sit = NeuronovaSit();
    inicializujSitSekundou(sit, static_cast<std::time_t>(seed));
    // Given initial weights have to come after the seeding, which would otherwise overwrite them.
    if (n.pocatek) pouzijVahy(*n.pocatek, sit);
    sit.pozadChyba = n.cil;

    TStrings vysledky;
    Pozorovatel pozorovatel(n.krivky ? &v.krivka : nullptr, prubeh);
    Trenink trenink(sit, mnozina, vysledky, pozorovatel, n.pravidlo);
    trenink.ucit();

    const long long radku = static_cast<long long>(mnozina.vstupy.size());
    // The limit in presentations: 100 lines and 3 epochs make 300. A negative maxEpoch counts as
    // 0, and the loop then ends in its first round with no epoch done.
    const long long celkem = radku * std::max(n.maxEpoch, 0);
    long long hotovo = 0;  // presentations; each iteration that goes on makes one
    auto prerusit = [&] { return preruseni && preruseni->load(std::memory_order_relaxed); };
    while (trenink.stav() == StavTreninku::Bezi) {
        const bool naKonciEpochy = hotovo > 0 && radku > 0 && hotovo % radku == 0;
        if (hotovo == celkem || (naKonciEpochy && prerusit())) {
            // The epoch end the window's next iteration would take: it stops
            // there when E is not above the required error.
            if (hotovo > 0 && sit.chybaE <= sit.pozadChyba) trenink.tik(1);
            // Reaching the epoch limit is not an interruption; only a stop short of it is.
            v.preruseno = hotovo != celkem;
            break;
        }
        // Never goes past the limit, because the test above looks for hotovo equal to celkem and
        // would miss a larger value.
        long long davka = std::min<long long>(k_vzoruZaTik, celkem - hotovo);
        // After a request to stop, the run still finishes its epoch: with 100 lines and 250
        // presentations made, at most 50 more are taken. A request that arrives before the first
        // presentation still allows one whole epoch, since an epoch end needs hotovo above 0.
        if (prerusit() && radku > 0) davka = std::min(davka, radku - hotovo % radku);
        trenink.tik(static_cast<int>(davka));
        hotovo += davka;
        if (prubeh) prubeh->prezentaci.fetch_add(davka, std::memory_order_relaxed);
    }
    v.dosazeno = trenink.stav() == StavTreninku::Zastaveno;
    v.epoch = hotovo > 0 ? sit.pocetEpoch + 1 : 0;
    v.E = sit.chybaE;
    // The observer gets an error only for an epoch that another one follows, so the last error is
    // added here and the curve has one value for each epoch.
    if (n.krivky && v.epoch > 0) v.krivka.push_back(sit.chybaE);
    if (prubeh) {
        prubeh->epoch.store(v.epoch, std::memory_order_relaxed);
        prubeh->E.store(v.E, std::memory_order_relaxed);
    }
    v.sekund = std::chrono::duration<double>(std::chrono::steady_clock::now() - zacatek).count();
    return v;
}

// A start that met the required error beats one that did not, then the lower error wins. The index
// settles a tie, so the winner does not depend on which thread finished first.
bool jeLepsi(const VysledekStartu& a, int indexA, const VysledekStartu& b, int indexB) {
    if (a.dosazeno != b.dosazeno) return a.dosazeno;
    if (a.E != b.E) return a.E < b.E;
    return indexA < indexB;
}

// Calls prace for the indices 0 to k - 1, each at most once, and returns when all threads have
// ended. kazdyTik runs on the calling thread. Neither may throw: an exception leaving a thread's
// function ends the program, and so does one that unwinds the wait below while threads are still
// unjoined.
void naVlaknech(int k, int vlaken, const std::atomic<bool>* preruseni, int tikMs, const std::function<void()>& kazdyTik,
                const std::function<void(int)>& prace) {
    // Eight threads for 3 jobs become 3. With no jobs there is still one thread, which takes index
    // 0, finds it too high and ends.
    vlaken = std::max(1, std::min(vlaken, k));
    std::atomic<int> dalsi{0};
    std::mutex zamek;
    std::condition_variable skoncili;
    // Holds the full number before any thread starts, so quick threads cannot bring it to zero
    // while others are still being created. Once they run, it is changed only under zamek.
    int bezicich = vlaken;

    auto pracuj = [&] {
        for (;;) {
            // Checked before an index is taken, so a stop leaves the remaining jobs unstarted. A
            // job already running has to watch the flag itself.
            if (preruseni && preruseni->load(std::memory_order_relaxed)) break;
            const int i = dalsi.fetch_add(1);
            if (i >= k) break;
            prace(i);
        }
        std::lock_guard<std::mutex> z(zamek);
        if (--bezicich == 0) skoncili.notify_all();
    };

    std::vector<std::thread> vlakna;
    vlakna.reserve(static_cast<std::size_t>(vlaken));
    for (int t = 0; t < vlaken; ++t) {
        try {
            vlakna.emplace_back(pracuj);
        } catch (const std::system_error&) {
            // Fewer threads than asked for do the same work.
            std::lock_guard<std::mutex> z(zamek);
            // Takes off the threads that will never report: if the fourth of 8 fails, t is 3 and 5
            // are removed. Without this the wait below would never end.
            bezicich -= vlaken - t;
            break;
        }
    }
    if (vlakna.empty()) throw Exception("nelze spustit žádné vlákno tréninku");
    {
        std::unique_lock<std::mutex> z(zamek);
        while (bezicich > 0) {
            skoncili.wait_for(z, std::chrono::milliseconds(tikMs));
            // Also covers spurious wake-ups, since the loop goes by the count and not by the
            // reason for waking.
            if (bezicich == 0 || !kazdyTik) continue;
            // The lock is released during the callback because finishing threads need it to count
            // themselves off.
            z.unlock();
            kazdyTik();
            z.lock();
        }
    }
    for (std::thread& t : vlakna) t.join();
    // One more call after the last job, so the caller sees the final state even when all the work
    // took less than one tick.
    if (kazdyTik) kazdyTik();
}

template <class U>
Vicestartovy<U>::Vicestartovy(U uceni, std::vector<std::int64_t> seedy)
    : uceni_(std::move(uceni)),
      seedy_(std::move(seedy)),
      vysledky_(seedy_.size()),
      prubeh_(new Prubeh[seedy_.size()]),
      nejlepsiSit_(new NeuronovaSit) {}

template <class U>
Vicestartovy<U>::~Vicestartovy() = default;

template <class U>
void Vicestartovy<U>::spust(int vlaken, const std::atomic<bool>* preruseni, int tikMs,
                            const std::function<void()>& kazdyTik) {
    // Guards the index of the best start, its network and the results while starts finish on
    // several threads.
    std::mutex zamek;
    naVlaknech(startu(), vlaken, preruseni, tikMs, kazdyTik, [&](int i) {
        std::unique_ptr<NeuronovaSit> sit(new NeuronovaSit);
        Prubeh& p = prubeh_[static_cast<std::size_t>(i)];
        p.stav.store(bezi, std::memory_order_release);
        Vysledek v = uceni_(seedy_[static_cast<std::size_t>(i)], *sit, preruseni, p);
        {
            std::lock_guard<std::mutex> z(zamek);
            // A negative index means that no start has finished yet. The best start's result is
            // already stored, because it was written under this same lock.
            if (nejlepsi_ < 0 || U::jeLepsi(v, i, vysledky_[static_cast<std::size_t>(nejlepsi_)], nejlepsi_)) {
                nejlepsi_ = i;
                *nejlepsiSit_ = *sit;
            }
            vysledky_[static_cast<std::size_t>(i)] = std::move(v);
        }
        // Set last and with release order, so a thread that reads this state with acquire order
        // also sees the stored result.
        p.stav.store(hotovo, std::memory_order_release);
    });
}

// The template's members are defined in this source, so other sources can link only with the types
// named here. A new U needs its own line.
template class Vicestartovy<UceniOkna>;
template class Vicestartovy<UceniReceptu>;

VysledekStartu UceniOkna::operator()(std::int64_t seed, NeuronovaSit& sit, const std::atomic<bool>* preruseni,
                                     Prubeh& p) const {
    return trenujStart(*mnozina, seed, nastaveni, sit, preruseni, &p);
}

namespace {
// Seed 100 with 3 starts gives 100, 101 and 102; zero or fewer starts give an empty list.
std::vector<std::int64_t> poSobe(std::int64_t prvni, int startu) {
    std::vector<std::int64_t> s;
    for (int i = 0; i < startu; ++i) s.push_back(prvni + i);
    return s;
}
}  // namespace

// Only the address of mnozina is kept, so the set must outlive the training.
VicestartovyTrenink::VicestartovyTrenink(const DekodovanaMnozina& mnozina, std::int64_t prvniSeed, int startu,
                                         const NastaveniTreninku& nastaveni)
    : Vicestartovy(UceniOkna{&mnozina, nastaveni}, poSobe(prvniSeed, startu)) {}

// radky holds line indices from 0, and the examples keep its order and repeats. Each line must
// have at least k_neur_vstup characters, because the reads below are not range-checked.
Priklady prikladyMnoziny(const Mnozina& m, const std::vector<int>& radky) {
    Priklady p;
    p.obrazy.reserve(radky.size());
    p.cislice.reserve(radky.size());
    for (int i : radky) {
        const std::string_view radek = m.radky.LineView(i);
        RadkyObrazu r{};
        // Packs each picture row into one byte, its leftmost pixel in the lowest bit: pixel
        // k_sloupcuObrazu is bit 0 of row 1.
        for (int j = 0; j < k_neur_vstup; ++j)
            if (radek[static_cast<std::size_t>(j)] == '1')
                r[static_cast<std::size_t>(j / k_sloupcuObrazu)] |=
                    static_cast<std::uint8_t>(1u << (j % k_sloupcuObrazu));
        p.obrazy.push_back(r);
        p.cislice.push_back(cisliceRadku(m, i));
    }
    return p;
}

std::vector<int> vsechnyRadky(const Mnozina& m) {
    std::vector<int> r(static_cast<std::size_t>(m.radky.Count()));
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<int>(i);
    return r;
}

// The higher validation score comes first here, and the training error only separates equal
// scores. The index again keeps the choice independent of thread timing.
bool jeLepsiRecept(const StartReceptu& a, int indexA, const StartReceptu& b, int indexB) {
    if (a.v.validace != b.v.validace) return a.v.validace > b.v.validace;
    if (a.v.E != b.v.E) return a.v.E < b.v.E;
    return indexA < indexB;
}

namespace {
std::vector<std::int64_t> seedyStartu(std::int64_t seed, int startu) {
    std::vector<std::int64_t> s;
    for (int i = 0; i < startu; ++i) s.push_back(seedStartu(seed, i));
    return s;
}
}  // namespace

StartReceptu UceniReceptu::operator()(std::int64_t seed, NeuronovaSit& sit, const std::atomic<bool>* preruseni,
                                      Prubeh& p) const {
    const auto zacatek = std::chrono::steady_clock::now();
    StartReceptu s;
    s.seed = seed;
    s.v = trenujRecept(*trenink, *validace, seed, nastaveni, sit, preruseni, &p.recept);
    s.sekund = std::chrono::duration<double>(std::chrono::steady_clock::now() - zacatek).count();
    return s;
}

VicestartovyRecept::VicestartovyRecept(const Priklady& trenink, const Priklady& validace, std::int64_t seed, int startu,
                                       const NastaveniReceptu& nastaveni)
    : VicestartovyRecept(trenink, validace, seedyStartu(seed, startu), nastaveni) {}

VicestartovyRecept::VicestartovyRecept(const Priklady& trenink, const Priklady& validace,
                                       const std::vector<std::int64_t>& seedy, const NastaveniReceptu& nastaveni)
    : Vicestartovy(UceniReceptu{&trenink, &validace, nastaveni}, seedy) {}

std::string zapisExport(const NeuronovaSit& sit, const std::string& soubor) {
    TStrings skryte, vystupni, skrytePrahy, vystupniPrahy;
    SeznamyVah seznamy{skryte, vystupni, skrytePrahy, vystupniPrahy};
    vypisVah(sit, seznamy);
    ExportVah exportVah;
    // Marks the lists as filled, so it comes after vypisVah and before the save.
    exportVah.vypsano();
    return exportVah.uloz(seznamy, soubor);
}
