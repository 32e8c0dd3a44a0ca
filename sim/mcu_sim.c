/*
 * mcu-sim: a virtual microcontroller running the recogniser core on a host.
 *
 *   mcu-sim [-r MS] [DEVICE]
 *
 * Without DEVICE it opens a new pseudo-terminal and serves its master side;
 * with DEVICE (a serial port such as /dev/ttyUSB0) it serves that, raw, at
 * 9600 baud, 8 data bits, no parity. The first line on stdout is the path a
 * client opens: the pseudo-terminal's slave, or DEVICE. Every frame of 88
 * characters '0'/'1' is answered with ten characters '0'/'1'; the query byte
 * '?' with the profile and the weights' checksum (rozpoznavac.h); other bytes
 * are ignored. A frame left unfinished for MS milliseconds (default 1000, 0 never)
 * is dropped, so a sender that stopped mid-frame does not shift the next one.
 * Input is read only as fast as the client takes the answers (the terminal
 * holds a writer back meanwhile). On its own pseudo-terminal, when the last
 * client closes it, whatever that client left (unread answers, unanswered
 * bytes, a half-received frame) is dropped: nothing it asked for reaches the
 * next client. SIGTERM, SIGINT and SIGHUP end it with status 0; an I/O
 * failure or a hang-up of DEVICE ends it with status 1.
 */
#define _XOPEN_SOURCE 600
#define _DEFAULT_SOURCE

#include "rozpoznavac.h"
#include "terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

/* Bytes read at once; their answers all fit the queue below. */
#define CTENI_NAJEDNOU 256
/* How often a pseudo-terminal without a client is looked at: a client's
 * open shows nowhere on the master. */
#define BEZ_KLIENTA_MS 10

typedef struct {
    int fd;
    const char* jmeno;
    int vlastni; /* its own pseudo-terminal, where a hang-up means no client */
    long limit_ms;
    sigset_t propousti; /* the mask that lets the ending signals through */
    Rozpoznavac r;
    int klient, pouzit;                                 /* a client is there; it has sent something */
    char ven[CTENI_NAJEDNOU * ROZPOZNAVAC_DOTAZ_DELKA]; /* answers not yet written */
    size_t venOd, venDo;
} Sim;

/* -1 to go on, else the exit status. */
static int volby(int argc, char** argv, Sim* s) {
    int i;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            char* konec_cisla;
            errno = 0;
            s->limit_ms = strtol(argv[++i], &konec_cisla, 10);
            /* Only digits: strtol would take "" as 0 and allow spaces and signs. */
            if (argv[i][0] < '0' || argv[i][0] > '9' || *konec_cisla != '\0' || errno == ERANGE) {
                fprintf(stderr, "mcu-sim: -r takes milliseconds, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-' || s->jmeno) {
            fprintf(stderr, "usage: mcu-sim [-r MS] [DEVICE]\n");
            return 2;
        } else {
            s->jmeno = argv[i];
        }
    }
    return -1;
}

/* DEVICE set raw, or a new pseudo-terminal whose slave is not held (its
 * hang-up then tells that the last client has gone). 0, or -1 with a
 * message. */
static int otevri_linku(Sim* s) {
    if (s->jmeno) {
        s->fd = open(s->jmeno, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (s->fd < 0 || terminal_nastav(s->fd) != 0) {
            fprintf(stderr, "mcu-sim: %s: %s\n", s->jmeno, strerror(errno));
            return -1;
        }
        return 0;
    }
    s->fd = terminal_novy(&s->jmeno, NULL);
    if (s->fd < 0) {
        fprintf(stderr, "mcu-sim: no pseudo-terminal: %s\n", strerror(errno));
        return -1;
    }
    s->vlastni = 1;
    return 0;
}

/* Waits for the line, or ms (-1: no limit), with the ending signals let
 * through only meanwhile: for room to write while answers wait, else for
 * input (unread input while answers wait would wake it at once). The line's
 * poll events, a hang-up among them; 0 when nothing came; -1 on a signal or
 * an error (errno). */
static int cekej(Sim* s, long ms) {
    const int posila = s->venOd < s->venDo;
    fd_set mnozina;
    struct timespec t;
    struct pollfd p;
    int r;
    FD_ZERO(&mnozina);
    FD_SET(s->fd, &mnozina);
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    r = pselect(s->fd + 1, posila ? NULL : &mnozina, posila ? &mnozina : NULL, NULL, ms < 0 ? NULL : &t, &s->propousti);
    if (r < 0) return -1;
    /* What made it ready, asked without waiting; a hang-up shows even on a
     * time-out. */
    p.fd = s->fd;
    p.events = (short)(posila ? POLLOUT : POLLIN);
    p.revents = 0;
    if (poll(&p, 1, 0) < 0) return -1;
    return r == 0 ? p.revents & (POLLHUP | POLLERR) : p.revents ? p.revents : p.events;
}

/* Sleeps ms, ended early by an ending signal. */
static void spi(Sim* s, long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    pselect(0, NULL, NULL, NULL, &t, &s->propousti);
}

/* The last client has gone: what it left unread (only the slave can drop
 * its input queue), what it sent and the frame it had begun. */
static void zahod_po_klientovi(Sim* s) {
    int podrizeny;
    tcflush(s->fd, TCIOFLUSH);
    if ((podrizeny = open(s->jmeno, O_RDWR | O_NOCTTY | O_NONBLOCK)) >= 0) {
        tcflush(podrizeny, TCIFLUSH);
        close(podrizeny);
    }
    s->venOd = s->venDo = 0;
    rozpoznavac_zacni(&s->r);
    s->klient = s->pouzit = 0;
}

/* Each byte read to the core, its answers queued. */
static void odpovez(Sim* s, const unsigned char* vstup, size_t n) {
    size_t i;
    for (i = 0; i < n; ++i) {
        char odpoved[ROZPOZNAVAC_DOTAZ_DELKA];
        size_t delka = 0;
        if (vstup[i] == ROZPOZNAVAC_DOTAZ) delka = rozpoznavac_dotaz(odpoved, 0); /* a pty has no line errors */
        if (rozpoznavac_znak(&s->r, vstup[i], odpoved)) delka = ROZPOZNAVAC_ODPOVEDI;
        memcpy(s->ven + s->venDo, odpoved, delka);
        s->venDo += delka;
    }
}

/* As many queued answers as the line takes now. 0, or -1 with errno. */
static int zapis(Sim* s) {
    while (s->venOd < s->venDo) {
        const ssize_t n = write(s->fd, s->ven + s->venOd, s->venDo - s->venOd);
        if (n > 0) s->venOd += (size_t)n;
        else if (n < 0 && errno == EINTR) continue;
        else if (n < 0 && errno == EAGAIN) return 0;
        else if (n < 0 && errno == EIO && s->vlastni) return 0; /* the client left: seen at the next wait */
        else return -1;
    }
    s->venOd = s->venDo = 0;
    return 0;
}

/* New input, when every earlier answer has been written: the client's pace
 * is the reader's. 0, or -1 with a message. */
static int precti(Sim* s) {
    unsigned char vstup[CTENI_NAJEDNOU];
    ssize_t n;
    if (s->venOd < s->venDo) return 0;
    n = read(s->fd, vstup, sizeof vstup);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || (errno == EIO && s->vlastni))) return 0;
    if (n <= 0) {
        fprintf(stderr, "mcu-sim: %s: %s\n", s->jmeno, n == 0 ? "hung up" : strerror(errno));
        return -1;
    }
    s->pouzit = 1;
    odpovez(s, vstup, (size_t)n);
    return 0;
}

/* One wait and what it brought. 0 to go on, or the exit status. */
static int krok(Sim* s) {
    /* While answers wait, the line is looked at often enough to see a
     * client that left without reading them. */
    const int posila = s->venOd < s->venDo;
    const long limit = posila ? BEZ_KLIENTA_MS : s->r.pocet > 0 && s->limit_ms > 0 ? s->limit_ms : -1;
    const int stav = cekej(s, limit);
    if (stav < 0) {
        if (errno == EINTR) return 0; /* an ending signal: the loop looks */
        fprintf(stderr, "mcu-sim: %s: %s\n", s->jmeno, strerror(errno));
        return 1;
    }
    if (stav == 0) {
        if (!posila) rozpoznavac_zacni(&s->r); /* a frame left unfinished */
        return 0;
    }
    if (s->vlastni && (stav & POLLHUP)) {
        /* Nobody on the line: a hung-up master is always ready, so wait. */
        if (s->klient || s->pouzit || (stav & POLLIN)) zahod_po_klientovi(s);
        spi(s, BEZ_KLIENTA_MS);
        return 0;
    }
    if (!s->vlastni && (stav & (POLLHUP | POLLERR)) && !(stav & POLLIN)) {
        fprintf(stderr, "mcu-sim: %s: hung up\n", s->jmeno);
        return 1;
    }
    s->klient = 1;
    if ((stav & POLLIN) && precti(s) != 0) return 1;
    if (zapis(s) != 0) {
        fprintf(stderr, "mcu-sim: %s: %s\n", s->jmeno, strerror(errno));
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    static Sim s;
    int vysledek;
    s.limit_ms = 1000;
    vysledek = volby(argc, argv, &s);
    if (vysledek >= 0) return vysledek;

    /* Blocked except inside pselect, so a signal can never slip in between
     * the check of `terminal_konec` and the wait. */
    terminal_signaly(1, &s.propousti);
    if (otevri_linku(&s) != 0) return 1;
    printf("%s\n", s.jmeno);
    fflush(stdout);

    rozpoznavac_zacni(&s.r);
    vysledek = 0;
    while (!terminal_konec && vysledek == 0) vysledek = krok(&s);
    close(s.fd);
    return vysledek;
}
