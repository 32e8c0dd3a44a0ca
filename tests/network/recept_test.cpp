// The default training recipe: its split into series and what it keeps of
// a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "network/kvantovani.h"
#include "network/recept.h"
#include "network/rozvrh.h"

namespace {

TEST(RozdeleniNaRady, HoldsOutEveryFifthWholeSeriesAndNothingWithFewerThanFive) {
    // 95, 149 and 49: the partial last series would be a fifth one; it trains.
    struct {
        int radku;
        std::vector<int> drzeneRady;
    } const pripady[] = {
        {100, {4, 9}}, {50, {4}},         {57, {4}}, {49, {}},      {10, {}},
        {0, {}},       {153, {4, 9, 14}}, {95, {4}}, {149, {4, 9}}, {91, {4}},
    };
    for (const auto& p : pripady) {
        const Rozdeleni r = rozdelNaRady(p.radku);
        std::vector<int> cekane;
        for (int s : p.drzeneRady)
            for (int d = 0; d < 10; ++d) cekane.push_back(10 * s + d);
        EXPECT_EQ(r.validace, cekane) << p.radku;
        EXPECT_EQ(r.trenink.size() + r.validace.size(), static_cast<std::size_t>(p.radku));
        for (int i : r.trenink)
            for (int v : r.validace) ASSERT_NE(i / 10, v / 10) << "series " << i / 10 << " is split";
        for (int i = p.radku / 10 * 10; i < p.radku; ++i)
            EXPECT_NE(std::find(r.trenink.begin(), r.trenink.end(), i), r.trenink.end()) << "line " << i;
    }
}

TEST(SeedStartu, NoTwoSeedsOfRunsShareAStart) {
    std::vector<std::int64_t> vsechny;
    for (std::int64_t seed : {0LL, 1LL, 2LL, 3LL, 1LL << 40, (1LL << 62) - 1})
        for (int k = 0; k < 64; ++k) {
            const std::int64_t s = seedStartu(seed, k);
            EXPECT_EQ(s, seedStartu(seed, k));
            EXPECT_GE(s, 0);
            EXPECT_LT(s, 1LL << 53);  // exact as a double, so in every JSON reader
            vsechny.push_back(s);
        }
    std::sort(vsechny.begin(), vsechny.end());
    EXPECT_EQ(std::adjacent_find(vsechny.begin(), vsechny.end()), vsechny.end());
}

// ---- training -----------------------------------------------------------------

Priklady nactiRady(int od, int kolik) {
    std::ifstream f(WB_DATA_DIR "/Vzory.txt", std::ios::binary);
    Priklady p;
    int i = 0;
    for (std::string s; std::getline(f, s); ++i) {
        if (i < od * 10 || i >= (od + kolik) * 10) continue;
        Obraz o;
        for (int j = 0; j < k_neur_vstup; ++j) o[j] = s[static_cast<std::size_t>(j)] == '1';
        p.pridej(o, i % 10);
    }
    return p;
}

bool stejneVahy(const NeuronovaSit& a, const NeuronovaSit& b) {
    // Weights and thresholds alone are compared, bit for bit; differences elsewhere in the record
    // do not count.
    return std::memcmp(a.wSkryt, b.wSkryt, sizeof a.wSkryt) == 0 &&
           std::memcmp(a.wVyst, b.wVyst, sizeof a.wVyst) == 0 &&
           std::memcmp(a.skrytPrahy, b.skrytPrahy, sizeof a.skrytPrahy) == 0 &&
           std::memcmp(a.vystPrahy, b.vystPrahy, sizeof a.vystPrahy) == 0;
}

NastaveniReceptu kratce(int epoch) {
    NastaveniReceptu n;
    n.maxEpoch = epoch;
    // More than any epoch count used here, so patience can't end a run unless a test lowers it.
    n.trpelivost = 1000000;
    n.krivky = true;
    return n;
}

TEST(TrenujRecept, TheSameSeedGivesTheSameNetworkAndItLearns) {
    const Priklady trenink = nactiRady(0, 8), validace = nactiRady(8, 2);
    NeuronovaSit a, b, c;
    const VysledekReceptu va = trenujRecept(trenink, validace, 11, kratce(30), a);
    trenujRecept(trenink, validace, 11, kratce(30), b);
    trenujRecept(trenink, validace, 12, kratce(30), c);
    EXPECT_TRUE(stejneVahy(a, b));
    EXPECT_FALSE(stejneVahy(a, c));
    EXPECT_EQ(va.epoch, 30);
    ASSERT_EQ(va.krivkaE.size(), 30u);
    EXPECT_LT(va.krivkaE.back(), va.krivkaE.front() / 4);
    EXPECT_GT(presnostPrisne(a, trenink), 0.9);
    // What is reported of the kept epoch is what its weights do.
    EXPECT_EQ(va.validace, presnostPrisne(a, validace));
    // Epochs count from 1 and the curve from index 0, hence the - 1. The curve stores floats, so
    // the reported value is narrowed before the exact comparison.
    EXPECT_EQ(static_cast<float>(va.validace), va.krivkaValidace[static_cast<std::size_t>(va.nejlepsiEpocha - 1)]);
}

// Validation labels one digit off: the better the network learns, the worse
// it validates, so the best validated epoch is among the first.
Priklady posunuteCislice(Priklady p) {
    for (int& c : p.cislice) c = (c + 1) % 10;
    return p;
}

TEST(TrenujRecept, KeepsTheWeightsOfTheBestValidatedEpoch) {
    const Priklady trenink = nactiRady(0, 8), validace = posunuteCislice(nactiRady(0, 8));
    NeuronovaSit dlouho, kratce_;
    const VysledekReceptu v = trenujRecept(trenink, validace, 5, kratce(40), dlouho);
    EXPECT_EQ(v.epoch, 40);
    ASSERT_GT(v.nejlepsiEpocha, 0);
    // The best epoch has to come well before the 40th, or keeping the last weights would pass as
    // well.
    ASSERT_LT(v.nejlepsiEpocha, 10);
    EXPECT_FALSE(v.trpelivost);
    // A run stopped right at the kept epoch ends with the same weights.
    const VysledekReceptu w = trenujRecept(trenink, validace, 5, kratce(v.nejlepsiEpocha), kratce_);
    EXPECT_EQ(w.nejlepsiEpocha, v.nejlepsiEpocha);
    EXPECT_TRUE(stejneVahy(dlouho, kratce_));
    EXPECT_EQ(v.E, v.krivkaE[static_cast<std::size_t>(v.nejlepsiEpocha - 1)]);
}

TEST(TrenujRecept, KeepingTheLastEpochTrainsEveryEpochAndKeepsItsWeights) {
    const Priklady trenink = nactiRady(0, 8), validace = posunuteCislice(nactiRady(0, 8));
    NastaveniReceptu n = kratce(25);
    n.trpelivost = 2;
    n.posledni = true;
    NeuronovaSit posledni, znovu, nejlepsi;
    const VysledekReceptu v = trenujRecept(trenink, validace, 5, n, posledni);
    EXPECT_EQ(v.epoch, 25);
    EXPECT_EQ(v.nejlepsiEpocha, 25);
    EXPECT_FALSE(v.trpelivost);
    EXPECT_EQ(v.E, v.krivkaE.back());
    EXPECT_EQ(v.validace, presnostPrisne(posledni, validace));
    // The last epoch's weights do not depend on the validation set.
    trenujRecept(trenink, Priklady{}, 5, n, znovu);
    EXPECT_TRUE(stejneVahy(posledni, znovu));
    // Keeping the best validated one here keeps an early epoch.
    const VysledekReceptu b = trenujRecept(trenink, validace, 5, kratce(25), nejlepsi);
    ASSERT_LT(b.nejlepsiEpocha, 25);
    EXPECT_FALSE(stejneVahy(posledni, nejlepsi));
}

TEST(TrenujRecept, EachEndKeepsTheBestNetworkSeen) {
    const Priklady trenink = nactiRady(0, 8), validace = posunuteCislice(nactiRady(0, 8)), zadna;
    NeuronovaSit sit, nejlepsi;
    {
        SCOPED_TRACE("patience: the run ends that many epochs after the best one");
        NastaveniReceptu n = kratce(400);
        // If epoch 3 were the best, the run would end after epoch 10.
        n.trpelivost = 7;
        const VysledekReceptu v = trenujRecept(trenink, validace, 5, n, sit);
        EXPECT_TRUE(v.trpelivost);
        EXPECT_EQ(v.epoch, v.nejlepsiEpocha + 7);
        trenujRecept(trenink, validace, 5, kratce(v.nejlepsiEpocha), nejlepsi);
        EXPECT_TRUE(stejneVahy(sit, nejlepsi));
    }
    {
        SCOPED_TRACE("target: stops at the first epoch with E at most the target");
        NastaveniReceptu n = kratce(400);
        n.cil = 10.0;
        const VysledekReceptu v = trenujRecept(trenink, zadna, 5, n, sit);
        EXPECT_TRUE(v.dosazeno);
        // Two epochs are needed to read the one before the last, which must still be above the
        // target.
        ASSERT_GE(v.krivkaE.size(), 2u);
        EXPECT_LE(v.krivkaE.back(), 10.0f);
        EXPECT_GT(v.krivkaE[v.krivkaE.size() - 2], 10.0f);
        // Without validation the kept epoch is the one of the lowest E.
        EXPECT_EQ(v.E, *std::min_element(v.krivkaE.begin(), v.krivkaE.end()));
        // An accuracy is never negative, so -1 can stand for no validation.
        EXPECT_EQ(v.validace, -1.0);
    }
    {
        SCOPED_TRACE("interruption: the request ends the start before its next epoch");
        // The flag is up before training starts, so no epoch runs and the best epoch stays 0,
        // which no real epoch has as they count from 1.
        std::atomic<bool> preruseni{true};
        const VysledekReceptu v = trenujRecept(trenink, validace, 5, kratce(400), sit, &preruseni);
        EXPECT_TRUE(v.preruseno);
        EXPECT_EQ(v.epoch, 0);
        EXPECT_EQ(v.nejlepsiEpocha, 0);
    }
}

// ---- the cosine schedule and the last epoch -----------------------------------

TEST(KosinovaRychlost, FallsFromTheWholeRateToZeroOverTheRun) {
    struct {
        long long krok, kroku;
        double cekana;
    } const pripady[] = {
        {0, 100, 0.001},         // the first update takes the whole rate
        {50, 100, 0.0005},       // halfway, half
        {25, 100, 0.000853553},  // (1 + cos(pi / 4)) / 2
        {99, 100, 2.4672e-7},    // the last one next to nothing
        {100, 100, 0.0},         // past the run: nothing
        {7, 0, 0.001},           // a run without updates keeps the rate
    };
    for (const auto& p : pripady)
        EXPECT_NEAR(kosinovaRychlost(0.001, p.krok, p.kroku), p.cekana, 1e-9) << p.krok << " of " << p.kroku;
    for (long long k = 1; k < 100; ++k) ASSERT_LT(kosinovaRychlost(0.001, k, 100), kosinovaRychlost(0.001, k - 1, 100));
    // Batches of 16: 80 pictures in 5 updates, 81 in 6.
    EXPECT_EQ(krokuZaEpochu(80, 16), 5);
    EXPECT_EQ(krokuZaEpochu(81, 16), 6);
    EXPECT_EQ(krokuZaEpochu(3, 0), 3);
}

TEST(TrenujRecept, TheCosineRunTrainsEveryEpochAndKeepsTheLast) {
    const Priklady trenink = nactiRady(0, 8), validace = posunuteCislice(nactiRady(0, 8));
    NastaveniReceptu n = kratce(30);
    n.kosinus = true;
    n.posledni = true;
    n.trpelivost = 1;  // would stop at once; the last-epoch rule trains on
    NeuronovaSit sit, znovu, stalaRychlost, kratsi;
    const VysledekReceptu v = trenujRecept(trenink, validace, 9, n, sit);
    EXPECT_EQ(v.epoch, 30);
    EXPECT_EQ(v.nejlepsiEpocha, 30);
    EXPECT_FALSE(v.trpelivost);
    EXPECT_EQ(v.E, v.krivkaE.back());
    EXPECT_EQ(v.validace, presnostPrisne(sit, validace));
    trenujRecept(trenink, validace, 9, n, znovu);
    EXPECT_TRUE(stejneVahy(sit, znovu));
    // The schedule is the run's own: a constant rate, or the same epochs of
    // a longer run, give other weights.
    NastaveniReceptu m = n;
    m.kosinus = false;
    trenujRecept(trenink, validace, 9, m, stalaRychlost);
    EXPECT_FALSE(stejneVahy(sit, stalaRychlost));
    NastaveniReceptu delsi = n;
    delsi.maxEpoch = 60;
    delsi.cil = 0.0;  // never reached: stops only at the cap
    NastaveniReceptu pul = delsi;
    pul.maxEpoch = 30;
    trenujRecept(trenink, validace, 9, pul, kratsi);
    EXPECT_TRUE(stejneVahy(kratsi, sit));
    const VysledekReceptu d = trenujRecept(trenink, validace, 9, delsi, kratsi);
    EXPECT_EQ(d.epoch, 60);
    EXPECT_NE(d.krivkaE[29], v.krivkaE[29]);
}

// ---- the integer profiles' grid -----------------------------------------------

VahyMrizky vahy(const NeuronovaSit& s) {
    VahyMrizky v;
    std::memcpy(v.wSkryt, s.wSkryt, sizeof v.wSkryt);
    std::memcpy(v.skrytPrahy, s.skrytPrahy, sizeof v.skrytPrahy);
    std::memcpy(v.wVyst, s.wVyst, sizeof v.wVyst);
    std::memcpy(v.vystPrahy, s.vystPrahy, sizeof v.vystPrahy);
    return v;
}

bool stejne(const VahyMrizky& a, const VahyMrizky& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the profile's own quantiser makes of these weights is tested with it
// (tests/cli); here: the grid is a fixed point, and no weight moves far.
TEST(NaMrizku, TheGridIsAFixedPointNearTheWeights) {
    Nahoda n(3);
    for (const MrizkaProfilu m : {MrizkaProfilu::Int8, MrizkaProfilu::Int16}) {
        const double maxQ = m == MrizkaProfilu::Int8 ? 127.0 : 32767.0;
        const double nejmensiKrok = 16.0 / (255.0 * (m == MrizkaProfilu::Int8 ? 256.0 : 65536.0));
        for (int pokus = 0; pokus < 50; ++pokus) {
            VahyMrizky v;
            const double rozsah = 0.01 + 40.0 * n.realne();
            for (auto& r : v.wSkryt)
                for (float& w : r) w = static_cast<float>((2 * n.realne() - 1) * rozsah);
            for (float& t : v.skrytPrahy) t = static_cast<float>((2 * n.realne() - 1) * 20);
            for (auto& r : v.wVyst)
                for (float& w : r) w = static_cast<float>((2 * n.realne() - 1) * rozsah);
            for (float& t : v.vystPrahy) t = static_cast<float>((2 * n.realne() - 1) * 20);
            const VahyMrizky g = naMrizku(v, m), g2 = naMrizku(g, m);
            ASSERT_EQ(std::memcmp(g2.wSkryt, g.wSkryt, sizeof g.wSkryt), 0) << "moved again, try " << pokus;
            ASSERT_EQ(std::memcmp(g2.skrytPrahy, g.skrytPrahy, sizeof g.skrytPrahy), 0) << "try " << pokus;
            EXPECT_EQ(std::memcmp(g.vystPrahy, v.vystPrahy, sizeof v.vystPrahy), 0);
            for (int h = 0; h < k_neur_skryt; ++h) {
                double nejvetsi = 0;
                for (int j = 0; j < k_neur_vstup; ++j) nejvetsi = std::max(nejvetsi, std::fabs((double)v.wSkryt[j][h]));
                const double krok = nejvetsi / maxQ + nejmensiKrok;
                for (int j = 0; j < k_neur_vstup; ++j)
                    ASSERT_LE(std::fabs(g.wSkryt[j][h] - v.wSkryt[j][h]), krok) << "hidden " << h << " input " << j;
            }
            for (int h = 0; h < k_neur_skryt; ++h)
                for (int o = 0; o < k_neur_vystup; ++o)
                    ASSERT_NEAR(g2.wVyst[h][o], g.wVyst[h][o], 1e-6 * std::fabs(g.wVyst[h][o]));
        }
    }
}

TEST(DoucNaMrizce, TrainsOnAndLeavesTheWeightsOnTheGrid) {
    const Priklady trenink = nactiRady(0, 10);
    NeuronovaSit sit;
    trenujRecept(trenink, Priklady{}, 4, kratce(40), sit);
    const NeuronovaSit pred = sit;
    NastaveniReceptu n = kratce(20);
    n.rychlost = 0.0003;
    n.kosinus = true;
    const VysledekReceptu v = doucNaMrizce(trenink, 4, n, MrizkaProfilu::Int8, sit);
    EXPECT_EQ(v.epoch, 20);
    EXPECT_FALSE(stejneVahy(sit, pred));
    const VahyMrizky g = vahy(sit), g2 = naMrizku(g, MrizkaProfilu::Int8);
    EXPECT_EQ(std::memcmp(g2.wSkryt, g.wSkryt, sizeof g.wSkryt), 0);
    EXPECT_EQ(std::memcmp(g2.skrytPrahy, g.skrytPrahy, sizeof g.skrytPrahy), 0);
    EXPECT_GT(presnostPrisne(sit, trenink), 0.9);
    NeuronovaSit znovu = pred;
    doucNaMrizce(trenink, 4, n, MrizkaProfilu::Int8, znovu);
    EXPECT_TRUE(stejneVahy(sit, znovu));
    // Interrupted before its first epoch: the starting weights, on the grid.
    std::atomic<bool> preruseni{true};
    NeuronovaSit hned = pred;
    EXPECT_TRUE(doucNaMrizce(trenink, 4, n, MrizkaProfilu::Int8, hned, &preruseni).preruseno);
    EXPECT_TRUE(stejne(vahy(hned), naMrizku(vahy(pred), MrizkaProfilu::Int8)));
}

// ---- the code paths ---------------------------------------------------------

std::uint64_t otiskVah(const NeuronovaSit& s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto pridej = [&](const void* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 0x100000001b3ull;
    };
    pridej(s.wSkryt, sizeof s.wSkryt);
    pridej(s.skrytPrahy, sizeof s.skrytPrahy);
    pridej(s.wVyst, sizeof s.wVyst);
    pridej(s.vystPrahy, sizeof s.vystPrahy);
    return h;
}

// What a path trains for a seed: a validated run with every transform, a
// cosine run without validation, and the last epochs on each profile's grid.
std::vector<NeuronovaSit> natrenuj(const char* cesta) {
    const Priklady trenink = nactiRady(0, 8), validace = nactiRady(8, 2);
    std::vector<NeuronovaSit> site(4);
    NastaveniReceptu n = kratce(8);
    n.rychlost = 0.01;
    n.cesta = cesta;
    trenujRecept(trenink, validace, 21, n, site[0]);
    n.kosinus = true;
    n.posledni = true;
    trenujRecept(trenink, Priklady{}, 22, n, site[1]);
    n.maxEpoch = 3;
    site[2] = site[3] = site[1];
    doucNaMrizce(trenink, 23, n, MrizkaProfilu::Int8, site[2]);
    doucNaMrizce(trenink, 24, n, MrizkaProfilu::Int16, site[3]);
    return site;
}

// Every path gives the plain loops' networks to the bit, and the plain loops
// give the ones they give on x86-64, so a seed is the same network on every
// machine.
TEST(CestyReceptu, EveryPathTrainsTheKnownNetworksOfTheSeed) {
    const std::vector<std::string> cesty = cestyReceptu();
    ASSERT_FALSE(cesty.empty());
    EXPECT_EQ(cesty.front(), "plain");
#if defined(__x86_64__)
    EXPECT_NE(std::find(cesty.begin(), cesty.end(), "sse2"), cesty.end());
#endif
    const std::vector<NeuronovaSit> prosta = natrenuj("plain");
    const std::uint64_t zname[] = {0xb81cba7848437c78ull, 0x1f7bd6fadfbe2b33ull, 0x60f7f7f66d2e7e6aull,
                                   0x977559fb31cb3e3cull};
    for (std::size_t i = 0; i < prosta.size(); ++i) {
        EXPECT_EQ(otiskVah(prosta[i]), zname[i]) << "run " << i << " of the plain loops";
        EXPECT_GT(presnostPrisne(prosta[i], nactiRady(0, 8)), 0.5) << "run " << i << " learnt too little";
    }
    for (const std::string& c : cesty) {
        if (c == "plain") continue;
        const std::vector<NeuronovaSit> site = natrenuj(c.c_str());
        for (std::size_t i = 0; i < site.size(); ++i)
            EXPECT_TRUE(stejneVahy(site[i], prosta[i])) << "run " << i << " on the path " << c;
    }
}

}  // namespace
