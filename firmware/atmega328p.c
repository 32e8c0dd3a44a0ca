/*
 * The recogniser on an ATmega328P (Arduino Uno class) at 16 MHz: UART0 at
 * 9600 baud (or BAUD), 8 data bits, no parity, one stop bit. Every received
 * byte goes to the core; after the 88th pixel the ten answer characters go
 * back, and the query byte '?' is answered with the profile, the weights'
 * checksum and the line errors counted (rozpoznavac.h).
 * Build with avr-gcc -mmcu=atmega328p -DF_CPU=16000000UL and rozpoznavac.c
 * from the "avr", "int8" or "int16" profile (./run.sh firmware does it).
 *
 * Reception runs in the receive interrupt into a queue sized for BAUD, so
 * bytes keep coming in while an answer is computed or sent. A frame left
 * unfinished for a second is dropped (Timer1), as mcu-sim does: a byte lost
 * on the way then spoils one frame, not every later one. PB5 (the Uno's LED
 * "L") toggles with every answer. GPIOR0 is 1 while an answer is computed,
 * which lets mcu-avr count its cycles and costs no pin.
 * No heap; the CPU sleeps (idle) while there is nothing to do.
 */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <avr/wdt.h>

#ifndef BAUD
#define BAUD 9600
#endif
/* At 115200 baud the nearest rate is 2.1 % fast, at 230400 3.5 % slow,
 * which an 8N1 receiver takes from a sender of the same error: the Uno's USB
 * bridge is an AVR at 16 MHz too. setbaud.h's default tolerance of 2 % would
 * warn. */
#ifndef BAUD_TOL
#define BAUD_TOL 4
#endif
#include <util/setbaud.h>

/* The firmware is built from a profile header: its macros size the queue. */
#if !defined(ROZPOZNAVAC_VAHY) && defined(KOEFICIENTY)
#define ROZPOZNAVAC_VAHY KOEFICIENTY
#endif
#include "rozpoznavac.h"
#ifndef ROZPOZNAVAC_NAZEV
#error "build the firmware from a profile header: nettrain-cli export --profile avr|int8|int16"
#endif

/* Bytes that arrive while the main loop takes none: while the profile's
 * longest answer is computed (bench_avr's goals, which its worst case
 * stays under) and while the longest reply goes out, during which as many
 * bytes can come in as go out. */
#ifndef NEJDELSI_VYPOCET_CYKLU
#if defined(ROZPOZNAVAC_PROFIL_INT8)
#define NEJDELSI_VYPOCET_CYKLU 6000UL
#elif defined(ROZPOZNAVAC_PROFIL_INT16)
#define NEJDELSI_VYPOCET_CYKLU 20000UL
#else
#define NEJDELSI_VYPOCET_CYKLU 240000UL
#endif
#endif
#define PRIJATO_BEHEM_ODPOVEDI ((BAUD / 10UL) * NEJDELSI_VYPOCET_CYKLU / F_CPU + 1 + ROZPOZNAVAC_DOTAZ_DELKA)
#ifndef FRONTA
#if PRIJATO_BEHEM_ODPOVEDI < 64
#define FRONTA 64
#elif PRIJATO_BEHEM_ODPOVEDI < 128
#define FRONTA 128
#else
#define FRONTA 256
#endif
#endif
/* One slot always stays empty; the indices are bytes. */
#if FRONTA - 1 < PRIJATO_BEHEM_ODPOVEDI
#error "the receive queue (FRONTA) cannot hold what arrives at BAUD while an answer is computed and sent"
#endif
#if FRONTA > 256 || (FRONTA & (FRONTA - 1)) != 0
#error "FRONTA must be a power of two of at most 256"
#endif

#define SEKUNDA_TIMER1 (F_CPU / 1024)

static volatile unsigned char fronta[FRONTA];
static volatile uint8_t zapsano, precteno;
static volatile uint8_t ticho; /* a second passed since the last byte */
/* Frame, overrun and parity errors and bytes a full queue dropped, up to
 * 0xFFFE. Not volatile: main reads it between cli() and sei(), which the
 * compiler takes as barriers, and the interrupt needs no reload. */
static uint16_t chyby;

/* Before main, as early as can be: a watchdog reset (the boot loader starts
 * the firmware with one) leaves the watchdog running, and WDRF in MCUSR keeps
 * it on until cleared. */
void bez_hlidace(void) __attribute__((naked, used, section(".init3")));
void bez_hlidace(void) {
    MCUSR = 0;
    wdt_disable();
}

ISR(USART_RX_vect) {
    uint8_t stav = UCSR0A; /* before UDR0, which moves the flags on */
    const unsigned char c = UDR0;
    const uint8_t dalsi = (uint8_t)((zapsano + 1) & (FRONTA - 1));
    if (dalsi != precteno) {
        fronta[zapsano] = c;
        zapsano = dalsi;
    } else {
        stav |= (1 << DOR0); /* a full queue drops the byte: an overrun too */
    }
    /* At most 0xfffe: 0xffff says that nobody counts (ROZPOZNAVAC_CHYBY_NEZNAME). */
    if ((stav & ((1 << FE0) | (1 << DOR0) | (1 << UPE0))) && chyby < ROZPOZNAVAC_CHYBY_NEZNAME - 1) ++chyby;
    TCNT1 = 0;
}

ISR(TIMER1_COMPA_vect) { ticho = 1; }

static void posli(const char* data, uint8_t delka) {
    while (delka--) {
        while (!(UCSR0A & (1 << UDRE0))) {}
        UDR0 = (unsigned char)*data++;
    }
}

int main(void) {
    Rozpoznavac r;

    UBRR0H = UBRRH_VALUE;
    UBRR0L = UBRRL_VALUE;
#if USE_2X
    UCSR0A |= (1 << U2X0);
#else
    UCSR0A &= (uint8_t) ~(1 << U2X0);
#endif
    UCSR0C = (1 << UCSZ01) | (1 << UCSZ00); /* 8N1 */
    UCSR0B = (1 << RXEN0) | (1 << TXEN0) | (1 << RXCIE0);

    DDRB |= (1 << DDB5);
    PORTB &= (uint8_t) ~(1 << PORTB5);
    GPIOR0 = 0;

    /* Timer1 counts at F_CPU / 1024 and matches one second after the last
     * received byte (the receive interrupt restarts it). */
    OCR1A = SEKUNDA_TIMER1 - 1;
    TCCR1A = 0;
    TCCR1B = (1 << CS12) | (1 << CS10);
    TIMSK1 = (1 << OCIE1A);

    set_sleep_mode(SLEEP_MODE_IDLE);
    rozpoznavac_zacni(&r);
    sei();
    for (;;) {
        unsigned char c;
        char odpoved[ROZPOZNAVAC_DOTAZ_DELKA];
        cli();
        if (zapsano == precteno && !ticho) {
            /* sei takes effect after the next instruction, so no interrupt
             * slips in between the check and the sleep. */
            sleep_enable();
            sei();
            sleep_cpu();
            sleep_disable();
            continue;
        }
        sei();
        if (ticho) {
            ticho = 0;
            rozpoznavac_zacni(&r);
            continue;
        }
        c = fronta[precteno];
        precteno = (uint8_t)((precteno + 1) & (FRONTA - 1));
        if (c == ROZPOZNAVAC_DOTAZ) {
            uint16_t n;
            cli();
            n = chyby;
            sei();
            posli(odpoved, rozpoznavac_dotaz(odpoved, n));
        }
        if ((c == '0' || c == '1') && r.pocet == ROZPOZNAVAC_PIXELU - 1) GPIOR0 = 1;
        if (rozpoznavac_znak(&r, c, odpoved)) {
            GPIOR0 = 0;
            PINB = (1 << PINB5); /* writing a 1 to PINB toggles the pin */
            posli(odpoved, ROZPOZNAVAC_ODPOVEDI);
        }
    }
}
