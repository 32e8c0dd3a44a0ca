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
#define ROZPOZNAVAC_FLASH_I32(p) ((int32_t)pgm_read_dword(p))
#else
#define ROZPOZNAVAC_PROGMEM
#define ROZPOZNAVAC_FLASH_FLOAT(p) (*(p))
#define ROZPOZNAVAC_FLASH_I8(p) (*(p))
#define ROZPOZNAVAC_FLASH_I16(p) (*(p))
#define ROZPOZNAVAC_FLASH_I32(p) (*(p))
#endif

/* An Arduino library cannot pass -D: its weights sit beside the core under
 * a fixed name (nettrain-cli export --arduino). */
#if !defined(KOEFICIENTY) && defined(__has_include)
#if __has_include("rozpoznavac_vahy.h")
#define KOEFICIENTY "rozpoznavac_vahy.h"
#endif
#endif
#ifndef KOEFICIENTY
#define KOEFICIENTY "Koeficienty.txt"
#endif
#include KOEFICIENTY

#ifdef __GNUC__
#define MIMO_RADEK __attribute__((noinline))
#else
#define MIMO_RADEK
#endif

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

#ifdef ROZPOZNAVAC_PROFIL_INT8

/* Integers only; the arithmetic is the host's vypocetInt8 (profily.h). */
/* The weights of one neuron at the listed pixels. Kept out of line: in a
 * function of its own the loop has the registers to itself. */
static int16_t secti8(const int8_t* w, const uint8_t* p, uint8_t n) MIMO_RADEK;
static int16_t secti8(const int8_t* w, const uint8_t* p, uint8_t n) {
    int16_t s = 0; /* at most 88 * 127 in magnitude: no overflow */
    while (n--) s = (int16_t)(s + ROZPOZNAVAC_FLASH_I8(w + *p++));
    return s;
}

static void vypocet8(const unsigned char* bity, uint8_t skryt[k_neur_skryt], int32_t vystup[k_neur_vystup]) {
    uint8_t seznam[k_neur_vstup];
    const uint8_t cernych = rozdel(bity, seznam);
    /* Integer sums are exact, so a mostly black frame sums its white
     * pixels and takes them from the neuron's total: never more than 44
     * terms. */
    const uint8_t doplnek = cernych > k_neur_vstup / 2;
    const uint8_t* od = doplnek ? seznam + cernych : seznam;
    const uint8_t pocet = doplnek ? (uint8_t)(k_neur_vstup - cernych) : cernych;
    uint8_t h, o;
    for (h = 0; h < k_neur_skryt; ++h) {
        int16_t s = secti8(wSkryt8[h], od, pocet), dolni;
        if (doplnek) s = (int16_t)(ROZPOZNAVAC_FLASH_I16(&skrytSoucty8[h]) - s);
        dolni = ROZPOZNAVAC_FLASH_I16(&skrytOd8[h]);
        if (s <= dolni) skryt[h] = 0;
        else if (s >= ROZPOZNAVAC_FLASH_I16(&skrytDo8[h])) skryt[h] = 255;
        else /* below 255 << ROZPOZNAVAC_BITY: no overflow */
            skryt[h] = (uint8_t)(((int32_t)(s - dolni) * ROZPOZNAVAC_FLASH_I32(&skrytNasobky8[h]) +
                                  ROZPOZNAVAC_FLASH_I32(&skrytPosuny8[h])) >>
                                 ROZPOZNAVAC_BITY);
    }
    for (o = 0; o < k_neur_vystup; ++o) {
        const int8_t* w = wVyst8[o];
        int32_t p = 0;
        for (h = 0; h < k_neur_skryt; ++h)
            if (skryt[h]) p += (int16_t)((int16_t)skryt[h] * ROZPOZNAVAC_FLASH_I8(&w[h]));
        vystup[o] = p;
    }
}

void rozpoznavac_vypocet8(const unsigned char pixely[ROZPOZNAVAC_BAJTU], uint8_t skryt[ROZPOZNAVAC_SKRYTYCH],
                          int32_t vystup[ROZPOZNAVAC_ODPOVEDI]) {
    vypocet8(pixely, skryt, vystup);
}

static void odpovez(const unsigned char* bity, char odpoved[ROZPOZNAVAC_ODPOVEDI]) {
    uint8_t skryt[k_neur_skryt];
    int32_t vystup[k_neur_vystup];
    uint8_t o;
    vypocet8(bity, skryt, vystup);
    for (o = 0; o < k_neur_vystup; ++o) odpoved[o] = vystup[o] >= ROZPOZNAVAC_FLASH_I32(&vystMeze8[o]) ? '1' : '0';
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

/* Any input values: every product is formed, zero inputs included, as the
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
 * memory: little-endian on every target this runs on, as profily.h counts. */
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

uint8_t rozpoznavac_dotaz(char text[ROZPOZNAVAC_DOTAZ_DELKA], uint16_t chyby) {
    const char* n = ROZPOZNAVAC_HLAVA;
    char* p = text;
    while (*n) *p++ = *n++;
    p = hex4(kontrola(p), chyby);
    *p++ = '\n';
    return (uint8_t)(p - text);
}
