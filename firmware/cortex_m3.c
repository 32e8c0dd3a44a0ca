/*
 * The recogniser on a Cortex-M3: the LM3S6965 (256 KB flash, 64 KB SRAM),
 * as qemu's lm3s6965evb board emulates it, on UART0 at 9600 baud (or BAUD),
 * 8 data bits, no parity, one stop bit. It answers as the ATmega328P
 * firmware does: every received byte goes to the core, the ten answer
 * characters go back after the 88th pixel, and the query byte '?' is
 * answered with the profile, the weights' checksum and the line errors
 * counted (rozpoznavac.h). A frame left unfinished for a second is dropped
 * (SysTick).
 * Build with arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -nostartfiles
 * -T arm/lm3s6965.ld and rozpoznavac.c from the "float", "int8" or "int16"
 * profile (./run.sh firmware --target cortex-m3 does it).
 *
 * Everything a C program expects before main is here, with no vendor
 * library: the vector table, the reset handler that copies .data from flash,
 * clears .bss and fills the free SRAM with a pattern (for measuring the
 * stack), the receive interrupt and a polled transmitter. No heap; the core
 * sleeps (wfi) while there is nothing to do.
 */
#include <stdint.h>

#include "rozpoznavac.h"

#ifndef BAUD
#define BAUD 9600UL
#endif
/* After reset the LM3S6965 runs on its internal 12 MHz oscillator; nothing
 * here changes the clock. */
#ifndef F_CPU
#define F_CPU 12000000UL
#endif

#define REG(adresa) (*(volatile uint32_t*)(adresa))

/* System control: the clock gates of UART0 and of GPIO port A. */
#define RCGC1 REG(0x400FE104u)
#define RCGC2 REG(0x400FE108u)
/* Port A: PA0 (U0Rx) and PA1 (U0Tx) to the UART. */
#define GPIOA_AFSEL REG(0x40004420u)
#define GPIOA_DEN REG(0x4000451Cu)

/* UART0, an ARM PrimeCell UART (PL011). */
#define UART0 0x4000C000u
#define UART_DR REG(UART0 + 0x000u)
#define UART_FR REG(UART0 + 0x018u)
#define UART_IBRD REG(UART0 + 0x024u)
#define UART_FBRD REG(UART0 + 0x028u)
#define UART_LCRH REG(UART0 + 0x02Cu)
#define UART_CTL REG(UART0 + 0x030u)
#define UART_IMSC REG(UART0 + 0x038u)
#define UART_ICR REG(UART0 + 0x044u)
#define FR_RXFE (1u << 4)
#define FR_TXFF (1u << 5)
#define DR_CHYBY (0xFu << 8) /* frame, parity, break and overrun errors */
#define LCRH_8BITU (3u << 5)
#define CTL_UARTEN (1u << 0)
#define CTL_TXE (1u << 8)
#define CTL_RXE (1u << 9)
#define INT_RX (1u << 4)
#define UART0_IRQ 5

/* The core's own peripherals. */
#define NVIC_ISER0 REG(0xE000E100u)
#define SYST_CSR REG(0xE000E010u)
#define SYST_RVR REG(0xE000E014u)
#define SYST_CVR REG(0xE000E018u)

/* The baud rate divisor F_CPU / (16 BAUD) in 64ths, rounded: its integer
 * part (1 to 65535) goes to IBRD, the 64ths to FBRD. 9600 baud at 12 MHz is
 * 78 + 8/64. */
#define DELITEL ((4u * F_CPU + BAUD / 2u) / BAUD)
typedef char delitel_se_vejde[DELITEL >= 64u && DELITEL >> 6 <= 0xFFFFu ? 1 : -1];

/* A tenth of a second in SysTick's 24 bits; ten of them without a byte
 * drop a partial frame. */
#define DESETINA (F_CPU / 10u)
typedef char desetina_se_vejde[DESETINA - 1u <= 0xFFFFFFu ? 1 : -1];

/* Far more than arrives while an answer is computed and sent: the longest
 * (the float profile's) takes a few milliseconds, a few bytes at 9600 baud. */
#define FRONTA 256u

static volatile unsigned char fronta[FRONTA];
static volatile uint32_t zapsano, precteno;
static volatile uint32_t desetin_ticha;
static volatile uint8_t ticho; /* a second passed since the last byte */
/* Frame, parity, break and overrun errors and bytes a full queue dropped,
 * up to 0xFFFF. */
static volatile uint16_t chyby;

static void pocitej_chybu(void) {
    if (chyby != 0xFFFFu) chyby = (uint16_t)(chyby + 1u);
}

static void prijem(void) {
    while (!(UART_FR & FR_RXFE)) {
        const uint32_t d = UART_DR; /* the error bits come with the byte */
        const uint32_t dalsi = (zapsano + 1u) & (FRONTA - 1u);
        if (d & DR_CHYBY) pocitej_chybu();
        if (dalsi != precteno) {
            fronta[zapsano] = (unsigned char)d;
            zapsano = dalsi;
        } else {
            pocitej_chybu(); /* a full queue drops the byte: an overrun too */
        }
        desetin_ticha = 0;
    }
    UART_ICR = INT_RX;
}

static void desetina(void) {
    if (++desetin_ticha == 10u) ticho = 1;
}

static void posli(const char* data, uint32_t delka) {
    while (delka--) {
        while (UART_FR & FR_TXFF) {}
        UART_DR = (unsigned char)*data++;
    }
}

static void uart_zacni(void) {
    const uint32_t delitel = DELITEL;
    volatile uint32_t cekej;
    RCGC1 |= 1u << 0;                       /* UART0 */
    RCGC2 |= 1u << 0;                       /* GPIO port A */
    for (cekej = 0; cekej < 3u; ++cekej) {} /* a few cycles for the gates to open */
    GPIOA_AFSEL |= 3u;
    GPIOA_DEN |= 3u;

    UART_CTL = 0;
    UART_IBRD = delitel >> 6;
    UART_FBRD = delitel & 63u;
    /* Written after the divisor, which it latches. Without the FIFO: the
     * interrupt takes each byte well within a character's time, and turning
     * the FIFO on would drop a byte already received (qemu delivers from the
     * moment the board starts). */
    UART_LCRH = LCRH_8BITU;
    UART_IMSC = INT_RX;
    UART_CTL = CTL_UARTEN | CTL_TXE | CTL_RXE;
    NVIC_ISER0 = 1u << UART0_IRQ;
}

int main(void) {
    Rozpoznavac r;

    uart_zacni();
    SYST_RVR = DESETINA - 1u;
    SYST_CVR = 0;
    SYST_CSR = 7u; /* the processor's clock, interrupt, on */

    rozpoznavac_zacni(&r);
    __asm__ volatile("cpsie i" ::: "memory");
    for (;;) {
        unsigned char c;
        char odpoved[ROZPOZNAVAC_DOTAZ_DELKA];
        __asm__ volatile("cpsid i" ::: "memory");
        if (zapsano == precteno && !ticho) {
            /* A pending interrupt ends wfi even while masked: none slips in
             * between the check and the sleep. */
            __asm__ volatile("wfi\n\tcpsie i" ::: "memory");
            continue;
        }
        __asm__ volatile("cpsie i" ::: "memory");
        if (ticho) {
            ticho = 0;
            rozpoznavac_zacni(&r);
            continue;
        }
        c = fronta[precteno];
        precteno = (precteno + 1u) & (FRONTA - 1u);
        if (c == ROZPOZNAVAC_DOTAZ) posli(odpoved, rozpoznavac_dotaz(odpoved, chyby));
        if (rozpoznavac_znak(&r, c, odpoved)) posli(odpoved, ROZPOZNAVAC_ODPOVEDI);
    }
}

/* ---- start-up ------------------------------------------------------------ */

/* What free SRAM holds until the stack reaches it (mcu-arm knows it too). */
#define ZASOBNIK_VZOR 0x5AA5C33Cu

/* From the linker script. */
extern uint32_t _data_zacatek, _data_konec, _data_v_flash, _bss_zacatek, _bss_konec, _zasobnik;

void reset(void) __attribute__((noreturn));
void reset(void) {
    const uint32_t* z = &_data_v_flash;
    uint32_t* p;
    for (p = &_data_zacatek; p < &_data_konec;) *p++ = *z++;
    for (p = &_bss_zacatek; p < &_bss_konec;) *p++ = 0;
    /* The free SRAM below this frame gets a pattern: whatever the stack
     * ever reaches loses it, which lets mcu-arm --stack measure the peak. */
    {
        uint32_t* sp;
        __asm__ volatile("mov %0, sp" : "=r"(sp));
        for (p = &_bss_konec; p < sp;) *p++ = ZASOBNIK_VZOR;
    }
    main();
    for (;;) {}
}

/* A fault or an interrupt nobody expects: stop here, where a debugger sees it. */
static void stuj(void) {
    for (;;) {}
}

static void systick(void) { desetina(); }
static void uart0(void) { prijem(); }

/* The initial stack pointer, then the handlers: 15 of the core, 16 + n for
 * interrupt n (UART0 is 5). */
__attribute__((section(".vektory"), used)) static const uintptr_t vektory[16 + UART0_IRQ + 1] = {
    (uintptr_t)&_zasobnik,
    (uintptr_t)reset,
    (uintptr_t)stuj, /* NMI */
    (uintptr_t)stuj, /* HardFault */
    (uintptr_t)stuj, /* MemManage */
    (uintptr_t)stuj, /* BusFault */
    (uintptr_t)stuj, /* UsageFault */
    0,               /* reserved */
    0,               /* reserved */
    0,               /* reserved */
    0,               /* reserved */
    (uintptr_t)stuj, /* SVCall */
    (uintptr_t)stuj, /* DebugMon */
    0,               /* reserved */
    (uintptr_t)stuj, /* PendSV */
    (uintptr_t)systick,
    (uintptr_t)stuj, /* GPIO port A */
    (uintptr_t)stuj, /* GPIO port B */
    (uintptr_t)stuj, /* GPIO port C */
    (uintptr_t)stuj, /* GPIO port D */
    (uintptr_t)stuj, /* GPIO port E */
    (uintptr_t)uart0,
};
