/* A simulated ATmega328P over simavr; see avr_cip.h. */
#include "avr_cip.h"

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
    uint64_t zacatekLed, mereni;
    int maMereni, ledSviti;
};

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
    if (hodnota && !c->ledSviti) {
        c->zacatekLed = c->avr->cycle;
    } else if (!hodnota && c->ledSviti) {
        c->mereni = c->avr->cycle - c->zacatekLed;
        c->maMereni = 1;
    }
    c->ledSviti = hodnota != 0;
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
    if (elf_read_firmware(elf, &f) != 0) {
        snprintf(chyba, velikost, "%s: not an AVR firmware ELF file that can be read", elf);
        return NULL;
    }
    if (f.mmcu[0] && strcmp(f.mmcu, "atmega328p") != 0) {
        snprintf(chyba, velikost, "%s: built for %s, not for the atmega328p", elf, f.mmcu);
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

const char* avr_cip_stav(const AvrCip* c) {
    switch (c->avr->state) {
    case cpu_Done: return "the firmware stopped (it sleeps or loops with interrupts off)";
    case cpu_Crashed: return "the firmware crashed";
    case cpu_Sleeping: return "sleeping";
    default: return "running";
    }
}

int avr_cip_ceka(const AvrCip* c) {
    return c->avr->state == cpu_Sleeping && c->prijemOd == c->prijemDo && c->uart->input.read == c->uart->input.write;
}

int avr_cip_mereni(AvrCip* c, uint64_t* cyklu) {
    if (!c->maMereni) return 0;
    c->maMereni = 0;
    *cyklu = c->mereni;
    return 1;
}
