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

#if !defined(ROZPOZNAVAC_PROFIL_INT8) && !defined(ROZPOZNAVAC_PROFIL_INT16)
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
/* wVyst8 holds outputs 5 p to 5 p + 4 in row p: their limits, negated, in
 * three bytes each (little-endian), then for each hidden neuron their five
 * weights. */
#define VYSTUPU_V_RADE 5
#define MEZI_V_RADE (3 * VYSTUPU_V_RADE)

#ifdef __AVR__
/* The hidden outputs in one walk over the frame's bits and the answer
 * characters. The 14 sums live in r2-r15 (low bytes) and r16-r29 (high
 * bytes), each starting at skrytPocatky8; a summed pixel takes its 14 bytes
 * (128 - w) off them with sub and sbci, which needs no zero register. That
 * leaves r0 for the weight and r1 for the frame byte, and the frame's bytes
 * come off the stack, pushed beforehand: nothing else is free, and on the
 * stack an interrupt cannot harm them. A mostly black frame (more than 44
 * pixels, the T flag) sums its white pixels and negates the sums. Each
 * activation (adding 128 times the count of summed pixels) is 0 below the
 * limit, 255 at or above the width, else (d * factor + offset) >> 8, from one
 * record. The outputs go five at a time, in registers, a hidden output of 0
 * costing next to nothing: each starts at minus its limit and adds the
 * products of the hidden outputs and its weights (mulsu); '1' when that
 * stays at or above 0. */
static void spocitej(const unsigned char* bity, uint8_t skryt[k_neur_skryt], char odpoved[k_neur_vystup]) MIMO_RADEK;
static void spocitej(const unsigned char* bity, uint8_t skryt[k_neur_skryt], char odpoved[k_neur_vystup]) {
    /* where the calling convention brings skryt and odpoved */
    register const unsigned char* x __asm__("r26") = bity;
    register uint8_t* s __asm__("r22") = skryt;
    register char* c __asm__("r20") = odpoved;
#define SECTI(lo, hi) "lpm r0, Z+\n\tsub r" #lo ", r0\n\tsbci r" #hi ", 0\n\t"
#define POCATEK(lo, hi) "lpm r" #lo ", Z+\n\tlpm r" #hi ", Z+\n\t"
#define ODLOZ(lo, hi) "push r" #hi "\n\tpush r" #lo "\n\t"
#define ZACNI(a, b, c) "lpm r" #a ", Z+\n\tlpm r" #b ", Z+\n\tlpm r" #c ", Z+\n\t"
#define PRICTI(a, b, c) \
    "lpm r23, Z+\n\tmulsu r23, r18\n\tsbc r20, r20\n\tadd r" #a ", r0\n\tadc r" #b ", r1\n\tadc r" #c ", r20\n\t"
#define ZNAK(c) "ldi r23, '1'\n\tsbrc r" #c ", 7\n\tldi r23, '0'\n\tst Y+, r23\n\t"
    __asm__ volatile(
        "push r28\n\tpush r29\n\tpush r20\n\tpush r21\n\tpush r22\n\tpush r23\n\t"
        /* The frame's bytes onto the stack, the last first; its black
         * pixels counted in r16. */
        "adiw r26, %[bajtu]\n\tclr r16\n\tldi r17, %[bajtu]\n"
        "1: ld r18, -X\n\tpush r18\n\t" /* bits counted in pairs, then nibbles */
        "mov r19, r18\n\tlsr r19\n\tandi r19, 0x55\n\tsub r18, r19\n\t"
        "mov r19, r18\n\tlsr r19\n\tlsr r19\n\tandi r19, 0x33\n\tandi r18, 0x33\n\tadd r18, r19\n\t"
        "mov r19, r18\n\tswap r19\n\tadd r18, r19\n\tandi r18, 0x0f\n\tadd r16, r18\n\t"
        "dec r17\n\tbrne 1b\n\t"
        "ldi r30, lo8(%[pocatky])\n\tldi r31, hi8(%[pocatky])\n\t"
        "clt\n\tcpi r16, %[pul] + 1\n\tbrlo 2f\n\t"
        "set\n\tsubi r16, %[pixelu]\n\tneg r16\n\tadiw r30, 2 * %[skrytych]\n"
        /* The count waits in skryt[0] for the activations. */
        "2: movw r26, r22\n\tst X, r16\n\t" POCATEK(2, 16) POCATEK(3, 17) POCATEK(4, 18) POCATEK(5, 19)
            POCATEK(6, 20) POCATEK(7, 21) POCATEK(8, 22) POCATEK(9, 23) POCATEK(10, 24) POCATEK(11, 25)
                POCATEK(12, 26) POCATEK(13, 27) POCATEK(14, 28) POCATEK(15, 29)
        "ldi r30, lo8(%[vahy])\n\tldi r31, hi8(%[vahy])\n"
        /* r1: the byte's pixels still to come above a 1 that ends it. */
        "3: pop r1\n\tbrtc 4f\n\tcom r1\n"
        "4: sec\n\tror r1\n\tbrcs 6f\n"
        "5: adiw r30, %[skrytych]\n\tlsr r1\n\tbrcc 5b\n\tbreq 7f\n"
        "6: " SECTI(2, 16) SECTI(3, 17) SECTI(4, 18) SECTI(5, 19) SECTI(6, 20) SECTI(7, 21) SECTI(8, 22)
            SECTI(9, 23) SECTI(10, 24) SECTI(11, 25) SECTI(12, 26) SECTI(13, 27) SECTI(14, 28) SECTI(15, 29)
        "lsr r1\n\tbrcc 5b\n\tbrne 6b\n"
        "7: cpi r30, lo8(%[konec])\n\tbrne 3b\n\t"
        /* The sums onto the stack, the first on top; Y finds the pointers
         * below them. */
        ODLOZ(15, 29) ODLOZ(14, 28) ODLOZ(13, 27) ODLOZ(12, 26) ODLOZ(11, 25) ODLOZ(10, 24) ODLOZ(9, 23)
            ODLOZ(8, 22) ODLOZ(7, 21) ODLOZ(6, 20) ODLOZ(5, 19) ODLOZ(4, 18) ODLOZ(3, 17) ODLOZ(2, 16)
        "in r28, __SP_L__\n\tin r29, __SP_H__\n\t"
        "ldd r26, Y + 2 * %[skrytych] + 2\n\tldd r27, Y + 2 * %[skrytych] + 1\n\t"
        "ldd r14, Y + 2 * %[skrytych] + 4\n\tldd r15, Y + 2 * %[skrytych] + 3\n\t"
        /* 128 times the count in r21:r20. */
        "ld r18, X\n\tclr r20\n\tlsr r18\n\tror r20\n\tmov r21, r18\n\t"
        "ldi r30, lo8(%[aktivace])\n\tldi r31, hi8(%[aktivace])\n\tldi r19, %[skrytych]\n"
        "8: pop r22\n\tpop r23\n\tadd r22, r20\n\tadc r23, r21\n\tbrtc 9f\n\t"
        "com r23\n\tneg r22\n\tsbci r23, 0xff\n"
        "9: clr r18\n\tsbrc r23, 7\n\trjmp 10f\n\t"
        "lpm r24, Z+\n\tlpm r25, Z+\n\tser r18\n\tcp r22, r24\n\tcpc r23, r25\n\tbrsh 11f\n\t"
        "lpm r16, Z+\n\tlpm r17, Z+\n\tlpm r24, Z+\n\tlpm r25, Z+\n\t"
        "mul r22, r16\n\tadd r24, r0\n\tadc r25, r1\n\tmul r22, r17\n\tadd r25, r0\n\t"
        "mul r23, r16\n\tadd r25, r0\n\tmov r18, r25\n\trjmp 12f\n"
        "10: adiw r30, 2\n"
        "11: adiw r30, 4\n"
        "12: st X+, r18\n\tdec r19\n\tbrne 8b\n\t"
        "sbiw r26, %[skrytych]\n\tmovw r28, r14\n\tldi r24, 2\n\t"
        "ldi r30, lo8(%[vystup])\n\tldi r31, hi8(%[vystup])\n"
        "13: " ZACNI(2, 3, 4) ZACNI(5, 6, 7) ZACNI(8, 9, 10) ZACNI(11, 12, 13) ZACNI(14, 15, 16)
        "ldi r19, %[skrytych]\n"
        "14: ld r18, X+\n\ttst r18\n\tbreq 15f\n\t" PRICTI(2, 3, 4) PRICTI(5, 6, 7) PRICTI(8, 9, 10)
            PRICTI(11, 12, 13) PRICTI(14, 15, 16)
        "dec r19\n\tbrne 14b\n\trjmp 16f\n"
        "15: adiw r30, %[vrade]\n\tdec r19\n\tbrne 14b\n"
        "16: " ZNAK(4) ZNAK(7) ZNAK(10) ZNAK(13) ZNAK(16)
        "sbiw r26, %[skrytych]\n\tdec r24\n\tbreq 17f\n\trjmp 13b\n"
        "17: clr r1\n\tpop r0\n\tpop r0\n\tpop r0\n\tpop r0\n\tpop r29\n\tpop r28"
        : "+x"(x), "+r"(s), "+r"(c)
        : [bajtu] "M"(ROZPOZNAVAC_BAJTU), [pul] "M"(k_neur_vstup / 2), [pixelu] "M"(k_neur_vstup),
          [skrytych] "M"(k_neur_skryt), [vrade] "M"(VYSTUPU_V_RADE), [pocatky] "i"(&skrytPocatky8[0][0]),
          [vahy] "i"(&wSkryt8[0][0]), [konec] "i"(&wSkryt8[k_neur_vstup][0]),
          [aktivace] "i"(&skrytAktivace8[0][0]), [vystup] "i"(&wVyst8[0][0]),
          "m"(*(const unsigned char(*)[ROZPOZNAVAC_BAJTU])bity)
        : "r0", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "r16",
          "r17", "r18", "r19", "r24", "r25", "r30", "r31", "memory");
#undef SECTI
#undef POCATEK
#undef ODLOZ
#undef ZACNI
#undef PRICTI
#undef ZNAK
}

#else
/* What the assembly computes, in C. */
static void spocitej(const unsigned char* bity, uint8_t skryt[k_neur_skryt], char odpoved[k_neur_vystup]) {
    uint16_t u[k_neur_skryt];
    const uint8_t* z = &wSkryt8[0][0];
    uint8_t cernych = 0, b, h, k, o, maska, n;
    for (b = 0; b < ROZPOZNAVAC_BAJTU; ++b)
        for (k = 0; k < 8; ++k) cernych = (uint8_t)(cernych + ((bity[b] >> k) & 1u));
    maska = cernych > k_neur_vstup / 2 ? 0xff : 0;
    n = maska ? (uint8_t)(k_neur_vstup - cernych) : cernych;
    for (h = 0; h < k_neur_skryt; ++h) u[h] = (uint16_t)skrytPocatky8[maska & 1][h];
    for (b = 0; b < ROZPOZNAVAC_BAJTU; ++b) {
        uint8_t bajt = (uint8_t)(bity[b] ^ maska);
        for (k = 0; k < 8; ++k, bajt >>= 1, z += k_neur_skryt)
            if (bajt & 1u)
                for (h = 0; h < k_neur_skryt; ++h) u[h] = (uint16_t)(u[h] - z[h]);
    }
    for (h = 0; h < k_neur_skryt; ++h) {
        uint16_t d = (uint16_t)(u[h] + 128u * n);
        if (maska) d = (uint16_t)-d;
        if (d & 0x8000u) skryt[h] = 0;
        else if (d >= skrytAktivace8[h][0]) skryt[h] = 255;
        else skryt[h] = (uint8_t)((uint16_t)(d * skrytAktivace8[h][1] + skrytAktivace8[h][2]) >> 8);
    }
    for (o = 0; o < k_neur_vystup; ++o) {
        const uint8_t* r = wVyst8[o / VYSTUPU_V_RADE];
        const uint8_t* m = r + 3 * (o % VYSTUPU_V_RADE);
        /* minus the limit, sign-extended from 24 bits */
        int32_t a = (int32_t)(((uint32_t)m[0] | (uint32_t)m[1] << 8 | (uint32_t)m[2] << 16) ^ 0x800000UL) - 0x800000L;
        for (h = 0; h < k_neur_skryt; ++h)
            a += (int32_t)skryt[h] * (int8_t)r[MEZI_V_RADE + VYSTUPU_V_RADE * h + o % VYSTUPU_V_RADE];
        odpoved[o] = a >= 0 ? '1' : '0';
    }
}
#endif

/* The sum of each output; its answer is '1' when the sum reaches the
 * output's limit. */
static void vystupy(const uint8_t skryt[k_neur_skryt], int32_t vystup[k_neur_vystup]) {
    uint8_t h, o;
    for (o = 0; o < k_neur_vystup; ++o) {
        const uint8_t* r = wVyst8[o / VYSTUPU_V_RADE] + MEZI_V_RADE + o % VYSTUPU_V_RADE;
        int32_t p = 0;
        for (h = 0; h < k_neur_skryt; ++h)
            p += (int32_t)skryt[h] * (int8_t)ROZPOZNAVAC_FLASH_I8(r + VYSTUPU_V_RADE * h);
        vystup[o] = p;
    }
}

#else /* int16 */
typedef int32_t Soucet;

/* The sums of the hidden neurons 7 g to 7 g + 6 over the set bits of the
 * frame XOR maska, of wSkryt16's entries 32768 - w taken off 0: row
 * g * 88 + j holds pixel j's for those seven, so the rows follow one another
 * in flash and the seven 24-bit sums fit in registers (r2-r15 their low
 * bytes, r16-r22 their top ones, taken off with sub, sbc and sbci). */
static void secti16(const unsigned char* bity, uint8_t maska, uint8_t g, int32_t u[k_neur_skryt / 2]) MIMO_RADEK;
#ifdef __AVR__
static void secti16(const unsigned char* bity, uint8_t maska, uint8_t g, int32_t u[k_neur_skryt / 2]) {
    register const unsigned char* x __asm__("r26") = bity;
    register const uint16_t* z __asm__("r30") = wSkryt16[g * k_neur_vstup];
    register uint8_t m __asm__("r25") = maska;
    register int32_t* c __asm__("r28") = u; /* Y, kept as it is */
#define SECTI(a, b, c) "lpm r0, Z+\n\tlpm r23, Z+\n\tsub r" #a ", r0\n\tsbc r" #b ", r23\n\tsbci r" #c ", 0\n\t"
#define ULOZ(a, b, c)                                                     \
    "st Y+, r" #a "\n\tst Y+, r" #b "\n\tst Y+, r" #c "\n\tmov r23, r" #c \
    "\n\tlsl r23\n\tsbc r23, r23\n\tst Y+, r23\n\t"
    __asm__ volatile(
        "clr r2\n\tclr r3\n\tmovw r4, r2\n\tmovw r6, r2\n\tmovw r8, r2\n\tmovw r10, r2\n\tmovw r12, r2\n\t"
        "movw r14, r2\n\tmovw r16, r2\n\tmovw r18, r2\n\tmovw r20, r2\n\tclr r22\n\t"
        /* r1: the low byte of where Z ends, which no earlier byte's end shares */
        "mov r24, r30\n\tsubi r24, lo8(-%[radek])\n\tmov r1, r24\n"
        "1: ld r24, X+\n\teor r24, r25\n\tsec\n\tror r24\n\tbrcs 3f\n"
        "2: adiw r30, %[pixel]\n\tlsr r24\n\tbrcc 2b\n\tbreq 4f\n"
        "3: " SECTI(2, 3, 16) SECTI(4, 5, 17) SECTI(6, 7, 18) SECTI(8, 9, 19) SECTI(10, 11, 20)
            SECTI(12, 13, 21) SECTI(14, 15, 22)
        "lsr r24\n\tbrcc 2b\n\tbrne 3b\n"
        "4: cp r30, r1\n\tbrne 1b\n\tclr r1\n\t" ULOZ(2, 3, 16) ULOZ(4, 5, 17) ULOZ(6, 7, 18) ULOZ(8, 9, 19)
            ULOZ(10, 11, 20) ULOZ(12, 13, 21) ULOZ(14, 15, 22)
        : "+x"(x), "+z"(z), "+r"(m), "+y"(c)
        : [pixel] "M"(k_neur_skryt), [radek] "i"(k_neur_vstup * k_neur_skryt)
        : "r0", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "r16",
          "r17", "r18", "r19", "r20", "r21", "r22", "r23", "r24", "memory");
#undef SECTI
#undef ULOZ
}
#else
static void secti16(const unsigned char* bity, uint8_t maska, uint8_t g, int32_t u[k_neur_skryt / 2]) {
    const uint16_t* z = wSkryt16[g * k_neur_vstup];
    uint8_t b, k, h;
    for (h = 0; h < k_neur_skryt / 2; ++h) u[h] = 0;
    for (b = 0; b < ROZPOZNAVAC_BAJTU; ++b) {
        uint8_t bajt = (uint8_t)(bity[b] ^ maska);
        for (k = 0; k < 8; ++k, bajt >>= 1, z += k_neur_skryt / 2)
            if (bajt & 1u)
                for (h = 0; h < k_neur_skryt / 2; ++h) u[h] -= z[h];
    }
}
#endif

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
    int32_t u[k_neur_skryt];
    uint8_t cernych = 0, b, h, maska, n, x;
    for (b = 0; b < ROZPOZNAVAC_BAJTU; ++b) /* each turn clears the lowest set bit */
        for (x = bity[b]; x; x = (uint8_t)(x & (x - 1))) ++cernych;
    maska = cernych > k_neur_vstup / 2 ? 0xff : 0;
    n = maska ? (uint8_t)(k_neur_vstup - cernych) : cernych;
    secti16(bity, maska, 0, u);
    secti16(bity, maska, 1, u + k_neur_skryt / 2);
    for (h = 0; h < k_neur_skryt; ++h) {
        Soucet s = u[h] + 32768L * n;
        if (maska) s = ROZPOZNAVAC_FLASH_I32(&skrytSoucty16[h]) - s;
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
#define MEZ_VYSTUPU(o) ROZPOZNAVAC_FLASH_I32(&vystMeze16[o])

/* The hidden outputs and the answer characters. */
static void spocitej(const unsigned char* bity, uint8_t skryt[k_neur_skryt], char odpoved[k_neur_vystup]) {
    int32_t vystup[k_neur_vystup];
    uint8_t o;
    skryte(bity, skryt);
    vystupy(skryt, vystup);
    for (o = 0; o < k_neur_vystup; ++o) odpoved[o] = vystup[o] >= MEZ_VYSTUPU(o) ? '1' : '0';
}
#endif

/* Declared for the tests in rozpoznavac_vnitrek.h, which a library does not
 * ship: only these builds define it. */
void rozpoznavac_vypocet8(const unsigned char pixely[ROZPOZNAVAC_BAJTU], uint8_t skryt[ROZPOZNAVAC_SKRYTYCH],
                          int32_t vystup[ROZPOZNAVAC_ODPOVEDI]) {
    char odpoved[k_neur_vystup];
    spocitej(pixely, skryt, odpoved);
    vystupy(skryt, vystup);
}

static void odpovez(const unsigned char* bity, char odpoved[ROZPOZNAVAC_ODPOVEDI]) {
    uint8_t skryt[k_neur_skryt];
    spocitej(bity, skryt, odpoved);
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
