// Training for the command line against the window's driver fed line by
// line from its list: the same network after the same epochs, the stop at
// the target or after the last epoch, starts on threads, interruptions.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "files/mnozina.h"
#include "tests/training/ridic.h"
#include "training/trenovani.h"

namespace {

using namespace clitest;

// One run to compare: the first radku lines of the bundled set, trained from seed until the error
// is at most cil or maxEpoch epochs are done. dosazeno is the outcome expected of both sides.
struct Pripad {
    const char* nazev;
    PravidloUceni pravidlo;
    int radku;
    std::int64_t seed;
    int maxEpoch;
    double cil;
    bool dosazeno;
};

const Pripad pripady[] = {
    {"the bundled export's run", PravidloUceni::CelaCast, 100, 1700000000, 1001, 0.0, false},
    {"reaches 1.0", PravidloUceni::CelaCast, 100, 1700000000, 100000, 1.0, true},
    {"reaches 1.0 in its last epoch", PravidloUceni::CelaCast, 100, 1700000000, 857, 1.0, true},
    {"stops one epoch short of 1.0", PravidloUceni::CelaCast, 100, 1700000000, 856, 1.0, false},
    {"proportional reaches 0.5", PravidloUceni::Umerne, 100, 1700000005, 100000, 0.5, true},
    {"25 lines: epochs across ticks", PravidloUceni::CelaCast, 25, 1234567890, 333, 0.0, false},
    {"37 lines, proportional", PravidloUceni::Umerne, 37, 42, 250, 0.0, false},
    {"one line", PravidloUceni::CelaCast, 1, 5, 77, 0.0, false},
    {"a target reached in the first epoch", PravidloUceni::CelaCast, 20, 11, 50, 100.0, true},
};

// Trains each case twice from the same seed, once with trenujStart on the decoded set and once
// with jakoOkno on the text lines, and demands identical networks, epoch counts and error curves.
TEST(TrenujStart, EqualsTheWindowsDriverAfterTheSameEpochs) {
    const std::vector<std::string> vse = radkyVzoru();
    for (const Pripad& p : pripady) {
        SCOPED_TRACE(p.nazev);
        // Needs at least p.radku lines in the bundled file, 100 at most in this table; fewer would
        // put the end iterator out of range.
        const std::vector<std::string> radky(vse.begin(), vse.begin() + p.radku);
        const DekodovanaMnozina d = dekoduj(radky);
        NastaveniTreninku n;
        n.pravidlo = p.pravidlo;
        n.cil = p.cil;
        n.maxEpoch = p.maxEpoch;
        n.krivky = true;
        NeuronovaSit sit;
        const VysledekStartu v = trenujStart(d, p.seed, n, sit);
        const Okno o = jakoOkno(radky, p.seed, p.pravidlo, p.cil, p.maxEpoch);
        ocekavejStejne(sit, o.sit);
        EXPECT_EQ(v.dosazeno, p.dosazeno);
        EXPECT_EQ(v.dosazeno, o.dosazeno);
        EXPECT_EQ(v.epoch, o.epoch);
        // A run that reaches its target may stop well before the limit, so only the others must
        // use up every epoch.
        if (!p.dosazeno) {
            EXPECT_EQ(v.epoch, p.maxEpoch);
        }
        EXPECT_EQ(v.E, o.sit.chybaE);
        // Vector equality also covers the length: one error for each epoch, the last included.
        EXPECT_EQ(v.krivka, o.E);
        EXPECT_EQ(v.seed, p.seed);
        EXPECT_FALSE(v.preruseno);
    }
}

TEST(TrenujStart, NoEpochGivesTheInitialWeightsOfItsSecond) {
    const DekodovanaMnozina d = dekoduj(radkyVzoru());
    NastaveniTreninku n;
    n.maxEpoch = 0;
    NeuronovaSit sit;
    const VysledekStartu v = trenujStart(d, 1600000000, n, sit);
    // The 1.0 has to match the target that n leaves at its default, because ocekavejStejne
    // compares pozadChyba too.
    const Okno o = jakoOkno(radkyVzoru(), 1600000000, PravidloUceni::CelaCast, 1.0, 0);
    ocekavejStejne(sit, o.sit);
    EXPECT_EQ(v.epoch, 0);
    EXPECT_FALSE(v.dosazeno);
}

TEST(TrenujStart, FromAnExportsWeights) {
    const std::vector<std::string> radky = radkyVzoru();
    const DekodovanaMnozina d = dekoduj(radky);
    VahyExportu vahy;
    NeuronovaSit zdroj;
    inicializujSit(zdroj, [] { return std::time_t(99); });
    std::memcpy(vahy.wSkryt, zdroj.wSkryt, sizeof vahy.wSkryt);
    std::memcpy(vahy.wVyst, zdroj.wVyst, sizeof vahy.wVyst);
    // Thresholds of 0, 0.25, 0.5 and so on, and below from 0 down in steps of 0.125, differ for
    // each neuron, so a skipped or swapped one would show.
    for (int h = 0; h < k_neur_skryt; ++h) vahy.skrytPrahy[h] = 0.25f * h;
    for (int o = 0; o < k_neur_vystup; ++o) vahy.vystPrahy[o] = -0.125f * o;
    NastaveniTreninku n;
    n.cil = 0.0;
    n.maxEpoch = 40;
    // Only the address is stored, so vahy has to outlive both trenujStart calls below.
    n.pocatek = &vahy;
    NeuronovaSit sit;
    const VysledekStartu v = trenujStart(d, 5, n, sit);
    const Okno o = jakoOkno(radky, 5, PravidloUceni::CelaCast, 0.0, 40, &vahy);
    ocekavejStejne(sit, o.sit);
    EXPECT_EQ(v.epoch, 40);
    // The seed plays no part.
    NeuronovaSit jina;
    trenujStart(d, 123456, n, jina);
    ocekavejStejne(sit, jina);
}

TEST(TrenujStart, AnInterruptionBeforeTheStartStillFinishesItsFirstEpoch) {
    const DekodovanaMnozina d = dekoduj(radkyVzoru());
    // Already set before training begins, yet the result must be one whole epoch, not an untouched
    // or half-trained network.
    const std::atomic<bool> preruseni{true};
    NastaveniTreninku n;
    NeuronovaSit sit;
    const VysledekStartu v = trenujStart(d, 8, n, sit, &preruseni);
    EXPECT_EQ(v.epoch, 1);
    EXPECT_TRUE(v.preruseno);
    // With maxEpoch 1 the window's side stops after the last line of its first epoch, the same
    // point the interrupted start must end at.
    ocekavejStejne(sit, jakoOkno(radkyVzoru(), 8, PravidloUceni::CelaCast, 1.0, 1).sit);
}

// The number after each result is the index of its start; it decides only when the other two
// criteria tie.
TEST(JeLepsi, ReachedFirstThenTheLowerErrorThenTheEarlierStart) {
    auto v = [](bool dosazeno, float E) {
        VysledekStartu r;
        r.dosazeno = dosazeno;
        r.E = E;
        return r;
    };
    // Reaching the target wins although both the error, 0.99 against 0.5, and the index are
    // higher.
    EXPECT_TRUE(jeLepsi(v(true, 0.99f), 5, v(false, 0.5f), 0));
    EXPECT_FALSE(jeLepsi(v(false, 0.5f), 0, v(true, 0.99f), 5));
    EXPECT_TRUE(jeLepsi(v(true, 0.7f), 3, v(true, 0.9f), 1));
    EXPECT_TRUE(jeLepsi(v(false, 2.0f), 3, v(false, 2.5f), 1));
    // With equal outcome and error the lower index wins; the swapped call below must be false, so
    // that exactly one of two starts is better.
    EXPECT_TRUE(jeLepsi(v(true, 0.9f), 1, v(true, 0.9f), 3));
    EXPECT_FALSE(jeLepsi(v(true, 0.9f), 3, v(true, 0.9f), 1));
}

}  // namespace
