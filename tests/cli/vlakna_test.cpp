// Training on threads: starts on a pool give what single starts give, the
// best is kept, and an interruption from another thread ends a start at an
// epoch end and lets no further start begin.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "tests/training/ridic.h"
#include "training/trenovani.h"

namespace {

using namespace clitest;

// With a target of 0 and a limit of 100000000 epochs, the flag is what ends the run. The same
// patterns are then trained afresh for exactly v.epoch epochs, so a stop in mid-epoch would show
// as different networks.
TEST(Preruseni, AnInterruptionEndsTheStartAtTheEndOfAnEpoch) {
    const std::vector<std::string> vse = radkyVzoru(), radky(vse.begin(), vse.begin() + 30);
    const DekodovanaMnozina d = dekoduj(radky);
    NastaveniTreninku n;
    n.cil = 0.0;
    n.maxEpoch = 100000000;
    n.krivky = true;
    std::atomic<bool> preruseni{false};
    PrubehStartu prubeh;
    // The request comes from another thread at some moment of the run.
    std::thread hlidac([&] {
        while (prubeh.prezentaci.load() < 20000) std::this_thread::yield();
        // Set only once 20000 presentations are counted. With 30 patterns that falls in epoch 667,
        // since 666 epochs make 19980.
        preruseni.store(true);
    });
    NeuronovaSit sit;
    const VysledekStartu v = trenujStart(d, 3, n, sit, &preruseni, &prubeh);
    // Joined before the first ASSERT, which may leave the test: destroying a joinable std::thread
    // ends the program, and the thread holds preruseni and prubeh by reference.
    hlidac.join();
    EXPECT_TRUE(v.preruseno);
    EXPECT_FALSE(v.dosazeno);
    ASSERT_GE(v.epoch, 20000 / 30);
    // Indexes count from zero, so 29 is the last of the 30 patterns and the epoch was completed.
    EXPECT_EQ(sit.indexVzoru, 29);
    EXPECT_EQ(v.krivka.size(), static_cast<std::size_t>(v.epoch));
    // Exactly the network of a run of that many epochs.
    const Okno o = jakoOkno(radky, 3, PravidloUceni::CelaCast, 0.0, v.epoch);
    ocekavejStejne(sit, o.sit);
}

// Each runner as the typed test drives it: its starts on a small set, one
// of them trained alone, and what must agree between the two.
struct StartyOkna {
    using Starty = VicestartovyTrenink;
    using Vysledek = VysledekStartu;
    // More starts than the three threads the test uses, so a thread has to take further ones.
    static constexpr int k_startu = 7;
    const DekodovanaMnozina d = dekoduj(prvnich(40));
    NastaveniTreninku n;
    StartyOkna() {
        n.cil = 1.0;
        n.maxEpoch = 1500;
        n.krivky = true;
    }
    static std::vector<std::string> prvnich(std::size_t k) {
        const std::vector<std::string> vse = radkyVzoru();
        // k must not exceed the number of sample lines, or the end iterator would lie past the
        // vector.
        return {vse.begin(), vse.begin() + static_cast<std::ptrdiff_t>(k)};
    }
    std::unique_ptr<Starty> starty() const { return std::make_unique<Starty>(d, 1700000000, k_startu, n); }
    // Start i uses the base seed plus i, so start 3 gets 1700000003. The base must stay the one
    // given in starty().
    Vysledek sam(int i, NeuronovaSit& sit) const { return trenujStart(d, 1700000000 + i, n, sit); }
    static void ocekavejStejne(const Starty& t, int i, const Vysledek& s) {
        const Vysledek& v = t.vysledek(i);
        EXPECT_EQ(v.seed, s.seed);
        EXPECT_EQ(v.epoch, s.epoch);
        // Compared without tolerance: running on a pool may not change even the last bit of the
        // error or the curve.
        EXPECT_EQ(v.E, s.E);
        EXPECT_EQ(v.dosazeno, s.dosazeno);
        EXPECT_EQ(v.krivka, s.krivka);
        EXPECT_EQ(t.prubeh(i).epoch.load(), s.epoch);
    }
    // The leading :: is needed. Without it the name would find this member first and the call
    // would recurse without end.
    static bool jeLepsi(const Vysledek& a, int ia, const Vysledek& b, int ib) { return ::jeLepsi(a, ia, b, ib); }
};

// The recipe's starts are kept by their validation.
struct StartyReceptu {
    using Starty = VicestartovyRecept;
    using Vysledek = StartReceptu;
    static constexpr int k_startu = 5;
    Priklady trenink, validace;
    NastaveniReceptu n;
    StartyReceptu() {
        const std::vector<std::string> vse = radkyVzoru();
        Mnozina m;
        for (const std::string& radek : vse) m.radky.Add(radek);
        const Rozdeleni r = rozdelNaRady(static_cast<int>(vse.size()));
        trenink = prikladyMnoziny(m, r.trenink);
        validace = prikladyMnoziny(m, r.validace);
        // ocekavejStejne expects each start to have run all 15 epochs, so the two numbers change
        // together.
        n.maxEpoch = 15;
        n.krivky = true;
    }
    std::unique_ptr<Starty> starty() const { return std::make_unique<Starty>(trenink, validace, 40, k_startu, n); }
    Vysledek sam(int i, NeuronovaSit& sit) const {
        StartReceptu s;
        s.seed = seedStartu(40, i);
        s.v = trenujRecept(trenink, validace, s.seed, n, sit);
        return s;
    }
    static void ocekavejStejne(const Starty& t, int i, const Vysledek& s) {
        const Vysledek& v = t.vysledek(i);
        EXPECT_EQ(v.seed, s.seed);
        EXPECT_EQ(v.v.nejlepsiEpocha, s.v.nejlepsiEpocha);
        EXPECT_EQ(v.v.validace, s.v.validace);
        EXPECT_EQ(v.v.krivkaE, s.v.krivkaE);
        EXPECT_EQ(t.prubeh(i).recept.epoch.load(), 15);
    }
    static bool jeLepsi(const Vysledek& a, int ia, const Vysledek& b, int ib) { return jeLepsiRecept(a, ia, b, ib); }
};

// The fixture is empty; what differs lies in the type parameter, which must supply Starty,
// Vysledek, k_startu, starty(), sam(), ocekavejStejne() and jeLepsi().
template <class T>
class Vicestartovy : public ::testing::Test {};
using Behy = ::testing::Types<StartyOkna, StartyReceptu>;
TYPED_TEST_SUITE(Vicestartovy, Behy);

TYPED_TEST(Vicestartovy, StartsOnThreadsEqualSingleStartsAndTheBestIsKept) {
    using Vysledek = typename TypeParam::Vysledek;
    const TypeParam beh;
    const std::unique_ptr<typename TypeParam::Starty> t = beh.starty();
    int tiku = 0;
    t->spust(3, nullptr, 1, [&] { ++tiku; });
    EXPECT_GE(tiku, 1);
    int nejlepsi = -1;
    Vysledek b;
    for (int i = 0; i < TypeParam::k_startu; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(t->prubeh(i).stav.load(), StavStartu::hotovo);
        NeuronovaSit sit;
        const Vysledek s = beh.sam(i, sit);
        TypeParam::ocekavejStejne(*t, i, s);
        // On the first turn nejlepsi is -1 and the comparison is skipped, so b is not read before
        // it holds a result.
        if (nejlepsi < 0 || TypeParam::jeLepsi(s, i, b, nejlepsi)) {
            nejlepsi = i;
            b = s;
        }
    }
    ASSERT_EQ(t->nejlepsi(), nejlepsi);
    NeuronovaSit sit;
    // The loop dropped each network after its turn, so the winner is trained once more to have its
    // network for the comparison.
    beh.sam(nejlepsi, sit);
    ocekavejStejne(t->nejlepsiSit(), sit);
}

TEST(VicestartovyTrenink, AfterAnInterruptionNoFurtherStartBegins) {
    const DekodovanaMnozina d = dekoduj(radkyVzoru());
    NastaveniTreninku n;
    n.cil = 0.0;
    n.maxEpoch = 100000000;
    std::atomic<bool> preruseni{false};
    VicestartovyTrenink t(d, 1, 50, n);
    // The callback runs while spust is still working, and raises the flag from the live counters
    // of starts 0 and 1.
    t.spust(2, &preruseni, 1, [&] {
        // Both threads are inside a start of their own.
        if (t.prubeh(0).prezentaci.load() > 5000 && t.prubeh(1).prezentaci.load() > 0) preruseni.store(true);
    });
    int hotovych = 0;
    for (int i = 0; i < 50; ++i) {
        const int stav = t.prubeh(i).stav.load();
        EXPECT_NE(stav, VicestartovyTrenink::bezi);
        if (stav == VicestartovyTrenink::hotovo) {
            ++hotovych;
            EXPECT_TRUE(t.vysledek(i).preruseno);
        }
    }
    // Two threads each finish the one start they were in; the other 48 never reach hotovo.
    EXPECT_EQ(hotovych, 2);
    // An interrupted start still counts when the best is chosen.
    EXPECT_GE(t.nejlepsi(), 0);
}

}  // namespace
