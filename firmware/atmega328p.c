/*
 * The recogniser on an ATmega328P (Arduino Uno class) at 16 MHz: UART0 at
 * 9600 baud, 8 data bits, no parity, one stop bit. Every received byte goes
 * to the core; after the 88th pixel the ten answer characters go back.
 * Build with avr-gcc -mmcu=atmega328p -DF_CPU=16000000UL and rozpoznavac.c
 * from the "avr" or "int8" profile (./run.sh firmware does it).
 *
 * Reception runs in the receive interrupt into a small queue, so bytes keep
 * coming in while an answer is computed or sent. A frame left unfinished for
 * a second is dropped (Timer1), as mcu-sim does: a byte lost on the way then
 * spoils one frame, not every later one. PB5 (the Uno's LED "L") is high
 * while an answer is computed, which also lets mcu-avr count its cycles.
 * No heap; the CPU sleeps (idle) while there is nothing to do.
 */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>

#ifndef BAUD
#define BAUD 9600
#endif
#include <util/setbaud.h>

#include "rozpoznavac.h"

#define FRONTA 32 /* a power of two */
#define SEKUNDA_TIMER1 (F_CPU / 1024)

static volatile unsigned char fronta[FRONTA];
static volatile uint8_t zapsano, precteno;
static volatile uint8_t ticho; /* a second passed since the last byte */

ISR(USART_RX_vect) {
    const unsigned char c = UDR0;
    const uint8_t dalsi = (uint8_t)((zapsano + 1) & (FRONTA - 1));
    if (dalsi != precteno) { /* a full queue drops the byte */
        fronta[zapsano] = c;
        zapsano = dalsi;
    }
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
        char odpoved[ROZPOZNAVAC_ODPOVEDI];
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
        if ((c == '0' || c == '1') && r.pocet == ROZPOZNAVAC_PIXELU - 1) PORTB |= (1 << PORTB5);
        if (rozpoznavac_znak(&r, c, odpoved)) {
            PORTB &= (uint8_t) ~(1 << PORTB5);
            posli(odpoved, ROZPOZNAVAC_ODPOVEDI);
        }
    }
}
