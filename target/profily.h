// Firmware profiles: the network's four arrays as a C header for the
// firmware core (rozpoznavac.c), in four forms:
//   float  const float arrays; the core's float arithmetic;
//   avr    the same floats in an AVR's flash, read with pgm_read_float;
//   int8   int8 weights with a scale per neuron, integer thresholds and sums
//          and unsigned 8-bit hidden outputs: no floating point at all;
//   int16  the same with int16 weights and int32 sums, for networks whose
//          weights int8 cannot hold.
// Also the integer networks as the host computes them, which the firmware
// built from their headers answers bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "files/CteniVah.h"
#include "network/NeuronovaSit.h"

enum class Profil { Float, Avr, Int8, Int16 };

// Every profile, in the order export lists them.
constexpr Profil k_vsechnyProfily[] = {Profil::Float, Profil::Avr, Profil::Int8, Profil::Int16};

// "float", "avr", "int8", "int16".
const char* nazevProfilu(Profil p);
// False for any other name.
bool profilZNazvu(const std::string& nazev, Profil& p);

// The weights are VahyExportu (files/CteniVah.h), with its converters
// vahySite and pouzijVahy.

// Weights a profile cannot take (not finite); what() names the array and
// the value.
class ChybaProfilu : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- the integer networks (int8, int16) ----------------------------------------

// Hidden neuron h: S = sum of wSkryt[h][j] over the black pixels j (at most
// 88 * 127 in magnitude for int8, 88 * 32767 for int16). Its output Y (0..255
// standing for 0..1) is by definition
//   Y(S) = floor((S * nasobek + posun) / 2^B) clipped to 0..255
// with B fraction bits (k_bity: 8 for int8, 16 for int16), nasobek = 255 *
// 2^(B-4) * scale and posun = 255 * 2^(B-4) * threshold + 2^(B-1)
// (skrytNasobkyPresne, skrytPosunyPresne): 255 * y rounded, y = (scale * S +
// threshold) / 16. The scale is chosen so that nasobek is an integer whenever
// it is at most 255 * 2^B; posun is then rounded to an integer too, and the
// definition is exact integer arithmetic. The firmware computes it from
// tables: 0 for S <= skrytOd[h], 255 for S >= skrytDo[h], otherwise
// ((S - skrytOd[h] - 1) * skrytNasobky[h] + skrytPosuny[h]) >> B, where
// skrytPosuny[h] is S * nasobek + posun at S = skrytOd[h] + 1: every term
// and the sum at least 0 and below 255 * 2^B (for int8 below 2^16). A larger
// nasobek moves Y by more than 255 per unit of S: then at most one sum lies
// between the limits, and its Y is skrytPosuny[h] >> B with skrytNasobky[h]
// 0. skrytSoucty[h], the sum of all 88 weights, lets the firmware sum the
// white pixels of a mostly black frame instead.
// Output o: P = sum over h of Y_h * wVyst[o][h]; the answer is '1' exactly
// when P >= vystMeze[o] (vystMezePresne[o] = 255 * (8 - threshold) / scale).
template <typename Vaha, typename Soucet>
struct SitCela {
    static constexpr int k_bity = sizeof(Vaha) == 1 ? 8 : 16;
    Vaha wSkryt[k_neur_skryt][k_neur_vstup] = {};  // neuron-major
    Soucet skrytSoucty[k_neur_skryt] = {};         // sum of all 88 weights
    Soucet skrytOd[k_neur_skryt] = {};
    Soucet skrytDo[k_neur_skryt] = {};
    std::int32_t skrytNasobky[k_neur_skryt] = {};
    std::int32_t skrytPosuny[k_neur_skryt] = {};
    Vaha wVyst[k_neur_vystup][k_neur_skryt] = {};  // neuron-major
    std::int32_t vystMeze[k_neur_vystup] = {};
    // The definition the tables stand for.
    long double skrytNasobkyPresne[k_neur_skryt] = {};
    long double skrytPosunyPresne[k_neur_skryt] = {};
    long double vystMezePresne[k_neur_vystup] = {};
    // The scales the integers stand for (weight = q * scale); shown in the
    // header's comments.
    double skrytMeritka[k_neur_skryt] = {};
    double vystMeritka[k_neur_vystup] = {};
};

// int8 weights with int16 sums; int16 weights with int32 sums.
using SitInt8 = SitCela<std::int8_t, std::int16_t>;
using SitInt16 = SitCela<std::int16_t, std::int32_t>;

// Throw ChybaProfilu when a weight or threshold is not finite.
SitInt8 kvantujInt8(const VahyExportu& v);
SitInt16 kvantujInt16(const VahyExportu& v);

struct VysledekCely {
    std::uint8_t skryt[k_neur_skryt];
    std::int32_t vystup[k_neur_vystup];  // P of each output
    char odpoved[k_neur_vystup];         // '0'/'1', output o for the digit cisliceVystupu(o)
};

// The answer that names the digit alone: '1' at vystupCislice(cislice).
inline std::string odpovedCislice(int cislice) {
    std::string s(k_neur_vystup, '0');
    s[static_cast<std::size_t>(vystupCislice(cislice))] = '1';
    return s;
}
using VysledekInt8 = VysledekCely;

// As the firmware computes, from the tables. pixely[p] != 0 is a black pixel.
VysledekCely vypocetInt8(const SitInt8& sit, const bool pixely[k_neur_vstup]);
VysledekCely vypocetInt16(const SitInt16& sit, const bool pixely[k_neur_vstup]);

// From the definition above, without the tables: every product of a weight
// and its input summed, each hidden output from the exact multiplier and
// offset, each answer against the exact limit. Equals vypocetInt8/16 for
// tables made right; what verify and eval compare the target with.
VysledekCely vypocetZDefinice(const SitInt8& sit, const bool pixely[k_neur_vstup]);
VysledekCely vypocetZDefinice(const SitInt16& sit, const bool pixely[k_neur_vstup]);

// ---- answers as each profile computes them -----------------------------------

// The ten answer characters the firmware built from `v` under a profile
// gives for a picture: float as the trainer computes (double sums, the
// host's and any target with a 64-bit double), avr with float sums as
// avr-gcc computes (its double is 32 bits), int8 and int16 as
// vypocetZDefinice.
class VypocetProfilu {
public:
    // Throws ChybaProfilu for int8 and int16 when a value is not finite.
    VypocetProfilu(Profil p, const VahyExportu& v);
    // pixely[p] != 0 is a black pixel.
    std::string odpoved(const bool pixely[k_neur_vstup]) const;
    Profil profil() const { return profil_; }

private:
    Profil profil_;
    VahyExportu vahy_;
    NeuronovaSit sit_;
    SitInt8 int8_;
    SitInt16 int16_;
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
HlavickaProfilu hlavickaProfilu(Profil p, const VahyExportu& v, const std::string& zdroj = "");
