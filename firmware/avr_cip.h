/*
 * A simulated ATmega328P at 16 MHz (simavr's library) running a firmware
 * ELF, with UART0 as two byte queues and the cycles PB5 stays high measured
 * (the firmware holds PB5 high while it computes an answer). Used by mcu-avr
 * and, in process, by the tests and the benchmark.
 */
#ifndef FIRMWARE_AVR_CIP_H
#define FIRMWARE_AVR_CIP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AVR_CIP_FREKVENCE 16000000u

typedef struct AvrCip AvrCip;

/* Loads the firmware; NULL with a message in chyba when that fails. */
AvrCip* avr_cip_otevri(const char* elf, char* chyba, size_t velikost);
void avr_cip_zavri(AvrCip* c);

/* Bytes arriving on the chip's receive line, queued; returns how many were
 * taken (the queue holds 4096). simavr moves them in at the line's speed. */
size_t avr_cip_prijmi(AvrCip* c, const unsigned char* data, size_t delka);
/* Bytes the chip sent, at most max; returns how many. */
size_t avr_cip_odeslane(AvrCip* c, unsigned char* data, size_t max);

/* Runs the chip until its cycle counter reaches `do_cyklu` (or a little past
 * it). Returns 0, or -1 when the chip stopped for good (crashed, or asleep
 * with interrupts off); avr_cip_stav then says why. */
int avr_cip_bez(AvrCip* c, uint64_t do_cyklu);
uint64_t avr_cip_cyklus(const AvrCip* c);
const char* avr_cip_stav(const AvrCip* c);
/* True when the CPU sleeps and no received byte waits for it. */
int avr_cip_ceka(const AvrCip* c);

/* The cycles of the last finished PB5-high stretch, one per answer: 1 and
 * the count when there is one not yet taken, else 0. */
int avr_cip_mereni(AvrCip* c, uint64_t* cyklu);

#ifdef __cplusplus
}
#endif

#endif
