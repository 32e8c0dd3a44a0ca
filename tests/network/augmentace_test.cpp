// The training pictures' augmentation: each transform on a small picture,
// the seeded copies, the noise's share, the sets' names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "network/augmentace.h"

namespace {

// A picture drawn as 11 rows of 8 characters, '#' black.
Obraz kresba(const std::vector<std::string>& radky) {
    // The rows are indexed without a bounds check, so a drawing must have its full size. Pixels
    // lie row after row: row 5, column 3 is element 5 * 8 + 3 = 43. The comparison with '#' is
    // stored as 1 or 0.
    Obraz o{};
    for (int r = 0; r < k_radkuObrazu; ++r)
        for (int s = 0; s < k_sloupcuObrazu; ++s)
            o[r * k_sloupcuObrazu + s] = radky[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)] == '#';
    return o;
}

// The reverse of kresba for pictures of zeros and ones, so a failed comparison prints as a
// drawing. Only exactly 1.0f becomes '#'; a fractional pixel would show as '.'.
std::string text(const Obraz& o) {
    std::string t;
    for (int r = 0; r < k_radkuObrazu; ++r) {
        for (int s = 0; s < k_sloupcuObrazu; ++s) t += o[r * k_sloupcuObrazu + s] == 1.0f ? '#' : '.';
        t += '\n';
    }
    return t;
}

// A short bar, a long bar, a single pixel and a column touching the edges.
const Obraz k_vzor = kresba({
    "#.......",
    "#.......",
    "..##....",
    "#.......",
    "........",
    "...####.",
    "........",
    "......#.",
    "........",
    "........",
    "#.......",
});

struct PripadTransformace {
    const char* nazev;
    // A plain function pointer: the lambdas in the table convert to it only while they capture
    // nothing.
    Obraz (*udelej)(const Obraz&);
    std::vector<std::string> cekane;
};

// GoogleTest finds this by overload and prints the case's name instead of the bytes of the struct.
void PrintTo(const PripadTransformace& p, std::ostream* os) { *os << p.nazev; }

// Each expected drawing is k_vzor after one transform. In the slant, rows 0 to 2 move one column
// right, rows 3, 5 and 7 stay, and the pixel at the left edge of row 10 is pushed out of the
// picture.
const PripadTransformace k_transformace[] = {
    {"ShiftRightMovesEveryPixel",
     [](const Obraz& o) { return posunuty(o, 1, 0); },
     {".#......", ".#......", "...##...", ".#......", "........", "....####", "........", ".......#", "........",
      "........", ".#......"}},
    {"ShiftUpLosesTheTopRow",
     [](const Obraz& o) { return posunuty(o, 0, -1); },
     {"#.......", "..##....", "#.......", "........", "...####.", "........", "......#.", "........", "........",
      "#.......", "........"}},
    {"ThickerGrowsEveryRunToTheRight",
     [](const Obraz& o) { return tlustsi(o, true, 1); },
     {"##......", "##......", "..###...", "##......", "........", "...#####", "........", "......##", "........",
      "........", "##......"}},
    {"ThickerToTheLeftStopsAtTheEdge",
     [](const Obraz& o) { return tlustsi(o, true, -1); },
     {"#.......", "#.......", ".###....", "#.......", "........", "..#####.", "........", ".....##.", "........",
      "........", "#......."}},
    {"ThinnerShortensRunsOfTwoOrMoreAndKeepsSinglePixels",
     [](const Obraz& o) { return tensi(o, true, 1); },
     {"#.......", "#.......", "..#.....", "#.......", "........", "...###..", "........", "......#.", "........",
      "........", "#......."}},
    {"ThinnerFromTheLeft",
     [](const Obraz& o) { return tensi(o, true, -1); },
     {"#.......", "#.......", "...#....", "#.......", "........", "....###.", "........", "......#.", "........",
      "........", "#......."}},
    {"SlantMovesTheTopRightAndTheBottomLeft",
     [](const Obraz& o) { return sklonena(o, 1); },
     {".#......", ".#......", "...##...", "#.......", "........", "...####.", "........", "......#.", "........",
      "........", "........"}},
};

class Transformace : public ::testing::TestWithParam<PripadTransformace> {};

TEST_P(Transformace, DoesWhatItSaysOnASmallPicture) {
    EXPECT_EQ(text(GetParam().udelej(k_vzor)), text(kresba(GetParam().cekane)));
}

// The case names become parts of test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Recept, Transformace, ::testing::ValuesIn(k_transformace),
                         [](const auto& i) { return std::string(i.param.nazev); });

TEST(Augmentace, TheSameSeedGivesTheSameCopiesAndAnotherSeedOthers) {
    // Each call starts its own generator, and the 50 copies draw from it in turn, so the joined
    // text depends on the seed alone.
    auto kopie = [](std::uint64_t seed) {
        Nahoda n(seed);
        std::string t;
        for (int i = 0; i < 50; ++i) t += text(augmentovany(k_vzor, k_augVse, n));
        return t;
    };
    EXPECT_EQ(kopie(7), kopie(7));
    EXPECT_NE(kopie(7), kopie(8));
    // Every transform shows up, and none of the copies is left untouched in
    // so many draws.
    Nahoda n(1);
    // Each comparison adds 0 or 1; at least 46 of the 50 copies must differ from the pattern.
    int jinych = 0;
    for (int i = 0; i < 50; ++i) jinych += augmentovany(k_vzor, k_augVse, n) != k_vzor;
    EXPECT_GT(jinych, 45);
    // With an empty set of transforms the picture must come back unchanged, whatever the generator
    // holds.
    Nahoda bez(1);
    EXPECT_EQ(augmentovany(k_vzor, 0, bez), k_vzor);
}

TEST(Augmentace, NoiseFlipsAboutItsShareOfPixels) {
    Nahoda n(3);
    int prevraceno = 0;
    const int kolik = 2000;
    // Every round starts from the clean pattern, so flips don't pile up. With 2000 * 88 = 176000
    // pixels, independent flips would give the share a standard deviation of at most about 0.0012,
    // well inside the 0.003 allowed.
    for (int i = 0; i < kolik; ++i) {
        const Obraz z = zasumeny(k_vzor, k_podilSumu, n);
        for (int j = 0; j < k_neur_vstup; ++j) prevraceno += z[j] != k_vzor[j];
    }
    const double podil = static_cast<double>(prevraceno) / (kolik * k_neur_vstup);
    EXPECT_NEAR(podil, k_podilSumu, 0.003);
}

TEST(Augmentace, ListsOfTransformsReadAsSets) {
    struct {
        const char* text;
        bool platny;
        unsigned mnozina;
    } const pripady[] = {
        {"none", true, 0},
        {"all", true, k_augVse},
        {"shift", true, k_augPosun},
        {"thin,slant", true, k_augTenceji | k_augSklon},
        {"shift,thick,thin,slant,noise", true, k_augVse},
        {"shift,", false, 0},
        {"", false, 0},
        {"shift,rotate", false, 0},
        {"SHIFT", false, 0},
    };
    for (const auto& p : pripady) {
        // A start value that no case expects shows whether the parser wrote to m: "none" must
        // overwrite it with 0, a rejected list must leave it alone.
        unsigned m = 12345;
        EXPECT_EQ(augmentaceZTextu(p.text, m), p.platny) << p.text;
        if (p.platny) {
            EXPECT_EQ(m, p.mnozina) << p.text;
            // The written form may differ from p.text, as "all" and the five names mean the same
            // set; it only has to read back as that set.
            unsigned znovu = 0;
            ASSERT_TRUE(augmentaceZTextu(textAugmentace(m), znovu));
            EXPECT_EQ(znovu, m) << textAugmentace(m);
        } else {
            EXPECT_EQ(m, 12345u) << p.text;
        }
    }
}

}  // namespace
