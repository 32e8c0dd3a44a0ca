/*
 * Digit recogniser for a microcontroller: the network exported by nettrain
 * ("Koeficienty.txt") and a byte-at-a-time frame reader.
 *
 * Portable C99: no heap, no I/O, no library calls. Two ways in, the same
 * answers under every profile: a picture held in memory
 * (rozpoznavac_obrazek(), rozpoznavac_cislice()), or frames of characters as
 * they come over a line: the host feeds every received byte to
 * rozpoznavac_znak(); after the 88th pixel character it returns 1 with ten
 * answer characters '0'/'1' to send back. Characters other than '0' and '1'
 * are ignored, so line ends or noise between frames do no harm.
 *
 * Build: compile rozpoznavac.c (it includes each profile's arithmetic,
 * profil_*.inc, from beside it) with KOEFICIENTY naming the exported file or
 * a profile header made from it (target/profily.h: "float", "avr", "int8" or
 * "int16"), e.g.
 * cc -std=c99 -ffp-contract=off -DKOEFICIENTY='"Koeficienty.txt"'.
 * (Without KOEFICIENTY, "rozpoznavac_vahy.h" beside rozpoznavac.c, as an
 * Arduino library made by nettrain-cli export --arduino has it, else
 * "Koeficienty.txt" from beside rozpoznavac.c or from the include path.)
 *
 * Arithmetic of the export and of the "float" and "avr" profiles: by default
 * every weighted sum is held in double and rounded to float once per neuron,
 * exactly as the trainer computes, so the answers equal the trainer's bit for
 * bit. -ffp-contract=off is needed for that (a fused multiply-add rounds
 * differently), and so is a target whose double is IEEE binary64 evaluated
 * without excess precision (FLT_EVAL_METHOD 0).
 * Define FIRMWARE_FLOAT_ONLY for a microcontroller without double support
 * (avr-gcc's double is float anyway): the sums are then held in float, which
 * is smaller and faster but may differ from the trainer in the last bits, so
 * an output lying right at 0.5 may flip.
 * The "avr" profile keeps the weights in flash (avr-libc's PROGMEM) when
 * built for an AVR. The "int8" and "int16" profiles compute with integers
 * only and answer as the host's integer networks do (target/profily.h); int8 agrees
 * with the float network on nearly every picture of a normally trained
 * network, int16 also where int8 cannot hold the weights.
 */
#ifndef FIRMWARE_ROZPOZNAVAC_H
#define FIRMWARE_ROZPOZNAVAC_H

#include <stdint.h>

/* The profile's macros, where the weights are a profile header this file can
 * reach: ROZPOZNAVAC_NAZEV ("avr", "int8", ...) and one of
 * ROZPOZNAVAC_PROFIL_FLOAT, _AVR, _INT8, _INT16. An Arduino library has the
 * header beside this file (rozpoznavac_vahy.h); a build elsewhere names it
 * with -DROZPOZNAVAC_VAHY='"file.h"'. A plain export defines none. */
#if defined(ROZPOZNAVAC_VAHY)
#include ROZPOZNAVAC_VAHY
#elif defined(__has_include)
#if __has_include("rozpoznavac_vahy.h")
#include "rozpoznavac_vahy.h"
#endif
#endif

/* The library answers over Serial and its examples use it: an AVR without a
 * UART (ATtiny85, Gemma, Trinket) cannot run them. */
#if defined(ARDUINO) && defined(__AVR__)
#include <avr/io.h>
#if !defined(UDR0) && !defined(UDR) && !defined(UDR1)
#error \
    "Rozpoznavac needs a chip with a hardware UART (Serial): this AVR (an ATtiny such as the ATtiny85 of a Gemma) has none"
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ROZPOZNAVAC_PIXELU 88
#define ROZPOZNAVAC_SKRYTYCH 14
#define ROZPOZNAVAC_ODPOVEDI 10
#define ROZPOZNAVAC_BAJTU ((ROZPOZNAVAC_PIXELU + 7) / 8)

/* Frame reader state: the pixels received so far, one bit each. */
typedef struct {
    unsigned char pixely[ROZPOZNAVAC_BAJTU]; /* pixel p is bit p & 7 of byte p >> 3 */
    unsigned char pocet;                     /* pixels of the current frame, 0..87 */
} Rozpoznavac;

/* Starts a new frame; also drops a partly received one. */
void rozpoznavac_zacni(Rozpoznavac* r);

/* Takes one received byte. Returns 1 when it completed a frame: odpoved then
 * holds ten characters '0'/'1', answer o standing for the digit 9 - o
 * (active when network output o >= 0.5). Returns 0 otherwise and leaves
 * odpoved alone. */
int rozpoznavac_znak(Rozpoznavac* r, unsigned char znak, char odpoved[ROZPOZNAVAC_ODPOVEDI]);

/* The query byte. mcu-link sends only '0' and '1', so it never asks. */
#define ROZPOZNAVAC_DOTAZ '?'
/* Room for the answer to a query. */
#define ROZPOZNAVAC_DOTAZ_DELKA 32

/* The answer to a query, without a terminating NUL: "?PROFIL KKKKKKKK CCCC\n",
 * the profile the core was built from ("float", "avr", "int8", ...), the
 * CRC-32 of its weight arrays as target/profily.h computes it (eight lower-case hex
 * digits) and `chyby`, the line errors the host counted (four hex digits,
 * or "----" for ROZPOZNAVAC_CHYBY_NEZNAME). Returns its length. */
uint8_t rozpoznavac_dotaz(char text[ROZPOZNAVAC_DOTAZ_DELKA], uint16_t chyby);

/* A picture of 11 x 8 pixels as 11 bytes, one a row from the top, bit 7 the
 * leftmost pixel, a 1 black: e.g. 0x3e (00111110) is a row with pixels 2 to 6
 * black. */
typedef unsigned char RozpoznavacObrazek[ROZPOZNAVAC_BAJTU];

/* The network's answer to a picture: ten characters '0'/'1' in odpoved (no
 * NUL), the same as rozpoznavac_znak() gives for the picture's frame. */
void rozpoznavac_obrazek(const unsigned char obrazek[ROZPOZNAVAC_BAJTU], char odpoved[ROZPOZNAVAC_ODPOVEDI]);

/* The digit 0..9 the picture shows, or -1 when not exactly one output is
 * active (none, or several alike). */
int rozpoznavac_cislice(const unsigned char obrazek[ROZPOZNAVAC_BAJTU]);

/* The profile the core was built from: "float", "avr", "int8" or "int16"
 * (ROZPOZNAVAC_NAZEV as a string constant). */
const char* rozpoznavac_profil(void);

/* The answer to a query when the caller cannot count line errors (an Arduino
 * sketch: Serial drops what it cannot take without a word): its place holds
 * "----". A count reaches at most 0xfffe. */
#define ROZPOZNAVAC_CHYBY_NEZNAME 0xffffu

#ifdef __cplusplus
}
#endif

#endif
