/*
 * Turns a trained network's exported weights into a C header for the firmware, and computes on the
 * host the answers each profile gives. hlavickaProfilu checks that the weights are finite, lets
 * one castiX function build the profile's macros and arrays, then adds up their sizes, chains a
 * checksum over their bytes and assembles the text. The float and avr profiles write the weights
 * as they are, while int8 and int16 first pass through kvantujCele, which replaces them by scaled
 * integers, sum limits and output limits. VypocetProfilu picks the matching arithmetic for a
 * profile and returns one character, '0' or '1', for each output.
 */
#include "target/profily.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

// Element counts of the two weight matrices, which overKonecne walks as flat arrays.
constexpr std::size_t k_pocetSkrytych = k_neur_vstup * k_neur_skryt;
constexpr std::size_t k_pocetVystupnich = k_neur_skryt * k_neur_vystup;

// Must run before any value is written or rounded: an infinity or NaN has no decimal constant in
// cFloat, and converting one to an integer is undefined. The position in the message counts from 1
// in row order, so with 14 hidden neurons value 16 of wSkryt is row 1, column 1 counted from 0.
void overKonecne(const float* v, std::size_t n, const char* jmeno) {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            throw ChybaProfilu(std::string(jmeno) + ": value " + std::to_string(i + 1) +
                               " is not finite (inf or NaN); train the network again");
}

// Covers both matrices and both threshold arrays; the first bad value found ends the check with
// ChybaProfilu.
void overKonecne(const VahyExportu& v) {
    overKonecne(&v.wSkryt[0][0], k_pocetSkrytych, "wSkryt");
    overKonecne(&v.wVyst[0][0], k_pocetVystupnich, "wVyst");
    overKonecne(v.skrytPrahy, k_neur_skryt, "skrytPrahy");
    overKonecne(v.vystPrahy, k_neur_vystup, "vystPrahy");
}

// ---- writing C ----------------------------------------------------------------

// The shortest text that reads back as the same float, as a C float constant.
std::string cFloat(float f) {
    char buf[64];
    auto [p, chyba] = std::to_chars(buf, buf + sizeof buf, f);
    (void)chyba;
    std::string s(buf, p);
    // to_chars writes 3 as "3", and "3f" is not a C constant, so it becomes "3.0f". Text with a
    // point or an exponent, such as "1e-05", needs only the suffix.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s + "f";
}

std::string cCele(long long v) { return std::to_string(v); }

// Formats one brace-enclosed row, with zapis turning each value into text: the integers 1 and -2
// give "{1,-2}".
template <typename T, typename F>
std::string radekC(const T* v, std::size_t n, F zapis) {
    std::string s = "{";
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) s += ',';
        s += zapis(v[i]);
    }
    return s + "}";
}

// One array of the header in two forms: the C text that is printed, and the raw bytes that the
// checksum runs over. Both are built from the same values, and bajty equals the length of data.
struct Pole {
    std::string deklarace;  // e.g. "const float wSkryt[k_neur_vstup][k_neur_skryt]"
    std::string inicializace;
    std::size_t bajty;
    std::string data;  // the bytes as a little-endian target stores them
};

// The bytes of n values as a little-endian target stores them.
template <typename T>
std::string bajtyLE(const T* v, std::size_t n) {
    static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8, "integers and floats");
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t x = 0;
        if constexpr (std::is_floating_point_v<T>) {
            static_assert(sizeof(T) == 4, "float");
            std::uint32_t b;
            // Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000 and
            // comes out as the bytes 00 00 80 3F.
            std::memcpy(&b, &v[i], sizeof b);
            x = b;
        } else {
            // A negative value is sign-extended modulo 2^64, so its low bytes are its two's
            // complement form: -2 as a 16-bit integer gives FE FF.
            x = static_cast<std::uint64_t>(v[i]);
        }
        // Shifting takes the lowest byte first whatever the byte order of the host, so the
        // checksum does not depend on the machine that makes the header.
        for (std::size_t b = 0; b < sizeof(T); ++b) s += static_cast<char>((x >> (8 * b)) & 0xff);
    }
    return s;
}

// rozmer is the dimension as C text and n the real number of values; the two must agree, as
// nothing here compares them.
template <typename T, typename F>
Pole pole1(const std::string& typ, const std::string& jmeno, const std::string& rozmer, const T* v, std::size_t n,
           F zapis) {
    return {"static const " + typ + " " + jmeno + "[" + rozmer + "]", radekC(v, n, zapis), n * sizeof(T),
            bajtyLE(v, n)};
}

// R and N come from the array itself, while r and n are only the text printed for them. A changed
// array shape therefore needs the matching text changed at the call.
template <typename T, std::size_t R, std::size_t N, typename F>
Pole pole2(const std::string& typ, const std::string& jmeno, const std::string& r, const std::string& n,
           const T (&v)[R][N], F zapis) {
    std::string s = "{\n";
    for (std::size_t i = 0; i < R; ++i) s += radekC(v[i], N, zapis) + (i + 1 < R ? ",\n" : "\n");
    s += "}";
    return {"static const " + typ + " " + jmeno + "[" + r + "][" + n + "]", s, R * N * sizeof(T),
            bajtyLE(&v[0][0], R * N)};
}

// CRC-32 (IEEE 802.3, reflected), as the firmware core computes it.
std::uint32_t crc32(std::uint32_t k, const std::string& data) {
    // k carries the state from one call to the next, so several arrays can be summed as if they
    // were one string. The caller starts with all ones and inverts the final state.
    for (unsigned char c : data) {
        k ^= c;
        // 0 - (k & 1) is all ones when the lowest bit is set and 0 otherwise, which applies the
        // polynomial without a branch.
        for (int b = 0; b < 8; ++b) k = (k >> 1) ^ (0xEDB88320u & (0u - (k & 1u)));
    }
    return k;
}

std::string formatCisla(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", d);
    return buf;
}

// The scales go only into a comment of the header; neither the checksum nor the weight byte count
// includes them.
template <typename Sit>
std::string meritkaCelych(const Sit& q) {
    std::string s = "/* Scales (weight = integer * scale): hidden";
    for (double a : q.skrytMeritka) s += " " + formatCisla(a);
    s += "; output";
    for (double a : q.vystMeritka) s += " " + formatCisla(a);
    return s + ". */\n";
}

}  // namespace

const char* nazevProfilu(Profil p) {
    switch (p) {
    case Profil::Float: return "float";
    case Profil::Avr: return "avr";
    case Profil::Int8: return "int8";
    case Profil::Int16: return "int16";
    }
    // Reached only by a value outside the four enumerators.
    return "?";
}

// The match is exact, including case. On false, p keeps the value it had.
bool profilZNazvu(const std::string& nazev, Profil& p) {
    for (Profil k : k_vsechnyProfily) {
        if (nazev == nazevProfilu(k)) {
            p = k;
            return true;
        }
    }
    return false;
}

// ---- the integer networks -------------------------------------------------------

namespace {

// Builds the integer network. For a hidden neuron, u(S) = S * nasobek + posun is its activation
// scaled by 255 * 2^k_bity, and Y = floor(u / 2^k_bity) held within 0 to 255. The weights change
// from [input][neuron] to [neuron][input] on the way.
template <typename Vaha, typename Soucet>
SitCela<Vaha, Soucet> kvantujCele(const VahyExportu& v) {
    overKonecne(v);
    using Sit = SitCela<Vaha, Soucet>;
    Sit q;
    // The range is symmetric, -127 to 127 for int8, leaving out -128. castiInt8 relies on it: 128
    // minus a weight then lies in 1 to 255 and fits an unsigned byte.
    constexpr long long k_maxQ = std::numeric_limits<Vaha>::max();
    constexpr long long k_maxS = k_neur_vstup * k_maxQ;
    constexpr long double k_jedna = 1LL << Sit::k_bity, k_maxY = 255 * k_jedna;
    // nasobek per unit of scale: units of Y / 2^k_bity per unit of 16 y.
    constexpr long double k_naMeritko = 255 * k_jedna / 16;
    for (int h = 0; h < k_neur_skryt; ++h) {
        long double m = 0;
        for (int j = 0; j < k_neur_vstup; ++j) m = std::max(m, std::fabs((long double)v.wSkryt[j][h]));
        // The smallest scale that holds the largest weight, rounded up to one
        // whose nasobek is an integer while that fits the firmware's factor.
        long double nasobek = k_naMeritko * m / k_maxQ;
        // Above this bound one step of S moves Y by more than 255, so at most one sum can lie
        // between the limits and the factor need not be an integer.
        const bool cely = nasobek <= k_maxY;
        // Rounding up keeps the largest weight within range. With 8 fraction bits and a largest
        // weight of 1.27, nasobek is 4080 * 1.27 / 127 = 40.8, raised to 41; the scale becomes 41
        // / 4080 = 0.01005 and that weight 126. The minimum of 1 keeps the scale above zero for a
        // neuron whose weights are all zero.
        if (cely) nasobek = std::max(1.0L, std::ceil(nasobek));
        const long double a = nasobek / k_naMeritko;
        q.skrytMeritka[h] = double(a);
        long long soucet = 0;
        for (int j = 0; j < k_neur_vstup; ++j) {
            const long double w = std::clamp(std::round(v.wSkryt[j][h] / a), -(long double)k_maxQ, (long double)k_maxQ);
            q.wSkryt[h][j] = static_cast<Vaha>(w);
            soucet += q.wSkryt[h][j];
        }
        q.skrytSoucty[h] = static_cast<Soucet>(soucet);
        // The added half turns the later floor into rounding to nearest. With 8 fraction bits and
        // a threshold of 8, posun is 4080 * 8 + 128 = 32768, so a zero sum gives Y = 128, which is
        // 127.5 rounded.
        long double posun = k_naMeritko * (long double)v.skrytPrahy[h] + k_jedna / 2;
        // Beyond 2^50 every sum saturates the same way (|S * nasobek| < 2^47).
        if (cely) posun = std::round(std::clamp(posun, -0x1p50L, 0x1p50L));
        // Kept unrounded for vypocetDefinice, which computes from these instead of from the limits
        // and the 32-bit factor and offset.
        q.skrytNasobkyPresne[h] = nasobek;
        q.skrytPosunyPresne[h] = posun;

        // The limits of the definition itself, found by bisection: Y(S) only
        // grows with S.
        const auto u = [&](long long s) { return (long double)s * nasobek + posun; };
        long long lo = -k_maxS - 1, hi = k_maxS;  // od: the largest S with Y = 0, u(S) < 2^k_bity
        // No possible sum gives 0 here, so od stays one below the lowest sum and the comparison S
        // <= od never holds.
        if (u(lo) >= k_jedna) hi = lo;
        while (lo < hi) {
            // The midpoint rounds up because the branch below sets lo = s; rounded down, it would
            // repeat for ever once hi = lo + 1.
            const long long s = lo + (hi - lo + 1) / 2;
            if (u(s) < k_jedna) lo = s;
            else hi = s - 1;
        }
        const long long od = lo;
        lo = -k_maxS, hi = k_maxS + 1;  // do: the smallest S with Y = 255
        // No possible sum reaches 255 here, so do becomes k_maxS + 1, one above the highest sum.
        if (u(hi) < k_maxY) lo = hi;
        while (lo < hi) {
            // The mirror case: hi = s needs a midpoint rounded down so that the interval shrinks
            // at each step.
            const long long s = lo + (hi - lo) / 2;
            if (u(s) >= k_maxY) hi = s;
            else lo = s + 1;
        }
        const long long doS = lo;
        q.skrytOd[h] = static_cast<Soucet>(od);
        q.skrytDo[h] = static_cast<Soucet>(doS);
        if (od < doS - 1 && cely) {
            // Y = ((S - od - 1) * nasobek + u(od + 1)) >> k_bity, both terms
            // at least 0 and their sum below 255 * 2^k_bity.
            q.skrytNasobky[h] = static_cast<std::int32_t>(nasobek);
            // u is taken at od + 1, the first sum above the lower limit, so it is less than 255 *
            // 2^k_bity and fits 32 bits even when posun itself does not.
            q.skrytPosuny[h] = static_cast<std::int32_t>(u(od + 1));
        } else if (od < doS - 1) {
            // One sum between the limits: its Y as the offset.
            q.skrytPosuny[h] = static_cast<std::int32_t>(std::floor(u(od + 1) / k_jedna) * k_jedna);
        }
    }
    for (int o = 0; o < k_neur_vystup; ++o) {
        long double m = 0;
        for (int h = 0; h < k_neur_skryt; ++h) m = std::max(m, std::fabs((long double)v.wVyst[h][o]));
        // An output with only zero weights gets the scale 1, which avoids dividing by zero below.
        const long double a = m > 0 ? m / k_maxQ : 1.0L;
        q.vystMeritka[o] = double(a);
        for (int h = 0; h < k_neur_skryt; ++h)
            q.wVyst[o][h] =
                static_cast<Vaha>(std::clamp(std::round(v.wVyst[h][o] / a), -(long double)k_maxQ, (long double)k_maxQ));
        // Output >= 0.5 when sum(y * w) + threshold >= 8, y = Y / 255; |P|
        // stays below 14 * 255 * k_maxQ < 2^27.
        const long double mez = 255 * (8 - (long double)v.vystPrahy[o]) / a;
        // The condition solved for P, the sum of Y times the integer weight: with a threshold of 7
        // and a scale of 0.01 the limit is 255 * 1 / 0.01 = 25500.
        q.vystMezePresne[o] = mez;
        // P is an integer, so comparing it with the limit rounded up gives the same answer as with
        // the exact one. The clamp lies beyond any P, so it changes no answer either, and the
        // result fits 32 bits.
        q.vystMeze[o] = static_cast<std::int32_t>(std::clamp(std::ceil(mez), -0x1p30L, 0x1p30L));
    }
    return q;
}

// Evaluates the network with the integer limits, factors and offsets. It reads the same weights as
// vypocetDefinice but reaches Y by another route, so the two can be compared.
template <typename Vaha, typename Soucet>
VysledekCely vypocetCely(const SitCela<Vaha, Soucet>& sit, const bool pixely[k_neur_vstup]) {
    VysledekCely r;
    for (int h = 0; h < k_neur_skryt; ++h) {
        Soucet s = 0;
        for (int j = 0; j < k_neur_vstup; ++j)
            if (pixely[j]) s = static_cast<Soucet>(s + sit.wSkryt[h][j]);
        // The limits must be tested first: they keep the product and the sum below 255 * 2^k_bity,
        // hence within 32 bits and Y within a byte. With 8 fraction bits, a factor of 41 and an
        // offset of 300, a sum 10 above od + 1 gives 710 >> 8 = 2.
        if (s <= sit.skrytOd[h]) r.skryt[h] = 0;
        else if (s >= sit.skrytDo[h]) r.skryt[h] = 255;
        else
            r.skryt[h] = static_cast<std::uint8_t>(
                (std::int32_t(s - sit.skrytOd[h] - 1) * sit.skrytNasobky[h] + sit.skrytPosuny[h]) >>
                SitCela<Vaha, Soucet>::k_bity);
    }
    for (int o = 0; o < k_neur_vystup; ++o) {
        std::int32_t p = 0;
        for (int h = 0; h < k_neur_skryt; ++h) p += std::int32_t(r.skryt[h]) * sit.wVyst[o][h];
        r.vystup[o] = p;
        r.odpoved[o] = p >= sit.vystMeze[o] ? '1' : '0';
    }
    return r;
}

// Evaluates the defining formula directly with wide sums, the unrounded factor and a final clamp,
// using neither skrytOd and skrytDo nor the rounded output limits.
template <typename Vaha, typename Soucet>
VysledekCely vypocetDefinice(const SitCela<Vaha, Soucet>& sit, const bool pixely[k_neur_vstup]) {
    VysledekCely r;
    for (int h = 0; h < k_neur_skryt; ++h) {
        long long s = 0;
        for (int j = k_neur_vstup - 1; j >= 0; --j) s += (long long)sit.wSkryt[h][j] * (pixely[j] ? 1 : 0);
        const long double y = std::floor(((long double)s * sit.skrytNasobkyPresne[h] + sit.skrytPosunyPresne[h]) /
                                         (1LL << SitCela<Vaha, Soucet>::k_bity));
        r.skryt[h] = static_cast<std::uint8_t>(std::clamp(y, 0.0L, 255.0L));
    }
    for (int o = 0; o < k_neur_vystup; ++o) {
        long long p = 0;
        for (int h = 0; h < k_neur_skryt; ++h) p += (long long)r.skryt[h] * sit.wVyst[o][h];
        r.vystup[o] = static_cast<std::int32_t>(p);
        r.odpoved[o] = (long double)p >= sit.vystMezePresne[o] ? '1' : '0';
    }
    return r;
}

}  // namespace

// 16-bit sums suffice here: 88 weights of at most 127 add up to no more than 11176.
SitInt8 kvantujInt8(const VahyExportu& v) { return kvantujCele<std::int8_t, std::int16_t>(v); }
// 88 weights of at most 32767 can reach 2883496, so these sums need 32 bits.
SitInt16 kvantujInt16(const VahyExportu& v) { return kvantujCele<std::int16_t, std::int32_t>(v); }
VysledekCely vypocetInt8(const SitInt8& sit, const bool pixely[k_neur_vstup]) { return vypocetCely(sit, pixely); }
VysledekCely vypocetInt16(const SitInt16& sit, const bool pixely[k_neur_vstup]) { return vypocetCely(sit, pixely); }
VysledekCely vypocetZDefinice(const SitInt8& sit, const bool pixely[k_neur_vstup]) {
    return vypocetDefinice(sit, pixely);
}
VysledekCely vypocetZDefinice(const SitInt16& sit, const bool pixely[k_neur_vstup]) {
    return vypocetDefinice(sit, pixely);
}

// ---- answers per profile --------------------------------------------------------

namespace {

// The core's float path with float sums (rozpoznavac.c, FIRMWARE_FLOAT_ONLY):
// sums of the black pixels' weights in increasing order, the output layer
// without the products of outputs 0 and 1. Compiled with -ffp-contract=off.
float aktivace32(float s) {
    // Multiplying by 0.0625 divides by 16, a power of two, so the scaling adds no rounding error
    // in the normal float range.
    s = s * 0.0625f;
    if (s > 1) return 1.0f;
    if (s > 0) return s;
    return 0.0f;
}

std::string odpoved32(const VahyExportu& v, const bool pixely[k_neur_vstup]) {
    float skryt[k_neur_skryt];
    for (int h = 0; h < k_neur_skryt; ++h) {
        float s = 0;
        for (int j = 0; j < k_neur_vstup; ++j)
            if (pixely[j]) s = s + v.wSkryt[j][h];
        skryt[h] = aktivace32(s + v.skrytPrahy[h]);
    }
    std::string o;
    for (int k = 0; k < k_neur_vystup; ++k) {
        float s = 0;
        for (int h = 0; h < k_neur_skryt; ++h) {
            // Activations of exactly 1 and 0 take their own paths, adding the weight itself or
            // nothing. The order of the additions matters, because float sums round at each step.
            if (skryt[h] == 1.0f) s = s + v.wVyst[h][k];
            else if (skryt[h] != 0.0f) s = s + skryt[h] * v.wVyst[h][k];
        }
        // The activation reaches 0.5 when the sum with its threshold reaches 8, the same condition
        // kvantujCele solves for its limits.
        o += aktivace32(s + v.vystPrahy[k]) >= 0.5f ? '1' : '0';
    }
    return o;
}

}  // namespace

// Only the chosen integer profile is quantised, once, so that each later answer needs just the
// evaluation. That step throws ChybaProfilu for weights that are not finite.
VypocetProfilu::VypocetProfilu(Profil p, const VahyExportu& v) : profil_(p), vahy_(v) {
    pouzijVahy(v, sit_);
    if (p == Profil::Int8) int8_ = kvantujInt8(v);
    if (p == Profil::Int16) int16_ = kvantujInt16(v);
}

// Gives one character per output in output order. The integer profiles answer through the defining
// formula, avr through single-precision sums and float through the full network.
std::string VypocetProfilu::odpoved(const bool pixely[k_neur_vstup]) const {
    switch (profil_) {
    case Profil::Int8: return std::string(vypocetZDefinice(int8_, pixely).odpoved, k_neur_vystup);
    case Profil::Int16: return std::string(vypocetZDefinice(int16_, pixely).odpoved, k_neur_vystup);
    case Profil::Avr: return odpoved32(vahy_, pixely);
    case Profil::Float: break;
    }
    // The inputs are written into the network itself, so each call works on its own copy and sit_
    // stays unchanged.
    NeuronovaSit sit = sit_;
    for (int j = 0; j < k_neur_vstup; ++j) sit.vstup[j] = pixely[j] ? 1.0f : 0.0f;
    vypocetSite(sit);
    std::string o;
    for (float x : sit.vystup) o += x >= 0.5f ? '1' : '0';
    return o;
}

// ---- headers ------------------------------------------------------------------

namespace {

// What a profile puts in its header: its macros, where its arrays live, a
// comment on the integers, and the arrays in the core's order.
struct CastiHlavicky {
    std::string makra;
    // The core defines ROZPOZNAVAC_PROGMEM as avr-libc's PROGMEM on an AVR
    // and as nothing elsewhere.
    std::string umisteni;
    std::string meritka;
    std::vector<Pole> pole;
};

const auto k_zapisFloat = [](float x) { return cFloat(x); };
// Passing through long long makes 8-bit values print as numbers and not as characters.
const auto k_zapisCele = [](auto x) { return cCele(x); };

// The order of the arrays sets both their order in the header and the order in which the checksum
// runs over them. Both float profiles use these same arrays, so for the same weights they get the
// same checksum.
void poleFloat(CastiHlavicky& c, const VahyExportu& v) {
    const auto f = k_zapisFloat;
    c.pole.push_back(pole2("float", "wSkryt", "k_neur_vstup", "k_neur_skryt", v.wSkryt, f));
    c.pole.push_back(pole2("float", "wVyst", "k_neur_skryt", "k_neur_vystup", v.wVyst, f));
    c.pole.push_back(pole1("float", "skrytPrahy", "k_neur_skryt", v.skrytPrahy, k_neur_skryt, f));
    c.pole.push_back(pole1("float", "vystPrahy", "k_neur_vystup", v.vystPrahy, k_neur_vystup, f));
}

// Leaves umisteni empty, so the arrays are plain const data; the table below marks this profile as
// taking RAM on an AVR.
CastiHlavicky castiFloat(const VahyExportu& v) {
    CastiHlavicky c;
    c.makra = "#define ROZPOZNAVAC_PROFIL_FLOAT 1\n";
    poleFloat(c, v);
    return c;
}

CastiHlavicky castiAvr(const VahyExportu& v) {
    CastiHlavicky c;
    c.makra =
        "#define ROZPOZNAVAC_PROFIL_AVR 1\n"
        "#define ROZPOZNAVAC_CTI_FLOAT(p) ROZPOZNAVAC_FLASH_FLOAT(p)\n";
    c.umisteni = " ROZPOZNAVAC_PROGMEM";
    poleFloat(c, v);
    return c;
}

// An integer profile's macros, its arrays in flash, its scales and what its
// arrays hold (popis).
template <typename Sit>
CastiHlavicky castiCelych(const Sit& q, const char* makro, const char* popis) {
    CastiHlavicky c;
    c.makra = std::string("#define ") + makro + " 1\n#define ROZPOZNAVAC_BITY " + std::to_string(Sit::k_bity) + "\n";
    c.umisteni = " ROZPOZNAVAC_PROGMEM";
    c.meritka = meritkaCelych(q) + popis;
    return c;
}

// What the integer profiles' arrays hold.
const char* const k_popisInt8 =
    "/* wSkryt8[j][h]: 128 minus the weight of pixel j in hidden neuron h. skrytPocatky8[m][h]: the\n"
    " * start of neuron h's sum, -od - 1 for a frame summed over its black pixels (m 0), od + 1 - the sum\n"
    " * of all its weights over its white ones (m 1). skrytAktivace8[h]: the width of the sums between\n"
    " * the limits, the factor and the offset. wVyst8[r]: for the outputs 5 r to 5 r + 4 minus their\n"
    " * limits in three bytes each (little-endian), then for each hidden neuron their five weights. */\n";
const char* const k_popisInt16 =
    "/* wSkryt16 holds 32768 minus each weight; row g * 88 + j holds the weights of pixel j for the\n"
    " * hidden neurons 7 g to 7 g + 6. */\n";

CastiHlavicky castiInt8(const VahyExportu& v) {
    const SitInt8 q = kvantujInt8(v);
    CastiHlavicky c = castiCelych(q, "ROZPOZNAVAC_PROFIL_INT8", k_popisInt8);
    const auto i = k_zapisCele;
    // The core subtracts unsigned bytes from 16-bit sums, 14 at a time.
    std::uint8_t w[k_neur_vstup][k_neur_skryt];
    // Weights from -127 to 127 become 255 down to 1. The indices turn back to [pixel][neuron], so
    // one pixel's weights for the 14 neurons lie next to each other.
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int h = 0; h < k_neur_skryt; ++h) w[j][h] = static_cast<std::uint8_t>(128 - q.wSkryt[h][j]);
    c.pole.push_back(pole2("uint8_t", "wSkryt8", "k_neur_vstup", "k_neur_skryt", w, i));
    // Every value below fits 16 bits: |sum| <= 88 * 127, and so are the
    // limits (kvantujCele's bisection stays within one past that).
    std::int16_t pocatky[2][k_neur_skryt];
    std::uint16_t aktivace[k_neur_skryt][3];
    for (int h = 0; h < k_neur_skryt; ++h) {
        // Adding the black pixels' weights to this start gives S - od - 1, which is negative
        // exactly when Y is 0 and is otherwise the number the factor multiplies.
        pocatky[0][h] = static_cast<std::int16_t>(-q.skrytOd[h] - 1);
        // Adding the white pixels' weights to this start gives the same number negated. With all
        // weights summing to 100, od 20 and a white sum of 30, S is 70 and S - od - 1 is 49, while
        // 21 - 100 + 30 is -49.
        pocatky[1][h] = static_cast<std::int16_t>(q.skrytOd[h] + 1 - q.skrytSoucty[h]);
        // The count of sums that need the factor, od + 1 to do - 1: with od 20 and do 120 it is
        // 99, and S - od - 1 runs from 0 to 98.
        aktivace[h][0] = static_cast<std::uint16_t>(std::max(0, q.skrytDo[h] - q.skrytOd[h] - 1));
        // Below 2^16 with 8 fraction bits: unsigned 16-bit arithmetic.
        aktivace[h][1] = static_cast<std::uint16_t>(q.skrytNasobky[h]);
        aktivace[h][2] = static_cast<std::uint16_t>(q.skrytPosuny[h]);
    }
    c.pole.push_back(pole2("int16_t", "skrytPocatky8", "2", "k_neur_skryt", pocatky, i));
    c.pole.push_back(pole2("uint16_t", "skrytAktivace8", "k_neur_skryt", "3", aktivace, i));
    // |P| < 14 * 255 * 127 < 2^19: a limit beyond 2^20 answers as 2^20
    // does, and P minus it stays within 24 bits. Five outputs a row, as
    // the core keeps five sums in registers.
    constexpr int k_vRade = 5;
    // A row is 5 limits of 3 bytes and then 14 groups of 5 weights, 85 bytes. Output 7 is row 1,
    // place 2: its limit sits in bytes 6 to 8, and its weight for hidden neuron 2 in byte 15 + 10
    // + 2 = 27.
    std::uint8_t wv[k_neur_vystup / k_vRade][(3 + k_neur_skryt) * k_vRade];
    for (int o = 0; o < k_neur_vystup; ++o) {
        const int r = o / k_vRade, k = o % k_vRade;
        const std::int32_t mez = -std::clamp<std::int32_t>(q.vystMeze[o], -(1 << 20), 1 << 20);
        // Keeps the low three bytes of the two's complement form: -300 becomes D4 FE FF.
        for (int b = 0; b < 3; ++b) wv[r][3 * k + b] = static_cast<std::uint8_t>((mez >> (8 * b)) & 0xff);
        for (int h = 0; h < k_neur_skryt; ++h)
            wv[r][3 * k_vRade + k_vRade * h + k] = static_cast<std::uint8_t>(q.wVyst[o][h]);
    }
    c.pole.push_back(pole2("uint8_t", "wVyst8", "2", "(3 + k_neur_skryt) * 5", wv, i));
    return c;
}

CastiHlavicky castiInt16(const VahyExportu& v) {
    const SitInt16 q = kvantujInt16(v);
    CastiHlavicky c = castiCelych(q, "ROZPOZNAVAC_PROFIL_INT16", k_popisInt16);
    const auto i = k_zapisCele;
    // Unsigned: the core takes them off 24-bit sums, seven at a time.
    std::uint16_t w[2 * k_neur_vstup][k_neur_skryt / 2];
    for (int g = 0; g < 2; ++g)
        for (int j = 0; j < k_neur_vstup; ++j)
            for (int k = 0; k < k_neur_skryt / 2; ++k)
                w[g * k_neur_vstup + j][k] = static_cast<std::uint16_t>(32768 - q.wSkryt[g * k_neur_skryt / 2 + k][j]);
    c.pole.push_back(pole2("uint16_t", "wSkryt16", "2 * k_neur_vstup", "k_neur_skryt / 2", w, i));
    // Unlike in the int8 layout, the totals, limits, factors and offsets are stored separately,
    // just as kvantujCele made them.
    c.pole.push_back(pole1("int32_t", "skrytSoucty16", "k_neur_skryt", q.skrytSoucty, k_neur_skryt, i));
    c.pole.push_back(pole1("int32_t", "skrytOd16", "k_neur_skryt", q.skrytOd, k_neur_skryt, i));
    c.pole.push_back(pole1("int32_t", "skrytDo16", "k_neur_skryt", q.skrytDo, k_neur_skryt, i));
    c.pole.push_back(pole1("int32_t", "skrytNasobky16", "k_neur_skryt", q.skrytNasobky, k_neur_skryt, i));
    c.pole.push_back(pole1("int32_t", "skrytPosuny16", "k_neur_skryt", q.skrytPosuny, k_neur_skryt, i));
    c.pole.push_back(pole2("int16_t", "wVyst16", "k_neur_vystup", "k_neur_skryt", q.wVyst, i));
    c.pole.push_back(pole1("int32_t", "vystMeze16", "k_neur_vystup", q.vystMeze, k_neur_vystup, i));
    return c;
}

// One row a profile: its header's parts, and whether an AVR copies its
// arrays to RAM (const data without PROGMEM).
struct RadekProfilu {
    Profil profil;
    CastiHlavicky (*casti)(const VahyExportu&);
    bool ramNaAvr;
};
// hlavickaProfilu finds its row by profile and uses it at once, so a new profile needs a row here
// as well as its name in nazevProfilu.
constexpr RadekProfilu k_profilyHlavicek[] = {
    {Profil::Float, castiFloat, true},
    {Profil::Avr, castiAvr, false},
    {Profil::Int8, castiInt8, false},
    {Profil::Int16, castiInt16, false},
};

}  // namespace

HlavickaProfilu hlavickaProfilu(Profil p, const VahyExportu& v, const std::string& zdroj) {
    // The float and avr builders make no check of their own, so this one has to come before they
    // format the weights.
    overKonecne(v);
    const RadekProfilu* radek = std::find_if(std::begin(k_profilyHlavicek), std::end(k_profilyHlavicek),
                                             [p](const RadekProfilu& r) { return r.profil == p; });
    CastiHlavicky c = radek->casti(v);
    std::string& makra = c.makra;
    const std::vector<Pole>& pole = c.pole;

    HlavickaProfilu vysledek;
    std::size_t bajty = 0;
    std::uint32_t crc = 0xFFFFFFFFu;
    // One pass takes the size and the checksum over the arrays in header order, so reordering them
    // changes the checksum even when the weights stay the same.
    for (const Pole& x : pole) {
        bajty += x.bajty;
        crc = crc32(crc, x.data);
    }
    vysledek.kontrola = ~crc;
    char kontrola[64];
    std::snprintf(kontrola, sizeof kontrola, "#define ROZPOZNAVAC_KONTROLA \"%08lx\"\n",
                  static_cast<unsigned long>(vysledek.kontrola));
    // Added after the profile's own macros, so that all of them end up inside the one macro guard
    // below.
    makra += "#define ROZPOZNAVAC_NAZEV \"" + std::string(nazevProfilu(p)) + "\"\n" + kontrola;
    vysledek.velikost.flash = bajty;
    vysledek.velikost.ram = 0;
    // Arrays kept in program memory cost no RAM; otherwise the whole weight size is counted again
    // for the AVR.
    vysledek.velikost.ramAvr = radek->ramNaAvr ? bajty : 0;

    std::string& t = vysledek.text;
    t = "/* Firmware profile \"" + std::string(nazevProfilu(p)) + "\" for rozpoznavac.c";
    if (!zdroj.empty()) t += ", made from " + zdroj;
    t += ".\n * Weight bytes: " + std::to_string(bajty) + " in flash, 0 in RAM";
    if (radek->ramNaAvr) t += " (" + std::to_string(bajty) + " in RAM on an AVR, which copies const data there)";
    t += ".\n * rozpoznavac.c includes it through KOEFICIENTY; included elsewhere (rozpoznavac.h) it gives only\n"
         " * the macros. */\n";
    // The macros and the arrays have separate guards. A first inclusion without ROZPOZNAVAC_JADRO
    // gives the macros alone, and a later one in the same source with it defined still gives the
    // arrays, once.
    t += "#ifndef ROZPOZNAVAC_VAHY_MAKRA\n#define ROZPOZNAVAC_VAHY_MAKRA 1\n" + makra + "#endif\n";
    t += "#if defined(ROZPOZNAVAC_JADRO) && !defined(ROZPOZNAVAC_VAHY_POLE)\n#define ROZPOZNAVAC_VAHY_POLE 1\n";
    t += c.meritka;
    for (const Pole& x : pole) t += x.deklarace + c.umisteni + " = " + x.inicializace + ";\n";
    t += "#endif\n";
    return vysledek;
}
