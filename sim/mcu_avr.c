/*
 * mcu-avr: an AVR firmware on a simulated ATmega328P at 16 MHz (simavr),
 * with UART0 on a pseudo-terminal.
 *
 *   mcu-avr [--fast] [--quiet] FIRMWARE.elf
 *
 * The first line on stdout is the pseudo-terminal a client opens (as with
 * mcu-sim). By default a simulated second takes a wall-clock second, so the
 * line behaves as a board's at the firmware's baud rate; --fast runs the
 * chip as fast as it can (never slower than real time). For every answer
 * the firmware computes (GPIOR0 set) a line on stderr gives the answer and
 * its cycles; --quiet leaves them out. Input is taken as fast as the
 * chip's line takes it (the terminal holds a writer back meanwhile); when the
 * last client closes the terminal, what it left unread or unsent is dropped.
 * SIGTERM, SIGINT and SIGHUP end it with status 0; a firmware that stops or
 * crashes, or a failing terminal, with 1; bad arguments and a firmware it
 * cannot run (not an ATmega328P's ELF, truncated, too large) with 2.
 */
#define _XOPEN_SOURCE 600
#define _DEFAULT_SOURCE

#include "sim/avr_cip.h"
#include "terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

/* Simulated time run between two looks at the terminal: 0.25 ms. */
#define KROK_CYKLU (AVR_CIP_FREKVENCE / 4000)
/* Received bytes queued ahead of the chip's line at most: more than a step
 * takes at 1,000,000 baud. */
#define PRIJEM_NAJEDNOU 64

static uint64_t ted_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static uint64_t cykly_na_ns(uint64_t cykly) { return cykly * 1000u / (AVR_CIP_FREKVENCE / 1000000u); }

static void pouziti(FILE* kam) {
    fprintf(kam,
            "usage: mcu-avr [--fast] [--quiet] FIRMWARE.elf\n"
            "Runs an ATmega328P firmware on a simulated chip at 16 MHz with UART0 on a\n"
            "new pseudo-terminal, whose path is the first line printed.\n"
            "  --fast   run as fast as the host can instead of in real time\n"
            "  --quiet  no line per answer on stderr\n");
}

int main(int argc, char** argv) {
    const char* elf = NULL;
    int rychle = 0, tise = 0, i, fd, vysledek = 0, klient = 0;
    const char* jmeno;
    char chyba[512];
    AvrCip* cip;
    unsigned char ven[4096];
    size_t venOd = 0, venDo = 0;
    unsigned long odpovedi = 0;
    uint64_t zacatek, mereni = 0;
    char odpoved[11];
    int vOdpovedi = -1; /* answer characters still to come after a measurement */

    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--fast") == 0) {
            rychle = 1;
        } else if (strcmp(argv[i], "--quiet") == 0) {
            tise = 1;
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            pouziti(stdout);
            return 0;
        } else if (argv[i][0] == '-' || elf) {
            pouziti(stderr);
            return 2;
        } else {
            elf = argv[i];
        }
    }
    if (!elf) {
        pouziti(stderr);
        return 2;
    }

    cip = avr_cip_otevri(elf, chyba, sizeof chyba);
    if (!cip) {
        fprintf(stderr, "mcu-avr: %s\n", chyba);
        return 2;
    }

    terminal_signaly(0, NULL);
    /* The slave is not held: the master's hang-up then tells when the last
     * client has gone. */
    fd = terminal_novy(&jmeno, NULL);
    if (fd < 0) {
        fprintf(stderr, "mcu-avr: no pseudo-terminal: %s\n", strerror(errno));
        return 1;
    }
    printf("%s\n", jmeno);
    fflush(stdout);

    zacatek = ted_ns();
    while (!terminal_konec) {
        unsigned char buf[PRIJEM_NAJEDNOU];
        uint64_t simulovano, skutecne;
        ssize_t n = 0;
        int cekat_ms = 0;
        struct pollfd stav = {fd, POLLIN, 0};

        if (avr_cip_bez(cip, avr_cip_cyklus(cip) + KROK_CYKLU) != 0) {
            fprintf(stderr, "mcu-avr: %s\n", avr_cip_stav(cip));
            vysledek = 1;
            break;
        }
        if (avr_cip_mereni(cip, &mereni)) vOdpovedi = 0;
        venDo += avr_cip_odeslane(cip, ven + venDo, sizeof ven - venDo);
        if (vOdpovedi >= 0) {
            size_t k;
            for (k = venOd; k < venDo && vOdpovedi < 10; ++k) odpoved[vOdpovedi++] = (char)ven[k];
            if (vOdpovedi == 10) {
                odpoved[10] = '\0';
                ++odpovedi;
                if (!tise)
                    fprintf(stderr, "mcu-avr: answer %lu: %s in %llu cycles (%.3f ms)\n", odpovedi, odpoved,
                            (unsigned long long)mereni, (double)cykly_na_ns(mereni) / 1e6);
                vOdpovedi = -1;
            }
        }

        /* Is a client there? With no slave open the master reads as hung up. */
        if (poll(&stav, 1, 0) < 0 && errno != EINTR) {
            fprintf(stderr, "mcu-avr: %s: %s\n", jmeno, strerror(errno));
            vysledek = 1;
            break;
        }
        if (!(stav.revents & POLLHUP)) {
            klient = 1;
        } else if (klient) {
            /* The client has gone: what it left unread, the answers still on
             * their way and what it sent that the chip has not taken yet are
             * not for the next one. */
            int s;
            klient = 0;
            tcflush(fd, TCIOFLUSH);
            /* What has reached the slave's input queue only the slave can drop. */
            if ((s = open(jmeno, O_RDWR | O_NOCTTY | O_NONBLOCK)) >= 0) {
                tcflush(s, TCIFLUSH);
                close(s);
            }
            avr_cip_zahod(cip);
        }
        if (!klient) venOd = venDo = 0; /* a line nobody listens on */

        while (venOd < venDo) {
            n = write(fd, ven + venOd, venDo - venOd);
            if (n > 0) {
                venOd += (size_t)n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break; /* the terminal's queue is full: the bytes wait here */
            }
        }
        if (venOd == venDo) venOd = venDo = 0;
        if (venOd > 0 && venDo == sizeof ven) {
            memmove(ven, ven + venOd, venDo - venOd);
            venDo -= venOd;
            venOd = 0;
        }

        /* Only as much as the chip's line takes soon: the rest waits in the
         * terminal, whose full queue holds the writer back, as a real line's
         * flow control would, instead of being lost here. */
        n = 0;
        if (avr_cip_ve_fronte(cip) < PRIJEM_NAJEDNOU) {
            n = read(fd, buf, PRIJEM_NAJEDNOU - avr_cip_ve_fronte(cip));
            if (n > 0) {
                avr_cip_prijmi(cip, buf, (size_t)n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                fprintf(stderr, "mcu-avr: %s: %s\n", jmeno, strerror(errno));
                vysledek = 1;
                break;
            }
        }

        simulovano = cykly_na_ns(avr_cip_cyklus(cip));
        skutecne = ted_ns() - zacatek;
        if (!rychle && simulovano > skutecne) {
            cekat_ms = (int)((simulovano - skutecne) / 1000000u);
            if (cekat_ms == 0) {
                struct timespec t = {0, (long)(simulovano - skutecne)};
                nanosleep(&t, NULL);
            }
        } else if (rychle && avr_cip_ceka(cip) && venOd == venDo && n <= 0 && simulovano > skutecne) {
            /* Idle and ahead of the clock: wait for the next byte. */
            cekat_ms = 10;
        }
        if (cekat_ms > 0 && klient) {
            /* A byte that comes in ends the wait; it is read at the next step. */
            struct pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, cekat_ms);
        } else if (cekat_ms > 0) {
            /* A hung-up master is always ready: poll would not wait. */
            struct timespec t = {cekat_ms / 1000, (long)(cekat_ms % 1000) * 1000000L};
            nanosleep(&t, NULL);
        }
    }
    close(fd);
    avr_cip_zavri(cip);
    return vysledek;
}
