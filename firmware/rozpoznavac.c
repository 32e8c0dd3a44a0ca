/* Digit recogniser core; see rozpoznavac.h. The frame, the picture, the
 * query and the answer text are here, each profile's arithmetic in the
 * profil_*.inc file this includes. */
#include "rozpoznavac.h"

/* The export and the profile headers name their array sizes so; their
 * values are the public ones, and only the declarations use these names. */
#define k_neur_vstup ROZPOZNAVAC_PIXELU
#define k_neur_skryt ROZPOZNAVAC_SKRYTYCH
#define k_neur_vystup ROZPOZNAVAC_ODPOVEDI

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
#if !defined(KOEFICIENTY) && defined(ROZPOZNAVAC_VAHY)
#define KOEFICIENTY ROZPOZNAVAC_VAHY
#endif
#ifndef KOEFICIENTY
#define KOEFICIENTY "Koeficienty.txt"
#endif
/* A profile header gives its arrays only where this is defined. */
#define ROZPOZNAVAC_JADRO 1
#include KOEFICIENTY
#undef k_neur_vstup
#undef k_neur_skryt
#undef k_neur_vystup

#ifdef __GNUC__
#define MIMO_RADEK __attribute__((noinline))
#else
#define MIMO_RADEK
#endif

/* Each profile's arithmetic, in a file of its own: the float profiles and
 * a plain export answer from float sums, the others from integers (and on
 * an AVR from assembly, its C twin beside it for every other target). Each
 * defines odpovez(), a frame's answer from its bits (pixel p in bit p & 7 of
 * byte p >> 3), and the forward pass rozpoznavac_vnitrek.h declares for it;
 * the integer ones by way of spocitej() and vystupy(). */
#if defined(ROZPOZNAVAC_PROFIL_INT8)
#include "profil_int8.inc"
#elif defined(ROZPOZNAVAC_PROFIL_INT16)
#include "profil_int16.inc"
#else
#include "profil_float.inc"
#endif

#if defined(ROZPOZNAVAC_PROFIL_INT8) || defined(ROZPOZNAVAC_PROFIL_INT16)
/* Declared for the tests in rozpoznavac_vnitrek.h, which a library does not
 * ship: only these builds define it. */
void rozpoznavac_vypocet8(const unsigned char pixely[ROZPOZNAVAC_BAJTU], uint8_t skryt[ROZPOZNAVAC_SKRYTYCH],
                          int32_t vystup[ROZPOZNAVAC_ODPOVEDI]) {
    char odpoved[ROZPOZNAVAC_ODPOVEDI];
    spocitej(pixely, skryt, odpoved);
    vystupy(skryt, vystup);
}

static void odpovez(const unsigned char* bity, char odpoved[ROZPOZNAVAC_ODPOVEDI]) {
    uint8_t skryt[ROZPOZNAVAC_SKRYTYCH];
    spocitej(bity, skryt, odpoved);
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
 * memory: little-endian on every target this runs on, as target/profily.h counts. */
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
