/*
 * Turns a trained network's weights and thresholds into the text of a C header, and computes on
 * the host how the network answers a picture in each of three arithmetics. For a header, finite
 * values are either printed as floats or first quantised to integers; each array becomes one
 * record holding both its C text and its bytes, and the size, the checksum and the final text are
 * all drawn from that one list. For answers, a VypocetProfilu object quantises once at
 * construction if it needs to, then picks the arithmetic on each call. The quantised network is
 * the common link: the int8 header prints the same integers that the host computes with.
 */
#include "firmware/profily.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Element counts for walking the two-dimensional arrays as one flat run: 88 * 14 = 1232 hidden
// weights and 14 * 10 = 140 output weights.
constexpr std::size_t kPocetSkrytych = k_neur_vstup * k_neur_skryt;
constexpr std::size_t kPocetVystupnich = k_neur_skryt * k_neur_vystup;

void overKonecne(const float* v, std::size_t n, const char* jmeno) {
    // The reported position counts from 1 along the flat array, row by row. In wSkryt a row is one
    // pixel with 14 weights, so value 15 is wSkryt[1][0].
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            throw ChybaProfilu(std::string(jmeno) + ": value " + std::to_string(i + 1) +
                               " is not finite (inf or NaN); train the network again");
}

void overKonecne(const VahySite& v) {
    overKonecne(&v.wSkryt[0][0], kPocetSkrytych, "wSkryt");
    overKonecne(&v.wVyst[0][0], kPocetVystupnich, "wVyst");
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
    // A C constant needs a point or an exponent before the f suffix: "5" becomes "5.0f", while
    // "1e-05" only gains the f. Infinity or NaN would come out as an invalid constant, so values
    // must pass overKonecne first.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s + "f";
}

// Taking long long makes an int8_t print as a number; as a character type it could otherwise end
// up as a single character.
std::string cCele(long long v) { return std::to_string(v); }

// One brace-enclosed row, with zapis turning each value into text: 1, 2, 3 through cCele gives
// "{1,2,3}".
template <typename T, typename F>
std::string radekC(const T* v, std::size_t n, F zapis) {
    std::string s = "{";
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) s += ',';
        s += zapis(v[i]);
    }
    return s + "}";
}

// One array of the header. Text and bytes are made from the same values, so the checksum taken
// over the bytes describes what the text declares.
struct Pole {
    std::string deklarace;  // e.g. "const float wSkryt[k_neur_vstup][k_neur_skryt]"
    std::string inicializace;
    // Equal to data.size(); summed for the reported flash size.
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
            // The float's bit pattern is copied into an integer of the same width, so the shifts
            // below give little-endian order whatever the host's byte order.
            std::uint32_t b;
            std::memcpy(&b, &v[i], sizeof b);
            x = b;
        } else {
            // A negative value is sign-extended to 64 bits, but only its low sizeof(T) bytes are
            // written: an int16_t of -2 gives fe ff.
            x = static_cast<std::uint64_t>(v[i]);
        }
        for (std::size_t b = 0; b < sizeof(T); ++b) s += static_cast<char>((x >> (8 * b)) & 0xff);
    }
    return s;
}

// rozmer is only the text between the brackets, normally a macro name the core defines, while n is
// the real count. The two must agree, since nothing here compares them.
template <typename T, typename F>
Pole pole1(const std::string& typ, const std::string& jmeno, const std::string& rozmer, const T* v, std::size_t n,
           F zapis) {
    return {"static const " + typ + " " + jmeno + "[" + rozmer + "]", radekC(v, n, zapis), n * sizeof(T),
            bajtyLE(v, n)};
}

// R and N are deduced from the array itself; r and n are just their spelling in the header, in the
// same order.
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
    // Neither the starting value nor the final inversion is applied here, so the result can be
    // passed back in as k: several arrays in turn give the same checksum as their bytes joined
    // together.
    for (unsigned char c : data) {
        k ^= c;
        // 0 - (k & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int b = 0; b < 8; ++b) k = (k >> 1) ^ (0xEDB88320u & (0u - (k & 1u)));
    }
    return k;
}

// Six significant digits, enough for the scales in the header's comment but not for a value that
// must read back exactly.
std::string formatCisla(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", d);
    return buf;
}

}  // namespace

const char* nazevProfilu(Profil p) {
    switch (p) {
    case Profil::Float: return "float";
    case Profil::Avr: return "avr";
    case Profil::Int8: return "int8";
    }
    return "?";
}

// Compares against nazevProfilu, so each name is spelled in one place only. p keeps its old value
// when nothing matches.
bool profilZNazvu(const std::string& nazev, Profil& p) {
    for (Profil k : {Profil::Float, Profil::Avr, Profil::Int8}) {
        if (nazev == nazevProfilu(k)) {
            p = k;
            return true;
        }
    }
    return false;
}

VahySite vahySite(const NeuronovaSit& sit) {
    VahySite v{};
    std::copy(&sit.wSkryt[0][0], &sit.wSkryt[0][0] + kPocetSkrytych, &v.wSkryt[0][0]);
    std::copy(&sit.wVyst[0][0], &sit.wVyst[0][0] + kPocetVystupnich, &v.wVyst[0][0]);
    std::copy(sit.skrytPrahy, sit.skrytPrahy + k_neur_skryt, v.skrytPrahy);
    std::copy(sit.vystPrahy, sit.vystPrahy + k_neur_vystup, v.vystPrahy);
    return v;
}

NeuronovaSit sitZVah(const VahySite& v) {
    NeuronovaSit sit;
    std::copy(&v.wSkryt[0][0], &v.wSkryt[0][0] + kPocetSkrytych, &sit.wSkryt[0][0]);
    std::copy(&v.wVyst[0][0], &v.wVyst[0][0] + kPocetVystupnich, &sit.wVyst[0][0]);
    std::copy(v.skrytPrahy, v.skrytPrahy + k_neur_skryt, sit.skrytPrahy);
    std::copy(v.vystPrahy, v.vystPrahy + k_neur_vystup, sit.vystPrahy);
    return sit;
}

// ---- int8 ---------------------------------------------------------------------

SitInt8 kvantujInt8(const VahySite& v) {
    overKonecne(v);
    SitInt8 q;
    constexpr long long kJedna = 1LL << kBityInt8;
    constexpr long long kPul = kJedna / 2;
    // The largest magnitude a hidden sum can reach: 88 * 127 = 11176, which fits int16_t.
    constexpr long long kMaxS = k_neur_vstup * 127;
    for (int h = 0; h < k_neur_skryt; ++h) {
        // The input has a row per pixel and the result a row per neuron, so the indices swap here.
        // The largest weight sets the scale and lands on 127 or -127, unless the floor below
        // applies, which happens when it is under 127 / 1024, about 0.124.
        double m = 0;
        for (int j = 0; j < k_neur_vstup; ++j) m = std::max(m, std::fabs(double(v.wSkryt[j][h])));
        // A floor on the scale keeps the multiplier precise for a neuron whose
        // weights are all (near) zero.
        const double a = std::max(m / 127, 1.0 / 1024);
        q.skrytMeritka[h] = a;
        int soucet = 0;
        for (int j = 0; j < k_neur_vstup; ++j) {
            q.wSkryt[h][j] = static_cast<std::int8_t>(std::clamp(std::lround(v.wSkryt[j][h] / a), -127L, 127L));
            soucet += q.wSkryt[h][j];
        }
        q.skrytSoucty[h] = static_cast<std::int16_t>(soucet);
        // In units of Y / 2^16: Y = 255 * y = 255 * (a * S + threshold) / 16.
        // At 255 or more per unit of S any S above the zero point saturates.
        const long long nasobek = std::clamp(std::llround(255 * a / 16 * kJedna), 1LL, 255 * kJedna);
        // The threshold is clipped while still a double, so that llround gets a value that fits
        // long long.
        const long long prah = std::llround(std::clamp(255 * double(v.skrytPrahy[h]) / 16 * kJedna, -0x1p50, 0x1p50));
        // Y(S) = floor((S * nasobek + prah + 1/2) / 2^16) clipped to 0..255.
        const auto stropPodil = [](long long c, long long d) { return c >= 0 ? (c + d - 1) / d : -((-c) / d); };
        // Integer division truncates toward zero, so stropPodil rounds up separately for each
        // sign: 7 / 2 gives 4 and -7 / 2 gives -3. With scale 0.01 and threshold 0, nasobek is
        // 10445, so od = ceil(32768 / 10445) - 1 = 3 and doS = ceil(16678912 / 10445) = 1597.
        long long od = stropPodil(kPul - prah, nasobek) - 1;              // largest S with Y = 0
        long long doS = stropPodil(255 * kJedna - kPul - prah, nasobek);  // smallest S with Y = 255
        // Limits beyond any reachable sum are pulled to just outside it, so they fit int16_t and
        // no answer changes: od = -11177 means no sum gives 0, and doS = 11177 means none gives
        // 255.
        od = std::clamp(od, -kMaxS - 1, kMaxS);
        doS = std::clamp(doS, -kMaxS, kMaxS + 1);
        q.skrytOd[h] = static_cast<std::int16_t>(od);
        q.skrytDo[h] = static_cast<std::int16_t>(doS);
        q.skrytNasobky[h] = static_cast<std::int32_t>(nasobek);
        // Between the two limits Y = ((S - od) * nasobek + posun) >> 16 with
        // posun = Y(od) before the floor; below 255 * 2^16 whenever it is used.
        const long long posun = od * nasobek + prah + kPul;
        // With no sum strictly between the limits the offset is never read, and it might not fit
        // 32 bits, so 0 is stored. In the example above it is 3 * 10445 + 32768 = 64103.
        q.skrytPosuny[h] = od < doS - 1 ? static_cast<std::int32_t>(posun) : 0;
    }
    for (int o = 0; o < k_neur_vystup; ++o) {
        double m = 0;
        for (int h = 0; h < k_neur_skryt; ++h) m = std::max(m, std::fabs(double(v.wVyst[h][o])));
        // With all weights zero P is always 0, so any positive scale would do; 1.0 avoids dividing
        // by zero.
        const double a = m > 0 ? m / 127 : 1.0;
        q.vystMeritka[o] = a;
        for (int h = 0; h < k_neur_skryt; ++h)
            q.wVyst[o][h] = static_cast<std::int8_t>(std::clamp(std::lround(v.wVyst[h][o] / a), -127L, 127L));
        // Output >= 0.5 when sum(y * w) + threshold >= 8, y = Y / 255; P stays
        // within 14 * 255 * 127 in magnitude.
        const double mez = std::ceil(255 * (8 - double(v.vystPrahy[o])) / a);
        q.vystMeze[o] = static_cast<std::int32_t>(std::clamp(mez, -1e6, 1e6));
    }
    return q;
}

VysledekInt8 vypocetInt8(const SitInt8& sit, const bool pixely[k_neur_vstup]) {
    VysledekInt8 r;
    for (int h = 0; h < k_neur_skryt; ++h) {
        std::int16_t s = 0;
        for (int j = 0; j < k_neur_vstup; ++j)
            if (pixely[j]) s = static_cast<std::int16_t>(s + sit.wSkryt[h][j]);
        // The limits must be tested first: only between them does the product stay below 255 *
        // 2^16 and the result fit a byte. With nasobek 10445, od 3 and posun 64103, S = 4 gives
        // 74548 >> 16 = 1 and S = 1596 gives 254.
        if (s <= sit.skrytOd[h]) r.skryt[h] = 0;
        else if (s >= sit.skrytDo[h]) r.skryt[h] = 255;
        else
            r.skryt[h] = static_cast<std::uint8_t>(
                (std::int32_t(s - sit.skrytOd[h]) * sit.skrytNasobky[h] + sit.skrytPosuny[h]) >> kBityInt8);
    }
    for (int o = 0; o < k_neur_vystup; ++o) {
        std::int32_t p = 0;
        for (int h = 0; h < k_neur_skryt; ++h) p += std::int32_t(r.skryt[h]) * sit.wVyst[o][h];
        r.vystup[o] = p;
        r.odpoved[o] = p >= sit.vystMeze[o] ? '1' : '0';
    }
    return r;
}

// ---- answers per profile --------------------------------------------------------

namespace {

// The core's float path with float sums (rozpoznavac.c, FIRMWARE_FLOAT_ONLY):
// sums of the black pixels' weights in increasing order, the output layer
// without the products of outputs 0 and 1. Compiled with -ffp-contract=off.
float aktivace32(float s) {
    // Multiplying by a power of two does not disturb the digits of an ordinary float. A sum of 8
    // gives 0.5, the limit for answering '1'; 20 clips to 1, and a NaN fails both comparisons and
    // yields 0.
    s = s * 0.0625f;
    if (s > 1) return 1.0f;
    if (s > 0) return s;
    return 0.0f;
}

std::string odpoved32(const VahySite& v, const bool pixely[k_neur_vstup]) {
    float skryt[k_neur_skryt];
    for (int h = 0; h < k_neur_skryt; ++h) {
        float s = 0;
        for (int j = 0; j < k_neur_vstup; ++j)
            if (pixely[j]) s = s + v.wSkryt[j][h];
        // The threshold comes last, after all the weights. Float addition depends on its order, so
        // moving it could change the rounding and, near the limit, the answer.
        skryt[h] = aktivace32(s + v.skrytPrahy[h]);
    }
    std::string o;
    for (int k = 0; k < k_neur_vystup; ++k) {
        float s = 0;
        for (int h = 0; h < k_neur_skryt; ++h) {
            // Exact comparison is right here, because aktivace32 returns precisely these constants
            // when it clips.
            if (skryt[h] == 1.0f) s = s + v.wVyst[h][k];
            else if (skryt[h] != 0.0f) s = s + skryt[h] * v.wVyst[h][k];
        }
        o += aktivace32(s + v.vystPrahy[k]) >= 0.5f ? '1' : '0';
    }
    return o;
}

}  // namespace

VypocetProfilu::VypocetProfilu(Profil p, const VahySite& v) : profil_(p), vahy_(v), sit_(sitZVah(v)) {
    // Quantised once here rather than for every picture. For the other profiles int8_ stays all
    // zeros and is not read, and their values are not checked for being finite.
    if (p == Profil::Int8) int8_ = kvantujInt8(v);
}

std::string VypocetProfilu::odpoved(const bool pixely[k_neur_vstup]) const {
    switch (profil_) {
    // The answer array has no terminating zero, so its length is given explicitly.
    case Profil::Int8: return std::string(vypocetInt8(int8_, pixely).odpoved, k_neur_vystup);
    case Profil::Avr: return odpoved32(vahy_, pixely);
    case Profil::Float: break;
    }
    // vypocetSite works inside the record it is given, so each call fills its own copy and sit_
    // stays as constructed.
    NeuronovaSit sit = sit_;
    for (int j = 0; j < k_neur_vstup; ++j) sit.vstup[j] = pixely[j] ? 1.0f : 0.0f;
    vypocetSite(sit);
    std::string o;
    for (float x : sit.vystup) o += x >= 0.5f ? '1' : '0';
    return o;
}

// ---- headers ------------------------------------------------------------------

HlavickaProfilu hlavickaProfilu(Profil p, const VahySite& v, const std::string& zdroj) {
    // Checked before any text is built, since cFloat cannot spell a value that is not finite.
    overKonecne(v);
    std::vector<Pole> pole;
    std::string makra;
    // Where the arrays live: the core defines ROZPOZNAVAC_PROGMEM as avr-libc's
    // PROGMEM on an AVR and as nothing elsewhere.
    std::string umisteni;
    const auto f = [](float x) { return cFloat(x); };
    const auto i = [](auto x) { return cCele(x); };
    std::string meritka;
    if (p == Profil::Float || p == Profil::Avr) {
        if (p == Profil::Avr) {
            makra =
                "#define ROZPOZNAVAC_PROFIL_AVR 1\n"
                "#define ROZPOZNAVAC_CTI_FLOAT(p) ROZPOZNAVAC_FLASH_FLOAT(p)\n";
            // The leading space matters: this text is put straight after the closing bracket of
            // each declaration.
            umisteni = " ROZPOZNAVAC_PROGMEM";
        } else {
            makra = "#define ROZPOZNAVAC_PROFIL_FLOAT 1\n";
        }
        // The order of these calls is the order of the arrays in the header and in the checksum.
        // It matches the order in which the core sums a plain export, so the same weights give the
        // same checksum there and in both float profiles; they take 1396 * 4 = 5584 bytes.
        pole.push_back(pole2("float", "wSkryt", "k_neur_vstup", "k_neur_skryt", v.wSkryt, f));
        pole.push_back(pole2("float", "wVyst", "k_neur_skryt", "k_neur_vystup", v.wVyst, f));
        pole.push_back(pole1("float", "skrytPrahy", "k_neur_skryt", v.skrytPrahy, k_neur_skryt, f));
        pole.push_back(pole1("float", "vystPrahy", "k_neur_vystup", v.vystPrahy, k_neur_vystup, f));
    } else {
        const SitInt8 q = kvantujInt8(v);
        makra =
            "#define ROZPOZNAVAC_PROFIL_INT8 1\n"
            "#define ROZPOZNAVAC_BITY " +
            std::to_string(kBityInt8) + "\n";
        umisteni = " ROZPOZNAVAC_PROGMEM";
        // The scales appear only as a comment. They are not in the list of arrays, so neither the
        // size nor the checksum counts them.
        meritka = "/* Scales (weight = integer * scale): hidden";
        for (double a : q.skrytMeritka) meritka += " " + formatCisla(a);
        meritka += "; output";
        for (double a : q.vystMeritka) meritka += " " + formatCisla(a);
        meritka += ". */\n";
        pole.push_back(pole2("int8_t", "wSkryt8", "k_neur_skryt", "k_neur_vstup", q.wSkryt, i));
        pole.push_back(pole1("int16_t", "skrytSoucty8", "k_neur_skryt", q.skrytSoucty, k_neur_skryt, i));
        pole.push_back(pole1("int16_t", "skrytOd8", "k_neur_skryt", q.skrytOd, k_neur_skryt, i));
        pole.push_back(pole1("int16_t", "skrytDo8", "k_neur_skryt", q.skrytDo, k_neur_skryt, i));
        pole.push_back(pole1("int32_t", "skrytNasobky8", "k_neur_skryt", q.skrytNasobky, k_neur_skryt, i));
        pole.push_back(pole1("int32_t", "skrytPosuny8", "k_neur_skryt", q.skrytPosuny, k_neur_skryt, i));
        pole.push_back(pole2("int8_t", "wVyst8", "k_neur_vystup", "k_neur_skryt", q.wVyst, i));
        pole.push_back(pole1("int32_t", "vystMeze8", "k_neur_vystup", q.vystMeze, k_neur_vystup, i));
    }

    HlavickaProfilu vysledek;
    std::size_t bajty = 0;
    // Starts at all ones and is inverted after the last array, the two steps crc32 leaves to its
    // caller.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const Pole& x : pole) {
        bajty += x.bajty;
        crc = crc32(crc, x.data);
    }
    vysledek.kontrola = ~crc;
    char kontrola[64];
    // Padded to eight digits so leading zeros survive; the core pastes this text into its query
    // answer as it stands. The cast matches %lx, whose argument must be an unsigned long.
    std::snprintf(kontrola, sizeof kontrola, "#define ROZPOZNAVAC_KONTROLA \"%08lx\"\n",
                  static_cast<unsigned long>(vysledek.kontrola));
    makra += "#define ROZPOZNAVAC_NAZEV \"" + std::string(nazevProfilu(p)) + "\"\n" + kontrola;
    vysledek.velikost.flash = bajty;
    vysledek.velikost.ram = 0;
    vysledek.velikost.ramAvr = p == Profil::Float ? bajty : 0;

    std::string& t = vysledek.text;
    t = "/* Firmware profile \"" + std::string(nazevProfilu(p)) + "\" for rozpoznavac.c";
    if (!zdroj.empty()) t += ", made from " + zdroj;
    t += ".\n * Weight bytes: " + std::to_string(bajty) + " in flash, 0 in RAM";
    if (p == Profil::Float) t += " (" + std::to_string(bajty) + " in RAM on an AVR, which copies const data there)";
    t += ".\n * rozpoznavac.c includes it through KOEFICIENTY. */\n";
    // The macros precede the arrays, and the scales, empty for the float profiles, sit between
    // them. The array sizes and the placement word are names the core defines before it includes
    // this text, so the header does not compile alone.
    t += makra;
    t += meritka;
    for (const Pole& x : pole) t += x.deklarace + umisteni + " = " + x.inicializace + ";\n";
    return vysledek;
}
