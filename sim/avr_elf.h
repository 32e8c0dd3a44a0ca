/*
 * What a firmware file must be before simavr's ELF reader sees it (that
 * reader trusts every offset, name and size it finds and crashes or aborts
 * on what does not hold), and text from outside made safe for a terminal.
 * Plain C without simavr, so the fuzz build checks it on its own.
 */
#ifndef SIM_AVR_ELF_H
#define SIM_AVR_ELF_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest firmware file taken: far more than a 32 KB chip's ELF with
 * its debugging sections. */
#define AVR_ELF_NEJVIC (16u * 1024u * 1024u)

/* 0 when the bytes are a complete 32-bit little-endian AVR ELF of a family
 * the ATmega328P runs, not built for another chip (its device note), whose
 * header tables and the sections simavr reads lie inside it and hold what
 * simavr expects; else -1 and, in proc, why in Czech, as it follows the
 * file's name ("je poškozený (…)"). */
int avr_elf_over(const unsigned char* data, size_t delka, char* proc, size_t velikost);

/* text (delka bytes) into kam for a terminal: UTF-8 as it is, control
 * characters, C1 controls and bytes that are no UTF-8 as \xHH; cut to fit
 * velikost, always terminated. Returns kam. */
char* avr_tisknutelne(char* kam, size_t velikost, const char* text, size_t delka);

#ifdef __cplusplus
}
#endif

#endif
