/* Digit recogniser core; see rozpoznavac.h. */
#include "rozpoznavac.h"

/* The export names its array sizes but leaves their values to the includer. */
#define k_neur_vstup 88
#define k_neur_skryt 14
#define k_neur_vystup 10

/* Where a profile header puts its arrays, and how they are read back: on an
 * AVR flash is a separate address space that only pgm_read_* reaches. */
#ifdef __AVR__
#include <avr/pgmspace.h>
#define ROZPOZNAVAC_PROGMEM PROGMEM
#define ROZPOZNAVAC_FLASH_FLOAT(p) pgm_read_float(p)
#define ROZPOZNAVAC_FLASH_I8(p) ((int8_t)pgm_read_byte(p))
#define ROZPOZNAVAC_FLASH_I16(p) ((int16_t)pgm_read_word(p))
#define ROZPOZNAVAC_FLASH_U16(p) pgm_read_word(p)
#define ROZPOZNAVAC_FLASH_I32(p) ((int32_t)pgm_read_dword(p))
#else
#define ROZPOZNAVAC_PROGMEM
#define ROZPOZNAVAC_FLASH_FLOAT(p) (*(p))
#define ROZPOZNAVAC_FLASH_I8(p) (*(p))
#define ROZPOZNAVAC_FLASH_I16(p) (*(p))
#define ROZPOZNAVAC_FLASH_U16(p) (*(p))
#define ROZPOZNAVAC_FLASH_I32(p) (*(p))
#endif

/* An Arduino library cannot pass -D: its weights sit beside the core under
 * a fixed name (nettrain-cli export --arduino). */
#if !defined(KOEFICIENTY) && defined(__has_include)
#if __has_include("rozpoznavac_vahy.h")
#define KOEFICIENTY "rozpoznavac_vahy.h"
#endif
#endif
#if !defined(KOEFICIENTY) && defined(ROZPOZNAVAC_VAHY)
#define KOEFICIENTY ROZPOZNAVAC_VAHY
#endif
#ifndef KOEFICIENTY
#define KOEFICIENTY "Koeficienty.txt"
#endif
/* A profile header gives its arrays only where this is defined. */
#define ROZPOZNAVAC_JADRO 1
#include KOEFICIENTY

#ifdef __GNUC__
#define MIMO_RADEK __attribute__((noinline))
#define V_RADKU __attribute__((always_inline))
#else
#define MIMO_RADEK
#define V_RADKU
#endif

#ifndef ROZPOZNAVAC_PROFIL_INT8
/* The frame's black pixels, in increasing order, from seznam[0] on, and its
 * white ones after them (from seznam[87] down). Returns the black count.
 * One pass over the bits instead of one per neuron. */
static uint8_t rozdel(const unsigned char* bity, uint8_t seznam[ROZPOZNAVAC_PIXELU]) {
    uint8_t *cerne = seznam, *bile = seznam + ROZPOZNAVAC_PIXELU;
    uint8_t j = 0, b, k;
    /* 88 pixels are exactly 11 bytes. */
    for (b = 0; b < ROZPOZNAVAC_BAJTU; ++b) {
        uint8_t bajt = bity[b];
        for (k = 0; k < 8; ++k, ++j, bajt >>= 1) {
            if (bajt & 1u) *cerne++ = j;
            else *--bile = j;
        }
    }
    return (uint8_t)(cerne - seznam);
}
#endif

#if defined(ROZPOZNAVAC_PROFIL_INT8) || defined(ROZPOZNAVAC_PROFIL_INT16)

/* Integers only; the arithmetic is the host's vypocetInt8 and vypocetInt16
 * (cli/profily.h). Integer sums are exact, so a mostly black frame sums its
 * white pixels and takes them from the neuron's total: never more than 44
 * terms. */

#ifdef ROZPOZNAVAC_PROFIL_INT8
typedef int16_t Soucet;

/* The unsigned sums of the 14 neurons over the set bits of the frame XOR
 * maska. wSkryt8 holds each weight plus 128, so the sums need no sign; row
 * g * 88 + j holds the weights of pixel j for the neurons 7 g to 7 g + 6, so
 * the rows follow one another in flash and seven sums fit in registers: one
 * pass over the frame for each group. */
static void secti(const unsigned char* bity, uint8_t maska, uint16_t u[k_neur_skryt]) MIMO_RADEK;
static void secti(const unsigned char* bity, uint8_t maska, uint16_t u[k_neur_skryt]) {
    const uint8_t* z = &wSkryt8[0][0];
    uint8_t g;
    for (g = 0; g < 2; ++g, u += 7) {
        uint16_t s0, s1, s2, s3, s4, s5, s6;
#ifdef __AVR__
        /* Each byte's bits leave through the carry; a 1 shifted in above them
         * ends the byte. A white pixel costs 6 cycles, a black one 40. */
        const unsigned char* x = bity;
        uint8_t bajt, n;
        __asm__(
            "clr %A[s0]\n\tclr %B[s0]\n\tmovw %[s1], %[s0]\n\tmovw %[s2], %[s0]\n\tmovw %[s3], %[s0]\n\t"
            "movw %[s4], %[s0]\n\tmovw %[s5], %[s0]\n\tmovw %[s6], %[s0]\n\t"
            "ldi %[n], %[bajtu]\n"
            "1: ld %[b], X+\n\teor %[b], %[m]\n\t"
            "sec\n\tror %[b]\n"
            "2: brcc 3f\n\t"
            "lpm __tmp_reg__, Z+\n\tadd %A[s0], __tmp_reg__\n\tadc %B[s0], __zero_reg__\n\t"
            "lpm __tmp_reg__, Z+\n\tadd %A[s1], __tmp_reg__\n\tadc %B[s1], __zero_reg__\n\t"
            "lpm __tmp_reg__, Z+\n\tadd %A[s2], __tmp_reg__\n\tadc %B[s2], __zero_reg__\n\t"
            "lpm __tmp_reg__, Z+\n\tadd %A[s3], __tmp_reg__\n\tadc %B[s3], __zero_reg__\n\t"
            "lpm __tmp_reg__, Z+\n\tadd %A[s4], __tmp_reg__\n\tadc %B[s4], __zero_reg__\n\t"
            "lpm __tmp_reg__, Z+\n\tadd %A[s5], __tmp_reg__\n\tadc %B[s5], __zero_reg__\n\t"
            "lpm __tmp_reg__, Z+\n\tadd %A[s6], __tmp_reg__\n\tadc %B[s6], __zero_reg__\n\t"
            "lsr %[b]\n\tbrne 2b\n\trjmp 4f\n"
            "3: adiw r30, 7\n\t"
            "lsr %[b]\n\tbrne 2b\n"
            "4: dec %[n]\n\tbrne 1b"
            : [s0] "=&r"(s0), [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [s4] "=&r"(s4), [s5] "=&r"(s5),
              [s6] "=&r"(s6), [z] "+z"(z), [x] "+x"(x), [b] "=&r"(bajt), [n] "=&d"(n)
            : [m] "r"(maska), [bajtu] "M"(ROZPOZNAVAC_BAJTU), "m"(*(const unsigned char(*)[ROZPOZNAVAC_BAJTU])bity));
#else
        uint8_t b, k;
        s0 = s1 = s2 = s3 = s4 = s5 = s6 = 0;
        for (b = 0; b < ROZPOZNAVAC_BAJTU; ++b) {
            uint8_t bajt = (uint8_t)(bity[b] ^ maska);
            for (k = 0; k < 8; ++k, bajt >>= 1, z += k_neur_skryt / 2) {
                if (!(bajt & 1u)) continue;
                s0 = (uint16_t)(s0 + z[0]);
                s1 = (uint16_t)(s1 + z[1]);
                s2 = (uint16_t)(s2 + z[2]);
                s3 = (uint16_t)(s3 + z[3]);
                s4 = (uint16_t)(s4 + z[4]);
                s5 = (uint16_t)(s5 + z[5]);
                s6 = (uint16_t)(s6 + z[6]);
            }
        }
#endif
        u[0] = s0;
        u[1] = s1;
        u[2] = s2;
        u[3] = s3;
        u[4] = s4;
        u[5] = s5;
        u[6] = s6;
    }
}

/* Y between the limits: every term below 2^16 (cli/profily.h). */
static inline uint8_t aktivace(Soucet s, uint8_t h) V_RADKU;
static inline uint8_t aktivace(Soucet s, uint8_t h) {
    const Soucet dolni = ROZPOZNAVAC_FLASH_I16(&skrytOd8[h]);
    if (s <= dolni) return 0;
    if (s >= ROZPOZNAVAC_FLASH_I16(&skrytDo8[h])) return 255;
    return (uint8_t)((uint16_t)((uint16_t)(s - dolni - 1) * ROZPOZNAVAC_FLASH_U16(&skrytNasobky8[h]) +
                                ROZPOZNAVAC_FLASH_U16(&skrytPosuny8[h])) >>
                     ROZPOZNAVAC_BITY);
}

/* The hidden outputs: the sums over the frame, or for a mostly black frame
 * over its white pixels taken from the neuron's total, then Y of each. */
static inline void skryte(const unsigned char* bity, uint8_t skryt[k_neur_skryt]) V_RADKU;
static inline void skryte(const unsigned char* bity, uint8_t skryt[k_neur_skryt]) {
    uint16_t u[k_neur_skryt];
    uint8_t cernych = 0, b, h, maska, x;
    uint16_t posun;
    for (b = 0; b < ROZPOZNAVAC_BAJTU; ++b) /* each turn clears the lowest set bit */
        for (x = bity[b]; x; x = (uint8_t)(x & (x - 1))) ++cernych;
    maska = cernych > k_neur_vstup / 2 ? 0xff : 0;
    posun = (uint16_t)(128u * (maska ? (uint8_t)(k_neur_vstup - cernych) : cernych));
    secti(bity, maska, u);
    for (h = 0; h < k_neur_skryt; ++h) {
        uint16_t s = (uint16_t)(u[h] - posun);
        if (maska) s = (uint16_t)(ROZPOZNAVAC_FLASH_I16(&skrytSoucty8[h]) - s);
        skryt[h] = aktivace((Soucet)s, h);
    }
}

/* The sum of the 14 products of the hidden outputs and the output's weights
 * (each plus 128, so unsigned bytes): at most 14 * 255 * 255, below 2^24. */
static uint32_t skalar(const uint8_t* y, const uint8_t* w) {
    uint32_t p = 0;
#ifdef __AVR__
    uint8_t k, x;
    __asm__(
        "ldi %[k], %[n]\n"
        "1: ld %[x], X+\n\t"
        "lpm __tmp_reg__, Z+\n\t"
        "mul %[x], __tmp_reg__\n\t"
        "add %A[p], r0\n\tadc %B[p], r1\n\tclr __zero_reg__\n\tadc %C[p], __zero_reg__\n\t"
        "dec %[k]\n\tbrne 1b"
        : [p] "+r"(p), [y] "+x"(y), [w] "+z"(w), [k] "=&d"(k), [x] "=&r"(x)
        : [n] "M"(k_neur_skryt), "m"(*(const uint8_t(*)[k_neur_skryt])y));
#else
    uint8_t h;
    for (h = 0; h < k_neur_skryt; ++h) p += (uint16_t)(y[h] * w[h]);
#endif
    return p;
}

/* The output sums; 128 times the sum of the hidden outputs comes off at the
 * end. */
static inline void vystupy(const uint8_t skryt[k_neur_skryt], int32_t vystup[k_neur_vystup]) V_RADKU;
static inline void vystupy(const uint8_t skryt[k_neur_skryt], int32_t vystup[k_neur_vystup]) {
    uint16_t ySoucet = 0;
    uint8_t h, o;
    for (h = 0; h < k_neur_skryt; ++h) ySoucet = (uint16_t)(ySoucet + skryt[h]);
    for (o = 0; o < k_neur_vystup; ++o) vystup[o] = (int32_t)(skalar(skryt, wVyst8[o]) - (uint32_t)ySoucet * 128u);
}
#define VYST_MEZE vystMeze8

#else /* int16 */
typedef int32_t Soucet;

/* The weights of one neuron at the listed pixels (wSkryt16 is neuron-major). */
static int32_t secti16(const int16_t* w, const uint8_t* p, uint8_t n) MIMO_RADEK;
static int32_t secti16(const int16_t* w, const uint8_t* p, uint8_t n) {
    int32_t s = 0; /* at most 88 * 32767 in magnitude: no overflow */
    while (n--) s += ROZPOZNAVAC_FLASH_I16(w + *p++);
    return s;
}

static uint8_t aktivace(Soucet s, uint8_t h) {
    const Soucet dolni = ROZPOZNAVAC_FLASH_I32(&skrytOd16[h]);
    if (s <= dolni) return 0;
    if (s >= ROZPOZNAVAC_FLASH_I32(&skrytDo16[h])) return 255;
    /* below 255 << ROZPOZNAVAC_BITY: no overflow */
    return (uint8_t)(((s - dolni - 1) * ROZPOZNAVAC_FLASH_I32(&skrytNasobky16[h]) +
                      ROZPOZNAVAC_FLASH_I32(&skrytPosuny16[h])) >>
                     ROZPOZNAVAC_BITY);
}

static void skryte(const unsigned char* bity, uint8_t skryt[k_neur_skryt]) {
    uint8_t seznam[k_neur_vstup];
    const uint8_t cernych = rozdel(bity, seznam);
    const uint8_t doplnek = cernych > k_neur_vstup / 2;
    const uint8_t* od = doplnek ? seznam + cernych : seznam;
    const uint8_t pocet = doplnek ? (uint8_t)(k_neur_vstup - cernych) : cernych;
    uint8_t h;
    for (h = 0; h < k_neur_skryt; ++h) {
        Soucet s = secti16(wSkryt16[h], od, pocet);
        if (doplnek) s = ROZPOZNAVAC_FLASH_I32(&skrytSoucty16[h]) - s;
        skryt[h] = aktivace(s, h);
    }
}

static void vystupy(const uint8_t skryt[k_neur_skryt], int32_t vystup[k_neur_vystup]) {
    uint8_t h, o;
    for (o = 0; o < k_neur_vystup; ++o) {
        int32_t p = 0;
        for (h = 0; h < k_neur_skryt; ++h)
            if (skryt[h]) p += (int32_t)skryt[h] * ROZPOZNAVAC_FLASH_I16(&wVyst16[o][h]);
        vystup[o] = p;
    }
}
#define VYST_MEZE vystMeze16
#endif

/* In line: on an AVR only the frame reader calls it. */
static inline void vypocet8(const unsigned char* bity, uint8_t skryt[k_neur_skryt],
                            int32_t vystup[k_neur_vystup]) V_RADKU;
static inline void vypocet8(const unsigned char* bity, uint8_t skryt[k_neur_skryt], int32_t vystup[k_neur_vystup]) {
    skryte(bity, skryt);
    vystupy(skryt, vystup);
}

/* Declared for the tests in rozpoznavac_vnitrek.h, which a library does not
 * ship: only these builds define it. */
void rozpoznavac_vypocet8(const unsigned char pixely[ROZPOZNAVAC_BAJTU], uint8_t skryt[ROZPOZNAVAC_SKRYTYCH],
                          int32_t vystup[ROZPOZNAVAC_ODPOVEDI]) {
    vypocet8(pixely, skryt, vystup);
}

static void odpovez(const unsigned char* bity, char odpoved[ROZPOZNAVAC_ODPOVEDI]) {
    uint8_t skryt[k_neur_skryt];
    int32_t vystup[k_neur_vystup];
    uint8_t o;
    vypocet8(bity, skryt, vystup);
    for (o = 0; o < k_neur_vystup; ++o) odpoved[o] = vystup[o] >= ROZPOZNAVAC_FLASH_I32(&VYST_MEZE[o]) ? '1' : '0';
}

#else /* the float profiles and a plain export */

#ifndef ROZPOZNAVAC_CTI_FLOAT
#define ROZPOZNAVAC_CTI_FLOAT(p) (*(p))
#endif
#define W_SKRYT(j, h) ROZPOZNAVAC_CTI_FLOAT(&wSkryt[j][h])
#define W_VYST(h, o) ROZPOZNAVAC_CTI_FLOAT(&wVyst[h][o])
#define PRAH_SKRYT(h) ROZPOZNAVAC_CTI_FLOAT(&skrytPrahy[h])
#define PRAH_VYST(o) ROZPOZNAVAC_CTI_FLOAT(&vystPrahy[o])

#ifdef FIRMWARE_FLOAT_ONLY
typedef float Suma;
#else
typedef double Suma;
#endif

/* s / 16 clipped to [0, 1]; a NaN sum yields 0 like a negative one. */
static float aktivace(Suma s) {
    s = s * (Suma)0.0625;
    if (s > 1) return 1.0f;
    if (s > 0) return (float)s;
    return 0.0f;
}

/* The output layer. A hidden output of 0 or 1 needs no product: adding
 * 0 * w (or +-0) leaves a sum unchanged, and 1 * w is w, for finite w. */
static void vystupy(const float skryt[k_neur_skryt], float vystup[k_neur_vystup]) {
    int h, o;
    for (o = 0; o < k_neur_vystup; ++o) {
        Suma s = 0;
        for (h = 0; h < k_neur_skryt; ++h) {
            if (skryt[h] == 1.0f) s = s + (Suma)W_VYST(h, o);
            else if (skryt[h] != 0.0f) s = s + (Suma)skryt[h] * (Suma)W_VYST(h, o);
        }
        s = s + (Suma)PRAH_VYST(o);
        vystup[o] = aktivace(s);
    }
}

/* Declared for the tests in rozpoznavac_vnitrek.h. Any input values: every
 * product is formed, zero inputs included, as the
 * trainer does. */
void rozpoznavac_vypocet(const float vstup[ROZPOZNAVAC_PIXELU], float skryt[ROZPOZNAVAC_SKRYTYCH],
                         float vystup[ROZPOZNAVAC_ODPOVEDI]) {
    int h, j, o;
    for (h = 0; h < k_neur_skryt; ++h) {
        Suma s = 0;
        for (j = 0; j < k_neur_vstup; ++j) s = s + (Suma)vstup[j] * (Suma)W_SKRYT(j, h);
        s = s + (Suma)PRAH_SKRYT(h);
        skryt[h] = aktivace(s);
    }
    for (o = 0; o < k_neur_vystup; ++o) {
        Suma s = 0;
        for (h = 0; h < k_neur_skryt; ++h) s = s + (Suma)skryt[h] * (Suma)W_VYST(h, o);
        s = s + (Suma)PRAH_VYST(o);
        vystup[o] = aktivace(s);
    }
}

/* A frame's inputs are 0 or 1: the sum of a hidden neuron is the sum of the
 * weights of the black pixels in the same order, since adding 0 * w changes
 * nothing for a finite w (a plain export cannot spell any other). */
static void odpovez(const unsigned char* bity, char odpoved[ROZPOZNAVAC_ODPOVEDI]) {
    float skryt[k_neur_skryt], vystup[k_neur_vystup];
    uint8_t seznam[k_neur_vstup];
    const uint8_t cernych = rozdel(bity, seznam);
    uint8_t h, k, o;
    for (h = 0; h < k_neur_skryt; ++h) {
        Suma s = 0;
        for (k = 0; k < cernych; ++k) s = s + (Suma)W_SKRYT(seznam[k], h);
        s = s + (Suma)PRAH_SKRYT(h);
        skryt[h] = aktivace(s);
    }
    vystupy(skryt, vystup);
    for (o = 0; o < k_neur_vystup; ++o) odpoved[o] = vystup[o] >= 0.5f ? '1' : '0';
}

#endif

/* The picture's rows with bit 7 leftmost into the frame's order, bit 0
 * leftmost. */
static unsigned char obrat(unsigned char b) {
    b = (unsigned char)((b & 0xf0u) >> 4 | (b & 0x0fu) << 4);
    b = (unsigned char)((b & 0xccu) >> 2 | (b & 0x33u) << 2);
    return (unsigned char)((b & 0xaau) >> 1 | (b & 0x55u) << 1);
}

void rozpoznavac_obrazek(const unsigned char obrazek[ROZPOZNAVAC_BAJTU], char odpoved[ROZPOZNAVAC_ODPOVEDI]) {
    unsigned char bity[ROZPOZNAVAC_BAJTU];
    uint8_t i;
    for (i = 0; i < ROZPOZNAVAC_BAJTU; ++i) bity[i] = obrat(obrazek[i]);
    odpovez(bity, odpoved);
}

int rozpoznavac_cislice(const unsigned char obrazek[ROZPOZNAVAC_BAJTU]) {
    char odpoved[ROZPOZNAVAC_ODPOVEDI];
    int cislice = -1;
    uint8_t o;
    rozpoznavac_obrazek(obrazek, odpoved);
    for (o = 0; o < ROZPOZNAVAC_ODPOVEDI; ++o) {
        if (odpoved[o] != '1') continue;
        if (cislice >= 0) return -1;
        cislice = ROZPOZNAVAC_ODPOVEDI - 1 - o; /* output o stands for the digit 9 - o */
    }
    return cislice;
}

void rozpoznavac_zacni(Rozpoznavac* r) {
    unsigned i;
    for (i = 0; i < sizeof r->pixely; ++i) r->pixely[i] = 0;
    r->pocet = 0;
}

int rozpoznavac_znak(Rozpoznavac* r, unsigned char znak, char odpoved[ROZPOZNAVAC_ODPOVEDI]) {
    if (znak == ROZPOZNAVAC_DOTAZ) {
        /* Whoever asks starts afresh: a frame a client left half sent is gone. */
        rozpoznavac_zacni(r);
        return 0;
    }
    if (znak != '0' && znak != '1') return 0;
    if (r->pocet >= ROZPOZNAVAC_PIXELU) rozpoznavac_zacni(r); /* a corrupted state */
    if (znak == '1') r->pixely[r->pocet >> 3] |= (unsigned char)(1u << (r->pocet & 7));
    if (++r->pocet < ROZPOZNAVAC_PIXELU) return 0;

    odpovez(r->pixely, odpoved);
    rozpoznavac_zacni(r);
    return 1;
}

/* ---- the query ---------------------------------------------------------- */

/* A profile header names its profile and gives the CRC-32 of its arrays as
 * eight hex digits; a plain export computes as the float profile (or as avr
 * where sums are float) and the checksum is taken here from its four
 * arrays. */
#ifndef ROZPOZNAVAC_NAZEV
#if defined(FIRMWARE_FLOAT_ONLY) || defined(__AVR__)
#define ROZPOZNAVAC_NAZEV "avr"
#else
#define ROZPOZNAVAC_NAZEV "float"
#endif
#endif

static char cislice(uint8_t n) { return (char)(n < 10 ? '0' + n : 'a' - 10 + n); }

/* Four hex digits of x, most significant first. */
static char* hex4(char* p, uint16_t x) {
    uint8_t i;
    for (i = 0; i < 4; ++i, x = (uint16_t)(x << 4)) *p++ = cislice((uint8_t)(x >> 12));
    return p;
}

#ifdef ROZPOZNAVAC_KONTROLA
/* The header brings the checksum as text: no code to compute or format it. */
#define ROZPOZNAVAC_HLAVA "?" ROZPOZNAVAC_NAZEV " " ROZPOZNAVAC_KONTROLA " "
static char* kontrola(char* p) { return p; }
#else
#define ROZPOZNAVAC_HLAVA "?" ROZPOZNAVAC_NAZEV " "
/* CRC-32 (IEEE 802.3, reflected) over the arrays' bytes as they lie in
 * memory: little-endian on every target this runs on, as cli/profily.h counts. */
static uint32_t crc(uint32_t k, const void* data, unsigned long delka) {
    const unsigned char* p = (const unsigned char*)data;
    while (delka--) {
        uint8_t b;
        k ^= *p++;
        for (b = 0; b < 8; ++b) k = (k >> 1) ^ (0xEDB88320UL & ((uint32_t)0 - (k & 1u)));
    }
    return k;
}

static char* kontrola(char* p) {
    uint32_t k = 0xFFFFFFFFUL;
    k = ~crc(crc(crc(crc(k, wSkryt, sizeof wSkryt), wVyst, sizeof wVyst), skrytPrahy, sizeof skrytPrahy), vystPrahy,
             sizeof vystPrahy);
    p = hex4(hex4(p, (uint16_t)(k >> 16)), (uint16_t)k);
    *p++ = ' ';
    return p;
}
#endif

/* The fixed part and the name must fit the answer. */
typedef char rozpoznavac_dotaz_se_vejde[sizeof ROZPOZNAVAC_HLAVA + 8 + 6 <= ROZPOZNAVAC_DOTAZ_DELKA ? 1 : -1];

/* In flash: on an AVR a string constant would take flash and RAM both. */
static const int8_t hlava[] ROZPOZNAVAC_PROGMEM = ROZPOZNAVAC_HLAVA;

const char* rozpoznavac_profil(void) { return ROZPOZNAVAC_NAZEV; }

uint8_t rozpoznavac_dotaz(char text[ROZPOZNAVAC_DOTAZ_DELKA], uint16_t chyby) {
    const int8_t* n = hlava;
    char* p = text;
    while (ROZPOZNAVAC_FLASH_I8(n)) *p++ = (char)ROZPOZNAVAC_FLASH_I8(n++);
    p = kontrola(p);
    if (chyby == ROZPOZNAVAC_CHYBY_NEZNAME) {
        uint8_t i;
        for (i = 0; i < 4; ++i) *p++ = '-';
    } else {
        p = hex4(p, chyby);
    }
    *p++ = '\n';
    return (uint8_t)(p - text);
}
