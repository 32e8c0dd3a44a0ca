// Augmenting the training pictures: the transforms that stand in for other
// hands, the noise, and the seeded random numbers every draw of the recipe
// comes from. Qt-free.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "network/NeuronovaSit.h"

constexpr int k_radkuObrazu = 11;
constexpr int k_sloupcuObrazu = 8;

// A picture as the network's inputs: 1.0 black, 0.0 white, row-major.
using Obraz = std::array<float, k_neur_vstup>;

// A picture as 11 rows of 8 bits, bit s of a row standing for column s:
// what a picture of a set takes in memory.
using RadkyObrazu = std::array<std::uint8_t, k_radkuObrazu>;
// Black where the input is 1.0.
RadkyObrazu radkyObrazu(const Obraz& o);
Obraz obrazZRadek(const RadkyObrazu& r);

// The transforms, as bits of a set.
enum Transformace : unsigned {
    k_augPosun = 1u,     // one pixel left, right, up or down
    k_augTlusteji = 2u,  // every horizontal run of black grows by a pixel on one side
    k_augTenceji = 4u,   // every horizontal run of two or more loses its pixel on one side
    k_augSklon = 8u,     // the top rows one pixel right and the bottom rows one left, or the reverse
    k_augSum = 16u,      // k_podilSumu of the pixels flipped
};
constexpr unsigned k_augVse = k_augPosun | k_augTlusteji | k_augTenceji | k_augSklon | k_augSum;
constexpr double k_podilSumu = 0.02;

// "shift,thick,thin,slant,noise", "all" or "none" into a set; false for any
// other word.
bool augmentaceZTextu(const std::string& text, unsigned& mnozina);
std::string textAugmentace(unsigned mnozina);

// Pixels pushed out of the frame are lost, the ones coming in are white.
// dx > 0 moves right, dy > 0 down.
Obraz posunuty(const Obraz& o, int dx, int dy);
// Every run of black (rows when vodorovne, else columns) grows by one pixel
// on side strana (-1 left/up, +1 right/down).
Obraz tlustsi(const Obraz& o, bool vodorovne, int strana);
// Every run of two or more black pixels loses its end pixel on side strana;
// single pixels stay, so no stroke breaks.
Obraz tensi(const Obraz& o, bool vodorovne, int strana);
// Row r moves right by round(naklon * (5 - r) / 5) pixels: the top row by
// naklon, the middle row not at all, the bottom row by -naklon.
Obraz sklonena(const Obraz& o, int naklon);

// splitmix64: the same numbers for a seed on every machine.
class Nahoda {
public:
    explicit Nahoda(std::uint64_t seed) : stav_(seed) {}
    std::uint64_t dalsi();
    // Uniform in [0, n).
    std::uint32_t pod(std::uint32_t n) { return static_cast<std::uint32_t>((dalsi() >> 32) * n >> 32); }
    // Uniform in [0, 1).
    double realne() { return static_cast<double>(dalsi() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t stav_;
};

// One of the set's transforms but noise, with its direction, drawn and
// applied to o; o itself when the set has none.
Obraz nahodnaTransformace(const Obraz& o, unsigned mnozina, Nahoda& nahoda);
// Each pixel flipped with probability podil.
Obraz zasumeny(const Obraz& o, double podil, Nahoda& nahoda);
// An augmented copy as training makes it: one drawn transform, a second one
// half of the time, then the noise when the set has it.
Obraz augmentovany(const Obraz& o, unsigned mnozina, Nahoda& nahoda);
// The same on a picture's rows: the copy a training presentation learns from.
RadkyObrazu augmentovaneRadky(const RadkyObrazu& r, unsigned mnozina, Nahoda& nahoda);
