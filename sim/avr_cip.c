/* A simulated ATmega328P over simavr; see avr_cip.h. */
#include "sim/avr_cip.h"

#include <elf.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_elf.h>
#include <sim_io.h>
#include <sim_irq.h>

#define FRONTA 4096 /* a power of two */

struct AvrCip {
    avr_t* avr;
    avr_uart_t* uart;
    avr_irq_t* vstup;
    unsigned char prijem[FRONTA];
    size_t prijemOd, prijemDo;
    unsigned char odeslano[FRONTA];
    size_t odeslanoOd, odeslanoDo;
    uint64_t zacatekVypoctu, mereni;
    int maMereni, pocita, ledSviti;
    uint16_t volnaOd; /* the first RAM address above data and bss */
};

/* The ATmega328P's memories. */
#define FLASH_BAJTU 32768u
#define RAM_BAJTU 2048u
#define EEPROM_BAJTU 1024u
/* Where RAM starts in the data space, and the pattern the free RAM is
 * filled with at load, to see how deep the stack went. */
#define RAM_OD 0x100u
#define VZOR_ZASOBNIKU 0xa5u
/* GPIOR0 in the data space: the firmware's "computing" marker. */
#define GPIOR0_ADRESA 0x3E

static void zaznam(avr_t* avr, const int uroven, const char* format, va_list ap) {
    /* simavr's own chatter (configuration, traces) is not for the user. */
    (void)avr;
    if (uroven > LOG_ERROR || uroven == LOG_OUTPUT) return;
    fputs("mcu-avr: simavr: ", stderr);
    vfprintf(stderr, format, ap);
}

/* The pacing of a run is the caller's: a sleeping chip costs no waiting. */
static void spanek(avr_t* avr, avr_cycle_count_t jak_dlouho) {
    (void)avr;
    (void)jak_dlouho;
}

/* A cycle timer every 0.1 ms: a sleeping chip jumps to its next timer
 * event, which may be seconds away, and a caller that paces the run or
 * feeds bytes needs it to come back sooner. */
#define TIK_CYKLU (AVR_CIP_FREKVENCE / 10000)
static avr_cycle_count_t tik(avr_t* avr, avr_cycle_count_t kdy, void* param) {
    (void)avr;
    (void)param;
    return kdy + TIK_CYKLU;
}

static void na_vystup(struct avr_irq_t* irq, uint32_t hodnota, void* param) {
    AvrCip* c = param;
    (void)irq;
    if (c->odeslanoDo - c->odeslanoOd < FRONTA) /* a full queue drops, like a line nobody reads */
        c->odeslano[c->odeslanoDo++ % FRONTA] = (unsigned char)hodnota;
}

static void na_led(struct avr_irq_t* irq, uint32_t hodnota, void* param) {
    AvrCip* c = param;
    (void)irq;
    c->ledSviti = hodnota != 0;
}

/* simavr leaves a written register's value to the hook. */
static void na_znacku(avr_t* avr, avr_io_addr_t adresa, uint8_t hodnota, void* param) {
    AvrCip* c = param;
    avr->data[adresa] = hodnota;
    if (hodnota && !c->pocita) {
        c->zacatekVypoctu = avr->cycle;
    } else if (!hodnota && c->pocita) {
        c->mereni = avr->cycle - c->zacatekVypoctu;
        c->maMereni = 1;
    }
    c->pocita = hodnota != 0;
}

/* What simavr would take on trust (it crashes or aborts on what it cannot
 * load): a complete 32-bit little-endian ELF for an AVR of the ATmega328P's
 * kind. 0 or -1 with a message. */
static int over_elf(const char* elf, char* chyba, size_t velikost) {
    FILE* f = fopen(elf, "rb");
    Elf32_Ehdr h;
    long delka;
    unsigned i, mach;
    int vysledek = -1;
    if (!f) {
        snprintf(chyba, velikost, "%s: cannot be read (%s)", elf, strerror(errno));
        return -1;
    }
    if (fseek(f, 0, SEEK_END) != 0 || (delka = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) {
        snprintf(chyba, velikost, "%s: cannot be read", elf);
    } else if (fread(&h, 1, EI_NIDENT, f) != EI_NIDENT && ferror(f)) {
        snprintf(chyba, velikost, "%s: cannot be read (%s)", elf, strerror(errno));
    } else if (feof(f) || memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) {
        snprintf(chyba, velikost, "%s: not an AVR firmware ELF file (no ELF header)", elf);
    } else if (h.e_ident[EI_CLASS] != ELFCLASS32 || h.e_ident[EI_DATA] != ELFDATA2LSB) {
        snprintf(chyba, velikost, "%s: not an AVR firmware ELF file (not 32-bit little-endian, as an AVR's is)", elf);
    } else if (fread((char*)&h + EI_NIDENT, 1, sizeof h - EI_NIDENT, f) != sizeof h - EI_NIDENT) {
        snprintf(chyba, velikost, "%s: truncated (the ELF header is incomplete)", elf);
    } else if (h.e_machine != EM_AVR) {
        snprintf(chyba, velikost, "%s: not an AVR firmware ELF file (built for machine %u, not the AVR's %u)", elf,
                 (unsigned)h.e_machine, (unsigned)EM_AVR);
    } else if ((mach = h.e_flags & 0x7fu) != 0 && mach != 1 && mach != 2 && mach != 25 && mach != 3 && mach != 31 &&
               mach != 35 && mach != 4 && mach != 5) {
        snprintf(chyba, velikost, "%s: built for another AVR family (avr%u), not the atmega328p's avr5", elf, mach);
    } else if ((h.e_phnum &&
                (h.e_phentsize != sizeof(Elf32_Phdr) ||
                 (unsigned long)h.e_phoff + (unsigned long)h.e_phnum * sizeof(Elf32_Phdr) > (unsigned long)delka)) ||
               (h.e_shnum &&
                (h.e_shentsize != sizeof(Elf32_Shdr) ||
                 (unsigned long)h.e_shoff + (unsigned long)h.e_shnum * sizeof(Elf32_Shdr) > (unsigned long)delka)) ||
               !h.e_shnum || h.e_shstrndx >= h.e_shnum) {
        snprintf(chyba, velikost, "%s: truncated or damaged (its header tables lie beyond its %ld bytes)", elf, delka);
    } else {
        vysledek = 0;
        for (i = 0; i < h.e_shnum && vysledek == 0; ++i) {
            Elf32_Shdr s;
            if (fseek(f, (long)(h.e_shoff + i * sizeof s), SEEK_SET) != 0 || fread(&s, 1, sizeof s, f) != sizeof s) {
                vysledek = -1;
            } else if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL &&
                       (unsigned long)s.sh_offset + s.sh_size > (unsigned long)delka) {
                vysledek = -1;
            }
        }
        for (i = 0; i < h.e_phnum && vysledek == 0; ++i) {
            Elf32_Phdr p;
            if (fseek(f, (long)(h.e_phoff + i * sizeof p), SEEK_SET) != 0 || fread(&p, 1, sizeof p, f) != sizeof p ||
                (unsigned long)p.p_offset + p.p_filesz > (unsigned long)delka)
                vysledek = -1;
        }
        if (vysledek != 0)
            snprintf(chyba, velikost, "%s: truncated or damaged (a section lies beyond its %ld bytes)", elf, delka);
    }
    fclose(f);
    return vysledek;
}

/* simavr times a received or sent byte as start + data + parity + stop bits
 * whether or not parity is on; a real 8N1 line has no parity bit. */
static void oprav_delku_bajtu(AvrCip* c) {
    avr_t* avr = c->avr;
    avr_uart_t* u = c->uart;
    const uint32_t ubrr = avr_regbit_get(avr, u->ubrrl) | ((uint32_t)avr_regbit_get(avr, u->ubrrh) << 8);
    static const int datove[] = {5, 6, 7, 8, 8, 8, 8, 9};
    const int bity = datove[avr_regbit_get(avr, u->ucsz) | (avr_regbit_get(avr, u->ucsz2) << 2)];
    const int parita = u->r_ucsrc && (avr->data[u->r_ucsrc] & 0x30) != 0; /* UPMn1:0 */
    const int slovo = 1 + bity + parita + 1 + avr_regbit_get(avr, u->usbs);
    const avr_cycle_count_t bit = (avr_cycle_count_t)(ubrr + 1) * (avr_regbit_get(avr, u->u2x) ? 8 : 16);
    u->cycles_per_byte = bit * (avr_cycle_count_t)slovo;
}

AvrCip* avr_cip_otevri(const char* elf, char* chyba, size_t velikost) {
    elf_firmware_t f;
    AvrCip* c;
    uint32_t priznaky = 0;
    avr_io_t* io;
    avr_global_logger_set(zaznam);
    memset(&f, 0, sizeof f);
    if (over_elf(elf, chyba, velikost) != 0) return NULL;
    if (elf_read_firmware(elf, &f) != 0) {
        snprintf(chyba, velikost, "%s: not an AVR firmware ELF file that can be read", elf);
        return NULL;
    }
    if (f.mmcu[0] && strcmp(f.mmcu, "atmega328p") != 0) {
        snprintf(chyba, velikost, "%s: built for %s, not for the atmega328p", elf, f.mmcu);
        return NULL;
    }
    /* Code and the start values of data both lie in flash. */
    if (f.flashbase != 0 || f.flashsize > FLASH_BAJTU || f.datasize + f.bsssize > RAM_BAJTU ||
        f.eesize > EEPROM_BAJTU) {
        snprintf(chyba, velikost,
                 "%s: does not fit the atmega328p: %lu bytes of flash (it has %u), %lu of RAM (%u), %lu of EEPROM (%u)",
                 elf, (unsigned long)f.flashbase + f.flashsize, FLASH_BAJTU, (unsigned long)f.datasize + f.bsssize,
                 RAM_BAJTU, (unsigned long)f.eesize, EEPROM_BAJTU);
        return NULL;
    }
    c = calloc(1, sizeof *c);
    if (!c) {
        snprintf(chyba, velikost, "out of memory");
        return NULL;
    }
    c->avr = avr_make_mcu_by_name("atmega328p");
    if (!c->avr || avr_init(c->avr) != 0) {
        snprintf(chyba, velikost, "simavr has no atmega328p");
        free(c);
        return NULL;
    }
    f.frequency = AVR_CIP_FREKVENCE;
    strcpy(f.mmcu, "atmega328p");
    avr_load_firmware(c->avr, &f);
    c->avr->frequency = AVR_CIP_FREKVENCE;
    c->volnaOd = (uint16_t)(RAM_OD + f.datasize + f.bsssize);
    memset(c->avr->data + c->volnaOd, VZOR_ZASOBNIKU, RAM_OD + RAM_BAJTU - c->volnaOd);
    c->avr->sleep = spanek;
    c->avr->log = LOG_ERROR;

    /* No console echo of the UART and no sleeps in polling loops. */
    avr_ioctl(c->avr, AVR_IOCTL_UART_SET_FLAGS('0'), &priznaky);
    for (io = c->avr->io_port; io; io = io->next)
        if (io->kind && strcmp(io->kind, "uart") == 0 && ((avr_uart_t*)io)->name == '0') c->uart = (avr_uart_t*)io;
    if (!c->uart) {
        snprintf(chyba, velikost, "simavr's atmega328p has no UART0");
        avr_terminate(c->avr);
        free(c);
        return NULL;
    }
    c->vstup = avr_io_getirq(c->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(c->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), na_vystup, c);
    avr_irq_register_notify(avr_io_getirq(c->avr, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN5), na_led, c);
    avr_register_io_write(c->avr, GPIOR0_ADRESA, na_znacku, c);
    avr_cycle_timer_register(c->avr, TIK_CYKLU, tik, c);
    return c;
}

void avr_cip_zavri(AvrCip* c) {
    if (!c) return;
    avr_terminate(c->avr);
    free(c->avr);
    free(c);
}

size_t avr_cip_prijmi(AvrCip* c, const unsigned char* data, size_t delka) {
    size_t n = 0;
    while (n < delka && c->prijemDo - c->prijemOd < FRONTA) c->prijem[c->prijemDo++ % FRONTA] = data[n++];
    return n;
}

size_t avr_cip_odeslane(AvrCip* c, unsigned char* data, size_t max) {
    size_t n = 0;
    while (n < max && c->odeslanoOd < c->odeslanoDo) data[n++] = c->odeslano[c->odeslanoOd++ % FRONTA];
    if (c->odeslanoOd == c->odeslanoDo) c->odeslanoOd = c->odeslanoDo = 0;
    return n;
}

int avr_cip_bez(AvrCip* c, uint64_t do_cyklu) {
    while (c->avr->cycle < do_cyklu) {
        int stav;
        /* Into the UART's receive queue while it has room and the receiver is
         * on (simavr drops what comes before); its XON/XOFF signals are not
         * raised before the firmware first reads the UART. */
        while (c->prijemOd < c->prijemDo && avr_regbit_get(c->avr, c->uart->rxen) &&
               ((c->uart->input.write + 1) & (uart_fifo_fifo_size - 1)) != c->uart->input.read)
            avr_raise_irq(c->vstup, c->prijem[c->prijemOd++ % FRONTA]);
        if (c->prijemOd == c->prijemDo) c->prijemOd = c->prijemDo = 0;
        oprav_delku_bajtu(c);
        stav = avr_run(c->avr);
        if (stav == cpu_Done || stav == cpu_Crashed) return -1;
    }
    return 0;
}

uint64_t avr_cip_cyklus(const AvrCip* c) { return c->avr->cycle; }

size_t avr_cip_ve_fronte(const AvrCip* c) { return c->prijemDo - c->prijemOd; }

void avr_cip_zahod(AvrCip* c) {
    c->prijemOd = c->prijemDo = 0;
    c->odeslanoOd = c->odeslanoDo = 0;
}

int avr_cip_led(const AvrCip* c) { return c->ledSviti; }

const char* avr_cip_stav(const AvrCip* c) {
    switch (c->avr->state) {
    case cpu_Done: return "the firmware stopped (it sleeps or loops with interrupts off)";
    case cpu_Crashed: return "the firmware crashed";
    case cpu_Sleeping: return "sleeping";
    default: return "running";
    }
}

int avr_cip_ceka(const AvrCip* c) {
    /* A byte still in UDR0 goes out while the chip sleeps (a firmware that
     * sends by interrupt sleeps between bytes): not idle yet. */
    const int vysila = !avr_regbit_get(c->avr, c->uart->udrc.raised);
    return c->avr->state == cpu_Sleeping && !vysila && c->prijemOd == c->prijemDo &&
           c->uart->input.read == c->uart->input.write;
}

int avr_cip_mereni(AvrCip* c, uint64_t* cyklu) {
    if (!c->maMereni) return 0;
    c->maMereni = 0;
    *cyklu = c->mereni;
    return 1;
}

unsigned avr_cip_zasobnik(const AvrCip* c) {
    unsigned a = c->volnaOd;
    while (a < RAM_OD + RAM_BAJTU && c->avr->data[a] == VZOR_ZASOBNIKU) ++a;
    return RAM_OD + RAM_BAJTU - a;
}

unsigned avr_cip_ram(const AvrCip* c) { return (unsigned)(c->volnaOd - RAM_OD); }
