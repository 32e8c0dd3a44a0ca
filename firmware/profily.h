// Firmware profiles: the network's four arrays as a C header for the
// firmware core (rozpoznavac.c), in three forms:
//   float  const float arrays; the core's float arithmetic;
//   avr    the same floats in an AVR's flash, read with pgm_read_float;
//   int8   int8 weights with a scale per neuron, integer thresholds and sums
//          and unsigned 8-bit hidden outputs: no floating point at all.
// Also the int8 network as the host computes it, which the firmware built
// from the int8 header answers bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "network/NeuronovaSit.h"
#include "trainer/CteniVah.h"

enum class Profil { Float, Avr, Int8 };

// "float", "avr", "int8".
const char* nazevProfilu(Profil p);
// False for any other name.
bool profilZNazvu(const std::string& nazev, Profil& p);

// The four arrays of an export ("Koeficienty.txt"), as the trainer lists
// them; trainer/CteniVah.h reads an export into it (nactiVahy). Value-
// initialise it ({}) for zeros.
using VahySite = VahyExportu;

VahySite vahySite(const NeuronovaSit& sit);
// A record whose four arrays are `v` and everything else is at its start values.
NeuronovaSit sitZVah(const VahySite& v);

// Weights a profile cannot take (not finite); what() names the array and
// the value.
class ChybaProfilu : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- the int8 network ------------------------------------------------------

// Hidden neuron h: S = sum of wSkryt[h][j] over the black pixels j (int16,
// at most 88 * 127 in magnitude). Its output Y (0..255 standing for 0..1) is
// 0 for S <= skrytOd[h], 255 for S >= skrytDo[h], and otherwise
// ((S - skrytOd[h]) * skrytNasobky[h] + skrytPosuny[h]) >> 16: the neuron's
// threshold lives in skrytPosuny with 16 fraction bits of Y, so only the
// weights are rounded to 8 bits. skrytSoucty[h], the sum of all 88 weights,
// lets the firmware sum the white pixels of a mostly black frame instead.
// Output o: P = sum over h of Y_h * wVyst[o][h]; the answer is '1' exactly
// when P >= vystMeze[o].
constexpr int kBityInt8 = 16;

struct SitInt8 {
    std::int8_t wSkryt[k_neur_skryt][k_neur_vstup] = {};  // neuron-major
    std::int16_t skrytSoucty[k_neur_skryt] = {};          // sum of all 88 weights
    std::int16_t skrytOd[k_neur_skryt] = {};
    std::int16_t skrytDo[k_neur_skryt] = {};
    std::int32_t skrytNasobky[k_neur_skryt] = {};
    std::int32_t skrytPosuny[k_neur_skryt] = {};
    std::int8_t wVyst[k_neur_vystup][k_neur_skryt] = {};  // neuron-major
    std::int32_t vystMeze[k_neur_vystup] = {};
    // The scales the integers stand for (weight = q * scale); not needed to
    // compute, shown in the header's comments.
    double skrytMeritka[k_neur_skryt] = {};
    double vystMeritka[k_neur_vystup] = {};
};

// Throws ChybaProfilu when a weight or threshold is not finite.
SitInt8 kvantujInt8(const VahySite& v);

struct VysledekInt8 {
    std::uint8_t skryt[k_neur_skryt];
    std::int32_t vystup[k_neur_vystup];  // P of each output
    char odpoved[k_neur_vystup];         // '0'/'1', output o for the digit 9 - o
};

// pixely[p] != 0 is a black pixel.
VysledekInt8 vypocetInt8(const SitInt8& sit, const bool pixely[k_neur_vstup]);

// ---- answers as each profile computes them -----------------------------------

// The ten answer characters the firmware built from `v` under a profile
// gives for a picture: float as the trainer computes (double sums, the
// host's and any target with a 64-bit double), avr with float sums as
// avr-gcc computes (its double is 32 bits), int8 as vypocetInt8.
class VypocetProfilu {
public:
    // Throws ChybaProfilu for int8 when a value is not finite.
    VypocetProfilu(Profil p, const VahySite& v);
    // pixely[p] != 0 is a black pixel.
    std::string odpoved(const bool pixely[k_neur_vstup]) const;
    Profil profil() const { return profil_; }

private:
    Profil profil_;
    VahySite vahy_;
    NeuronovaSit sit_;
    SitInt8 int8_;
};

// ---- the headers ------------------------------------------------------------

// Weight bytes (weights, thresholds and whatever else the profile computes
// with) in flash and in RAM. `float` keeps its const arrays in flash on a
// target that maps constants there; `ramAvr` is what an AVR needs, where
// const data is copied to RAM at start.
struct VelikostProfilu {
    std::size_t flash = 0;
    std::size_t ram = 0;
    std::size_t ramAvr = 0;
};

struct HlavickaProfilu {
    std::string text;
    VelikostProfilu velikost;
    // CRC-32 of the arrays' bytes (little-endian, in the header's order): what
    // the firmware built from the header answers to the query byte.
    std::uint32_t kontrola = 0;
};

// The header for the core (rozpoznavac.c includes it through KOEFICIENTY).
// `zdroj` is named in its first comment. Throws ChybaProfilu when a value is
// not finite: the core sums only the weights of black pixels, which equals
// the trainer's sum of every product only for finite weights.
HlavickaProfilu hlavickaProfilu(Profil p, const VahySite& v, const std::string& zdroj = "");
