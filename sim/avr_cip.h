/*
 * A simulated ATmega328P at 16 MHz (simavr's library) running a firmware
 * ELF, with UART0 as two byte queues (a sent byte comes out when its frame
 * has crossed the line at the UART's baud rate) and the cycles GPIOR0 stays
 * non-zero measured (the firmware sets it while it computes an answer). Used by
 * mcu-avr and, in process, by the tests and the benchmark.
 */
#ifndef SIM_AVR_CIP_H
#define SIM_AVR_CIP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AVR_CIP_FREKVENCE 16000000u

typedef struct AvrCip AvrCip;

/* Loads the firmware; NULL with a message in chyba (Czech, starting with
 * the file's name) when that fails: not a regular file (it is not opened
 * then), not a complete AVR ELF (avr_elf.h), built for another AVR family or
 * chip, or code, data or EEPROM that do not fit the ATmega328P. */
AvrCip* avr_cip_otevri(const char* elf, char* chyba, size_t velikost);
/* The same firmware on a fresh chip, as after a power-on: nothing it had
 * received, computed or queued is left, the cycle counter is 0. 0, or -1
 * with a message (the chip is then unusable). */
int avr_cip_znovu(AvrCip* c, char* chyba, size_t velikost);
void avr_cip_zavri(AvrCip* c);

/* Bytes arriving on the chip's receive line, queued; returns how many were
 * taken (the queue holds 4096). simavr moves them in at the line's speed. */
size_t avr_cip_prijmi(AvrCip* c, const unsigned char* data, size_t delka);
/* Received bytes still queued, not yet on the chip's receive line. */
size_t avr_cip_ve_fronte(const AvrCip* c);
/* Drops both queues: what was to be received and what was sent unread. */
void avr_cip_zahod(AvrCip* c);
/* Bytes the chip sent that have crossed the line by now, at most max;
 * returns how many. */
size_t avr_cip_odeslane(AvrCip* c, unsigned char* data, size_t max);

/* Runs the chip until its cycle counter reaches `do_cyklu` (or a little past
 * it). Returns 0, or -1 when the chip stopped for good (crashed, or asleep
 * with interrupts off); avr_cip_stav then says why. */
int avr_cip_bez(AvrCip* c, uint64_t do_cyklu);
uint64_t avr_cip_cyklus(const AvrCip* c);
const char* avr_cip_stav(const AvrCip* c);
/* True when the CPU sleeps, no received byte waits for it and no byte it
 * sent is still on the line. */
int avr_cip_ceka(const AvrCip* c);

/* The cycles of the last finished stretch of GPIOR0 non-zero, one per
 * answer: 1 and the count when there is one not yet taken, else 0. */
int avr_cip_mereni(AvrCip* c, uint64_t* cyklu);
/* RAM the firmware's data and bss take (avr-size's data + bss). */
unsigned avr_cip_ram(const AvrCip* c);
/* The most bytes of RAM the stack took since the load: the RAM above data
 * and bss is filled with a pattern then, and this counts from the top down
 * to the lowest byte that no longer holds it. */
unsigned avr_cip_zasobnik(const AvrCip* c);
/* PB5, the LED: 1 high, 0 low. */
int avr_cip_led(const AvrCip* c);

#ifdef __cplusplus
}
#endif

#endif
