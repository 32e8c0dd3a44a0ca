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
 * chip's line takes it (the terminal holds a writer back meanwhile), and a
 * byte the chip sends reaches the terminal when its frame has crossed the
 * line. When the last client closes the terminal, what it left unread or
 * unsent is dropped and the chip starts afresh, so nothing it asked for
 * reaches the next client. SIGTERM, SIGINT and SIGHUP end it with status 0;
 * a firmware that stops or crashes, or a failing terminal, with 1; bad
 * arguments and a file it cannot run (not a regular file, not an
 * ATmega328P's ELF, damaged, truncated, too large) with 2.
 */
#define _XOPEN_SOURCE 600
#define _DEFAULT_SOURCE

#include "firmware/rozpoznavac.h"
#include "sim/avr_cip.h"
#include "sim/avr_elf.h"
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

/* The bridge between the simulated UART0 and the pseudo-terminal. */
typedef struct {
    AvrCip* cip;
    int fd;            /* the terminal's master */
    const char* jmeno; /* its slave, the client's end */
    int rychle, tise;
    int klient;              /* a client has the slave open */
    int cipPouzit;           /* the chip has had bytes since it last started */
    unsigned char ven[4096]; /* the chip's bytes not yet written to the terminal */
    size_t venOd, venDo;
    unsigned long odpovedi;
    uint64_t zacatek, mereni;
    char odpoved[ROZPOZNAVAC_ODPOVEDI];
    int vOdpovedi; /* answer characters still to come after a measurement */
} Most;

/* -1 to go on, else the exit status. */
static int volby(int argc, char** argv, Most* m, const char** elf) {
    int i;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--fast") == 0) {
            m->rychle = 1;
        } else if (strcmp(argv[i], "--quiet") == 0) {
            m->tise = 1;
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            pouziti(stdout);
            return 0;
        } else if (argv[i][0] == '-' || *elf) {
            pouziti(stderr);
            return 2;
        } else {
            *elf = argv[i];
        }
    }
    if (!*elf) {
        pouziti(stderr);
        return 2;
    }
    return -1;
}

/* The chip's new output into the queue for the terminal; an answer that
 * follows a measurement is reported with its cycles. */
static void vystup_cipu(Most* m) {
    size_t k;
    if (avr_cip_mereni(m->cip, &m->mereni)) m->vOdpovedi = 0;
    m->venDo += avr_cip_odeslane(m->cip, m->ven + m->venDo, sizeof m->ven - m->venDo);
    if (m->vOdpovedi < 0) return;
    for (k = m->venOd; k < m->venDo && m->vOdpovedi < ROZPOZNAVAC_ODPOVEDI; ++k)
        m->odpoved[m->vOdpovedi++] = (char)m->ven[k];
    if (m->vOdpovedi < ROZPOZNAVAC_ODPOVEDI) return;
    ++m->odpovedi;
    if (!m->tise) {
        char text[64]; /* the firmware's bytes, whatever they are */
        fprintf(stderr, "mcu-avr: answer %lu: %s in %llu cycles (%.3f ms)\n", m->odpovedi,
                avr_tisknutelne(text, sizeof text, m->odpoved, ROZPOZNAVAC_ODPOVEDI), (unsigned long long)m->mereni,
                (double)cykly_na_ns(m->mereni) / 1e6);
    }
    m->vOdpovedi = -1;
}

/* After a client: what it left unread, the answers still on their way,
 * what it sent that the chip has not taken yet and, on a chip that had
 * bytes, whatever the chip still holds (a fresh start). 0, or -1. */
static int zahod_po_klientovi(Most* m, char* chyba, size_t velikost) {
    int s;
    tcflush(m->fd, TCIOFLUSH);
    /* What has reached the slave's input queue only the slave can drop. */
    if ((s = open(m->jmeno, O_RDWR | O_NOCTTY | O_NONBLOCK)) >= 0) {
        tcflush(s, TCIFLUSH);
        close(s);
    }
    m->venOd = m->venDo = 0;
    m->vOdpovedi = -1;
    avr_cip_zahod(m->cip);
    if (!m->cipPouzit) return 0;
    m->cipPouzit = 0;
    m->zacatek = ted_ns(); /* the fresh chip's cycles count from 0 */
    return avr_cip_znovu(m->cip, chyba, velikost);
}

/* Whether a client is there (with no slave open the master reads as hung
 * up); when it has gone, nothing it left is for the next one, even from a
 * client that came and went between two looks. 0, or -1 with errno or a
 * message in chyba. */
static int hlidej_klienta(Most* m, char* chyba, size_t velikost) {
    struct pollfd stav = {0, POLLIN, 0};
    stav.fd = m->fd;
    chyba[0] = '\0';
    if (poll(&stav, 1, 0) < 0 && errno != EINTR) return -1;
    if (!(stav.revents & POLLHUP)) {
        m->klient = 1;
        return 0;
    }
    if (m->klient || m->cipPouzit || (stav.revents & POLLIN)) {
        m->klient = 0;
        if (zahod_po_klientovi(m, chyba, velikost) != 0) return -1;
    }
    m->venOd = m->venDo = 0; /* a line nobody listens on */
    return 0;
}

/* As much of the queue as the terminal takes; the rest waits here. */
static void do_terminalu(Most* m) {
    m->venOd += terminal_zapis(m->fd, m->ven + m->venOd, m->venDo - m->venOd);
    if (m->venOd == m->venDo) m->venOd = m->venDo = 0;
    if (m->venOd > 0 && m->venDo == sizeof m->ven) {
        memmove(m->ven, m->ven + m->venOd, m->venDo - m->venOd);
        m->venDo -= m->venOd;
        m->venOd = 0;
    }
}

/* Only as much as the chip's line takes soon: the rest waits in the
 * terminal, whose full queue holds the writer back, as a real line's flow
 * control would, instead of being lost here. Bytes taken, or -1. */
static ssize_t z_terminalu(Most* m) {
    unsigned char buf[PRIJEM_NAJEDNOU];
    ssize_t n;
    if (avr_cip_ve_fronte(m->cip) >= PRIJEM_NAJEDNOU) return 0;
    n = read(m->fd, buf, PRIJEM_NAJEDNOU - avr_cip_ve_fronte(m->cip));
    if (n > 0) {
        avr_cip_prijmi(m->cip, buf, (size_t)n);
        m->cipPouzit = 1;
        return n;
    }
    return n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO ? -1 : 0;
}

/* Keeps the chip at the wall clock's pace (or, with --fast, lets it run
 * ahead except while it idles), waiting for the client's next byte. */
static void tempo(const Most* m, ssize_t prijato) {
    const uint64_t simulovano = cykly_na_ns(avr_cip_cyklus(m->cip)), skutecne = ted_ns() - m->zacatek;
    int cekat_ms = 0;
    if (!m->rychle && simulovano > skutecne) {
        cekat_ms = (int)((simulovano - skutecne) / 1000000u);
        if (cekat_ms == 0) {
            struct timespec t = {0, 0};
            t.tv_nsec = (long)(simulovano - skutecne);
            nanosleep(&t, NULL);
        }
    } else if (m->rychle && avr_cip_ceka(m->cip) && m->venOd == m->venDo && prijato <= 0 && simulovano > skutecne) {
        /* Idle and ahead of the clock: wait for the next byte. */
        cekat_ms = 10;
    }
    if (cekat_ms > 0 && m->klient) {
        /* A byte that comes in ends the wait; it is read at the next step. */
        struct pollfd p = {0, POLLIN, 0};
        p.fd = m->fd;
        poll(&p, 1, cekat_ms);
    } else if (cekat_ms > 0) {
        /* A hung-up master is always ready: poll would not wait. */
        struct timespec t = {0, 0};
        t.tv_sec = cekat_ms / 1000;
        t.tv_nsec = (long)(cekat_ms % 1000) * 1000000L;
        nanosleep(&t, NULL);
    }
}

int main(int argc, char** argv) {
    const char* elf = NULL;
    char chyba[512];
    int vysledek = 0;
    static Most m;
    m.vOdpovedi = -1;

    vysledek = volby(argc, argv, &m, &elf);
    if (vysledek >= 0) return vysledek;
    vysledek = 0;
    /* Before the terminal is made: a file it cannot run is refused at once. */
    m.cip = avr_cip_otevri(elf, chyba, sizeof chyba);
    if (!m.cip) {
        fprintf(stderr, "mcu-avr: %s\n", chyba);
        return 2;
    }

    terminal_signaly(0, NULL);
    /* The slave is not held: the master's hang-up then tells when the last
     * client has gone. */
    m.fd = terminal_novy(&m.jmeno, NULL);
    if (m.fd < 0) {
        fprintf(stderr, "mcu-avr: pseudoterminál nelze vytvořit: %s\n", strerror(errno));
        return 1;
    }
    printf("%s\n", m.jmeno);
    fflush(stdout);

    m.zacatek = ted_ns();
    while (!terminal_konec) {
        ssize_t prijato;
        if (avr_cip_bez(m.cip, avr_cip_cyklus(m.cip) + KROK_CYKLU) != 0) {
            fprintf(stderr, "mcu-avr: %s\n", avr_cip_stav(m.cip));
            vysledek = 1;
            break;
        }
        vystup_cipu(&m);
        if (hlidej_klienta(&m, chyba, sizeof chyba) != 0) {
            fprintf(stderr, "mcu-avr: %s: %s\n", m.jmeno, chyba[0] ? chyba : strerror(errno));
            vysledek = 1;
            break;
        }
        do_terminalu(&m);
        prijato = z_terminalu(&m);
        if (prijato < 0) {
            fprintf(stderr, "mcu-avr: %s: %s\n", m.jmeno, strerror(errno));
            vysledek = 1;
            break;
        }
        tempo(&m, prijato);
    }
    close(m.fd);
    avr_cip_zavri(m.cip);
    return vysledek;
}
